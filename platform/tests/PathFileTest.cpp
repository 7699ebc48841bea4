/*
 * Tests path translation and whole-file saving against real temporary directories. The path test
 * sets a root, then maps Windows-style names onto it and onto the working directory. The file
 * tests save with ReplaceFile and check contents, permission bits, leftover temporaries and status
 * through separate reads and stat calls.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/File.h"
#include "platform/Path.h"
#include "testsupport/TempDir.h"

using namespace platform;

TEST(Path, WindowsFormsMapOntoRootAndWorkingDirectory) {
  testsupport::TempDir temp("platform");
  std::string root = temp.Path();
  SetRootDirectory(root);
  ASSERT_TRUE(MakeDirectories(root + "/GameServer"));
  ASSERT_TRUE(ReplaceFile(root + "/GameServer/ServerList.ini", "x"));
  // An existing file is found whatever the case of the name in the path.
  EXPECT_EQ(ToLocalPath("c:\\gameserver\\serverlist.INI"), root + "/GameServer/ServerList.ini");
  EXPECT_EQ(ToLocalPath("C:\\BlockList.dat"), root + "/BlockList.dat");
  EXPECT_EQ(ToLocalPath("\\BlockList.dat"), root + "/BlockList.dat");
  // The working directory belongs to the whole process, so it is saved here and restored at the
  // end for the tests that follow.
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(root.c_str()), 0);
  // Nothing named Log exists here, so the name keeps its case and just loses the ".\" prefix; the
  // next check finds a real file and takes its case from disk.
  EXPECT_EQ(ToLocalPath(".\\Log\\a.log"), "Log/a.log");
  EXPECT_EQ(ToLocalPath(".\\gameserver\\SERVERLIST.ini"), "GameServer/ServerList.ini");
  EXPECT_EQ(ToLocalPath("Data\\x.dat"), "Data/x.dat");
  ASSERT_EQ(chdir(cwd), 0);
}

TEST(File, ReplaceIsAtomicAndKeepsStrictModes) {
  testsupport::TempDir temp("platform");
  std::string dir = temp.Path();
  std::string f = dir + "/t.dat";
  ASSERT_TRUE(ReplaceFile(f, "old", 0600));
  struct stat st;
  ASSERT_EQ(stat(f.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // A crash between the write and the rename leaves the old file whole.
  SetReplaceFailBeforeRename(true);
  EXPECT_FALSE(ReplaceFile(f, "new"));
  // The switch outlives this call, so it must go off again or the later saves would fail too.
  SetReplaceFailBeforeRename(false);
  std::string got;
  ASSERT_TRUE(ReadWholeFile(f, got));
  EXPECT_EQ(got, "old");
  // The explicit length 3 keeps the zero byte inside the text, showing that contents are not cut
  // at a terminator.
  ASSERT_TRUE(ReplaceFile(f, std::string("n\0w", 3)));
  ASSERT_TRUE(ReadWholeFile(f, got));
  EXPECT_EQ(got, std::string("n\0w", 3));
  ASSERT_EQ(stat(f.c_str(), &st), 0);
  // The second save passed no mode, yet the file still has the 0600 it was created with.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_FALSE(ReadWholeFile(dir + "/missing", got));
  EXPECT_FALSE(ReplaceFile(dir + "/no/such/dir/f", "x"));
}

TEST(File, ASaveClearsTemporariesOfWritersThatNoLongerExist) {
  testsupport::TempDir temp("platform");
  std::string dir = temp.Path();
  std::string f = dir + "/BlockList.dat";
  // A writer killed between its write and its rename: a process that has ended.
  pid_t gone = fork();
  if (gone == 0) _exit(0);
  ASSERT_GT(gone, 0);
  // Reaping the child matters: until then its process id still exists, even though it has exited.
  waitpid(gone, nullptr, 0);
  std::string stale = f + ".tmp." + std::to_string(gone);
  // The parent process serves as a live writer other than this one.
  std::string live = f + ".tmp." + std::to_string(getppid());
  std::string other = dir + "/Other.dat.tmp." + std::to_string(gone);
  for (const std::string& p : {stale, live, other}) ASSERT_TRUE(ReplaceFile(p, "half"));
  ASSERT_TRUE(ReplaceFile(f, "whole"));
  struct stat st;
  EXPECT_NE(stat(stale.c_str(), &st), 0) << "left by a writer that is gone";
  EXPECT_EQ(stat(live.c_str(), &st), 0) << "a live writer's file stays";
  EXPECT_EQ(stat(other.c_str(), &st), 0) << "another file's temporaries are not this save's business";
}

TEST(File, StatusGivesPermissionBitsAndSizeByPathOrOpenFile) {
  testsupport::TempDir temp("platform");
  const std::string f = temp.File("a.ini");
  ASSERT_TRUE(ReplaceFile(f, "12345", 0640));
  FileStatus st;
  ASSERT_TRUE(GetFileStatus(f, st));
  EXPECT_EQ(st.mode, 0640u);
  EXPECT_EQ(st.size, 5u);
  std::FILE* open = std::fopen(f.c_str(), "rb");
  ASSERT_NE(open, nullptr);
  FileStatus viaOpen;
  EXPECT_TRUE(GetFileStatus(open, viaOpen));
  std::fclose(open);
  EXPECT_EQ(viaOpen.size, 5u);
  EXPECT_FALSE(GetFileStatus(temp.File("missing"), st));
  // The cast picks the open-file overload, as a bare nullptr does not say which one is meant.
  EXPECT_FALSE(GetFileStatus(static_cast<std::FILE*>(nullptr), st));
}

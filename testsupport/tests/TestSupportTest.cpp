// The support library's own promises that other tests lean on without
// checking: folders below $TMPDIR that go away, output read line by line from
// a pipe or a file, exit statuses, and no deadlock on a child's full pipe.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <filesystem>

#include "testsupport/Process.h"
#include "testsupport/TempDir.h"
#include "testsupport/Wait.h"

namespace {

using testsupport::ChildProcess;
using testsupport::ProcessOptions;

TEST(TempDir, IsMadeBelowTmpdirAndRemovedWithItsContent) {
  // Made before TMPDIR changes, so it lies in the usual folder and can hold everything made later.
  testsupport::TempDir base("base");
  ASSERT_FALSE(base.Path().empty());
  const char* old = std::getenv("TMPDIR");
  // Copied, because setenv may make the pointer from getenv invalid.
  std::string saved = old ? old : "";
  ::setenv("TMPDIR", base.Path().c_str(), 1);
  std::string made;
  {
    testsupport::TempDir inner("inner");
    made = inner.Path();
    ASSERT_TRUE(testsupport::WriteFile(inner.File("a"), "bytes"));
    EXPECT_EQ(testsupport::ReadFile(inner.File("a")), "bytes");
    {
      testsupport::TempWorkDir work("work");
      EXPECT_EQ(std::filesystem::current_path().parent_path(), std::filesystem::path(base.Path()));
    }
    // The end of the block must have brought the earlier current folder back.
    EXPECT_NE(std::filesystem::current_path().parent_path(), std::filesystem::path(base.Path()));
  }
  if (old)
    ::setenv("TMPDIR", saved.c_str(), 1);
  else
    ::unsetenv("TMPDIR");
  // "made" outlives the inner folder, so its place and its removal can be checked after TMPDIR is
  // restored.
  EXPECT_EQ(std::filesystem::path(made).parent_path(), std::filesystem::path(base.Path()));
  EXPECT_FALSE(testsupport::FileExists(made));
}

TEST(ChildProcess, ReadsLinesFromAPipeOrAFileAndGivesTheStatus) {
  testsupport::TempDir dir("child");
  for (bool toFile : {false, true}) {
    ProcessOptions options;
    if (toFile) options.outputFile = dir.File("out.log");
    options.env = {{"WORD", "two"}};
    ChildProcess child;
    // $WORD shows that the environment arrives, since the awaited line is the second one. The
    // closing "exit 3" gives a status that neither success nor a failed start would produce.
    ASSERT_TRUE(child.Start({"/bin/sh", "-c", "echo one; echo $WORD port 127.0.0.1:4321; read x; exit 3"}, options));
    std::string line;
    ASSERT_TRUE(child.WaitForLine("port", &line)) << toFile;
    EXPECT_EQ(testsupport::PortOfLine(line), 4321);
    // "one" came before the line just found, so it is already passed; the bound of 0 keeps this
    // from waiting.
    EXPECT_FALSE(child.WaitForLine("one", nullptr, 0)) << "a found line is passed";
    EXPECT_EQ(child.Wait(), 3) << "stdin is /dev/null: read ends at once";
    EXPECT_EQ(child.Lines().size(), 2u);
  }
  ChildProcess sleeper;
  // With exec the shell becomes sleep itself, so the signal reaches the process that is waited
  // for.
  ASSERT_TRUE(sleeper.Start({"/bin/sh", "-c", "exec sleep 600"}));
  EXPECT_TRUE(sleeper.Running());
  EXPECT_EQ(sleeper.Terminate(), 128 + SIGTERM);
  EXPECT_FALSE(sleeper.Running());
}

TEST(ChildProcess, AChildThatFillsItsPipeStillEnds) {
  // A million bytes are more than a pipe holds by default (64 KiB on Linux), so head blocks until
  // Wait reads.
  EXPECT_EQ(testsupport::RunProgram({"/bin/sh", "-c", "head -c 1000000 /dev/zero"}), 0);
  // The fork works and only the exec fails, so the result is the child's 127 and not the -1 of a
  // failed start.
  EXPECT_EQ(testsupport::RunProgram({"/nonexistent/program"}), 127);
}

TEST(WaitUntil, ReturnsOnceTheConditionHoldsOrFalseAfterTheBound) {
  int calls = 0;
  // The condition is false twice and true on the third call, after which it must not be asked
  // again.
  EXPECT_TRUE(testsupport::WaitUntil([&] { return ++calls == 3; }));
  EXPECT_EQ(calls, 3);
  EXPECT_FALSE(testsupport::WaitUntil([] { return false; }, 5));
  int steps = 0;
  // A step runs only after a false answer: two steps, then the third check holds.
  EXPECT_TRUE(testsupport::PollUntil([&] { return steps == 2; }, [&] { ++steps; }));
}

}  // namespace

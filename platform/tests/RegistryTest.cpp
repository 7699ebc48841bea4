/*
 * Exercises CRegistryStore, a registry kept in a text file, through calls that return Win32-style
 * error codes. The fixture puts the store file in a temporary directory, and the file does not
 * exist until something writes it. Some tests open several stores on one path or write the file by
 * hand, so they check what the file carries between objects and not just what one object
 * remembers.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/File.h"
#include "platform/Registry.h"
#include "testsupport/TempDir.h"

using namespace platform;

namespace {
class Registry : public testsupport::TempDirTest {
 protected:
  std::string TempStore() const { return m_dir + "/registry.txt"; }
};
}  // namespace

TEST_F(Registry, KeysAndValuesSurviveAReopenAndIgnoreCase) {
  std::string file = TempStore();
  {
    // The inner scope destroys this store before the second one is opened, so the later reads can
    // only be answered from the file.
    CRegistryStore reg(file);
    EXPECT_EQ(reg.OpenKey("HKEY_CLASSES_ROOT\\AppID"), kErrorFileNotFound);  // no file yet
    ASSERT_EQ(reg.CreateKey("HKEY_CLASSES_ROOT\\AppID\\{ABC}"), kErrorSuccess);
    ASSERT_EQ(reg.SetString("HKEY_CLASSES_ROOT\\AppID\\{ABC}", "", "Gatrion"), kErrorSuccess);
    ASSERT_EQ(reg.SetString("hkey_classes_root\\appid\\{abc}", "LocalService", "a \"quoted\"\\ line\nnext"),
              kErrorSuccess);
    ASSERT_EQ(reg.SetDword("HKEY_CLASSES_ROOT\\AppID\\{ABC}", "Count", 10), kErrorSuccess);
    // This is LocalService in another spelling. The text is replaced, while the name as first
    // written and its place in the order stay, as the enumeration at the end shows.
    ASSERT_EQ(reg.SetString("HKEY_CLASSES_ROOT\\AppID\\{ABC}", "LOCALSERVICE", "Gatrion"), kErrorSuccess);
  }
  CRegistryStore reg(file);
  EXPECT_EQ(reg.OpenKey("HKEY_CLASSES_ROOT\\AppID"), kErrorSuccess);  // parents were created
  std::string s;
  ASSERT_EQ(reg.QueryString("HKEY_CLASSES_ROOT\\APPID\\{abc}", "", s), kErrorSuccess);
  EXPECT_EQ(s, "Gatrion");
  ASSERT_EQ(reg.QueryString("HKEY_CLASSES_ROOT\\AppID\\{ABC}", "localservice", s), kErrorSuccess);
  EXPECT_EQ(s, "Gatrion");
  uint32_t n = 0;
  ASSERT_EQ(reg.QueryDword("HKEY_CLASSES_ROOT\\AppID\\{ABC}", "Count", n), kErrorSuccess);
  EXPECT_EQ(n, 10u);
  // The unnamed value exists but holds a string, so asking for a number reports invalid data and
  // not a missing value.
  EXPECT_EQ(reg.QueryDword("HKEY_CLASSES_ROOT\\AppID\\{ABC}", "", n), kErrorInvalidData);
  std::vector<std::string> names;
  ASSERT_EQ(reg.EnumValues("HKEY_CLASSES_ROOT\\AppID\\{ABC}", names), kErrorSuccess);
  EXPECT_EQ(names, (std::vector<std::string>{"", "LocalService", "Count"}));  // first spelling kept
}

TEST_F(Registry, EscapedTextRoundTripsThroughTheFile) {
  std::string file = TempStore();
  CRegistryStore reg(file);
  ASSERT_EQ(reg.CreateKey("K"), kErrorSuccess);
  // Contains the characters the file format gives a meaning to: quotes, backslashes, line ends,
  // brackets and the equals sign. Written raw, the line end alone would split the value over two
  // lines.
  const std::string tricky = "c:\\data\\\"x\"\r\n\t]=[end";
  ASSERT_EQ(reg.SetString("K", "na\"me=", tricky), kErrorSuccess);
  std::string s;
  ASSERT_EQ(reg.QueryString("K", "na\"me=", s), kErrorSuccess);
  EXPECT_EQ(s, tricky);
}

TEST_F(Registry, ErrorCodesFollowTheWin32Registry) {
  std::string file = TempStore();
  CRegistryStore reg(file);
  ASSERT_EQ(reg.CreateKey("A\\B\\C"), kErrorSuccess);
  std::string s;
  // The calls run while the array is being initialised, from top to bottom, against the tree
  // A\B\C. The loop afterwards only compares the stored codes, so a new row that changes the tree
  // affects the rows below it.
  struct Case {
    const char* what;
    long got;
    long want;
  } cases[] = {
      {"value of a missing key", reg.QueryString("A\\X", "v", s), kErrorFileNotFound},
      {"missing value", reg.QueryString("A\\B", "v", s), kErrorFileNotFound},
      {"set on a missing key", reg.SetString("A\\X", "v", "1"), kErrorFileNotFound},
      {"delete of a missing value", reg.DeleteValue("A\\B", "v"), kErrorFileNotFound},
      {"delete of a missing key", reg.DeleteKey("A\\X"), kErrorFileNotFound},
      {"empty component", reg.CreateKey("A\\\\B"), kErrorInvalidParameter},
      {"control character", reg.CreateKey("A\\B\nC"), kErrorInvalidParameter},
      {"empty path", reg.OpenKey(""), kErrorInvalidParameter},
      {"create of an existing key", reg.CreateKey("a\\b"), kErrorSuccess},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

TEST_F(Registry, DeleteKeyRemovesTheSubtreeOnly) {
  std::string file = TempStore();
  CRegistryStore reg(file);
  ASSERT_EQ(reg.CreateKey("R\\AppID\\{G}\\Sub"), kErrorSuccess);
  ASSERT_EQ(reg.CreateKey("R\\AppID\\{G}x"), kErrorSuccess);  // shares the prefix, not the parent
  ASSERT_EQ(reg.CreateKey("R\\AppID\\Gatrion.EXE"), kErrorSuccess);
  // The match must end at a path separator: comparing bare prefixes would also delete {G}x. The
  // lower-case spelling shows that deletion ignores case too.
  ASSERT_EQ(reg.DeleteKey("r\\appid\\{g}"), kErrorSuccess);
  EXPECT_EQ(reg.OpenKey("R\\AppID\\{G}\\Sub"), kErrorFileNotFound);
  EXPECT_EQ(reg.OpenKey("R\\AppID\\{G}x"), kErrorSuccess);
  std::vector<std::string> subs;
  ASSERT_EQ(reg.EnumSubKeys("R\\AppID", subs), kErrorSuccess);
  // Only direct children are listed, in order of creation and not sorted: "{" comes after "G" in
  // ASCII, yet {G}x is first.
  EXPECT_EQ(subs, (std::vector<std::string>{"{G}x", "Gatrion.EXE"}));
}

TEST_F(Registry, ConcurrentWritersLoseNoValue) {
  std::string file = TempStore();
  CRegistryStore setup(file);
  ASSERT_EQ(setup.CreateKey("K"), kErrorSuccess);
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t)
    writers.emplace_back([file, t] {
      // Each thread has its own store object on the same path, so a lock inside one object would
      // not be enough to keep the writers apart.
      CRegistryStore reg(file);
      // The names never collide: thread 0 writes v0 to v9, thread 3 writes v300 to v309. Four
      // times ten gives 40, and an update overwritten by another thread would lower that count.
      for (int i = 0; i < 10; ++i) reg.SetDword("K", "v" + std::to_string(t * 100 + i), static_cast<uint32_t>(i));
    });
  for (auto& w : writers) w.join();
  std::vector<std::string> names;
  ASSERT_EQ(setup.EnumValues("K", names), kErrorSuccess);
  EXPECT_EQ(names.size(), 40u);
}

TEST_F(Registry, UnreadableLinesAreSkippedAndAnUnreadableFileIsDenied) {
  std::string file = TempStore();
  // Only "ok" and "n" are well formed. After dword: come at most eight hex digits and nothing
  // else, so a sign, a blank, a 0x prefix and a ninth digit each spoil the line, although strtoul
  // in base 16 would accept the first three. A string without its closing quote is dropped as
  // well.
  ASSERT_TRUE(ReplaceFile(file,
                          "garbage\n[K]\nnot a value\n\"ok\"=\"1\"\n\"bad\"=dword:xyz\n\"open\"=\"no end\n"
                          "\"neg\"=dword:-1\n\"blank\"=dword: 1\n\"prefix\"=dword:0x1\n\"long\"=dword:123456789\n"
                          "\"n\"=dword:FFffFFff\n"));
  CRegistryStore reg(file);
  std::vector<std::string> names;
  ASSERT_EQ(reg.EnumValues("K", names), kErrorSuccess);
  EXPECT_EQ(names, (std::vector<std::string>{"ok", "n"}));
  uint32_t n = 0;
  ASSERT_EQ(reg.QueryDword("K", "n", n), kErrorSuccess);
  EXPECT_EQ(n, 0xffffffffu);
  CRegistryStore dir(file.substr(0, file.rfind('/')));  // a directory cannot be read as a file
  // A file that does not exist acts as an empty store and gives "not found"; one that exists but
  // cannot be read must give a different code, or a caller would take its keys for absent.
  EXPECT_EQ(dir.OpenKey("K"), kErrorAccessDenied);
}

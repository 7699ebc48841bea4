/*
 * Checks, mostly through tables of inputs and expected results, free functions that split text
 * into words, look up keywords, compile and evaluate conditions, take Windows paths apart, create
 * folders and scatter points. Results land in a caller's buffer of a given size or in a
 * std::string, and several tests preload the output with a marker so that a refused call that
 * still writes is noticed. The condition tests form a chain: CompileCommand fills an operator
 * number and two values, and ControlData evaluates a number against them. The folder test works on
 * disk inside the fixture's directory, and the scatter test seeds the C random generator first.
 */
#include "common/Functions.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "testsupport/TempDir.h"

using testsupport::TempDirTest;

namespace {

// Each call skips the leading blanks, copies one word and returns the position after exactly one
// blank, so the result can be fed straight into the next call. Here load covers offsets 2 to 5,
// the blank at 6 is consumed and offset 7 comes back.
TEST(Words, AnyOneArgCopiesTheWordAndStepsOverOneBlank) {
  const char* text = "  load  map.sct";
  char word[16];
  const char* after = AnyOneArg(text, word, sizeof word);
  EXPECT_STREQ(word, "load");
  EXPECT_EQ(after, text + 7);  // the second blank before map.sct
  after = AnyOneArg(after, word, sizeof word);
  EXPECT_STREQ(word, "map.sct");
  EXPECT_EQ(after, text + std::strlen(text));
  // At the end of the text the word comes back empty, which is how a reading loop can tell that
  // nothing is left.
  after = AnyOneArg(after, word, sizeof word);
  EXPECT_STREQ(word, "");

  std::string s;
  EXPECT_EQ(AnyOneArg(text, s), text + 7);
  EXPECT_EQ(s, "load");
}

TEST(Words, AnyOneArgCutsToTheCallersBuffer) {
  char word[5];
  // The fill leaves no zero byte in the buffer, so the comparison passes only if the call writes
  // its own terminator after four characters.
  std::memset(word, 'x', sizeof word);
  const char* text = "abcdefgh rest";
  const char* after = AnyOneArg(text, word, sizeof word);
  EXPECT_STREQ(word, "abcd");
  EXPECT_EQ(after, text + 9);  // the position still follows the whole word
}

// Blanks before the first word and between it and the rest are dropped. Those inside the rest and
// at its end stay, so "hello  world " keeps both its double blank and its last one.
TEST(Words, HalfChopSplitsFirstWordFromTheRest) {
  struct Row {
    const char* text;
    const char* first;
    const char* rest;
  } rows[] = {
      {"  load  map.sct", "load", "map.sct"},
      {"say hello  world ", "say", "hello  world "},
      {"alone", "alone", ""},
      {"", "", ""},
      {"\t\r\nx\n\ny", "x", "y"},
  };
  for (const Row& r : rows) {
    char first[32], rest[32];
    HalfChop(r.text, first, sizeof first, rest, sizeof rest);
    EXPECT_STREQ(first, r.first) << r.text;
    EXPECT_STREQ(rest, r.rest) << r.text;
    std::string f, s;
    HalfChop(r.text, f, s);
    EXPECT_EQ(f, r.first);
    EXPECT_EQ(s, r.rest);
  }
  char first[4], rest[4];
  // Each output is cut to its own size. The letters "def" lost from the first word do not spill
  // into the rest, which still starts at the second word.
  HalfChop("abcdef ghijkl", first, sizeof first, rest, sizeof rest);
  EXPECT_STREQ(first, "abc");
  EXPECT_STREQ(rest, "ghi");

  // Chopping a text into itself, as the script reader walks its arguments.
  char arg[32] = "  move 10 20";
  char word[8];
  // The rest is written over its own source, moving from offset 7 to offset 0 of the same array,
  // so the copy has to cope with overlapping ranges.
  HalfChop(arg, word, sizeof word, arg, sizeof arg);
  EXPECT_STREQ(word, "move");
  EXPECT_STREQ(arg, "10 20");
  char self[32] = "first second";
  // Now the first word overwrites the source. "first" and its terminator fill offsets 0 to 5 and
  // "second" starts at 6, so the tail must survive that write to be copied.
  HalfChop(self, self, sizeof self, rest, sizeof rest);
  EXPECT_STREQ(self, "first");
  EXPECT_STREQ(rest, "sec");
}

TEST(Words, SkipSpacesStopsAtTheFirstOtherCharacter) {
  const char* text = " \t\v\f\r\nx y";
  const char* p = text;
  SkipSpaces(&p);
  EXPECT_EQ(*p, 'x');
  const char* blank = "   ";
  p = blank;
  SkipSpaces(&p);
  EXPECT_EQ(*p, 0);
  // A null text is accepted and stays null; the function must test the pointer before it reads
  // through it.
  const char* none = nullptr;
  SkipSpaces(&none);
  EXPECT_EQ(none, nullptr);
}

// The key is matched as a plain substring, so "ort" is found inside "Port". The result starts
// exactly one character after the match: in "Port  80" that is the second blank, which ends the
// word at once and gives an empty one.
TEST(Words, ParsingArgumentTakesTheWordAfterTheKeysWord) {
  struct Row {
    const char* text;
    const char* key;
    int result;
    const char* out;
  } rows[] = {
      {"Port 80", "Port", 1, "80"},
      {"Port  80", "Port", 1, ""},
      {"Port 80", "ort", 1, "80"},
      {"call then label else other", "then", 1, "label"},
      {"call then label else other", "else", 1, "other"},
      {"call then", "then", 1, ""},
      {"call label", "then", 0, "unchanged"},
      {"a Port\t443 b", "Port", 1, "443"},
  };
  for (const Row& r : rows) {
    // The marker separates two outcomes: a key that is missing leaves the output alone, while a
    // key with nothing behind it returns 1 and writes an empty word.
    char out[16] = "unchanged";
    EXPECT_EQ(ParsingArgument(r.text, r.key, out, sizeof out), r.result) << r.text << " / " << r.key;
    EXPECT_STREQ(out, r.out) << r.text << " / " << r.key;
  }
  char out[4] = "";
  EXPECT_EQ(ParsingArgument(nullptr, "x", out, sizeof out), 0);
  EXPECT_EQ(ParsingArgument("x", nullptr, out, sizeof out), 0);
  EXPECT_EQ(ParsingArgument("key 123456", "key", out, sizeof out), 1);
  EXPECT_STREQ(out, "123");
  std::string s;
  EXPECT_EQ(ParsingArgument("dir 3 rd 7", "rd", s), 1);
  EXPECT_EQ(s, "7");
}

// Words must match in full and in case. "0" and "1" are words of the list and not parsed numbers,
// so "2" gives -1 like any unknown word.
TEST(Keywords, SwitchWordsAreCaseSensitive) {
  struct Row {
    const char* text;
    int value;
  } rows[] = {
      {"on", 1},   {"off", 0}, {"true", 1}, {"false", 0}, {"0", 0},  {"1", 1},
      {"town", 1}, {"ON", -1}, {"On", -1},  {"", -1},     {"2", -1}, {"onx", -1},
  };
  for (const Row& r : rows) EXPECT_EQ(SelectSwitch(r.text), r.value) << r.text;
  EXPECT_EQ(SelectSwitch(nullptr), -1);
}

// The end entry is recognised before its key is compared, so even a search for the end text itself
// gives -1.
TEST(Keywords, PerformFindKeyStopsAtTheEndEntry) {
  const KEY_LIST table[] = {
      {"alpha", 10, 0}, {"beta", 20, 0},   {"alpha", 30, 0},  // the first of two equal keys wins
      {"\nend", 0, 0},  {"hidden", 40, 0},                    // behind the end entry: never reached
  };
  EXPECT_EQ(PerformFindKey(table, "alpha"), 10);
  EXPECT_EQ(PerformFindKey(table, "beta"), 20);
  EXPECT_EQ(PerformFindKey(table, "hidden"), -1);
  EXPECT_EQ(PerformFindKey(table, "\nend"), -1);
  EXPECT_EQ(PerformFindKey(table, nullptr), -1);

  KEY_LIST full[2] = {};
  // A key that fills its field has no terminator, so the comparison must stop at the field's size.
  // The 64-letter key matches, and the 65-letter one must not pass on the strength of its first
  // 64.
  std::memset(full[0].key, 'k', sizeof full[0].key);  // no terminator
  full[0].value = 7;
  // The newline alone has to mark the end here, because the remaining bytes of this key are zero.
  full[1].key[0] = '\n';
  std::string key(64, 'k');
  EXPECT_EQ(PerformFindKey(full, key.c_str()), 7);
  EXPECT_EQ(PerformFindKey(full, (key + "k").c_str()), -1);
}

// The operators >, <, >=, <=, ==, != and <> compile to 1 through 7. Switch words become 1 or 0;
// other values are read as a leading number, so "17abc" gives 17 and "word" gives 0. For <> the
// value is split into two bounds: in "-5--1" the second minus separates and the third is the sign
// of the upper bound. Too large a number stops at 2147483647.
TEST(Conditions, CompileCommandTable) {
  struct Row {
    const char* op;
    const char* value;
    int result;
    uint32_t outOp;
    int outValue;
    int outValue2;
  } rows[] = {
      {">=", "true", 1, 3, 1, 0},    {">", "off", 1, 1, 0, 0},      {"<", "town", 1, 2, 1, 0},
      {"<=", "-42", 1, 4, -42, 0},   {"==", "17abc", 1, 5, 17, 0},  {"!=", "word", 1, 6, 0, 0},
      {"<>", "10-20", 1, 7, 10, 20}, {"<>", "-5--1", 1, 7, -5, -1}, {"<>", "10", 1, 7, 10, 0},
      {"<>", "", 1, 7, 0, 0},        {"<>", "x-20", 0, 99, 99, 99}, {"=", "5", 0, 99, 99, 99},
      {">>", "5", 0, 99, 99, 99},    {" >", "5", 0, 99, 99, 99},    {"==", "99999999999", 1, 5, 2147483647, 0},
  };
  for (const Row& r : rows) {
    // The 99s show that a refused operator or range leaves the whole structure as it was.
    CONTROL_COMMAND c{99, 99, 99};
    EXPECT_EQ(CompileCommand(r.op, r.value, &c), r.result) << r.op << " " << r.value;
    EXPECT_EQ(c.op, r.outOp) << r.op << " " << r.value;
    EXPECT_EQ(c.value, r.outValue) << r.op << " " << r.value;
    EXPECT_EQ(c.value2, r.outValue2) << r.op << " " << r.value;
  }
  CONTROL_COMMAND c{};
  EXPECT_EQ(CompileCommand(nullptr, "1", &c), 0);
  EXPECT_EQ(CompileCommand(">", nullptr, &c), 0);
}

// The range operator 7 includes both bounds, so 10 and 20 lie within 10 to 20. Operator numbers 0
// and 9, which no operator compiles to, give 0 instead of an error.
TEST(Conditions, ControlDataTable) {
  struct Row {
    int x;
    uint32_t op;
    int value, value2;
    int result;
  } rows[] = {
      {15, 7, 10, 20, 1}, {25, 7, 10, 20, 0}, {10, 7, 10, 20, 1}, {20, 7, 10, 20, 1},
      {9, 7, 10, 20, 0},  {5, 9, 0, 0, 0},    {5, 0, 0, 0, 0},    {6, 1, 5, 0, 1},
      {5, 1, 5, 0, 0},    {4, 2, 5, 0, 1},    {5, 2, 5, 0, 0},    {5, 3, 5, 0, 1},
      {4, 3, 5, 0, 0},    {5, 4, 5, 0, 1},    {6, 4, 5, 0, 0},    {5, 5, 5, 0, 1},
      {6, 5, 5, 0, 0},    {6, 6, 5, 0, 1},    {5, 6, 5, 0, 0},    {-1, 1, 0, 0, 0},  // signed: -1 is not above 0
      {-3, 7, -5, -1, 1}, {15, 7, 20, 10, 0},                                        // a reversed range holds nothing
  };
  for (const Row& r : rows)
    EXPECT_EQ(ControlData(r.x, r.op, r.value, r.value2), r.result)
        << r.x << " op " << r.op << " " << r.value << "," << r.value2;
}

// The two functions share nothing but the operator numbers, so a renumbering in one must be made
// in the other. This test runs both together to catch a mismatch.
TEST(Conditions, CompiledConditionDrivesControlData) {
  CONTROL_COMMAND c{};
  ASSERT_EQ(CompileCommand("<>", "100-200", &c), 1);
  EXPECT_EQ(ControlData(150, c.op, c.value, c.value2), 1);
  EXPECT_EQ(ControlData(201, c.op, c.value, c.value2), 0);
  ASSERT_EQ(CompileCommand("==", "on", &c), 1);
  EXPECT_EQ(ControlData(1, c.op, c.value, c.value2), 1);
}

// The folder loses its closing backslash in "C:\dir" but keeps it in "C:\", "\" and "a\". A path
// with no backslash gives "\" as its folder and the whole text as its file.
TEST(Paths, FolderAndFileParts) {
  struct Row {
    const char* path;
    const char* folder;
    const char* file;
  } rows[] = {
      {"C:\\dir\\file", "C:\\dir", "file"},
      {"C:\\file", "C:\\", "file"},
      {"\\file", "\\", "file"},
      {"a\\file", "a\\", "file"},
      {"file", "\\", "file"},
      {"C:\\a\\b\\c.txt", "C:\\a\\b", "c.txt"},
      {"C:\\dir\\", "C:\\dir", ""},
      {"D:\\\xB0\xA1\\\xC7\xD1.txt", "D:\\\xB0\xA1", "\xC7\xD1.txt"},
  };
  for (const Row& r : rows) {
    char out[64];
    EXPECT_EQ(GetFolderNameFromPathName(r.path, out, sizeof out), 1) << r.path;
    EXPECT_STREQ(out, r.folder) << r.path;
    EXPECT_EQ(GetFolderNameFromPathName(std::string(r.path)), r.folder);
    EXPECT_EQ(GetFileNameFromPathName(r.path, out, sizeof out), 1) << r.path;
    EXPECT_STREQ(out, r.file) << r.path;
    EXPECT_EQ(GetFileNameFromPathName(std::string(r.path)), r.file);
  }
}

TEST(Paths, TooSmallBufferIsRefusedAndUntouched) {
  char out[8];
  std::strcpy(out, "keep");
  EXPECT_EQ(GetFileNameFromPathName("C:\\dir\\name", out, 4), 0);  // five bytes needed
  EXPECT_STREQ(out, "keep");
  EXPECT_EQ(GetFileNameFromPathName("C:\\dir\\name", out, 5), 1);
  EXPECT_STREQ(out, "name");
  std::strcpy(out, "keep");
  // "C:\dir" has six characters, so a size of six leaves no place for the terminator and seven is
  // the smallest that works.
  EXPECT_EQ(GetFolderNameFromPathName("C:\\dir\\name", out, 6), 0);
  EXPECT_STREQ(out, "keep");
  EXPECT_EQ(GetFolderNameFromPathName("C:\\dir\\name", out, 7), 1);
  EXPECT_STREQ(out, "C:\\dir");
  EXPECT_EQ(GetFolderNameFromPathName("C:\\x", out, 0), 0);
}

// The meaning of n depends on fromStart. With 0, it counts components from the end and returns
// that one alone: n = 2 gives "b". With 1, it counts backslashes from the start and returns all
// that follows: n = 2 gives "b\c.txt". A count of zero, or one beyond the path's backslashes,
// returns 0 and writes nothing.
TEST(Paths, ExtractNameFromPathTable) {
  struct Row {
    const char* path;
    int n;
    int fromStart;
    int result;
    const char* out;
  } rows[] = {
      {"C:\\a\\b\\c.txt", 1, 0, 1, "c.txt"},
      {"C:\\a\\b\\c.txt", 2, 0, 1, "b"},
      {"C:\\a\\b\\c.txt", 3, 0, 1, "a"},
      {"C:\\a\\b\\c.txt", 4, 0, 0, "-"},
      {"C:\\a\\b\\c.txt", 1, 1, 1, "a\\b\\c.txt"},
      {"C:\\a\\b\\c.txt", 2, 1, 1, "b\\c.txt"},
      {"C:\\a\\b\\c.txt", 3, 1, 1, "c.txt"},
      {"C:\\a\\b\\c.txt", 4, 1, 0, "-"},
      {"A\\B\\C\\D\\E", 3, 0, 1, "C"},
      {"\\x", 1, 0, 0, "-"},  // the first character is never examined backwards
      {"\\x", 1, 1, 1, "x"},
      {"C:\\a", 0, 1, 0, "-"},
  };
  for (const Row& r : rows) {
    char out[32] = "-";
    EXPECT_EQ(ExtractNameFromPath(r.path, r.n, r.fromStart, out, sizeof out), r.result)
        << r.path << " n=" << r.n << " fromStart=" << r.fromStart;
    EXPECT_STREQ(out, r.out) << r.path << " n=" << r.n << " fromStart=" << r.fromStart;
  }
  char small[3];
  // Here a small buffer cuts the name and the call still returns 1, whereas the two functions
  // tested above refuse.
  EXPECT_EQ(ExtractNameFromPath("C:\\a\\b\\c.txt", 1, 0, small, sizeof small), 1);
  EXPECT_STREQ(small, "c.");
  EXPECT_EQ(ExtractNameFromPath("C:\\a", 1, 0, nullptr, 10), 0);
}

using CreateFolderTest = TempDirTest;

// The return value speaks for the last folder alone. Parents that already exist do not make the
// call fail, but an existing last folder does.
TEST_F(CreateFolderTest, CreatesEveryMissingFolderAndReportsTheLast) {
  // A leading "/" is how a test names a place on this machine; the rest is a
  // Windows path as the callers write it.
  std::string path = m_dir + "\\one\\two\\three";
  EXPECT_EQ(CreateFolder(path.c_str()), 1);
  struct stat st;
  ASSERT_EQ(stat((m_dir + "/one/two/three").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  // It exists now: the last creation fails.
  EXPECT_EQ(CreateFolder(path.c_str()), 0);
  // Case does not matter for folders that exist, as on Windows.
  std::string other = m_dir + "\\ONE\\Two\\four";
  EXPECT_EQ(CreateFolder(other.c_str()), 1);
  EXPECT_EQ(stat((m_dir + "/one/two/four").c_str(), &st), 0);
  EXPECT_EQ(CreateFolder(""), 0);
  EXPECT_EQ(CreateFolder(nullptr), 0);
}

// Offsets run from 1 - r to r, which is 2 * r values: a radius of 3 gives -2 to 3, six values. The
// range is not symmetric, so -r itself must not occur.
TEST(Scatter, OffsetsStayWithinTheRadius) {
  std::srand(12345);
  struct Row {
    int r;
    int lo, hi;
  } rows[] = {{1, 0, 1}, {3, -2, 3}, {10, -9, 10}};
  for (const Row& row : rows) {
    std::set<int> seenX, seenY;
    // The widest range has 20 values, so with evenly spread draws the chance that 2000 rounds miss
    // one of them is negligible.
    for (int i = 0; i < 2000; ++i) {
      int x = 100, y = -50;
      GetRadianPoint(x, y, row.r);
      ASSERT_GE(x - 100, row.lo);
      ASSERT_LE(x - 100, row.hi);
      ASSERT_GE(y + 50, row.lo);
      ASSERT_LE(y + 50, row.hi);
      seenX.insert(x - 100);
      seenY.insert(y + 50);
    }
    // Every offset of the range turns up.
    EXPECT_EQ(static_cast<int>(seenX.size()), 2 * row.r) << row.r;
    EXPECT_EQ(static_cast<int>(seenY.size()), 2 * row.r) << row.r;
  }
  // A radius of zero or below leaves the point alone; there is no range to draw from.
  for (int r : {0, -4}) {
    int x = 7, y = 8;
    GetRadianPoint(x, y, r);
    EXPECT_EQ(x, 7);
    EXPECT_EQ(y, 8);
  }
  int x = 0, y = 0;
  // Twice this radius does not fit in 32 bits, so the width of the range needs a wider or unsigned
  // type. The lowest offset is 1 - 2147483647, the bound checked next.
  GetRadianPoint(x, y, 2147483647);  // no overflow at the largest radius
  EXPECT_GE(x, -2147483646);
}

}  // namespace

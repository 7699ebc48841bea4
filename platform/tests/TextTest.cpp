/*
 * Pins down the helpers for CP949 text, in which the second byte of a character can look like an
 * ASCII letter, and those for a 32-bit millisecond counter that wraps.
 */
#include <gtest/gtest.h>

#include "platform/Text.h"
#include "platform/Time.h"

using namespace platform;

TEST(Text, CaseFoldingIsAsciiOnlyAndUnsigned) {
  EXPECT_EQ(CompareNoCase("Admin", "aDMIN"), 0);
  EXPECT_LT(CompareNoCase("abc", "abd"), 0);
  // 0xC7 is above every ASCII byte when bytes compare unsigned.
  EXPECT_GT(CompareNoCase("\xC7", "z"), 0);
  EXPECT_EQ(CompareNoCaseN("abcX", "ABCy", 3), 0);
  // C7 and E7 differ by 0x20, just as "A" and "a" do, but bytes outside ASCII are not folded and
  // stay different.
  EXPECT_NE(CompareNoCase(std::string_view("\xC7\xD1"), std::string_view("\xE7\xD1")), 0);
}

TEST(Text, LoweringLeavesDoubleByteCharactersAlone) {
  // "한A" in CP949 is C7 D1 41; a trail byte such as 0x41..0x5A must stay.
  std::string s =
      "\xB0\x41"
      "ABC";
  LowerAsciiInPlace(s);
  EXPECT_EQ(s,
            "\xB0\x41"
            "abc");
  char buf[] = "\xB0\x41XY";
  LowerAsciiInPlace(buf);
  EXPECT_STREQ(buf, "\xB0\x41xy");
}

TEST(Text, CutsNeverSplitADoubleByteCharacter) {
  const std::string kor = Utf8ToCp949("한글");  // four bytes
  ASSERT_EQ(kor.size(), 4u);
  // Each row gives a text, a limit and the length kept. Four bytes cut at 3 would halve the second
  // character, so 2 remain; a limit of 1 keeps nothing.
  struct {
    std::string in;
    size_t max;
    size_t want;
  } rows[] = {
      {kor, 4, 4}, {kor, 3, 2}, {kor, 1, 0}, {"a" + kor, 2, 1}, {"abc", 2, 2}, {"", 5, 0},
  };
  for (auto& r : rows) EXPECT_EQ(Cp949CutLength(r.in.data(), r.in.size(), r.max), r.want) << r.max;
  char dst[4];
  // The size counts the terminator: three bytes are left for text, which is room for one
  // double-byte character.
  CopyCp949(dst, sizeof dst, kor);
  EXPECT_EQ(std::string(dst), kor.substr(0, 2));
  char field[5];
  // Unlike CopyCp949, a field may be filled to its last byte without a terminator, so it has to be
  // read with its width.
  CopyField(field, sizeof field, "abcdefg");
  EXPECT_EQ(FieldText(field, sizeof field), "abcde");
  CopyField(field, sizeof field, "ab");
  EXPECT_EQ(FieldText(field, sizeof field), "ab");
  // The earlier copy left "e" here; the zero shows that a shorter text clears the rest of the
  // field.
  EXPECT_EQ(field[4], 0);
}

TEST(Text, Cp949RoundTripAndBadBytes) {
  std::string cp = Utf8ToCp949("계정 abc");
  EXPECT_EQ(Cp949ToUtf8(cp), "계정 abc");
  EXPECT_EQ(Cp949ToUtf8("a\xFF"
                        "b"),
            "a?b");
}

TEST(Time, TicksCompareAcrossTheWrap) {
  // From 0xFFFFFFF0 it is 16 ticks to the wrap and 5 more after it, 21 in all: 20 have elapsed, 22
  // have not.
  EXPECT_TRUE(TickElapsed(5, 0xFFFFFFF0u, 20));
  EXPECT_FALSE(TickElapsed(5, 0xFFFFFFF0u, 22));
  uint32_t a = GetTickCount();
  Sleep(20);
  EXPECT_TRUE(TickElapsed(GetTickCount(), a, 19));
  LocalTime lt = ToLocalTime(0);
  // Time 0 falls on the last day of 1969 in zones west of Greenwich.
  EXPECT_GE(lt.year, 1969);
}

TEST(Text, ControlBytesAreEscapedForALogLine) {
  struct {
    std::string in;
    std::string want;
  } rows[] = {
      {"player1", "player1"},
      {"evil\r\n12:00:00 forged", "evil\\x0D\\x0A12:00:00 forged"},
      {std::string("a\0b", 3), "a\\x00b"},
      {"\x1B[2J\x7F\t", "\\x1B[2J\\x7F\\x09"},
      {"\xC7\xD1\xB1\xDB", "\xC7\xD1\xB1\xDB"},  // CP949 bytes stay as they are
  };
  for (auto& r : rows) EXPECT_EQ(EscapeControls(r.in), r.want) << r.in;
}

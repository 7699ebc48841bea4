/*
 * Checks INI handling on two levels: text parsed straight into a CProfile, and the Win32-style
 * calls that name a file and go through a real one in a temporary directory.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/File.h"
#include "platform/Profile.h"
#include "testsupport/TempDir.h"

using namespace platform;

TEST(Profile, WindowsReadingRules) {
  CProfile p;
  p.Parse(
      "; comment\r\n[ServerInfo]\r\n  Port = 5000 \r\nport=6000\r\nName=\"quoted value\"\r\n"
      "garbage line\r\n[other]\nIP1=127.0.0.1\nNum=12abc\nNeg=-3\nText=abc\n");
  EXPECT_EQ(p.GetInt("serverinfo", "PORT", 1), 5000);  // first of two equal keys wins
  EXPECT_EQ(p.GetString("SERVERINFO", "name", ""), "quoted value");
  EXPECT_EQ(p.GetString("Other", "ip1", ""), "127.0.0.1");
  // A number is read up to the first character that does not fit, so 12abc gives 12. Text without
  // digits gives 0; the default 7 comes back only for an absent key.
  EXPECT_EQ(p.GetInt("other", "Num", 0), 12);
  EXPECT_EQ(p.GetInt("other", "Neg", 0), -3);
  EXPECT_EQ(p.GetInt("other", "Text", 7), 0);
  EXPECT_EQ(p.GetInt("other", "missing", 7), 7);
  EXPECT_EQ(p.GetString("none", "x", " def "), "def");
  EXPECT_EQ(p.BadLines(), 1);
}

TEST(Profile, Win32CallsCutToTheBufferAndWriteBack) {
  testsupport::TempDir dir("profile");
  std::string file = dir.File("a.ini");
  EXPECT_EQ(GetPrivateProfileInt("s", "k", 42, file), 42);
  ASSERT_TRUE(WritePrivateProfileString("Sec", "Key", "abcdefgh", file));
  ASSERT_TRUE(WritePrivateProfileString("Sec", "Other", "1", file));
  ASSERT_TRUE(WritePrivateProfileString("sec", "KEY", "changed", file));
  char buf[5];
  // Five bytes hold four characters and the terminator, so "changed" is cut to "chan" and the
  // returned count leaves the terminator out.
  EXPECT_EQ(GetPrivateProfileString("SEC", "key", "", buf, sizeof buf, file), 4u);
  EXPECT_STREQ(buf, "chan");
  EXPECT_EQ(GetPrivateProfileInt("Sec", "Other", 0, file), 1);
  ASSERT_TRUE(WritePrivateProfileString("Sec", "Other", nullptr, file));
  EXPECT_EQ(GetPrivateProfileInt("Sec", "Other", 9, file), 9);
}

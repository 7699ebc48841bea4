/*
 * Checks a log ring that puts the time before each line, keeps the latest lines in memory and
 * appends important ones to a file for the day. The first argument of PushLine marks a line as
 * important, and GetLog joins the held lines into one text, newest first. The fixture supplies the
 * clock and the folder, so stamps and file names are exact and a test moves time by changing
 * m_now. Memory and file work separately: losing one does not stop the other.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/StringBuffer.h"
#include "testsupport/TempDir.h"

namespace {

namespace fs = std::filesystem;

// Binary mode keeps CR LF as stored. A file that cannot be opened gives an empty string, so
// comparing with the expected text also fails when the file is missing.
std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The last two fields stay 0; the stamps and file names checked here go no finer than seconds.
platform::LocalTime At(int year, int month, int day, int hour, int minute, int second) {
  return platform::LocalTime{year, month, day, hour, minute, second, 0, 0};
}

// A log ring on a fixed clock that writes below a fresh temporary folder.
class LogRing : public testsupport::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    m_now = At(2004, 2, 12, 9, 5, 7);
    // The lambda reads m_now at the time of the call, so a change made by a test applies from the
    // next line on.
    m_log.SetClock([this] { return m_now; });
    m_log.SetLogFolder(m_dir + "/Log");
  }
  fs::path DayFile(const char* name) { return fs::path(m_dir) / "Log" / name; }

  // Declared before m_log and therefore destroyed after it, which keeps the value behind the clock
  // alive as long as the log.
  platform::LocalTime m_now;
  CStringBuffer m_log;
};

TEST_F(LogRing, ReadsNewestFirstAndDropsTheOldestWhenFull) {
  // A ring of three holds two lines, so the third line pushed below drops "first 1".
  ASSERT_EQ(m_log.Initialize(3, 64, nullptr), 1);
  EXPECT_STREQ(m_log.GetLog(), "");
  m_log.PushLine(0, "first %d", 1);
  m_now.second = 8;
  m_log.PushLine(0, "second");
  EXPECT_STREQ(m_log.GetLog(), "09:05:08 second\r\n09:05:07 first 1\r\n");
  m_now.hour = 23;
  m_log.PushLine(0, "third");
  EXPECT_STREQ(m_log.GetLog(), "23:05:08 third\r\n09:05:08 second\r\n");
  EXPECT_EQ(m_log.GetItemCount(), 2);
  EXPECT_FALSE(fs::exists(DayFile("20040212FS.log"))) << "ordinary lines stay in memory";
  // Many more lines wrap the ring repeatedly; the last two are what is left.
  for (int k = 0; k < 50; k++) m_log.PushLine(0, "n%d", k);
  EXPECT_STREQ(m_log.GetLog(), "23:05:08 n49\r\n23:05:08 n48\r\n");
}

TEST_F(LogRing, ImportantLinesGoToTheDaysFileWithCrLf) {
  ASSERT_EQ(m_log.Initialize(10, 200, nullptr), 1);
  m_log.PushLine(1, "#Notice: %s", "started");
  m_log.PushLine(0, "not for the file");
  // The date is taken for each line, so crossing midnight starts a new file without any call to
  // reopen the log.
  m_now = At(2004, 2, 13, 0, 0, 1);
  m_log.PushLine(1, "#Syserr: next day");
  m_log.PushLine(1, "#Syserr: again");
  EXPECT_EQ(ReadFile(DayFile("20040212FS.log")), "09:05:07 #Notice: started\r\n");
  EXPECT_EQ(ReadFile(DayFile("20040213FS.log")), "00:00:01 #Syserr: next day\r\n00:00:01 #Syserr: again\r\n");
  // A year below 1000 still gets four digits; month and day two each.
  m_now = At(999, 1, 2, 3, 4, 5);
  m_log.PushLine(1, "old");
  EXPECT_TRUE(fs::exists(DayFile("09990102FS.log")));
}

TEST_F(LogRing, ShowErrorsOnlyTakesImportantLinesAlone) {
  ASSERT_EQ(m_log.Initialize(5, 100, nullptr), 1);
  m_log.SetShowErrorMode(1);
  m_log.PushLine(0, "hidden");
  EXPECT_STREQ(m_log.GetLog(), "");
  // The folder appears with the first line written to a file; naming it with SetLogFolder does not
  // create it.
  EXPECT_FALSE(fs::exists(fs::path(m_dir) / "Log"));
  m_log.PushLine(1, "shown");
  EXPECT_STREQ(m_log.GetLog(), "09:05:07 shown\r\n");
  EXPECT_EQ(ReadFile(DayFile("20040212FS.log")), "09:05:07 shown\r\n");
  m_log.SetShowErrorMode(0);
  m_log.PushLine(0, "back");
  // "hidden" does not come back when the mode is switched off: it was dropped on arrival, not
  // merely filtered from the output.
  EXPECT_STREQ(m_log.GetLog(), "09:05:07 back\r\n09:05:07 shown\r\n");
}

TEST_F(LogRing, OverlongMessagesAreCutOnACharacterBoundary) {
  const std::string ga = "\xB0\xA1";  // one Korean character, two bytes
  struct Case {
    const char* name;
    std::string message;
    std::string kept;
  };
  // A line has at most 256 bytes: 9 for the stamp, 245 for the message and 2 for CR LF. After 244
  // letters just one byte is left, so the two-byte character is dropped whole; after 243 it fits
  // exactly.
  const Case cases[] = {
      {"245 fit", std::string(245, 'a'), std::string(245, 'a')},
      {"246 cut", std::string(246, 'b'), std::string(245, 'b')},
      {"far too long", std::string(1000, 'c'), std::string(245, 'c')},
      {"Korean across the limit", std::string(244, 'd') + ga + "e", std::string(244, 'd')},
      {"Korean ending on the limit", std::string(243, 'f') + ga + "g", std::string(243, 'f') + ga},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CStringBuffer log;
    log.SetClock([this] { return m_now; });
    log.SetLogFolder(m_dir + "/Log");
    // Slots of 300 bytes are larger than the longest line, so the cut seen here comes from the
    // message limit and not from the slot.
    ASSERT_EQ(log.Initialize(3, 300, nullptr), 1);
    log.PushLine(1, "%s", c.message.c_str());
    const std::string line = "09:05:07 " + c.kept + "\r\n";
    EXPECT_EQ(std::string(log.GetLog()), line);
    EXPECT_LE(line.size(), 256u);
    std::string file = ReadFile(DayFile("20040212FS.log"));
    EXPECT_EQ(file, line);
    // Lines are appended and the cases share one day, so the file has to go before the next case
    // compares it.
    fs::remove(DayFile("20040212FS.log"));
  }
}

TEST_F(LogRing, ALineLongerThanItsSlotIsShortenedInMemoryButWholeOnDisk) {
  // The operators' server keeps 100 lines of 200 bytes.
  ASSERT_EQ(m_log.Initialize(100, 200, nullptr), 1);
  const std::string message(221, 'x');  // 9 + 221 + 2 = a 232-byte line
  m_log.PushLine(1, "%s", message.c_str());
  m_log.PushLine(0, "after");
  const std::string whole = "09:05:07 " + message + "\r\n";
  // A slot of 200 bytes keeps 197 bytes of the line, then CR LF and the terminator: 197 + 2 + 1 =
  // 200.
  std::string held = whole.substr(0, 197) + "\r\n";
  EXPECT_EQ(std::string(m_log.GetLog()), "09:05:07 after\r\n" + held) << "the cut line keeps its own line end";
  EXPECT_EQ(ReadFile(DayFile("20040212FS.log")), whole);
}

TEST_F(LogRing, ImportantLineReachesTheFileWithoutARing) {
  m_log.PushLine(1, "no ring yet");
  EXPECT_STREQ(m_log.GetLog(), "");
  EXPECT_EQ(ReadFile(DayFile("20040212FS.log")), "09:05:07 no ring yet\r\n");
  ASSERT_EQ(m_log.Initialize(2, 64, nullptr), 1);
  m_log.Destroy();
  m_log.PushLine(1, "after destroy");
  EXPECT_EQ(ReadFile(DayFile("20040212FS.log")), "09:05:07 no ring yet\r\n09:05:07 after destroy\r\n");
}

TEST_F(LogRing, UnwritableFolderOnlyLosesTheFileCopy) {
  ASSERT_EQ(m_log.Initialize(3, 64, nullptr), 1);
  // A plain file where the folder should be.
  std::ofstream(fs::path(m_dir) / "Blocked") << "x";
  // The folder path names a plain file, so no log file can be created below it. The line must
  // still reach the ring.
  m_log.SetLogFolder(m_dir + "/Blocked");
  m_log.PushLine(1, "kept in memory");
  EXPECT_STREQ(m_log.GetLog(), "09:05:07 kept in memory\r\n");
}

TEST(CStringBufferDefaults, FolderBelowTheWorkingDirectoryAndRealClock) {
  testsupport::TempWorkDir work("logring");
  const std::string& dir = work.Path();
  ASSERT_FALSE(dir.empty());
  {
    CStringBuffer log;
    ASSERT_EQ(log.Initialize(4, 128, nullptr), 1);
    // The day may change while the line is written. Reading the clock before and after gives two
    // possible file names, and either one is accepted.
    platform::LocalTime before = platform::GetLocalTime();
    log.PushLine(1, "real %s", "time");
    platform::LocalTime after = platform::GetLocalTime();
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(fs::path(dir) / "Log")) files.push_back(e.path().filename());
    ASSERT_EQ(files.size(), 1u);
    char a[32], b[32];
    std::snprintf(a, sizeof a, "%04d%02d%02dFS.log", before.year, before.month, before.day);
    std::snprintf(b, sizeof b, "%04d%02d%02dFS.log", after.year, after.month, after.day);
    EXPECT_TRUE(files[0] == a || files[0] == b) << files[0];
    std::string text = log.GetLog();
    // The real time is not known in advance, so the length is compared first, and then the text
    // after the eight characters of hh:mm:ss.
    EXPECT_EQ(text.size(), std::string("hh:mm:ss real time\r\n").size());
    EXPECT_EQ(text.substr(8), " real time\r\n");
  }
}

// Writers on several threads and a reader, all through the caller's lock: no
// line may be torn, and the ring ends with its N-1 newest lines.
TEST_F(LogRing, LockedRingTakesWritersAndAReaderAtOnce) {
  std::mutex lock;
  ASSERT_EQ(m_log.Initialize(33, 64, &lock), 1);
  std::atomic<bool> done{false};
  std::thread reader([&] {
    while (!done) {
      // The text stays valid until the next GetLog; this is the only reader.
      std::string text = m_log.GetLog();
      size_t pos = 0;
      while (pos < text.size()) {
        size_t end = text.find("\r\n", pos);
        // A failed ASSERT here leaves only the reader's lambda; the writers carry on and are still
        // joined.
        ASSERT_NE(end, std::string::npos);
        // With the clock fixed, a whole line has to begin with this nine-character stamp. A line
        // mixed with another one would break the stamp or the line end.
        ASSERT_EQ(text.compare(pos, 9, "09:05:07 "), 0);
        pos = end + 2;
      }
    }
  });
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; t++)
    writers.emplace_back([&, t] {
      for (int k = 0; k < 500; k++) m_log.PushLine(0, "writer %d line %d", t, k);
    });
  for (auto& w : writers) w.join();
  // Set after the writers are joined, so the reader keeps checking for as long as lines are being
  // added.
  done = true;
  reader.join();
  // Four writers push 2000 lines in total, far more than the 33 - 1 = 32 the ring can hold, so it
  // must end up full.
  EXPECT_EQ(m_log.GetItemCount(), 32);
}

}  // namespace

/*
 * Drives CWebBlock against a web server on loopback and checks both the code that SendBlock
 * returns and the request that the server recorded. The fixture sets the time zone and starts the
 * server; a test then names host and port with SetServer and sends through the Send helper.
 * Recorded requests are read only after WaitForRequests has succeeded. One test replaces the
 * server with a listener that leaves connects hanging, and the last uses no network but reads
 * settings from Option.ini text through CDataList.
 */
#include "mendrel/client/WebBlock.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "mendrel/data/DataList.h"
#include "platform/Socket.h"
#include "testpeers/webserver/WebServer.h"
#include "testsupport/TempDir.h"

namespace mendrel {
namespace {

// Times in these tests are written for Seoul, the game's own zone.
class SeoulTime {
 public:
  SeoulTime() {
    const char* tz = getenv("TZ");
    // The old value is copied before setenv, which may invalidate the pointer from getenv; m_had
    // tells an unset TZ from an empty one.
    if (tz) m_old = tz, m_had = true;
    // POSIX counts the offset westward, so -9 means nine hours ahead of UTC.
    setenv("TZ", "KST-9", 1);
    tzset();
  }
  ~SeoulTime() {
    if (m_had)
      setenv("TZ", m_old.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  std::string m_old;
  bool m_had = false;
};

// 2026-12-19 05:30:00 UTC is 14:30 in Seoul.
constexpr std::time_t kStart = 1797658200;
constexpr std::time_t kEnd = kStart + 7 * 86400;

class WebBlockTest : public ::testing::Test {
 protected:
  // A fatal failure here skips the test body, so no test runs without a listening server.
  void SetUp() override { ASSERT_TRUE(web.Start()); }
  int Send(CWebBlock& b, int block, const char* account, const char* memo, const char* admin = "director") {
    return b.SendBlock("127.0.0.1", block, account, kStart, kEnd, 3, admin, memo);
  }
  // Declared before web, so the zone is set before the server starts and restored only after web
  // is destroyed.
  SeoulTime seoul;
  testpeers::WebServer web;
};

TEST_F(WebBlockTest, TheRequestArrivesByteForByte) {
  CWebBlock b;
  b.SetServer("www.game.test", web.Port());
  EXPECT_EQ(Send(b, 0, "hero01", "bad words"), kWebBlockSent);
  ASSERT_TRUE(web.WaitForRequests(1, 5000));
  auto r = web.Requests().front();
  EXPECT_TRUE(r.complete);
  EXPECT_EQ(r.raw,
            "GET /blockinfo/block_insert.asp?block=0&straccount=hero01&dwstarttime=2026-12-19%2014:30"
            "&dwendtime=2026-12-26%2014:30&nmenu=3&AdminID=director&Memo=bad%20words HTTP/1.1\r\n"
            "Connection: Closed\r\nAccept: text/html\r\nHost: www.game.test\r\n\r\n");
  EXPECT_EQ(r.Header("host"), "www.game.test");
}

TEST_F(WebBlockTest, BlanksAmpersandsAndKoreanAreEncodedSoTheQueryKeepsItsKeys) {
  CWebBlock b;
  b.SetServer("web", web.Port());
  // "욕설 & 도배" in CP949, an account and an operator with signs in them.
  EXPECT_EQ(Send(b, 1, "a+b", "\xBF\xE5\xBC\xB3 & \xB5\xB5\xB9\xE8", "op=1"), kWebBlockSent);
  ASSERT_TRUE(web.WaitForRequests(1, 5000));
  std::string target = web.Requests().front().Target();
  EXPECT_NE(target.find("block=1&straccount=a%2Bb&"), std::string::npos) << target;
  EXPECT_NE(target.find("&AdminID=op%3D1&Memo=%BF%E5%BC%B3%20%26%20%B5%B5%B9%E8"), std::string::npos) << target;
  std::string query = target.substr(target.find('?') + 1);
  // Pairs are joined by one ampersand fewer than there are pairs: six separators give seven keys,
  // and an unescaped one in the memo would give eight.
  int keys = 1;
  for (char c : query) keys += c == '&';
  EXPECT_EQ(keys, 7);
  EXPECT_EQ(PercentEncode("Az09-._~ /%\x80"), "Az09-._~%20%2F%25%80");
}

TEST_F(WebBlockTest, AnErrorPageIsNeverSeen) {
  web.SetErrorPage(true);
  CWebBlock b;
  b.SetServer("web", web.Port());
  // The result reports that the request went out, not what the site answered.
  EXPECT_EQ(Send(b, 1, "hero01", "x"), kWebBlockSent);
  ASSERT_TRUE(web.WaitForRequests(1, 5000));
}

TEST_F(WebBlockTest, RefusedBeforeConnectingWhenNothingShouldGoOut) {
  CWebBlock b;
  b.SetServer("web", web.Port());
  EXPECT_EQ(Send(b, 1, "", "x"), kWebBlockFailed);
  EXPECT_EQ(Send(b, 1, nullptr, "x"), kWebBlockFailed);
  // A memo that does not fit the path is refused whole, never cut.
  EXPECT_EQ(Send(b, 1, "hero01", std::string(1000, '\xB0').c_str()), kWebBlockTooLong);
  // A blank or a high byte grows to three characters: 1000 bytes need 3000 and yield an empty
  // request, while 255 need 765 and still fit.
  EXPECT_TRUE(BuildWebBlockRequest("web", 1, "hero01", kStart, kEnd, 3, "op", std::string(1000, ' ')).empty());
  EXPECT_FALSE(BuildWebBlockRequest("web", 1, "hero01", kStart, kEnd, 3, "op", std::string(255, '\xB0')).empty());
  // A host name that would smuggle a header in.
  CWebBlock bad;
  bad.SetServer("web\r\nX-Evil: 1", web.Port());
  EXPECT_EQ(Send(bad, 1, "hero01", "x"), kWebBlockBadHost);
  CWebBlock none;
  EXPECT_EQ(Send(none, 1, "hero01", "x"), kWebBlockBadHost);
  // The one request that goes out is the first connection the site ever saw.
  EXPECT_EQ(Send(b, 1, "last", "x"), kWebBlockSent);
  ASSERT_TRUE(web.WaitForRequests(1, 5000));
  // The refused sends through b and bad aimed at this same port, so a connection opened by one of
  // them would raise the count.
  EXPECT_EQ(web.AcceptedCount(), 1);
  EXPECT_EQ(web.Requests().front().connection, 1);
  EXPECT_FALSE(IsWebHostName(""));
  EXPECT_TRUE(IsWebHostName("127.0.0.1:8080"));
}

TEST_F(WebBlockTest, ASiteThatIsDownFails) {
  // Read while the server still listens; after Stop a connect to this port finds no listener.
  uint16_t port = web.Port();
  web.Stop();
  CWebBlock b;
  b.SetServer("web", port);
  EXPECT_EQ(Send(b, 1, "hero01", "x"), kWebBlockFailed);
  EXPECT_EQ(b.SendBlock("not an address", 1, "hero01", kStart, kEnd, 3, "op", "x"), kWebBlockFailed);
}

// A listener whose backlog is full drops further SYNs, so a connect to it
// hangs as one to an unreachable site would, without leaving loopback.
class HungListener {
 public:
  HungListener() {
    m_listener = platform::TcpListen(platform::InetAddr("127.0.0.1"), 0, 0);
    m_port = platform::LocalPort(m_listener);
    for (auto& s : m_fillers) {
      s = platform::TcpSocket();
      // Without this, a connect whose SYN is dropped would block the constructor.
      platform::SetNonBlocking(s, true);
      platform::TcpConnect(s, platform::InetAddr("127.0.0.1"), m_port);
    }
  }
  ~HungListener() {
    for (auto& s : m_fillers) platform::CloseSocket(s);
    platform::CloseSocket(m_listener);
  }
  uint16_t Port() const { return m_port; }

 private:
  platform::SocketHandle m_listener;
  platform::SocketHandle m_fillers[4];
  uint16_t m_port;
};

TEST_F(WebBlockTest, AHangingConnectEndsAtTheTimeOutOrWhenStopped) {
  HungListener hung;
  CWebBlock b;
  b.SetServer("web", hung.Port());
  EXPECT_EQ(Send(b, 1, "hero01", "x"), kWebBlockFailed);

  std::atomic<bool> stop{false};
  CWebBlock s;
  s.SetServer("web", hung.Port());
  s.SetStopFlag(&stop);
  // The flag may be set before Send begins or while its connect hangs; both must end as stopped.
  std::thread stopper([&] { stop = true; });
  EXPECT_EQ(Send(s, 1, "hero01", "x"), kWebBlockStopped);
  stopper.join();
}

TEST(WebBlockSettings, EntryAndOptions) {
  testsupport::TempDir tmp("webset");
  ASSERT_FALSE(tmp.Path().empty());
  const std::string& dir = tmp.Path();
  auto read = [&](const std::string& text, WEB_BLOCK_SETTINGS* out) {
    std::string p = dir + "/Option.ini";
    // The temporary stream closes at the end of this statement, so the text is on disk before
    // OpenDataFile reads it.
    std::ofstream(p, std::ios::binary) << text;
    CDataList list;
    EXPECT_EQ(list.OpenDataFile(p.c_str(), 0), 1);
    return ReadWebBlockSettings(list, out);
  };
  WEB_BLOCK_SETTINGS s;
  EXPECT_TRUE(
      read("[ServerList]\nName:!web\nIP:127.0.0.1\nPort:1\n[Option]\nKey: WebHost\nValue: www.game.test\n"
           "Key: WebPort\nValue: 8080\n",
           &s));
  EXPECT_EQ(s.address, "127.0.0.1");
  EXPECT_EQ(s.hostName, "www.game.test");
  EXPECT_EQ(s.port, 8080);
  WEB_BLOCK_SETTINGS d;
  // The entry is found whatever the case of its name, and its own Port of 1 is not used: without a
  // WebPort option the port is 80.
  EXPECT_TRUE(read("[ServerList]\nName:!Web\nIP:127.0.0.2\nPort:1\n", &d));
  EXPECT_EQ(d.hostName, "");
  EXPECT_EQ(d.port, 80);
  EXPECT_FALSE(read("[ServerList]\nName:Game1\nIP:127.0.0.1\nPort:6100\n", &d));
}

}  // namespace
}  // namespace mendrel

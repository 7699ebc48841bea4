// The account page's blocking area against the real certification service
// and our stand-in web site: what each block class sends to both, byte for
// byte, that a block set on the page refuses the player's next login, and
// the all-block run over a list file.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <thread>

#include "../../client/tests/RawPeer.h"
#include "ScriptedPrompt.h"
#include "ServersForTests.h"
#include "mendrel/pages/AccountPage.h"
#include "mendrel/pages/BlockArea.h"
#include "mendrel/pages/ToolState.h"
#include "platform/Socket.h"
#include "platform/Text.h"
#include "testpeers/webserver/WebServer.h"
#include "testsupport/Require.h"
#include "testsupport/TempDir.h"
#include "testsupport/Wait.h"

using namespace mendrel;
using namespace mendrel::pages;

namespace {

// The certification service, started by the first test of this file that
// needs it and kept for the others in the same process (CTest runs every test
// of the program in a process of its own, so a start for all of them would
// cost each page test a service).
mendrel::testing::CCertifyService* g_Certify = nullptr;
uint16_t g_CertifyPort = 0;

void StartCertifyOnce() {
  if (g_Certify || !mendrel::testing::CCertifyService::Available()) return;
  g_Certify = new mendrel::testing::CCertifyService;
  g_CertifyPort = g_Certify->Start();
}

class CertifyEnvironment : public ::testing::Environment {
 public:
  void TearDown() override {
    delete g_Certify;
    g_Certify = nullptr;
  }
};
const auto* const g_Env = ::testing::AddGlobalTestEnvironment(new CertifyEnvironment);

// A game server's connection to the certification service: sends one login
// and returns the reply's type and its code (byte 20 of reply 2, the block
// code of reply 202).
struct LoginAnswer {
  int type = -1;
  int code = -1;
};
LoginAnswer Login(const char* account, const char* password) {
  LoginAnswer answer;
  platform::SocketHandle s = platform::TcpSocket();
  if (platform::TcpConnect(s, platform::InetAddr("127.0.0.1"), g_CertifyPort) != 0) return answer;
  platform::SetRecvTimeout(s, 10000);
  uint8_t login[39] = {1};
  platform::CopyField(reinterpret_cast<char*>(login + 1), 15, account);
  login[16] = 0x2A;  // key
  platform::CopyField(reinterpret_cast<char*>(login + 20), 15, password);
  platform::Send(s, login, sizeof login);
  uint8_t reply[64];
  size_t got = 0, want = 21;
  while (got < want) {
    int n = platform::Recv(s, reply + got, static_cast<int>(want - got));
    if (n <= 0) break;
    got += static_cast<size_t>(n);
    if (got >= 1 && reply[0] == 202) want = 33;
  }
  platform::CloseSocket(s);
  if (got < want) return answer;
  answer.type = reply[0];
  answer.code = reply[0] == 202 ? static_cast<int>(reply[29] | reply[30] << 8) : reply[20];
  return answer;
}

// The entry the service keeps for an account, as a look-up returns it; the
// type byte 0 when it keeps none.
BLOCK_ENTRY Stored(const char* account) {
  BLOCK_ENTRY request{};
  request.type = CERTIFY_BLOCK_FIND;
  platform::CopyField(request.account, sizeof request.account, account);
  BLOCK_ENTRY reply{};
  if (CertifyExchange(request, &reply) != kCertifyReplied || reply.type != CERTIFY_BLOCK_FOUND) return BLOCK_ENTRY{};
  return reply;
}

// A time as the web request carries it and as the start field shows it,
// formatted here apart from the page's own formatting.
std::string WebTime(std::time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[40];
  std::strftime(buf, sizeof buf, "%Y-%m-%d%%20%H:%M", &tm);
  return buf;
}
std::string DateText(std::time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[40];
  std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
  return buf;
}

class BlockAreaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartCertifyOnce();
    TESTSUPPORT_NEED(g_Certify != nullptr, "the SQLite ODBC driver");
    ASSERT_NE(g_CertifyPort, 0) << g_Certify->Log();
    // Times of the web request are written for Seoul, the game's own zone.
    const char* tz = getenv("TZ");
    if (tz) m_oldTz = tz;
    setenv("TZ", "KST-9", 1);
    tzset();
    ASSERT_TRUE(web.Start());
    WriteOptions(true);
    state.SetOperatorName("opname");
    state.SetPrompt(&prompt);
    state.OperatorClient().SetLevel(3);
    SetToolState(&state);
    area.now = [this] { return clock; };
    area.askComment = [this](std::string& memo) {
      ++commentsAsked;
      if (comments.empty()) return false;
      memo = comments.front();
      comments.erase(comments.begin());
      return true;
    };
    area.Init();
    // Every test starts from accounts the service does not block.
    for (const char* a : {"Alice", "Bob", "Nobody"}) Release(a);
    prompt.Clear();
  }
  void TearDown() override {
    SetToolState(nullptr);
    if (m_oldTz.empty())
      unsetenv("TZ");
    else
      setenv("TZ", m_oldTz.c_str(), 1);
    tzset();
  }
  void WriteOptions(bool withHost, bool withWeb = true) {
    std::ofstream f(dir.File("Option.ini"));
    f << "[ServerList]\nName:!GameCertify\nIP:127.0.0.1\nPort:" << g_CertifyPort << "\n";
    if (withWeb) f << "Name:!Web\nIP:127.0.0.1\nPort:1\n";
    f << "[BlockInfoList]\n"
         "Code:0\nDay:0\nDesc:Free\n"
         "Code:5\nDay:0\nDesc:Permanent\n"
         "Code:7\nDay:7\nDesc:Seven_days\n"
         "Code:450\nDay:3\nDesc:Web_only\n"
         "Code:1\nDay:30\nDesc:Picked_end\n"
         "Code:9\nDay:99999999\nDesc:Far_too_long\n"
         "Code:0\nDay:256\nDesc:Timed_release\n";
    f << "[Option]\nKey: WebPort\nValue: " << web.Port() << "\n";
    if (withHost) f << "Key: WebHost\nValue: www.game.test\n";
    f.close();
    ASSERT_EQ(state.DataList().OpenDataFile(dir.File("Option.ini").c_str(), 0), 1);
  }
  int ClassIndex(int32_t code, int32_t day) const {
    for (size_t i = 0; i < area.classes.size(); ++i)
      if (area.classes[i].code == code && area.classes[i].day == day) return static_cast<int>(i);
    return -1;
  }
  void Choose(int32_t code, int32_t day) {
    area.fields.blockClass = ClassIndex(code, day);
    area.OnBlockClassChange();
  }
  // A plain 201 with code 0: the account is stored as not blocked.
  void Release(const char* account) {
    BLOCK_ENTRY r{};
    r.type = CERTIFY_BLOCK_SET;
    platform::CopyField(r.account, sizeof r.account, account);
    BLOCK_ENTRY reply{};
    ASSERT_EQ(CertifyExchange(r, &reply), kCertifyReplied);
  }
  std::string Raw(size_t i) const {
    auto r = web.Requests();
    return i < r.size() ? r[i].raw : std::string();
  }
  static std::string Bytes(const void* p, size_t n) { return std::string(static_cast<const char*>(p), n); }
  // Alice blocked in class 5, its web request seen and forgotten: the start of
  // the tests whose later request the service takes as a release.
  void BlockAlice() {
    Choose(5, 0);
    area.fields.account = "Alice";
    comments = {"first"};
    area.OnSaveBlock();
    ASSERT_EQ(Login("Alice", "secret1").code, 5);
    ASSERT_TRUE(web.WaitForRequests(1, 10000));
    web.ClearRequests();
  }

  // The service compares ends with its own clock, so the page's clock runs
  // near it: the middle of the current minute, so that a second less stays
  // in the same minute.
  std::time_t clock = std::time(nullptr) / 60 * 60 + 30;
  std::string m_oldTz;
  testsupport::TempDir dir{"blockarea"};
  testpeers::WebServer web;
  CToolState state;
  mendrel::pages::testing::ScriptedPrompt prompt;
  CBlockAreaLogic area;
  std::vector<std::string> comments;
  int commentsAsked = 0;
};

TEST_F(BlockAreaTest, ClassesSetTheEndAndTheHours) {
  ASSERT_EQ(area.classes.size(), 7u);
  EXPECT_EQ(area.classes[2].desc, "Seven days");
  EXPECT_EQ(area.StartText(), DateText(clock));
  Choose(7, 7);
  EXPECT_TRUE(area.endEnabled);
  EXPECT_EQ(area.fields.endTime, clock + 604800);
  EXPECT_EQ(area.dayCount, 7);
  EXPECT_EQ(area.hours, 168);
  Choose(5, 0);
  EXPECT_FALSE(area.endEnabled);
  EXPECT_EQ(area.fields.endTime, clock - 1);
  EXPECT_EQ(area.hours, 0);
  // A day count whose end would not fit the wire is refused, not wrapped.
  Choose(9, 99999999);
  EXPECT_EQ(prompt.LastMessage().rfind("The day count of this block class is too large", 0), 0u);
  EXPECT_FALSE(area.endEnabled);
  area.fields.account = "Alice";
  prompt.Clear();
  area.OnSaveBlock();
  EXPECT_EQ(prompt.LastMessage().rfind("The day count of this block class is too large", 0), 0u);
  EXPECT_EQ(Stored("Alice").blockCode, 0);
  EXPECT_EQ(web.RequestCount(), 0u);
  // The timer renews the start; a picked end changes only the hours.
  clock += 86400;
  area.OnTimer();
  EXPECT_EQ(area.StartText(), DateText(clock));
  Choose(7, 7);
  area.fields.endTime = clock + 36000;
  area.OnBlockTimeChange();
  EXPECT_EQ(area.hours, 10);
  EXPECT_TRUE(area.classes[6].Timed());
}

TEST_F(BlockAreaTest, APermanentBlockRefusesTheNextLoginAndReachesTheWebSite) {
  EXPECT_EQ(Login("Alice", "secret1").code, 0);
  Choose(5, 0);
  area.fields.account = "Alice";
  comments = {"spam & flood"};
  area.OnSaveBlock();
  ASSERT_EQ(prompt.messages.size(), 2u) << prompt.LastMessage();
  EXPECT_EQ(prompt.messages[0].text, "Set block OK.");
  EXPECT_EQ(prompt.messages[0].caption, "Completed");
  EXPECT_EQ(prompt.messages[1].text, "Set block of WEB OK");
  EXPECT_EQ(prompt.messages[1].caption, "OK");
  // What the service keeps is the request as the page built it.
  BLOCK_ENTRY kept = Stored("Alice");
  BLOCK_ENTRY want{};
  want.type = CERTIFY_BLOCK_FOUND;
  std::memcpy(want.account, "Alice", 5);
  want.timed = 0;
  want.startTime = static_cast<int32_t>(clock);
  want.endTime = static_cast<uint32_t>(clock - 1);
  want.blockCode = 5;
  EXPECT_EQ(Bytes(&kept, sizeof kept), Bytes(&want, sizeof want));
  ASSERT_TRUE(web.WaitForRequests(1, 10000));
  EXPECT_EQ(Raw(0), "GET /blockinfo/block_insert.asp?block=0&straccount=Alice&dwstarttime=" + WebTime(clock) +
                        "&dwendtime=" + WebTime(clock - 1) +
                        "&nmenu=5&AdminID=opname&Memo=spam%20%26%20flood HTTP/1.1\r\n"
                        "Connection: Closed\r\nAccept: text/html\r\nHost: www.game.test\r\n\r\n");
  LoginAnswer refused = Login("Alice", "secret1");
  EXPECT_EQ(refused.type, 2);
  EXPECT_EQ(refused.code, 5);
  EXPECT_EQ(Login("Bob", "hunter2").code, 0);
  EXPECT_FALSE(state.GameCertifyClient().IsOpen());

  // Looking it up selects the class and shows the stored times.
  area.fields.blockClass = 0;
  clock += 100;
  area.OnTimer();
  area.OnLoadBlock();
  EXPECT_EQ(prompt.LastStatus(), "Get block info of account.");
  EXPECT_EQ(area.fields.blockClass, ClassIndex(5, 0));
  EXPECT_EQ(area.startTime, clock - 100);
  EXPECT_EQ(area.fields.endTime, clock - 101);
  EXPECT_EQ(area.dayCount, 0);

  // The free class releases it: the next login goes through.
  area.OnTimer();
  Choose(0, 0);
  comments = {"sorry"};
  area.OnSaveBlock();
  EXPECT_EQ(Login("Alice", "secret1").code, 0);
  BLOCK_ENTRY freed = Stored("Alice");
  EXPECT_EQ(freed.blockCode, 0);
  EXPECT_EQ(freed.startTime, 0);
  EXPECT_EQ(freed.endTime, 0u);
  ASSERT_TRUE(web.WaitForRequests(2, 10000));
  // The web site gets the real times even when the service gets zeros.
  EXPECT_NE(web.Requests()[1].Target().find("block=0&straccount=Alice&dwstarttime=" + WebTime(clock) +
                                            "&dwendtime=" + WebTime(clock - 1) + "&nmenu=0&"),
            std::string::npos)
      << Raw(1);
}

TEST_F(BlockAreaTest, ATimedBlockEndsWhereTheClassSays) {
  Choose(7, 7);
  area.fields.account = "bob";
  area.OnSaveBlock();  // the comment dialog cancelled
  EXPECT_EQ(commentsAsked, 1);
  BLOCK_ENTRY kept = Stored("Bob");
  EXPECT_EQ(kept.timed, 1);
  EXPECT_EQ(kept.startTime, clock);
  EXPECT_EQ(kept.endTime, static_cast<uint32_t>(clock + 604800));
  EXPECT_EQ(kept.blockCode, 7);
  EXPECT_EQ(Login("Bob", "hunter2").code, 7);
  ASSERT_TRUE(web.WaitForRequests(1, 10000));
  EXPECT_NE(web.Requests()[0].Target().find("block=1&straccount=bob&dwstarttime=" + WebTime(clock) + "&dwendtime=" +
                                            WebTime(clock + 604800) + "&nmenu=7&AdminID=opname&Memo=Not%20comment."),
            std::string::npos)
      << Raw(0);
}

TEST_F(BlockAreaTest, AWebOnlyClassLeavesTheServiceUnblocked) {
  Choose(450, 3);
  area.fields.account = "Alice";
  comments = {"web only"};
  area.OnSaveBlock();
  // No "Set block OK." for these classes; the web box only.
  ASSERT_EQ(prompt.messages.size(), 1u);
  EXPECT_EQ(prompt.messages[0].text, "Set block of WEB OK");
  BLOCK_ENTRY kept = Stored("Alice");
  ASSERT_EQ(kept.type, CERTIFY_BLOCK_FOUND);
  const uint8_t* b = reinterpret_cast<const uint8_t*>(&kept);
  for (int i = 20; i < 33; ++i) EXPECT_EQ(b[i], 0) << "byte " << i;
  EXPECT_EQ(Login("Alice", "secret1").code, 0);
  ASSERT_TRUE(web.WaitForRequests(1, 10000));
  EXPECT_NE(web.Requests()[0].Target().find("block=1&straccount=Alice&dwstarttime=" + WebTime(clock) +
                                            "&dwendtime=" + WebTime(clock + 3 * 86400) + "&nmenu=450&"),
            std::string::npos)
      << Raw(0);
}

TEST_F(BlockAreaTest, AnEndAlreadyPastReleasesTheBlockAndReachesTheWeb) {
  ASSERT_NO_FATAL_FAILURE(BlockAlice());
  // A timed class whose picked end has passed: the service takes it as a
  // release (204), and the page says so and goes on to the web site.
  prompt.Clear();
  commentsAsked = 0;
  Choose(7, 7);
  area.fields.endTime = clock - 3600;
  comments = {"lifted"};
  area.OnSaveBlock();
  ASSERT_EQ(prompt.messages.size(), 2u) << prompt.LastMessage();
  EXPECT_EQ(prompt.messages[0].text, "Release block OK.");
  EXPECT_EQ(prompt.messages[0].caption, "Completed");
  EXPECT_EQ(prompt.messages[1].text, "Set block of WEB OK");
  EXPECT_EQ(commentsAsked, 1);
  EXPECT_EQ(Login("Alice", "secret1").code, 0);
  ASSERT_TRUE(web.WaitForRequests(1, 10000));
  EXPECT_NE(web.Requests()[0].Target().find("block=1&straccount=Alice&dwstarttime=" + WebTime(clock) + "&dwendtime=" +
                                            WebTime(clock - 3600) + "&nmenu=7&AdminID=opname&Memo=lifted"),
            std::string::npos)
      << Raw(0);
  // A timed class without a code is a release in the same way.
  prompt.Clear();
  web.ClearRequests();
  Choose(0, 256);
  area.fields.account = "Bob";
  comments = {"released"};
  area.OnSaveBlock();
  ASSERT_EQ(prompt.messages.size(), 2u);
  EXPECT_EQ(prompt.messages[0].text, "Release block OK.");
  EXPECT_EQ(prompt.messages[1].text, "Set block of WEB OK");
  ASSERT_TRUE(web.WaitForRequests(1, 10000));
  EXPECT_NE(Raw(0).find("straccount=Bob&"), std::string::npos);
}

TEST_F(BlockAreaTest, TheWebSiteDownOrUnconfiguredLeavesTheBlockInForce) {
  web.Stop();
  Choose(5, 0);
  area.fields.account = "Alice";
  comments = {"x"};
  area.OnSaveBlock();
  ASSERT_EQ(prompt.messages.size(), 2u);
  EXPECT_EQ(prompt.messages[0].text, "Set block OK.");
  EXPECT_EQ(prompt.messages[1].text, "Can not set block on Error.");
  EXPECT_EQ(prompt.messages[1].caption, "Erro");
  EXPECT_EQ(Login("Alice", "secret1").code, 5);
  // The web request ran behind the waiting dialog.
  ASSERT_FALSE(prompt.modals.empty());
  EXPECT_EQ(prompt.modals.back().caption, "Waiting");

  // An error page is still a sent request.
  ASSERT_TRUE(web.Start());
  WriteOptions(true);
  web.SetErrorPage(true);
  prompt.Clear();
  area.OnSaveBlock();
  EXPECT_EQ(prompt.LastMessage(), "Set block of WEB OK");

  // Without a host name the web request is skipped with a status text.
  WriteOptions(false);
  prompt.Clear();
  commentsAsked = 0;
  Choose(7, 7);
  area.fields.account = "Bob";
  area.OnSaveBlock();
  EXPECT_EQ(prompt.LastMessage(), "Set block OK.");
  EXPECT_EQ(prompt.LastStatus().rfind("No web server host name is set", 0), 0u);
  EXPECT_EQ(commentsAsked, 0);
  EXPECT_EQ(Login("Bob", "hunter2").code, 7);
}

TEST_F(BlockAreaTest, RefusedBeforeAnythingIsSent) {
  Choose(5, 0);
  area.fields.account = "";
  area.OnSaveBlock();
  EXPECT_EQ(prompt.LastMessage(), "Account name is empty.");
  EXPECT_EQ(prompt.messages.back().caption, "Name error");
  // 16 bytes would be cut to another account's name.
  area.fields.account = "Alice67890123456";
  area.OnSaveBlock();
  EXPECT_EQ(prompt.LastMessage(), kAccountNameTooLong);
  area.OnLoadBlock();
  EXPECT_EQ(prompt.LastMessage(), kAccountNameTooLong);
  // Blocks need the Editor level; a look-up does not.
  state.OperatorClient().SetLevel(2);
  area.fields.account = "Alice";
  area.OnSaveBlock();
  EXPECT_EQ(prompt.LastMessage(), kAccessDenied);
  area.OnAllBlock();
  EXPECT_EQ(prompt.LastMessage(), kAccessDenied);
  area.OnLoadBlock();
  EXPECT_EQ(prompt.LastStatus(), "Get block info of account.");
  EXPECT_EQ(Stored("Alice").blockCode, 0);
  EXPECT_EQ(Login("Alice", "secret1").code, 0);
  EXPECT_EQ(web.RequestCount(), 0u);
  // A service that is not there.
  uint16_t port = g_CertifyPort;
  g_CertifyPort = 1;
  WriteOptions(true);
  area.OnLoadBlock();
  g_CertifyPort = port;
  EXPECT_EQ(prompt.LastStatus(), "Disconnected.");
  EXPECT_FALSE(state.GameCertifyClient().IsOpen());
}

TEST_F(BlockAreaTest, LookUpOfAnUnblockedAccountAndNegativeHours) {
  area.fields.account = "Nobody";
  area.OnLoadBlock();
  EXPECT_EQ(prompt.LastStatus(), "Get block info of account.");  // stored with code 0 by SetUp
  area.fields.account = "NeverSeen";
  area.OnLoadBlock();
  EXPECT_EQ(prompt.LastStatus(), "This character is not blocked.");
  // A stored end two hours before its start reads -2 hours.
  area.OnTimer();
  Choose(5, 0);
  area.fields.endTime = clock - 7200;
  area.fields.account = "Bob";
  area.OnSaveBlock();
  area.fields.endTime = 0;
  area.OnLoadBlock();
  EXPECT_EQ(area.hours, -2);
}

TEST(BlockListFile, RecordsAsTheListReaderTakesThem) {
  struct Row {
    const char* what;
    const char* text;
    std::vector<std::pair<std::string, int32_t>> entries;
  } rows[] = {
      {"tabs and line ends", "Alice\t5\nBob\t7\r\n", {{"Alice", 5}, {"Bob", 7}}},
      {"a name with a blank", "Alice\t5\nTwo Words\t9\n", {{"Alice", 5}, {"Two", 5}, {"Words", 9}}},
      {"a code that does not scan", "Alice\tx\nBob\t3\n", {{"Alice", 0}, {"x", 0}, {"Bob", 3}}},
      {"no code at the end", "Alice\t4\nBob", {{"Alice", 4}, {"Bob", 4}}},
      {"empty", "\n\n", {}},
      {"a long name is cut to 31 bytes",
       "abcdefghijklmnopqrstuvwxyz0123456789\t1\n",
       {{"abcdefghijklmnopqrstuvwxyz01234", 1}}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    auto got = ParseBlockList(row.text);
    ASSERT_EQ(got.size(), row.entries.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(std::string(got[i].name), row.entries[i].first);
      EXPECT_EQ(got[i].code, row.entries[i].second);
    }
  }
}

TEST(CommentMemo, CutAt255BytesOnACharacterBoundary) {
  EXPECT_EQ(CutCommentMemo(std::string(300, 'a')).size(), 255u);
  std::string korean;
  for (int i = 0; i < 200; ++i) korean += "\xB0\xA1";
  EXPECT_EQ(CutCommentMemo(korean).size(), 254u);
  EXPECT_EQ(CutCommentMemo("short"), "short");
}

TEST_F(BlockAreaTest, AllBlockOverAListFile) {
  // Alice is blocked already; Nobody has no account; the long name is refused.
  Choose(5, 0);
  area.fields.account = "Alice";
  comments = {"first"};
  area.OnSaveBlock();
  ASSERT_TRUE(web.WaitForRequests(1, 10000));
  web.ClearRequests();
  testsupport::WriteFile(dir.File("users.txt"), "Alice\t5\nBob\t7\nNobody\t9\nSixteenBytesLong\t5\n");
  prompt.files = {dir.File("users.txt")};
  area.OnLoadUserList();
  EXPECT_EQ(prompt.LastMessage(), "4 user loaded.");
  ASSERT_EQ(area.UserList().size(), 4u);
  prompt.Clear();
  comments = {"batch"};
  area.OnAllBlock();
  EXPECT_EQ(prompt.statuses, (std::vector<std::string>{
                                 "Alice 5 Set Block OK", "Alice Set Block OK", "Bob 7 Set Block OK", "Bob Set Block OK",
                                 "Nobody 9 Set Block OK", "Nobody Set Block OK", "SixteenBytesLong Name too long"}));
  EXPECT_EQ(Login("Alice", "secret1").code, 5);
  EXPECT_EQ(Login("Bob", "hunter2").code, 7);
  EXPECT_EQ(Stored("Nobody").blockCode, 9);
  EXPECT_FALSE(state.GameCertifyClient().IsOpen());
  ASSERT_TRUE(web.WaitForRequests(3, 10000));
  auto requests = web.Requests();
  EXPECT_NE(requests[1].Target().find("block=0&straccount=Bob&dwstarttime=" + WebTime(clock) +
                                      "&dwendtime=" + WebTime(clock - 1) + "&nmenu=7&AdminID=opname&Memo=batch"),
            std::string::npos)
      << requests[1].raw;
  // The list stays for the next run.
  EXPECT_EQ(area.UserList().size(), 4u);
}

TEST_F(BlockAreaTest, AllBlockEndsAtTheFirstAccountNotBlocked) {
  ASSERT_NO_FATAL_FAILURE(BlockAlice());
  testsupport::WriteFile(dir.File("users.txt"), "Alice\t5\nBob\t7\n");
  prompt.files = {dir.File("users.txt")};
  area.OnLoadUserList();
  // Class code 1 keeps the end the operator picked: here one already past,
  // which the service takes as a release of the first account's block.
  Choose(1, 30);
  area.fields.endTime = clock - 3600;
  prompt.Clear();
  comments = {"x"};
  area.OnAllBlock();
  EXPECT_EQ(prompt.statuses, std::vector<std::string>{"Alice Release Block OK"});
  EXPECT_EQ(Login("Alice", "secret1").code, 0);
  EXPECT_EQ(Login("Bob", "hunter2").code, 0);
  EXPECT_EQ(web.RequestCount(), 0u);

  // The web site down: each account is blocked and its web request told failed.
  uint16_t port = web.Port();
  web.Stop();
  (void)port;
  Choose(5, 0);
  prompt.Clear();
  area.OnAllBlock();
  EXPECT_EQ(prompt.statuses, (std::vector<std::string>{"Alice 5 Set Block OK", "Alice Set Web Block Failed",
                                                       "Bob 7 Set Block OK", "Bob Set Web Block Failed"}));
  EXPECT_EQ(Login("Bob", "hunter2").code, 7);
  // No "!Web" entry: the run does not start.
  WriteOptions(true, false);
  Release("Bob");
  prompt.Clear();
  area.OnAllBlock();
  EXPECT_TRUE(prompt.statuses.empty());
  EXPECT_EQ(Login("Bob", "hunter2").code, 0);
}

// The operator presses Cancel once the certification service has the first
// request of a run, and the Cancel is watched from a thread of its own.
class CancelWhenAsked : public mendrel::pages::testing::ScriptedPrompt {
 public:
  explicit CancelWhenAsked(mendrel::testing::CRawPeer& peer) : m_peer(peer) {}
  int RunModal(const ModalSpec& spec, IModalWork& work) override {
    modals.push_back(spec);
    for (int tick = 0; tick < maxTicks && m_peer.Received().size() < sizeof(BLOCK_ENTRY); ++tick) {
      if (work.Tick() != MODAL_RUNNING) return MODAL_OK;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    asked = m_peer.Received().size() >= sizeof(BLOCK_ENTRY);
    std::atomic<bool> done{false};
    std::thread cancel([&] {
      work.Cancelled();
      done = true;
    });
    // Well short of the request's 10 s time-out, well beyond a step.
    cancelReturned = testsupport::WaitUntil([&] { return done.load(); }, 5000);
    cancel.join();
    return MODAL_CANCEL;
  }
  bool asked = false;
  bool cancelReturned = false;

 private:
  mendrel::testing::CRawPeer& m_peer;
};

TEST_F(BlockAreaTest, CancelOfAnAllBlockRunEndsTheRequestTheServiceKeepsWaiting) {
  mendrel::testing::CRawPeer silent;
  uint16_t silentPort = silent.Start({}, SIZE_MAX);
  uint16_t port = g_CertifyPort;
  g_CertifyPort = silentPort;
  WriteOptions(true);
  g_CertifyPort = port;
  CancelWhenAsked cancelling(silent);
  state.SetPrompt(&cancelling);
  testsupport::WriteFile(dir.File("users.txt"), "Alice\t5\nBob\t7\n");
  cancelling.files = {dir.File("users.txt")};
  area.OnLoadUserList();
  Choose(5, 0);
  cancelling.Clear();
  comments = {"x"};
  area.OnAllBlock();
  state.SetPrompt(&prompt);
  EXPECT_TRUE(cancelling.asked);
  EXPECT_TRUE(cancelling.cancelReturned) << "Cancel waited for the request's time-out";
  ASSERT_EQ(cancelling.modals.size(), 1u);
  EXPECT_EQ(cancelling.modals[0].caption, "Processing");
  // The service saw one request and then its connection closed; nothing
  // was said of a lost connection, and no web request went out.
  EXPECT_TRUE(testsupport::WaitUntil([&] { return silent.Closed(); }));
  EXPECT_EQ(silent.Received().size(), sizeof(BLOCK_ENTRY));
  EXPECT_TRUE(cancelling.statuses.empty()) << cancelling.LastStatus();
  EXPECT_FALSE(state.GameCertifyClient().IsOpen());
  EXPECT_EQ(web.RequestCount(), 0u);
}

}  // namespace

// Login, sessions and the game servers' session and action questions, over
// loopback against a running server.
#include "CoreTestUtil.h"

namespace pellory_test {

// Uses the shared fixture unchanged; the separate type gives these tests their own suite name.
class LoginTest : public ServerTest {};

TEST_F(LoginTest, RightAndWrongPasswords) {
  StartServer();
  AddOperator("alice", "pw-alice", 3);
  // On success the parameter of the reply is the operator's level, 3 for alice. On refusal it is
  // still the 40212 that the client sent as its version. An unknown account gets the same result 1
  // as a wrong password, so the reply does not tell the two apart.
  struct Row {
    const char* account;
    const char* password;
    int32_t result;
    int32_t parameter;
  } rows[] = {
      {"alice", "pw-alice", 0, 3},     {"ALICE", "pw-alice", 0, 3},  // accounts are found without regard to case
      {"alice", "pw-Alice", 1, 40212}, {"alice", "pw-alice-longer", 1, 40212},
      {"alice", "", 1, 40212},         {"bob", "pw-alice", 1, 40212},
  };
  for (const Row& r : rows) {
    auto c = Client();
    OpsPacket reply;
    ASSERT_TRUE(c->Login(r.account, r.password, 40212, reply)) << r.account;
    EXPECT_EQ(reply.code, 130);
    EXPECT_EQ(reply.result, r.result) << r.account << "/" << r.password;
    EXPECT_EQ(reply.parameter, r.parameter) << "a refusal keeps the parameter";
    EXPECT_TRUE(reply.body.empty());
  }
  EXPECT_TRUE(LogHas("Try connected. (127.0.0.1)"));
  EXPECT_TRUE(LogHas("alice login server (127.0.0.1)"));
  // The login time went into the saved table.
  auto ops = server->ListOperators();
  ASSERT_EQ(ops.size(), 1u);
  EXPECT_NE(ops[0].LastTime, 0u);
}

TEST_F(LoginTest, VersionCheckOnAndOff) {
  StartServer();
  AddOperator("vera", "pw", 2);
  // With the check off any version passes, even 1. With it on only 40212 does, and others get 11
  // although the password is right.
  struct Row {
    int check;
    int32_t version;
    int32_t result;
  } rows[] = {{0, 40212, 0}, {0, 1, 0}, {1, 40212, 0}, {1, 40211, 11}, {1, 0, 11}};
  for (const Row& r : rows) {
    // The setting takes effect on the running server, so each row can switch it just before its
    // login.
    ASSERT_EQ(server->SaveVersionCheck(r.check), 1);
    auto c = Client();
    OpsPacket reply;
    ASSERT_TRUE(c->Login("vera", "pw", r.version, reply));
    EXPECT_EQ(reply.result, r.result) << r.check << "/" << r.version;
  }
  EXPECT_TRUE(LogHas("vera Version Error.(127.0.0.1)"));
  // The option survives a restart of the table.
  const std::string file = ReadFile("UserTable.dat");
  // The explicit count of 6 is needed because the bytes contain zeros; without it the string would
  // end after the first byte. With the 16 bytes that follow, the record's data is 22 bytes long.
  EXPECT_NE(file.find(TableRecord(3, std::string("\x01\x00\x01\x00\x00\x00", 6) + std::string(16, '\0'))),
            std::string::npos);
}

TEST_F(LoginTest, SecondLoginDropsTheOlderSession) {
  StartServer();
  AddOperator("dana", "pw", 4);
  // An account holds one session at a time. The older session is dropped only after the newer
  // login has proved its password, so a stranger who knows just the account name cannot push an
  // operator out.
  auto first = LoggedIn("dana", "pw");
  std::vector<testpeers::OperatorRecord> ops;
  OpsPacket reply;
  ASSERT_TRUE(first->ListOperators(ops, reply));
  EXPECT_EQ(reply.result, 0);

  // A wrong password leaves the session alone.
  auto intruder = Client();
  ASSERT_TRUE(intruder->Login("DANA", "nope", 40212, reply));
  EXPECT_EQ(reply.result, 1);
  ASSERT_TRUE(first->ListOperators(ops, reply));
  EXPECT_EQ(reply.result, 0);

  // Uses other letter case and another address: the case shows that both spellings mean one
  // account, and the address shows below which of the two sessions is left.
  auto second = LoggedIn("DANA", "pw", "127.0.0.2");
  EXPECT_TRUE(WaitLog("dana Check a duplicate account.\r\nHas been Disconnected.(127.0.0.2)"));
  // The first connection stays open but has no session any more.
  ASSERT_TRUE(first->ListOperators(ops, reply));
  // Result 3 is the answer for missing rights, so the connection is still served but has lost its
  // director's session.
  EXPECT_EQ(reply.result, 3);
  EXPECT_TRUE(reply.body.empty());
  auto rows = server->Sessions();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].account, "dana");
  EXPECT_EQ(rows[0].address, "127.0.0.2");
  EXPECT_EQ(rows[0].levelName, "Director");
}

// The list holds 20 sessions. A login with the right password that finds it full gets 1, the same
// result as a wrong password.
TEST_F(LoginTest, FullSessionListRefusesTheLogin) {
  StartServer();
  std::vector<std::unique_ptr<COpsClient>> held;
  for (int i = 0; i < 21; ++i) AddOperator("op" + std::to_string(i), "pw", 1);
  for (int i = 0; i < 20; ++i) held.push_back(LoggedIn("op" + std::to_string(i), "pw"));
  EXPECT_EQ(server->Sessions().size(), 20u);
  auto late = Client();
  OpsPacket reply;
  ASSERT_TRUE(late->Login("op20", "pw", 40212, reply));
  EXPECT_EQ(reply.result, 1);
  // An account that already holds a session may log in again: its old
  // session makes room.
  auto again = Client();
  // op3 is among the 20 holders, so its login replaces a session instead of adding a 21st.
  ASSERT_TRUE(again->Login("op3", "pw", 40212, reply));
  EXPECT_EQ(reply.result, 0);
  // A closed connection frees its session for someone else.
  held[0]->Close();
  // The server learns of the closed connection on its own time, so the test waits for 19 before it
  // tries again. The refused client can reuse its connection.
  ASSERT_TRUE(WaitUntil([&] { return server->Sessions().size() == 19; }));
  ASSERT_TRUE(late->Login("op20", "pw", 40212, reply));
  EXPECT_EQ(reply.result, 0);
}

// One connection may log in under several accounts and then holds a session for each. Closing it
// must end both abc and xyz, not just the latest.
TEST_F(LoginTest, ClosingAConnectionEndsAllItsSessions) {
  StartServer();
  AddOperator("abc", "pw", 1);
  AddOperator("xyz", "pw", 2);
  auto c = Client();
  OpsPacket reply;
  ASSERT_TRUE(c->Login("abc", "pw", 40212, reply));
  ASSERT_TRUE(c->Login("xyz", "pw", 40212, reply));
  EXPECT_EQ(server->Sessions().size(), 2u);
  // Taken before the close because the logins may already have raised the counter; only a further
  // increase counts.
  const int before = sink.operatorChanged.load();
  c->Close();
  ASSERT_TRUE(WaitUntil([&] { return server->Sessions().empty(); }));
  EXPECT_TRUE(WaitUntil([&] { return sink.operatorChanged.load() > before; }));
}

TEST_F(LoginTest, SessionQuestionsOfGameServers) {
  StartServer();
  AddOperator("abc", "pw", 3);
  auto tool = LoggedIn("abc", "pw");
  testpeers::CGameServerOps gs;
  ASSERT_TRUE(gs.Start("127.0.0.1", port));
  struct Row {
    const char* account;
    const char* address;
    int32_t result;
    int32_t level;
  } rows[] = {
      {"ABC", "127.0.0.1", 0, 3},
      {"abc", "127.0.0.01", 1, 0},  // addresses compare exactly
      {"abc", "127.0.0.2", 1, 0},
      {"abd", "127.0.0.1", 1, 0},
  };
  for (const Row& r : rows) {
    OpsPacket reply;
    ASSERT_TRUE(gs.CheckSession(r.account, r.address, reply)) << r.account;
    EXPECT_EQ(reply.result, r.result) << r.account << "@" << r.address;
    if (r.result == 0) {
      EXPECT_EQ(reply.parameter, r.level);
    }
    EXPECT_TRUE(reply.body.empty());
  }
  EXPECT_TRUE(LogHas("abc(127.0.0.1) request action(127.0.0.1)"));
}

TEST_F(LoginTest, ActionQuestionsByLevelAndCode) {
  StartServer();
  // The empty first entry makes the index equal to the level, so names[3] is the editor.
  const char* names[] = {"", "lookie", "oper", "editor", "director"};
  std::vector<std::unique_ptr<COpsClient>> tools;
  for (int level = 1; level <= 4; ++level) {
    AddOperator(names[level], "pw", level);
    // Each operator from an address of its own, so the no-session codes can
    // be asked at an address without anybody.
    tools.push_back(LoggedIn(names[level], "pw", "127.0.0." + std::to_string(level)));
  }
  testpeers::CGameServerOps gs;
  ASSERT_TRUE(gs.Start("127.0.0.1", port));
  // The rows pin the lowest level for some codes: 111 passes at level 1 and 139 at 3 but not at 2,
  // while 121 and 133 are refused at 3 and pass at 4. Code 200 is refused even to a director.
  struct Row {
    int level;  // 0: asked at 127.0.0.9, where nobody is logged in
    int action;
    int32_t result;
  } rows[] = {
      {1, 111, 0},
      {1, 122, 0},
      {1, 112, 3},
      {1, 139, 3},
      {2, 111, 0},
      {2, 139, 3},
      {3, 112, 0},
      {3, 115, 0},
      {3, 121, 3},
      {3, 139, 0},
      {3, 133, 3},
      {4, 121, 0},
      {4, 133, 0},
      {4, 139, 0},
      {4, 200, 3},
      // Codes that need no level still need someone logged in at the address.
      {1, 101, 0},
      {4, 110, 0},
      {0, 101, 3},
      {0, 111, 3},
  };
  for (const Row& r : rows) {
    const std::string account = r.level ? names[r.level] : "nobody";
    const std::string address = "127.0.0." + std::to_string(r.level ? r.level : 9);
    OpsPacket reply;
    ASSERT_TRUE(gs.CheckAction(static_cast<uint8_t>(r.action), account, address, reply, "gm"));
    EXPECT_EQ(reply.result, r.result) << r.level << "/" << r.action;
    // A body of 33 bytes comes back only when the request is granted and its code is one that
    // needs no level, such as 101 or 110. Refusals and codes with a level get an empty body.
    const bool echoed = r.result == 0 && pellory::IsNoSessionAction(r.action);
    EXPECT_EQ(reply.body.size(), echoed ? 33u : 0u) << r.level << "/" << r.action;
  }
  // The two kinds of request are logged differently: "request data" for a code that needs no
  // level, "request action" with the code for the others. The first address is the one asked
  // about, the second that of the game server.
  EXPECT_TRUE(LogHas("lookie(127.0.0.1) request data(127.0.0.1) gm"));
  EXPECT_TRUE(LogHas("editor(127.0.0.3) request action 139(127.0.0.1) gm"));
}

TEST_F(LoginTest, OutsideTextsEnterTheLogAsData) {
  StartServer();
  AddOperator("fmt", "pw", 1);
  auto c = Client();
  OpsPacket reply;
  // If the account were used as a format string, %s and %n would read or write through arguments
  // that do not exist.
  ASSERT_TRUE(c->Login("%s%n%s%n", "pw", 40212, reply));
  EXPECT_EQ(reply.result, 1);
  ASSERT_TRUE(server->SaveVersionCheck(1));
  // Version 1 is sent on purpose to bring the account into the version error line. The account
  // does not exist, yet the result is 11 and not 1, so the version is judged before the account.
  ASSERT_TRUE(c->Login("%x%x%s", "pw", 1, reply));
  EXPECT_EQ(reply.result, 11);
  EXPECT_TRUE(LogHas("%x%x%s Version Error.(127.0.0.1)"));
  // Line breaks and other control characters of a peer's texts are written
  // escaped, in the ring, the day's log file and the window: no forged line.
  ASSERT_TRUE(c->Login("ab\r\n12:00 fake\x1b", "pw", 1, reply));
  EXPECT_EQ(reply.result, 11);
  ASSERT_TRUE(server->SaveVersionCheck(0));
  // Code 101 needs someone logged in at the address, so fmt logs in from 127.0.0.1. The account in
  // the question need not be that operator's: "x\ny" is granted too.
  auto fmt = LoggedIn("fmt", "pw");
  testpeers::CGameServerOps gs;
  ASSERT_TRUE(gs.Start("127.0.0.1", port));
  ASSERT_TRUE(gs.CheckAction(101, "x\ny", "127.0.0.1", reply, "g\r"));
  EXPECT_EQ(reply.result, 0);
  // A control character is written as a backslash, an x and two upper-case hex digits: a carriage
  // return becomes \x0D and the escape character \x1B.
  const std::string escaped[] = {"ab\\x0D\\x0A12:00 fake\\x1B Version Error.(127.0.0.1)",
                                 "x\\x0Ay(127.0.0.1) request data(127.0.0.1) g\\x0D"};
  for (const std::string& text : escaped) EXPECT_TRUE(LogHas(text)) << text << "\n" << server->GetLog();
  std::string days;
  // Joins all files in the Log folder, so the test need not know the name of the day's file.
  for (const auto& e : std::filesystem::directory_iterator(m_dir + "/Log")) days += ReadFile(e.path().string());
  for (const std::string& text : escaped) EXPECT_NE(days.find(text), std::string::npos) << text << "\n" << days;
  for (const std::string& log : {server->GetLog(), days}) {
    // Looks for the raw forms as well: a real line break before "12:00 fake" would make the peer's
    // text look like an entry of its own.
    EXPECT_EQ(log.find("\n12:00 fake"), std::string::npos);
    EXPECT_EQ(log.find("\ny("), std::string::npos);
    EXPECT_EQ(log.find('\x1b'), std::string::npos);
  }
  gs.Stop();
}

}  // namespace pellory_test

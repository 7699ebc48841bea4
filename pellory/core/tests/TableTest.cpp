// The operator table on disk: clear passwords converted to hashes, the file's
// mode, the console's edits and their reach into live sessions.
#include "CoreTestUtil.h"

namespace pellory_test {

class TableTest : public ServerTest {};

TEST_F(TableTest, ClearPasswordsAreConvertedOnLoad) {
  WriteFile("UserTable.dat", "UD" + TableRecord(0, OperatorBytes("old", "clear-pw", 4)) +
                                 TableRecord(0, OperatorBytes("full16charsname", "exactly16chars!!", 2)) +
                                 TableRecord(1, testpeers::Field("127.0.0.0", 16)));
  ::chmod("UserTable.dat", 0644);
  StartServer();
  EXPECT_TRUE(LogHas("#Notice: 2 clear password(s) of UserTable.dat stored as hashes"));
  const std::string file = ReadFile("UserTable.dat");
  EXPECT_EQ(file.find("clear-pw"), std::string::npos);
  EXPECT_EQ(file.find("exactly16chars"), std::string::npos);
  EXPECT_NE(file.find("$argon2id$"), std::string::npos);
  // The type-0 records keep their place and size, passwords zeroed.
  ASSERT_GE(file.size(), 2u + 191u);
  EXPECT_EQ(file.substr(2 + 3, 3), "old");
  EXPECT_EQ(file.substr(2 + 3 + 16, 16), std::string(16, '\0'));
  struct stat st;
  ASSERT_EQ(::stat("UserTable.dat", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  OpsPacket r;
  auto c = Client();
  ASSERT_TRUE(c->Login("old", "clear-pw", 40212, r));
  EXPECT_EQ(r.result, 0);
  EXPECT_EQ(r.parameter, 4);
  ASSERT_TRUE(c->Login("full16charsname", "exactly16chars!!", 40212, r));
  EXPECT_EQ(r.result, 0);

  // A second start finds nothing to convert and the same hashes.
  server->TerminateServer();
  server.reset();
  StartServer();
  EXPECT_FALSE(LogHas("clear password"));
  const size_t at = file.find("$argon2id$");
  const std::string firstHash = file.substr(at, file.find('\0', at) - at);
  EXPECT_NE(ReadFile("UserTable.dat").find(firstHash), std::string::npos);
  auto again = Client();
  ASSERT_TRUE(again->Login("OLD", "clear-pw", 40212, r));
  EXPECT_EQ(r.result, 0) << "the hashes come back with the table";
}

TEST_F(TableTest, MissingTableStartsEmpty) {
  StartServer();
  EXPECT_TRUE(LogHas("#Notice: Can not find UserTable.dat"));
  EXPECT_TRUE(LogHas("#Notice: Can not find ServerInfo.ini"));
  EXPECT_TRUE(LogHas("#Notice: Initializing. and all close the GameServer"));
  OpsPacket r;
  auto c = Client();
  ASSERT_TRUE(c->Login("anyone", "pw", 40212, r));
  EXPECT_EQ(r.result, 1);
  // The first change creates the file, readable by the server's user only.
  AddOperator("first", "pw", 4);
  struct stat st;
  ASSERT_EQ(::stat("UserTable.dat", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(TableTest, ConsoleEditsReachLiveSessions) {
  StartServer();
  AddOperator("abc", "pw", 1);
  auto tool = LoggedIn("abc", "pw");
  testpeers::CGameServerOps gs;
  ASSERT_TRUE(gs.Start("127.0.0.1", port));

  pellory::OPERATORINFO info;
  std::memset(&info, 0, sizeof info);
  platform::CopyField(info.account, sizeof info.account, "abc");
  platform::CopyField(info.name, sizeof info.name, "New Name");
  info.level = 3;
  const int before = sink.operatorChanged.load();
  ASSERT_EQ(server->EditOperator("ABC", info, ""), 1);
  auto ops = server->ListOperators();
  ASSERT_EQ(ops.size(), 1u);
  EXPECT_EQ(ops[0].ApplyTime, 0u);
  EXPECT_EQ(ops[0].LastTime, 0u);
  EXPECT_STREQ(ops[0].name, "New Name");
  OpsPacket r;
  ASSERT_TRUE(gs.CheckSession("abc", "127.0.0.1", r));
  EXPECT_EQ(r.parameter, 3) << "the new level holds at once";
  EXPECT_EQ(server->Sessions()[0].name, "New Name");
  EXPECT_TRUE(WaitUntil([&] { return sink.operatorChanged.load() > before; }));
  uint32_t serial, t;
  ASSERT_TRUE(tool->ItemSerial("a", "c", 1, serial, t, r));
  EXPECT_EQ(r.result, 0) << "an Editor now";

  // An empty password keeps the old one; a new one replaces it.
  {
    auto c = Client();
    ASSERT_TRUE(c->Login("abc", "pw", 40212, r));
    EXPECT_EQ(r.result, 0);
  }
  ASSERT_EQ(server->EditOperator("abc", info, "pw2"), 1);
  {
    auto c = Client();
    ASSERT_TRUE(c->Login("abc", "pw", 40212, r));
    EXPECT_EQ(r.result, 1);
    ASSERT_TRUE(c->Login("abc", "pw2", 40212, r));
    EXPECT_EQ(r.result, 0);
  }
  EXPECT_EQ(server->EditOperator("nobody", info, ""), 0);

  // Deleting the operator ends its sessions; the connections stay.
  ASSERT_EQ(server->DeleteOperator("Abc"), 0) << "exact comparison";
  ASSERT_EQ(server->DeleteOperator("abc"), 1);
  EXPECT_TRUE(server->Sessions().empty());
  ASSERT_TRUE(tool->ItemSerial("a", "c", 1, serial, t, r));
  EXPECT_EQ(r.result, 3);
  EXPECT_EQ(ReadFile("UserTable.dat").find("$argon2id$"), std::string::npos) << "the hash went with the record";

  // "Save And Close" keeps at most one option record.
  ASSERT_EQ(server->SaveVersionCheck(1), 1);
  ASSERT_EQ(server->SaveVersionCheck(1), 1);
  EXPECT_EQ(server->GetVersionCheck(), 1);
  const std::string option = TableRecord(3, std::string("\x01\x00\x01\x00\x00\x00", 6) + std::string(16, '\0'));
  const std::string file = ReadFile("UserTable.dat");
  EXPECT_EQ(file.find(option), file.rfind(option));
  ASSERT_EQ(server->SaveVersionCheck(0), 1);
  EXPECT_EQ(server->GetVersionCheck(), 0);
  EXPECT_EQ(ReadFile("UserTable.dat").find(option), std::string::npos);
}

TEST_F(TableTest, ShortOptionAndHashRecordsAreNotReadPastTheirEnd) {
  // Only operator and address records have their length checked when the
  // table loads; a damaged file may hold shorter option and hash records.
  const std::string hashOfOld = testpeers::Field("old", 16) + "$argon2id$";  // cut off
  struct Row {
    const char* what;
    std::string records;
  } rows[] = {
      {"two-byte option", TableRecord(3, std::string("\x01\x00", 2))},
      {"option without its value's last bytes", TableRecord(3, std::string("\x01\x00\x01\x00", 4))},
      {"hash record of an account only", TableRecord(4, testpeers::Field("old", 16))},
      {"hash record cut in its text", TableRecord(4, hashOfOld)},
      {"empty records", TableRecord(3, "") + TableRecord(4, "")},
  };
  for (const Row& r : rows) {
    WriteFile("UserTable.dat", "UD" + r.records + TableRecord(0, OperatorBytes("old", "", 2)));
    StartServer();
    EXPECT_EQ(server->GetVersionCheck(), 0) << r.what;
    OpsPacket reply;
    auto c = Client();
    ASSERT_TRUE(c->Login("old", "", 1, reply)) << r.what;
    EXPECT_EQ(reply.result, 1) << r.what << ": no usable hash, and no version check";
    server->TerminateServer();
    server.reset();
  }
  // A good option record still counts when it is the first.
  WriteFile("UserTable.dat", "UD" + TableRecord(3, std::string("\x01\x00\x01\x00\x00\x00", 6) + std::string(16, '\0')) +
                                 TableRecord(0, OperatorBytes("old", "", 2)));
  StartServer();
  EXPECT_EQ(server->GetVersionCheck(), 1);
}

TEST_F(TableTest, ASecondRecordOfAnAccountIsRefused) {
  // Passwords are hashed per account, so a twin record would take over the
  // first one's password: inserts and renames onto a taken account fail.
  StartServer();
  AddOperator("boss", "boss-pw", 4);
  AddOperator("bob", "bob-pw", 1);
  pellory::OPERATORINFO info;
  std::memset(&info, 0, sizeof info);
  platform::CopyField(info.account, sizeof info.account, "BOB");
  info.level = 4;
  EXPECT_EQ(server->InsertOperator(info, "other-pw"), 0) << "console insert";
  EXPECT_EQ(server->EditOperator("boss", info, ""), 0) << "console rename onto bob";
  auto director = LoggedIn("boss", "boss-pw");
  OpsPacket r;
  testpeers::OperatorRecord rec;
  rec.account = "bob";
  rec.password = "other-pw";
  rec.level = 4;
  OpsPacket req;
  req.code = 134;
  req.account = "nobody";  // not found: the body is inserted
  req.body = rec.Encode();
  ASSERT_TRUE(director->Request(req, r));
  EXPECT_EQ(r.result, 4) << "134 insert of a taken account";
  req.account = "boss";  // found: renamed to bob
  ASSERT_TRUE(director->Request(req, r));
  EXPECT_EQ(r.result, 4) << "134 rename onto a taken account";

  auto ops = server->ListOperators();
  ASSERT_EQ(ops.size(), 2u);
  EXPECT_STREQ(ops[0].account, "boss");
  EXPECT_EQ(ops[0].level, 4);
  EXPECT_EQ(ops[1].level, 1);
  for (const char* pw : {"other-pw", "bob-pw"}) {
    auto c = Client();
    ASSERT_TRUE(c->Login("bob", pw, 40212, r));
    EXPECT_EQ(r.result, std::string(pw) == "bob-pw" ? 0 : 1) << pw;
  }
  // A change of case of the record's own account is no twin.
  platform::CopyField(info.account, sizeof info.account, "Boss");
  EXPECT_EQ(server->EditOperator("boss", info, ""), 1);
  EXPECT_STREQ(server->ListOperators()[0].account, "Boss");
}

TEST_F(TableTest, InsertRefusesAnEmptyAccount) {
  StartServer();
  pellory::OPERATORINFO info;
  std::memset(&info, 0, sizeof info);
  EXPECT_EQ(server->InsertOperator(info, "pw"), 0);
  EXPECT_TRUE(server->ListOperators().empty());
}

}  // namespace pellory_test

namespace pellory_test {

TEST_F(TableTest, TakenPortFailsTheStartButKeepsTheConsole) {
  platform::SocketHandle other = platform::TcpListen(0, 0, 5);
  ASSERT_NE(other, platform::kNoSocket);
  const int taken = platform::LocalPort(other);
  server = std::make_unique<CServerSelect>();
  pellory::ServerSettings s;
  s.port = taken;
  EXPECT_EQ(server->InitializeServer(&sink, s), 0);
  const std::string log = server->GetLog();
  // Newest first: the failure notice above the bind error.
  const size_t failed = log.find("#Notice: Initializing failed.");
  const size_t bind = log.find("Bind error : 10048");
  ASSERT_NE(failed, std::string::npos);
  ASSERT_NE(bind, std::string::npos);
  EXPECT_LT(failed, bind);
  EXPECT_EQ(server->GetPort(), 0);
  // The console still edits the table.
  AddOperator("admin", "pw", 4);
  EXPECT_EQ(server->ListOperators().size(), 1u);
  platform::CloseSocket(other);
}

}  // namespace pellory_test

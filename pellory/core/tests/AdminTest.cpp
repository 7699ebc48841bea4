// Directors' administration of the operator table and the admitted
// addresses, item serials, admission and framing, over loopback.
#include "CoreTestUtil.h"

namespace pellory_test {

// Adds nothing to ServerTest but a suite name. Googletest builds a new fixture object for each
// TEST_F, so operators, addresses and sessions set up in one test are not seen by the next.
class AdminTest : public ServerTest {};

// Rights come from the session bound to the connection. The editor (level 3) has one that is too
// low, the anonymous client has none, and both get result 3 for each of the five requests.
TEST_F(AdminTest, AdministrationNeedsADirectorOnItsOwnConnection) {
  StartServer();
  AddOperator("boss", "pw", 4);
  AddOperator("ed", "pw", 3);
  auto director = LoggedIn("boss", "pw");
  auto editor = LoggedIn("ed", "pw");
  auto anonymous = Client();
  anonymous->account = "boss";  // the header's account proves nothing
  for (COpsClient* c : {editor.get(), anonymous.get()}) {
    std::vector<testpeers::OperatorRecord> ops;
    std::vector<std::string> addrs;
    OpsPacket r;
    ASSERT_TRUE(c->ListOperators(ops, r));
    EXPECT_EQ(r.result, 3);
    testpeers::OperatorRecord rec;
    // If this request were honoured, ed would become a director; the level read back after the
    // loop shows the record was left as it was.
    rec.account = "ed";
    rec.level = 4;
    ASSERT_TRUE(c->SetOperator(rec, r));
    EXPECT_EQ(r.result, 3);
    ASSERT_TRUE(c->DeleteOperator("boss", r));
    EXPECT_EQ(r.result, 3);
    ASSERT_TRUE(c->ListAddresses(addrs, r));
    EXPECT_EQ(r.result, 3);
    ASSERT_TRUE(c->AddAddress("127.0.0.1", r));
    EXPECT_EQ(r.result, 3);
    ASSERT_TRUE(c->DeleteAddress("127.0.0.1", r));
    EXPECT_EQ(r.result, 3);
  }
  // Read from the server object rather than over the wire, so the check does not depend on the
  // requests under test. Two records mean that no attempt to delete boss went through.
  EXPECT_EQ(server->ListOperators().size(), 2u);
  EXPECT_EQ(server->ListOperators()[1].level, 3) << "the editor did not promote itself";

  std::vector<testpeers::OperatorRecord> ops;
  OpsPacket r;
  ASSERT_TRUE(director->ListOperators(ops, r));
  EXPECT_EQ(r.result, 0);
  ASSERT_EQ(ops.size(), 2u);
  EXPECT_EQ(ops[0].account, "boss");
  EXPECT_EQ(ops[1].level, 3);
  // The list sent to a director has the password field blanked to 16 zero bytes, so not even the
  // stored form of a password leaves the server.
  for (auto& o : ops) EXPECT_EQ(o.rawPassword, std::string(16, '\0'));
}

TEST_F(AdminTest, SetOperatorChangesOrInserts) {
  StartServer();
  AddOperator("boss", "pw", 4);
  AddOperator("abc", "old-pw", 1);
  auto director = LoggedIn("boss", "pw");
  // Logs in from an address of its own, because the session check further down looks the session
  // up by account and address together.
  auto abcTool = LoggedIn("abc", "old-pw", "127.0.0.5");
  testpeers::CGameServerOps gs;
  ASSERT_TRUE(gs.Start("127.0.0.1", port));
  // Index 1 is abc, since the list keeps insertion order with boss first.
  const uint32_t applyBefore = server->ListOperators()[1].ApplyTime;

  // An existing record (found without regard to case) keeps its password
  // and times even when the body carries others.
  testpeers::OperatorRecord rec;
  rec.account = "abc";
  rec.password = "new-pw";
  rec.name = "Renamed";
  rec.level = 3;
  rec.descriptor = "promoted";
  rec.applyTime = 1;
  OpsPacket r;
  // Built by hand because the two accounts have different jobs: the one in the header selects the
  // record to change, the one in the body is the account it will have afterwards. "ABC" here also
  // exercises the lookup without regard to case.
  OpsPacket req;
  req.code = 134;
  req.account = "ABC";
  req.body = rec.Encode();
  ASSERT_TRUE(director->Request(req, r));
  EXPECT_EQ(r.result, 0);
  auto ops = server->ListOperators();
  ASSERT_EQ(ops.size(), 2u);
  EXPECT_STREQ(ops[1].name, "Renamed");
  EXPECT_STREQ(ops[1].descriptor, "promoted");
  EXPECT_EQ(ops[1].level, 3);
  EXPECT_EQ(ops[1].ApplyTime, applyBefore);
  // The live session took the new level at once.
  ASSERT_TRUE(gs.CheckSession("abc", "127.0.0.5", r));
  // The tool logged in at level 1 and has not logged in again, so 3 can only come from the change.
  // This has to be asked before the logins below, because a successful login as abc replaces the
  // session at 127.0.0.5.
  EXPECT_EQ(r.parameter, 3);
  {
    auto c = Client();
    // The password in the body was ignored for an existing record, so new-pw is refused with 1 and
    // old-pw still works.
    ASSERT_TRUE(c->Login("abc", "new-pw", 40212, r));
    EXPECT_EQ(r.result, 1);
    ASSERT_TRUE(c->Login("abc", "old-pw", 40212, r));
    EXPECT_EQ(r.result, 0);
  }

  // A rename keeps the password under the new account.
  rec.account = "abc2";
  // Header abc with body abc2 is what makes this a rename. With abc2 in both places the lookup
  // would find no record and the request would be an insert.
  req.account = "abc";
  req.body = rec.Encode();
  ASSERT_TRUE(director->Request(req, r));
  EXPECT_EQ(r.result, 0);
  {
    auto c = Client();
    ASSERT_TRUE(c->Login("abc2", "old-pw", 40212, r));
    EXPECT_EQ(r.result, 0);
  }

  // An unknown account is inserted with both times now and its password hashed.
  testpeers::OperatorRecord fresh;
  fresh.account = "newbie";
  fresh.password = "fresh-pw";
  fresh.level = 2;
  ASSERT_TRUE(director->SetOperator(fresh, r));
  EXPECT_EQ(r.result, 0);
  ops = server->ListOperators();
  ASSERT_EQ(ops.size(), 3u);
  // A new record goes to the end of the table, so the third entry is newbie.
  EXPECT_NE(ops[2].ApplyTime, 0u);
  EXPECT_EQ(ops[2].ApplyTime, ops[2].LastTime);
  {
    auto c = Client();
    ASSERT_TRUE(c->Login("newbie", "fresh-pw", 40212, r));
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.parameter, 2);
  }
  // The table file on disk must not contain the password as plain text.
  EXPECT_EQ(ReadFile("UserTable.dat").find("fresh-pw"), std::string::npos);

  // An empty account is refused.
  testpeers::OperatorRecord empty;
  ASSERT_TRUE(director->SetOperator(empty, r));
  EXPECT_EQ(r.result, 4);
}

// Unlike SetOperator, deletion matches the account with regard to case: "Abc" finds nothing,
// returns 4 and leaves both sessions in place, while "abc" removes the record and its session
// together.
TEST_F(AdminTest, DeleteOperatorComparesExactlyAndEndsSessions) {
  StartServer();
  AddOperator("boss", "pw", 4);
  AddOperator("abc", "pw", 1);
  auto director = LoggedIn("boss", "pw");
  auto victim = LoggedIn("abc", "pw");
  OpsPacket r;
  ASSERT_TRUE(director->DeleteOperator("Abc", r));
  EXPECT_EQ(r.result, 4);
  EXPECT_EQ(server->Sessions().size(), 2u);
  ASSERT_TRUE(director->DeleteOperator("abc", r));
  EXPECT_EQ(r.result, 0);
  ASSERT_EQ(server->Sessions().size(), 1u);
  EXPECT_EQ(server->Sessions()[0].account, "boss");
  EXPECT_EQ(server->ListOperators().size(), 1u);
  // The record is already gone, so repeating the request gives the same result 4 as an unknown
  // account.
  ASSERT_TRUE(director->DeleteOperator("abc", r));
  EXPECT_EQ(r.result, 4);
  // The deleted operator's connection stays, without rights.
  ASSERT_TRUE(victim->Login("abc", "pw", 40212, r));
  // Getting any reply shows that the connection is still open; the result is 1 because the account
  // no longer exists.
  EXPECT_EQ(r.result, 1);
}

// The reply is limited by the largest body, 16,384 bytes. A record takes 16,356 / 87 = 188 bytes,
// and an 88th would need 16,544. Operators beyond that are left out while the result is still 0.
TEST_F(AdminTest, ListsAtMost87Operators) {
  StartServer();
  AddOperator("boss", "pw", 4);
  for (int i = 0; i < 99; ++i) AddOperator("op" + std::to_string(i), "", 1);
  auto director = LoggedIn("boss", "pw");
  std::vector<testpeers::OperatorRecord> ops;
  OpsPacket r;
  ASSERT_TRUE(director->ListOperators(ops, r));
  EXPECT_EQ(r.result, 0);
  EXPECT_EQ(r.body.size(), 16356u);
  ASSERT_EQ(ops.size(), 87u);
  // boss holds index 0, so op0 is at index 1 and op85 at index 86. Of the 100 operators in the
  // table, op86 to op98 are missing from the reply.
  EXPECT_EQ(ops[86].account, "op85");
}

TEST_F(AdminTest, AdmittedAddresses) {
  StartServer();
  AddOperator("boss", "pw", 4);
  auto director = LoggedIn("boss", "pw");
  std::vector<std::string> addrs;
  OpsPacket r;
  ASSERT_TRUE(director->ListAddresses(addrs, r));
  // An empty list has a result of its own, 1, which a caller must not take for a refusal; missing
  // rights give 3.
  EXPECT_EQ(r.result, 1) << "empty list";
  EXPECT_TRUE(r.body.empty());
  ASSERT_TRUE(director->AddAddress("127.0.0.1", r));
  EXPECT_EQ(r.result, 0);
  ASSERT_TRUE(director->AddAddress("127.0.3.0", r));
  ASSERT_TRUE(director->AddAddress("127.0.3.0", r));  // no duplicate check
  ASSERT_TRUE(director->ListAddresses(addrs, r));
  EXPECT_EQ(r.result, 0);
  EXPECT_EQ(addrs, (std::vector<std::string>{"127.0.0.1", "127.0.3.0", "127.0.3.0"}));
  ASSERT_TRUE(director->DeleteAddress("127.0.3.9", r));
  EXPECT_EQ(r.result, 4) << "deleting compares the text, not the pattern";
  ASSERT_TRUE(director->DeleteAddress("127.0.3.0", r));
  EXPECT_EQ(r.result, 0);
  ASSERT_TRUE(director->ListAddresses(addrs, r));
  EXPECT_EQ(addrs.size(), 2u);
}

TEST_F(AdminTest, FullAddressListFillsOneWholeReply) {
  // 1,025 admitted addresses: the reply carries the first 1,024, a body of
  // exactly 16,384 bytes, which the send buffer takes whole.
  std::string table = "UD" + TableRecord(0, OperatorBytes("boss", "pw", 4));
  table += TableRecord(1, testpeers::Field("127.0.0.0", 16));
  for (int i = 1; i < 1025; ++i)
    table +=
        TableRecord(1, testpeers::Field("10." + std::to_string(i / 256) + "." + std::to_string(i % 256) + ".9", 16));
  // Must come before StartServer, because the server takes the operator and the addresses from
  // this file when it starts.
  WriteFile("UserTable.dat", table);
  StartServer();
  auto director = LoggedIn("boss", "pw");
  std::vector<std::string> addrs;
  OpsPacket r;
  ASSERT_TRUE(director->ListAddresses(addrs, r));
  EXPECT_EQ(r.result, 0);
  EXPECT_EQ(r.body.size(), 16384u);
  ASSERT_EQ(addrs.size(), 1024u);
  EXPECT_EQ(addrs[0], "127.0.0.0");
  EXPECT_EQ(addrs[1023], "10.3.255.9");
}

// A last octet of 0 in an admitted address stands for any value there; the first three octets must
// match.
TEST_F(AdminTest, AdmissionByAddressPattern) {
  StartServer();
  // With no admitted address, any loopback peer comes in.
  auto any = Client("127.0.0.7");
  OpsPacket r;
  ASSERT_TRUE(any->Login("x", "y", 40212, r));
  // A refused login is enough here: a reply of any kind means that the peer was admitted.
  EXPECT_EQ(r.result, 1);
  AddOperator("boss", "pw", 4);
  auto director = LoggedIn("boss", "pw");
  ASSERT_TRUE(director->AddAddress("127.0.1.0", r));
  ASSERT_EQ(r.result, 0);
  struct Row {
    const char* local;
    bool admitted;
  } rows[] = {{"127.0.1.77", true}, {"127.0.1.1", true}, {"127.0.2.77", false}, {"127.0.0.1", false}};
  for (const Row& row : rows) {
    auto c = Client(row.local);
    if (row.admitted) {
      ASSERT_TRUE(c->Login("x", "y", 40212, r)) << row.local;
      EXPECT_EQ(r.result, 1);
    } else {
      // The connect itself succeeds even for a peer that is not admitted; the server closes the
      // connection afterwards, so the test waits for the close.
      EXPECT_TRUE(c->WaitClosed()) << row.local;
    }
  }
}

TEST_F(AdminTest, ItemSerialsCountFromTheStart) {
  StartServer();
  AddOperator("ed", "pw", 3);
  AddOperator("look", "pw", 1);
  auto editor = LoggedIn("ed", "pw");
  auto lookie = LoggedIn("look", "pw");
  uint32_t serial = 0, t = 0;
  OpsPacket r;
  // The refusal must not use up a serial: the editor's request that follows still gets the first
  // one.
  ASSERT_TRUE(lookie->ItemSerial("acc", "chr", 77, serial, t, r));
  EXPECT_EQ(r.result, 3);
  EXPECT_TRUE(r.body.empty());
  ASSERT_TRUE(editor->ItemSerial("acc", "chr", 77, serial, t, r));
  EXPECT_EQ(r.result, 0);
  EXPECT_EQ(serial, 0xFF000000u);
  EXPECT_NE(t, 0u);
  // The body is 8 bytes that begin with the serial, two 16-byte texts at offsets 8 and 24, and a
  // 32-bit number at 40, which makes 44. The texts and the number come back as they were sent.
  ASSERT_EQ(r.body.size(), 44u);
  EXPECT_EQ(testpeers::FieldText(r.body, 8, 16), "acc");
  EXPECT_EQ(testpeers::FieldText(r.body, 24, 16), "chr");
  EXPECT_EQ(testpeers::GetU32(r.body, 40), 77u);
  // Two requests in one segment: the second is answered in a later pass,
  // with the next serial.
  OpsPacket req;
  req.code = 139;
  req.body = std::string(8, '\0') + testpeers::Field("a", 16) + testpeers::Field("c", 16);
  testpeers::PutU32(req.body, 40, 5);
  req.sequence = 900;
  std::string two = testpeers::EncodeOps(req);
  req.sequence = 901;
  two += testpeers::EncodeOps(req);
  ASSERT_TRUE(editor->SendRaw(two));
  OpsPacket a, b;
  ASSERT_TRUE(editor->Receive(a));
  ASSERT_TRUE(editor->Receive(b));
  // Replies carry the sequence number of their request, which is how the two answers are told
  // apart.
  EXPECT_EQ(a.sequence, 900u);
  EXPECT_EQ(testpeers::GetU32(a.body, 0), 0xFF000001u);
  EXPECT_EQ(testpeers::GetU32(b.body, 0), 0xFF000002u);
  // 4278190080 is 0xFF000000 in decimal, the serial handed out first.
  EXPECT_TRUE(LogHas("Create Item: 77 4278190080 "));
  EXPECT_TRUE(LogHas("Acc: acc Chr: chr by ed"));

  // A new start of the server begins at 0xFF000000 again.
  editor->Close();
  lookie->Close();
  server->Stop();
  ASSERT_EQ(server->Start(&sink, 0), 1);
  // Starting with port 0 picks a free port again, so the fixture's port has to be read anew before
  // any client connects. The operator table is still there, and ed logs in without being added
  // again.
  port = static_cast<uint16_t>(server->GetPort());
  auto again = LoggedIn("ed", "pw");
  ASSERT_TRUE(again->ItemSerial("acc", "chr", 1, serial, t, r));
  EXPECT_EQ(serial, 0xFF000000u);
}

TEST_F(AdminTest, FramingOverTheWire) {
  StartServer();
  AddOperator("ed", "pw", 3);
  auto c = LoggedIn("ed", "pw");
  OpsPacket req;
  req.code = 139;
  req.body = std::string(44, '\0');
  req.sequence = 7;
  const std::string bytes = testpeers::EncodeOps(req);
  // Split over two segments: the second goes once the server holds the first alone.
  ASSERT_TRUE(c->SendRaw(bytes.substr(0, 10)));
  // Without this wait both parts could arrive together and the split would go untested. The
  // descriptor list belongs to the running server, so it is walked under the server's lock.
  ASSERT_TRUE(WaitUntil([&] {
    std::lock_guard<std::mutex> lk(server->Lock());
    LISTPOS pos = server->GetDescriptorList().GetFirstItem();
    while (auto* d = static_cast<pellory::CDescriptor*>(server->GetDescriptorList().GetNextItem(pos)))
      if (d->GetBuffered() == 10) return true;
    return false;
  }));
  ASSERT_TRUE(c->SendRaw(bytes.substr(10)));
  OpsPacket r;
  ASSERT_TRUE(c->Receive(r));
  EXPECT_EQ(r.sequence, 7u);
  // Unknown codes are ignored without a reply; the largest body is taken.
  OpsPacket junk;
  std::string stream;
  for (uint8_t code : {2, 5, 200}) {
    junk.code = code;
    stream += testpeers::EncodeOps(junk);
  }
  junk.code = 200;
  // A body of the largest size under an unknown code must be consumed whole, or the server would
  // take its bytes for the next header and never reach request 8.
  junk.body = std::string(pellory::kMaxBody, 'j');
  stream += testpeers::EncodeOps(junk);
  req.sequence = 8;
  stream += testpeers::EncodeOps(req);
  ASSERT_TRUE(c->SendRaw(stream));
  ASSERT_TRUE(c->Receive(r));
  // The first reply to arrive belongs to request 8, which proves that none of the four junk
  // packets was answered.
  EXPECT_EQ(r.code, 139);
  EXPECT_EQ(r.sequence, 8u);

  // Ten requests at once: nine fit the ring, the tenth is cut later; all
  // ten are answered, in order.
  std::string ten;
  for (uint32_t i = 0; i < 10; ++i) {
    req.sequence = 100 + i;
    ten += testpeers::EncodeOps(req);
  }
  ASSERT_TRUE(c->SendRaw(ten));
  for (uint32_t i = 0; i < 10; ++i) {
    ASSERT_TRUE(c->Receive(r)) << i;
    EXPECT_EQ(r.sequence, 100 + i);
  }
  // The log line confirms that the burst really did fill the buffer, so the ordered replies above
  // include the case where a request has to wait.
  EXPECT_TRUE(LogHas("#Syserr: Packet buffer full."));

  struct Row {
    const char* what;
    int32_t length;
  } bad[] = {{"negative", -1}, {"one above the largest", 16385}};
  // Each bad length gets a new connection, because the server closes it. The client never logs in:
  // the length is judged before rights matter.
  for (const Row& row : bad) {
    auto peer = Client();
    OpsPacket p;
    p.code = 139;
    p.overrideLength = true;
    p.length = row.length;
    ASSERT_TRUE(peer->Send(p));
    EXPECT_TRUE(peer->WaitClosed()) << row.what;
  }
}

TEST_F(AdminTest, The129thPeerIsClosed) {
  StartServer();
  std::vector<std::unique_ptr<COpsClient>> peers;
  OpsPacket r;
  // One at a time, each served before the next, so that the 129th is the
  // last to come.
  for (int i = 0; i < 128; ++i) {
    peers.push_back(Client());
    ASSERT_TRUE(peers.back()->Login("x", "y", 40212, r)) << i;
    EXPECT_EQ(r.result, 1);
  }
  // The connect succeeds at the TCP level; the limit shows only when the server closes the
  // connection.
  auto extra = Client();
  EXPECT_TRUE(extra->WaitClosed());
  peers[0]->Close();
  ASSERT_TRUE(WaitUntil([&] {
    // The server notices the closed peer in its own time, so this retries with a new client on
    // each try, as one that came too early is closed. Only a login reply proves that the place was
    // free.
    auto c = std::make_unique<COpsClient>();
    if (!c->Connect("127.0.0.1", port)) return false;
    return c->Login("x", "y", 40212, r);
  }));
}

}  // namespace pellory_test

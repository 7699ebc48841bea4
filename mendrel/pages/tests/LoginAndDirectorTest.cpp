// The login dialog's decisions and the Director page against the real
// operators' server: every failure text and a retry, the name the server
// echoes, and the operator administration with its refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

#include "ScriptedPrompt.h"
#include "ServersForTests.h"
#include "mendrel/pages/DirectorPage.h"
#include "mendrel/pages/DlgLogin.h"
#include "pellory/ServerSelect.h"
#include "platform/Socket.h"

using namespace mendrel;
using namespace mendrel::pages;

namespace {

// Runs the login dialog's logic and the Director page's logic against an operators' server started
// inside the test. SetUp creates a director "boss" and a level 1 operator "peek", then writes an
// Option.ini whose second entry carries that server's port. The tests first log in through the
// shared tool state, and the pages then use the session that the login left in that state. What
// the pages would tell or ask the user lands in the scripted prompt, which the tests read back.
// Option.ini has to be loaded before a login, since the server is looked up there by entry name.
class OperatorsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(server.Start(), 0);
    ASSERT_TRUE(server.AddOperator("boss", "bosspass", 4, "Big Boss", "runs the place"));
    ASSERT_TRUE(server.AddOperator("peek", "peekpass", 1));
    WriteOptions("!FileCertify", server.Port());
    state.SetPrompt(&prompt);
  }
  // The file stream is a temporary, so the file is written out and closed at the end of that
  // statement, before OpenDataFile reads it. The certifying entry is put second, behind "Lanos",
  // so a login has to find it by name and not by position.
  void WriteOptions(const char* name, uint16_t port) {
    std::ofstream("Option.ini") << "[ServerList]\nName:Lanos\nIP:127.0.0.1\nPort:6100\nName:" << name
                                << "\nIP:127.0.0.1\nPort:" << port << "\n";
    // The old list goes before the new one is read. The "!Backup" case depends on this: with the
    // "!FileCertify" entry from SetUp still present, the login would find its server.
    state.DataList().Destroy();
    ASSERT_EQ(state.DataList().OpenDataFile("Option.ini", 0), 1);
  }
  // Connect gets a copy of the password that it can change, and the wipe is checked here for
  // failed logins as well as good ones. The check is an EXPECT because a function that returns a
  // value cannot use ASSERT.
  int LogIn(CDlgLoginLogic& login, const char* account, const char* password) {
    std::string pw = password;
    int r = login.Connect(account, pw);
    EXPECT_TRUE(pw.empty()) << "the typed password is wiped";
    return r;
  }
  // Declared first, so it is built before the server and the state and destroyed after them.
  mendrel::testing::CTestWorkDir dir;
  mendrel::testing::COperatorsServer server;
  CToolState state;
  mendrel::pages::testing::ScriptedPrompt prompt;
};

}  // namespace

TEST_F(OperatorsTest, LoginFailuresAreStatusTextsAndARetrySucceeds) {
  // One login object serves all the attempts, so a failure must leave it fit for the next try.
  CDlgLoginLogic login(state);
  EXPECT_EQ(LogIn(login, "boss", "wrong"), 0);
  EXPECT_EQ(login.Status(), "Log in failed.");
  EXPECT_EQ(state.Level(), 0);
  // This name has 16 bytes, one more than the 15 allowed.
  EXPECT_EQ(LogIn(login, "sixteen-letters!", "bosspass"), 0);
  EXPECT_EQ(login.Status(), CDlgLoginLogic::kAccountTooLong);
  // The operator was added as "boss", so this also shows that the account matches without regard
  // to case.
  EXPECT_EQ(LogIn(login, "BOSS", "bosspass"), 1);
  // The text of the failed attempt before must not outlive a good login.
  EXPECT_EQ(login.Status(), "");
  EXPECT_EQ(state.Level(), 4);
  EXPECT_STREQ(state.OperatorName(), "BOSS") << "the name the server echoes";
  EXPECT_EQ(login.Account(), "BOSS");
  EXPECT_TRUE(prompt.messages.empty());
  EXPECT_TRUE(prompt.modals.empty()) << "the login waits without a dialog";
}

TEST_F(OperatorsTest, NoEntryNoConnectNoAnswer) {
  CDlgLoginLogic login(state);
  // The list is readable but holds no entry with the certifying name, so the attempt ends before a
  // connect.
  WriteOptions("!Backup", server.Port());
  EXPECT_EQ(LogIn(login, "boss", "bosspass"), 0);
  EXPECT_EQ(login.Status(), "Cannot find ServerList.");

  // An entry whose address cannot even be used for a connect.
  std::ofstream("Option.ini") << "[ServerList]\nName:!filecertify\nIP:not-an-address\nPort:5000\n";
  state.DataList().Destroy();
  ASSERT_EQ(state.DataList().OpenDataFile("Option.ini", 0), 1);
  // The entry is spelled in lower case here. Getting the connect text instead of "Cannot find
  // ServerList." proves that the name was found without regard to case.
  EXPECT_EQ(LogIn(login, "boss", "bosspass"), 0);
  EXPECT_EQ(login.Status(), "Not connected to FileServer leader");

  // A server that takes the connection and never answers.
  platform::SocketHandle silent = platform::TcpListen(platform::InetAddr("127.0.0.1"), 0, 4);
  // The listener was opened on port 0, so the system picked a free port, which is read back here.
  // The system completes TCP connections to a listening socket even though nobody accepts them, so
  // only the reply is missing.
  WriteOptions("!FILECERTIFY", platform::LocalPort(silent));
  // A short wait, as this attempt can end only by running out of time.
  login.SetTimeout(300);
  EXPECT_EQ(LogIn(login, "boss", "bosspass"), 0);
  EXPECT_EQ(login.Status(), "Can not connect server.");
  // The connection had been made, so giving up on the answer must also close it.
  EXPECT_FALSE(state.OperatorClient().IsOpen());
  platform::CloseSocket(silent);

  // A server that is gone: the connect fails, and the attempt ends at once.
  uint16_t port = server.Port();
  // The port is read before the stop, so that the list can still name it when nothing listens
  // there.
  server.Stop();
  WriteOptions("!FileCertify", port);
  login.SetTimeout(5000);
  EXPECT_EQ(LogIn(login, "boss", "bosspass"), 0);
  EXPECT_EQ(login.Status(), "Can not connect server.");
}

TEST_F(OperatorsTest, TheDirectorAdministersOperatorsAndAddresses) {
  CDlgLoginLogic login(state);
  ASSERT_EQ(LogIn(login, "boss", "bosspass"), 1);
  CDirectorPageLogic page(state);
  // The runner captures this function by reference, so each step below can swap in its own editor
  // behaviour without setting the runner again. It must be assigned before a call that opens the
  // editor.
  std::function<bool(CDlgOperatorLogic&)> editorAction;
  page.SetEditorRunner([&](CDlgOperatorLogic& e) { return editorAction(e); });

  page.OnShow();
  // Fatal on purpose: the lines below index the rows.
  ASSERT_EQ(page.Rows().size(), 2u);
  EXPECT_EQ(page.Rows()[0].account, "boss");
  EXPECT_EQ(page.Rows()[0].name, "Big Boss");
  EXPECT_EQ(page.Rows()[0].level, "Director");
  EXPECT_EQ(page.Rows()[1].level, "Lookie");
  EXPECT_EQ(page.Addresses().size(), 0u);
  // The operators were found, so this message, the last one, comes from loading the addresses.
  EXPECT_EQ(prompt.LastMessage(), "Not found data") << "no addresses yet";

  // Insert: the new operator can log in with the password given.
  editorAction = [](CDlgOperatorLogic& e) {
    EXPECT_EQ(e.IsNewOperator(), 1);
    e.account = "newbie";
    e.password = e.confirmation = "np4ss";
    e.userName = "새 운영자";
    e.level = 2;
    // The runner reports true only when Apply accepted the fields, which stands for leaving the
    // editor with OK.
    return e.Apply() == 1;
  };
  page.InsertOperator();
  ASSERT_EQ(page.Rows().size(), 3u);
  EXPECT_EQ(page.Rows()[2].name, "새 운영자");
  EXPECT_EQ(page.Rows()[2].level, "Operator");
  {
    // A second state gives the new operator a connection of its own, so the director's session
    // stays as it is for the steps that follow.
    CToolState other;
    std::ofstream("Option.ini") << "";
    other.DataList().OpenDataFile("Option.ini", 0);
    COperatorClient& c = other.OperatorClient();
    ASSERT_EQ(c.Connect("127.0.0.1", server.Port()), 1);
    // The last argument is the password's length: "np4ss" has 5 bytes.
    ASSERT_EQ(c.Login(MSG_LOGIN, "newbie", "np4ss", 5), 1);
    PACKET_HEADER h{};
    ASSERT_TRUE(c.PopReply(&h, nullptr));
    // Whether the server accepted the login is read from the reply's header; 0 is acceptance.
    EXPECT_EQ(h.result, 0);
  }

  // Edit: the account stays (the editor cannot rename), no password is sent.
  editorAction = [](CDlgOperatorLogic& e) {
    EXPECT_EQ(e.IsNewOperator(), 0);
    EXPECT_EQ(e.account, "newbie");
    EXPECT_TRUE(e.password.empty()) << "a stored password is never shown";
    // An attempted rename. Apply still succeeds, and the row is checked below to have kept
    // "newbie".
    e.account = "someone-new";
    e.userName = "Renamed";
    e.level = 3;
    return e.Apply() == 1;
  };
  page.EditOperator(2);
  ASSERT_EQ(page.Rows().size(), 3u) << "an edit never inserts";
  EXPECT_EQ(page.Rows()[2].account, "newbie");
  EXPECT_EQ(page.Rows()[2].name, "Renamed");
  EXPECT_EQ(page.Rows()[2].level, "Editor");

  // Delete, after the question; Cancel keeps the operator.
  prompt.answers = {ANSWER_CANCEL};
  // One Cancel is queued, so this call deletes nothing. The same call below finds no queued answer
  // and goes through, so an unscripted question counts as agreed.
  page.DeleteOperator(2);
  EXPECT_EQ(page.Rows().size(), 3u);
  EXPECT_EQ(prompt.LastMessage(), "do you delete this user?");
  page.DeleteOperator(2);
  EXPECT_EQ(page.Rows().size(), 2u);
  // The count is taken first, since the questions asked above are still in the list.
  size_t asked = prompt.messages.size();
  page.DeleteOperator(-1);
  page.EditOperator(-1);
  EXPECT_EQ(prompt.messages.size(), asked) << "nothing selected: nothing asked";

  // Addresses.
  page.InsertAddress("127.0.0.1");
  page.InsertAddress("10.1.2.0");
  EXPECT_EQ(page.Addresses(), (std::vector<std::string>{"127.0.0.1", "10.1.2.0"}));
  page.DeleteAddress(1);
  EXPECT_EQ(page.Addresses(), (std::vector<std::string>{"127.0.0.1"}));
}

// Every request packet of the operators' client as it was built and as the
// worker left it once sent.
struct PacketSpy : IRequestWait {
  explicit PacketSpy(IRequestWait& waitIn) : wait(waitIn) {}
  int Wait(CRequestJob& job) override {
    std::vector<uint8_t> built = job.Packet();
    int r = wait.Wait(job);
    packets.push_back({built, job.Packet()});
    return r;
  }
  IRequestWait& wait;
  std::vector<std::pair<std::vector<uint8_t>, std::vector<uint8_t>>> packets;
};

// The new operator's password travels in request 134; neither it nor the
// edited record stays in the request packet once it is out, as the login's
// password does not.
TEST_F(OperatorsTest, AnOperatorsRecordIsWipedFromTheRequestOnceSent) {
  CDlgLoginLogic login(state);
  ASSERT_EQ(LogIn(login, "boss", "bosspass"), 1);
  PacketSpy spy(state.WaitDialog());
  state.OperatorClient().SetWait(&spy);
  CDirectorPageLogic page(state);
  page.SetEditorRunner([](CDlgOperatorLogic& e) {
    if (e.IsNewOperator()) {
      e.account = "newbie";
      e.password = e.confirmation = "s3cretpw";
    }
    e.userName = "Someone";
    e.level = 2;
    return e.Apply() == 1;
  });
  page.OnShow();
  page.InsertOperator();
  ASSERT_EQ(page.Rows().size(), 3u);
  page.EditOperator(2);
  EXPECT_EQ(page.Rows()[2].level, "Operator");
  state.OperatorClient().SetWait(&state.WaitDialog());

  int records = 0;
  for (const auto& [built, after] : spy.packets) {
    if (built.empty() || built[0] != MSG_SET_OPERATOR) continue;
    ++records;
    ASSERT_EQ(built.size(), kOperatorHeaderSize + sizeof(OPERATORINFO));
    if (records == 1) {
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(built.data()) + kOperatorHeaderSize + 16), "s3cretpw");
    }
    EXPECT_TRUE(std::all_of(after.begin(), after.end(), [](uint8_t b) { return b == 0; }))
        << "request " << records << " is wiped once sent";
  }
  EXPECT_EQ(records, 2) << "the insert and the edit";
  // The wiped packets were the ones the server got: the new operator logs in.
  CDlgLoginLogic again(state);
  EXPECT_EQ(LogIn(again, "newbie", "s3cretpw"), 1);
}

// A reply of result 0 to the login that is not the login's answer refuses
// the login, whatever it says.
TEST_F(OperatorsTest, AReplyOfAnotherCommandIsNoLogin) {
  platform::SocketHandle listener = platform::TcpListen(platform::InetAddr("127.0.0.1"), 0, 4);
  ASSERT_NE(listener, platform::kNoSocket);
  WriteOptions("!FileCertify", platform::LocalPort(listener));
  std::atomic<bool> stop{false};
  std::thread peer([&] {
    platform::SocketHandle s = platform::kNoSocket;
    while (!stop && s == platform::kNoSocket) {
      platform::PollSet ps;
      ps.Add(listener, platform::PollSet::kRead);
      if (ps.Wait(5) > 0) s = platform::TcpAccept(listener);
    }
    // Take the login request, then answer as if it were a list request:
    // result 0, level 4, the account echoed.
    std::vector<uint8_t> in;
    while (!stop && in.size() < kOperatorHeaderSize) {
      platform::PollSet ps;
      ps.Add(s, platform::PollSet::kRead);
      if (ps.Wait(5) <= 0) continue;
      uint8_t buf[256];
      int n = platform::Recv(s, buf, sizeof buf);
      if (n <= 0) break;
      in.insert(in.end(), buf, buf + n);
    }
    PACKET_HEADER h{};
    h.code = MSG_LIST_OPERATORS;
    std::memcpy(h.account, "boss", 4);
    h.result = OPERATOR_DONE;
    h.parameter = 4;
    platform::Send(s, &h, sizeof h);
    while (!stop) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    platform::CloseSocket(s);
  });
  CDlgLoginLogic login(state);
  EXPECT_EQ(LogIn(login, "boss", "bosspass"), 0);
  EXPECT_EQ(login.Status(), "Log in failed.");
  EXPECT_EQ(state.Level(), 0);
  EXPECT_STREQ(state.OperatorName(), "") << "no name is taken from it";
  stop = true;
  peer.join();
  platform::CloseSocket(listener);
}

TEST_F(OperatorsTest, AnEditKeepsALevelOutsideTheListAndOnlyWholeAddressesAreSent) {
  ASSERT_TRUE(server.AddOperator("odd", "oddpass", 7, "Odd One"));
  CDlgLoginLogic login(state);
  ASSERT_EQ(LogIn(login, "boss", "bosspass"), 1);
  CDirectorPageLogic page(state);
  page.SetEditorRunner([](CDlgOperatorLogic& e) {
    EXPECT_EQ(e.level, 7);
    e.userName = "Still Odd";  // no level entry chosen
    return e.Apply() == 1;
  });
  page.LoadOperators();
  int row = -1;
  for (size_t i = 0; i < page.Rows().size(); ++i)
    if (page.Rows()[i].account == "odd") row = static_cast<int>(i);
  ASSERT_GE(row, 0);
  EXPECT_EQ(page.Rows()[row].level, "None");
  page.EditOperator(row);
  ASSERT_EQ(page.Operators().size(), 3u);
  EXPECT_EQ(page.Rows()[row].name, "Still Odd");
  EXPECT_EQ(page.Operators()[row].level, 7) << "not made a Lookie";

  struct Case {
    const char* typed;
    const char* sent;  // nullptr: refused
  } cases[] = {
      {"", nullptr},
      {"10.", nullptr},
      {"10.1", nullptr},
      {"10.1.2", nullptr},
      {"10.1.2.", nullptr},
      {"10.1.2.3.4", nullptr},
      {"256.1.2.3", nullptr},
      {"1.2.3.4 ", nullptr},
      {"a.b.c.d", nullptr},
      {"1..2.3", nullptr},
      {"1234.1.1.1", nullptr},
      {"10.1.2.3", "10.1.2.3"},
      {"010.001.0.255", "10.1.0.255"},
  };
  std::vector<std::string> want;
  for (const Case& c : cases) {
    prompt.Clear();
    page.InsertAddress(c.typed);
    if (c.sent) {
      want.push_back(c.sent);
      EXPECT_TRUE(prompt.messages.empty()) << c.typed << ": " << prompt.LastMessage();
    } else {
      EXPECT_EQ(prompt.LastMessage(), CDirectorPageLogic::kNotAnAddress) << c.typed;
      EXPECT_TRUE(prompt.modals.empty()) << c.typed << ": nothing is sent";
    }
  }
  page.LoadAddresses();
  EXPECT_EQ(page.Addresses(), want);
}

TEST_F(OperatorsTest, RefusalsAndALostSession) {
  CDlgLoginLogic login(state);
  ASSERT_EQ(LogIn(login, "peek", "peekpass"), 1);
  CDirectorPageLogic page(state);
  page.LoadOperators();
  EXPECT_TRUE(page.Rows().empty());
  EXPECT_EQ(prompt.LastMessage(), "Not found data") << "the server answers a Lookie with no records";

  // The same login object and state change from the level 1 operator to the director, with no
  // logout between.
  ASSERT_EQ(LogIn(login, "boss", "bosspass"), 1);
  page.LoadOperators();
  ASSERT_EQ(page.Rows().size(), 2u);
  prompt.Clear();
  page.DeleteAddress(0);  // none listed: nothing happens
  EXPECT_TRUE(prompt.modals.empty());
  page.InsertAddress("10.0.0.1");
  ASSERT_EQ(page.Addresses().size(), 1u);
  page.DeleteAddress(0);
  EXPECT_TRUE(page.Addresses().empty()) << "the list shows the last address gone";
  // The list is loaded again after the delete and comes back empty, so here the message reports an
  // empty list and not a refusal.
  EXPECT_EQ(prompt.LastMessage(), "Not found data");
  // Deleting an address that is not there any more is refused.
  page.InsertAddress("10.0.0.2");
  ASSERT_EQ(page.Addresses().size(), 1u);
  COperatorClient& c = state.OperatorClient();
  // The rest of the array is filled with zeros, so the whole 16-byte field can be sent: 9
  // characters and 7 zeros.
  char body[16] = "10.0.0.99";
  // The request goes past the page, which can only name listed addresses. The 1 says that an
  // answer came; the refusal itself is in the header's result.
  ASSERT_EQ(c.Request(MSG_DELETE_ADDRESS, "", body, 16, 0), 1);
  PACKET_HEADER h{};
  ASSERT_TRUE(c.PopReply(&h, nullptr));
  EXPECT_EQ(h.result, 4);

  // The session is gone: every request says so until the next login.
  state.OperatorClient().Close();
  prompt.Clear();
  page.LoadOperators();
  EXPECT_EQ(prompt.LastMessage(), "Disconnect. Try login again.");
  EXPECT_TRUE(page.Rows().empty());
  // The failed load has emptied the rows, so index 0 no longer names an operator and the question
  // is not asked.
  page.DeleteOperator(0);
  EXPECT_TRUE(prompt.modals.empty()) << "no request is even tried";
}

// Checks each rule of the editor with fields that break only that rule, so the box text tells
// which one refused.
TEST_F(OperatorsTest, TheEditorRefusesWhatWouldBeCut) {
  struct Case {
    const char* what;
    int isNew;
    std::string account, password, confirmation;
    const char* box;
  } cases[] = {
      {"no account", 1, "", "a", "a", "Account name is empty"},
      {"an account too long", 1, "sixteen-letters!", "a", "a", "The account is longer than 15 bytes."},
      {"no password", 1, "x", "", "", "Password is empty"},
      {"no confirmation", 1, "x", "a", "", "Password is empty"},
      {"a different confirmation", 1, "x", "a", "b", "Password is not compared."},
      {"a password too long", 1, "x", "0123456789abcdef", "0123456789abcdef", "The password is longer than 15 bytes."},
      {"an edit ignores the passwords", 0, "x", "", "", ""},
      {"fifteen bytes are fine", 1, "fifteen-letters", "fifteen-letters", "fifteen-letters", ""},
  };
  for (const Case& c : cases) {
    prompt.Clear();
    CDlgOperatorLogic e(state, c.isNew);
    e.account = c.account;
    e.password = c.password;
    e.confirmation = c.confirmation;
    // An empty box text marks a case that must be accepted: its first character is the closing
    // zero, so 1 is expected from Apply.
    EXPECT_EQ(e.Apply(), *c.box ? 0 : 1) << c.what;
    EXPECT_EQ(prompt.LastMessage(), c.box) << c.what;
    if (*c.box) {
      EXPECT_EQ(prompt.messages.back().caption, "Error");
    }
    // Only the mismatch case is checked for cleared fields.
    if (std::string(c.box) == "Password is not compared.") {
      EXPECT_TRUE(e.password.empty() && e.confirmation.empty()) << "both fields cleared";
    }
  }
  CDlgOperatorLogic e(state, 0);
  e.account = "x";
  // Unlike the table's edit case, this one does have a password typed in, and the record must
  // still leave it out.
  e.password = "ignored";
  OPERATORINFO r = e.Record();
  EXPECT_EQ(r.password[0], 0) << "an edit sends no password";
  EXPECT_EQ(r.ApplyTime, 0u);
  EXPECT_EQ(r.LastTime, 0u);
}

TEST(DirectorPage, TimesShowAsLocalTime) {
  // Only the length, 14 characters, is compared. Time 0 in local time depends on the zone: west of
  // Greenwich it falls on the last day of 1969.
  EXPECT_EQ(CDirectorPageLogic::FormatTime(0).size(), std::string("70-01-01 00:00").size());
}

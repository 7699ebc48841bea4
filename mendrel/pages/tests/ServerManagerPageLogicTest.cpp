// The server manager's logic against stand-in game servers on loopback: the
// step machine is ticked as the window's one-second timer would, on a clock
// the test sets, and the sockets are pumped between ticks.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "ScriptedPrompt.h"
#include "mendrel/pages/ServerManagerPageLogic.h"
#include "platform/Socket.h"
#include "platform/Time.h"
#include "testpeers/remote/RemoteControlServer.h"
#include "testsupport/Wait.h"

namespace mendrel::pages {
namespace {

using testing::ScriptedPrompt;
using testpeers::RemoteControlServer;
using testpeers::RemoteEvent;
using testpeers::RemoteOptions;

// The record is zeroed first and each copy stops one byte short of its array, so name and ip stay
// NUL-terminated however long the arguments are; what does not fit is cut.
SERVERLIST Entry(const char* name, const char* ip, int port) {
  SERVERLIST e;
  std::memset(&e, 0, sizeof e);
  std::strncpy(e.name, name, sizeof e.name - 1);
  std::strncpy(e.ip, ip, sizeof e.ip - 1);
  e.port = port;
  return e;
}

std::unique_ptr<RemoteControlServer> StandIn(RemoteOptions::Fault fault = RemoteOptions::kNoFault) {
  auto s = std::make_unique<RemoteControlServer>();
  RemoteOptions o;
  o.port = 0;
  o.debugPort = 0;
  o.accounts = {{"gm01", "secret"}};
  o.fault = fault;
  std::string error;
  EXPECT_TRUE(s->Start(o, &error)) << error;
  return s;
}

// Reduces the event log to its kinds, in order, so one comparison catches a missing, an extra and
// a misplaced event alike.
std::vector<RemoteEvent::Kind> Kinds(const RemoteControlServer& s) {
  std::vector<RemoteEvent::Kind> k;
  for (const RemoteEvent& e : s.Events()) k.push_back(e.kind);
  return k;
}

// Looked up by name on each call because the list depends on the operator's level: "Scenario" is
// index 4 at level 3 and index 3 at level 2. Gives -1 for a type the level does not offer.
int WorkTypeIndex(const CServerManagerPageLogic& page, const char* name) {
  auto types = page.WorkTypes();
  for (size_t i = 0; i < types.size(); ++i)
    if (std::strcmp(types[i]->name, name) == 0) return static_cast<int>(i);
  return -1;
}

// The page is declared last and so destroyed first, while the prompt, the level and the clock
// value that it was given are still alive.
struct ServerManager : ::testing::Test {
  ScriptedPrompt prompt;
  // The page asks for this through a lambda, so a test can change it in mid-run. 3 offers Shutdown
  // and remote debug, 2 offers neither.
  int level = 3;
  // Seconds, moved only by the tests. The sleeps in Tick() do not advance it, so whether a work is
  // due never hangs on the speed of the machine.
  int64_t now = 1800000000;
  std::unique_ptr<RemoteControlServer> good = StandIn();
  std::unique_ptr<RemoteControlServer> refusing = StandIn(RemoteOptions::kRefuseLogin);
  std::unique_ptr<CServerManagerPageLogic> page;

  void SetUp() override { Make(); }
  // Of these four entries only the two marked '@' become servers, so a selection index of 0 means
  // Good and 1 means Refusing, not their places in this list.
  void Make() {
    std::vector<SERVERLIST> entries = {Entry("!Backup", "127.0.0.1", 1), Entry("@Good", "127.0.0.1", good->Port()),
                                       Entry("GameServer", "127.0.0.1", 2),
                                       Entry("@Refusing", "127.0.0.1", refusing->Port())};
    page = std::make_unique<CServerManagerPageLogic>(prompt, entries, [this] { return level; });
    page->SetClock([this] { return now; });
    page->account = "gm01";
    page->password = "secret";
  }
  // One timer tick, then the sockets pumped until the peers had their turn.
  void Tick() {
    page->OnTimer();
    for (int i = 0; i < 20; ++i) {
      page->PumpSockets();
      platform::Sleep(1);
    }
  }
  // Ticks until the work in progress is over (step back at 0 with no clients).
  bool RunUntil(const std::function<bool()>& done, int maxTicks = 200) {
    // The condition is tested before each tick and once more after the last, so one that already
    // holds costs no tick. The bound turns a work that never ends into a failed test instead of a
    // hang.
    for (int i = 0; i < maxTicks; ++i) {
      if (done()) return true;
      Tick();
    }
    return done();
  }
  // Fills the fields the operator would fill, except due, which a test sets itself between this
  // call and OnInsertWork. A failed ASSERT leaves only this function: the test is marked failed
  // but its body runs on.
  void Choose(std::vector<int> servers, const char* type, const std::string& text = "") {
    page->selectedServers = std::move(servers);
    page->workType = WorkTypeIndex(*page, type);
    ASSERT_GE(page->workType, 0) << type;
    page->data = text;
  }
  std::string Out() { return page->Output().Text(); }
};

TEST_F(ServerManager, ShowsTheAtEntriesAndTheLevelsWorkTypes) {
  ASSERT_EQ(page->Servers().size(), 2u);
  EXPECT_EQ(page->Servers()[0].name, "Good");
  EXPECT_EQ(page->Servers()[1].address, "127.0.0.1");
  std::vector<std::string> names;
  for (auto t : page->WorkTypes()) names.push_back(t->name);
  EXPECT_EQ(names, (std::vector<std::string>{"Ment", "SetAllowPK", "SetDisallowPK", "Shutdown", "Scenario", "Listen"}));
  EXPECT_TRUE(page->RemoteDebugVisible());
  // Index 0 is Ment, which takes text: the call returns true and puts a hint in the data field.
  // Index 1, SetAllowPK, takes none and returns false.
  EXPECT_TRUE(page->OnWorkTypeChanged(0));
  EXPECT_EQ(page->data, "Please Input at this place");
  EXPECT_FALSE(page->OnWorkTypeChanged(1));

  // The page is not rebuilt. The new level alone takes Shutdown out of the list and hides remote
  // debug.
  level = 2;
  names.clear();
  for (auto t : page->WorkTypes()) names.push_back(t->name);
  EXPECT_EQ(names, (std::vector<std::string>{"Ment", "SetAllowPK", "SetDisallowPK", "Scenario", "Listen"}));
  EXPECT_FALSE(page->RemoteDebugVisible());
  // Called although the command is hidden, to show that the handler checks the level itself.
  page->OnRemoteDebug(0);
  EXPECT_EQ(prompt.LastMessage(), "Remote debug needs the Editor level or above.");
  EXPECT_FALSE(page->IsDebugOpen());
}

TEST_F(ServerManager, AScheduledWorkRunsOnTwoServersAndTheRefusingOneLeavesIt) {
  // Inserted first with the later time: works run in list order.
  Choose({0, 1}, "Ment", "공지 hello");
  page->due = now + 600;
  page->OnInsertWork();
  Choose({0, 1}, "SetAllowPK");
  page->due = now + 60;
  page->OnInsertWork();
  ASSERT_EQ(page->WorkCount(), 2u);
  EXPECT_EQ(page->data, "") << "the data field is emptied";
  auto rows = page->Works();
  EXPECT_EQ(rows[0].work, "Ment");
  EXPECT_EQ(rows[0].data, "공지 hello");
  EXPECT_EQ(rows[1].data, "");

  Tick();  // not started: nothing
  EXPECT_EQ(page->ClientCount(), 0u);
  page->OnStart();
  EXPECT_EQ(page->CursorIndex(), 0);
  now += 120;  // the second work is due, the first is not: it holds the second back
  for (int i = 0; i < 5; ++i) Tick();
  EXPECT_EQ(page->ClientCount(), 0u);
  EXPECT_EQ(good->EventCount(), 0u);

  // The clock now stands 720 seconds past its start, beyond both due times (+600 and +60), so
  // neither work holds the other back any longer.
  now += 600;
  // Both conditions are needed: the cursor at -1 says that no work is left in the list, and step 0
  // that the last one has wound up.
  ASSERT_TRUE(RunUntil([&] { return page->CursorIndex() == -1 && page->StepValue() == 0; }));
  ASSERT_TRUE(good->WaitForEvents(5));
  // Each work logs in afresh. The first gives a login and its notice; the second a login, the mode
  // change and a notice the page adds by itself, which makes five.
  EXPECT_EQ(Kinds(*good), (std::vector<RemoteEvent::Kind>{RemoteEvent::kLogin, RemoteEvent::kMent, RemoteEvent::kLogin,
                                                          RemoteEvent::kPkMode, RemoteEvent::kMent}));
  auto events = good->Events();
  EXPECT_EQ(events[1].text, "\xB0\xF8\xC1\xF6 hello") << "CP949 on the wire";
  EXPECT_EQ(events[3].mode, 1);
  EXPECT_EQ(events[4].text, "Set PVP mode right now");
  // The refusing server was asked once per work, and never again.
  EXPECT_EQ(Kinds(*refusing), (std::vector<RemoteEvent::Kind>{RemoteEvent::kLoginRefused, RemoteEvent::kLoginRefused}));
  EXPECT_NE(Out().find("Start scheduling...\n"), std::string::npos);
  EXPECT_NE(Out().find("Login Failed\n"), std::string::npos);
  EXPECT_NE(Out().find("Login refused by Refusing (127.0.0.1): the work goes on without it.\n"), std::string::npos);
  EXPECT_NE(Out().find("SendMent 공지 hello to 127.0.0.1\n"), std::string::npos);
  EXPECT_NE(Out().find("Set Allow PK\n"), std::string::npos);
  // The password the page logs in with must not show up in the operator's output.
  EXPECT_EQ(Out().find("secret"), std::string::npos);
  EXPECT_TRUE(page->Works()[0].done && page->Works()[1].done);

  // Start again: works that ran do not run again.
  size_t before = good->EventCount();
  // Both due times still lie behind the clock, so only the done flags keep these works from
  // running again.
  page->OnStart();
  for (int i = 0; i < 6; ++i) Tick();
  EXPECT_EQ(good->EventCount(), before);
  EXPECT_EQ(page->ClientCount(), 0u);
}

TEST_F(ServerManager, ExcuteWaitsForStartAndEveryKindReachesTheServer) {
  Choose({0}, "Listen");
  page->OnExecute();
  EXPECT_EQ(prompt.LastMessage(), "Send command OK.");
  EXPECT_EQ(prompt.messages.back().caption, "Succeed");
  // There is one slot for immediate work. The first is still in it, as nothing has been started,
  // so a second is turned down rather than queued.
  page->OnExecute();
  EXPECT_EQ(prompt.LastMessage(), "Already running work.");
  for (int i = 0; i < 5; ++i) Tick();
  EXPECT_EQ(good->EventCount(), 0u) << "stopped: nothing is sent";

  page->OnStart();
  // The kind going back to WORK_NONE marks the slot as free, which is how these tests see that an
  // immediate work has finished.
  ASSERT_TRUE(RunUntil([&] { return page->ImmediateWork().type.kind == WORK_NONE; }));
  ASSERT_TRUE(good->WaitForEvents(2));
  EXPECT_EQ(Kinds(*good).back(), RemoteEvent::kListen);
  EXPECT_NE(Out().find("Listen.\n"), std::string::npos);

  struct Case {
    const char* type;
    std::string data;
    std::vector<RemoteEvent::Kind> sent;  // after the login
    std::string text;
  } cases[] = {
      {"SetDisallowPK", "", {RemoteEvent::kPkMode, RemoteEvent::kMent}, "Set NonPVP mode."},
      {"Scenario", "open gate;ring bell", {RemoteEvent::kScenario}, "open gate;ring bell"},
      {"Ment", std::string(120, 'm'), {RemoteEvent::kMent}, std::string(90, 'm')},
      {"Shutdown", "", {RemoteEvent::kMent, RemoteEvent::kShutdown}, "Set shutdown server."},
  };
  for (const Case& c : cases) {
    prompt.Clear();
    // Assigned anew for each case, so an answer that a case without a question leaves unused
    // cannot pile up for a later one.
    prompt.answers = {ANSWER_YES};  // the shutdown's question
    size_t before = good->EventCount();
    Choose({0}, c.type, c.data);
    page->OnExecute();
    if (c.data.size() >= 90) {
      EXPECT_EQ(prompt.messages[0].text, "Too long string. will be cutted. (Limit: 90 Byte)");
      // The cut is made on sending, not on storing: the work holds all 120 characters, while the
      // server receives 90.
      EXPECT_EQ(std::string(page->ImmediateWork().data), c.data) << "the work keeps the whole text";
    }
    ASSERT_TRUE(RunUntil([&] { return page->ImmediateWork().type.kind == WORK_NONE; })) << c.type;
    // The 1 stands for the login that opens each work. In the first case two events are already
    // logged, so it waits for 2 + 1 + 2 = 5 and compares from index 3.
    ASSERT_TRUE(good->WaitForEvents(before + 1 + c.sent.size())) << c.type;
    auto events = good->Events();
    std::vector<RemoteEvent::Kind> got;
    for (size_t i = before + 1; i < events.size(); ++i) got.push_back(events[i].kind);
    EXPECT_EQ(got, c.sent) << c.type;
    // A shutdown event comes after its notice, so there the text is in the last event but one; in
    // the other cases the last event carries it.
    const RemoteEvent& withText = c.sent.back() == RemoteEvent::kShutdown ? events[events.size() - 2] : events.back();
    EXPECT_EQ(withText.text, c.text) << c.type;
  }
  EXPECT_FALSE(good->RemoteSideRunning()) << "the shutdown ended its remote side";
  EXPECT_NE(Out().find("Shutdown to 127.0.0.1\n"), std::string::npos);
  EXPECT_NE(Out().find("Send scenario action.\n"), std::string::npos);
}

TEST_F(ServerManager, AnUnreachableServerKeepsTheWorkCyclingWithoutFreezing) {
  // A port nobody listens on.
  platform::SocketHandle bound = platform::TcpSocket();
  // The socket is bound but never listens. Holding it open until the end keeps the port from going
  // to anyone else, while connections to it fail.
  ASSERT_TRUE(platform::BindLocal(bound, platform::InetAddr("127.0.0.1"), 0));
  std::vector<SERVERLIST> entries = {Entry("@Gone", "127.0.0.1", platform::LocalPort(bound)),
                                     Entry("@Good", "127.0.0.1", good->Port())};
  // This page replaces the fixture's, so the clock and the login have to be given again.
  page = std::make_unique<CServerManagerPageLogic>(prompt, entries, [this] { return level; });
  page->SetClock([this] { return now; });
  page->account = "gm01";
  page->password = "secret";
  Choose({0, 1}, "Listen");
  page->OnExecute();
  page->OnStart();
  for (int i = 0; i < 12; ++i) Tick();
  EXPECT_NE(page->ImmediateWork().type.kind, WORK_NONE) << "still trying";
  EXPECT_NE(Out().find("Connection Failed\n"), std::string::npos);
  // Good can be reached but must not get the command while Gone is still being tried. A refused
  // login is different: there the work goes on without that server.
  for (const RemoteEvent& e : good->Events()) EXPECT_NE(e.kind, RemoteEvent::kListen);
  page->OnPause();
  int step = page->StepValue();
  Tick();
  EXPECT_EQ(page->StepValue(), step) << "paused: no steps";
  // Stop goes further than pause: it throws the immediate work away and drops the clients.
  page->OnStop();
  EXPECT_EQ(page->ImmediateWork().type.kind, WORK_NONE);
  EXPECT_EQ(page->ClientCount(), 0u);
  EXPECT_NE(Out().find("Paused\nStopped\n"), std::string::npos);
  platform::CloseSocket(bound);
}

TEST_F(ServerManager, InsertAndDeleteFollowTheirRules) {
  // The selection is checked before the work type. Type 0 with no server brings a box; a server
  // with no type, below, is ignored without one.
  page->selectedServers = {};
  page->workType = 0;
  page->OnInsertWork();
  EXPECT_EQ(prompt.LastMessage(), "Just selected server at the least zero.");
  EXPECT_EQ(prompt.messages.back().caption, "Error");
  page->selectedServers = {0};
  page->workType = -1;
  prompt.Clear();
  page->OnInsertWork();
  EXPECT_TRUE(prompt.messages.empty()) << "no work type: nothing";

  prompt.answers = {ANSWER_NO};
  Choose({0}, "Shutdown");
  page->OnInsertWork();
  EXPECT_EQ(prompt.LastMessage(), "Do you really insert shutdown command?");
  EXPECT_EQ(page->WorkCount(), 0u);

  for (int i = 0; i < 3; ++i) {
    Choose({0}, "Ment", "w" + std::to_string(i));
    // The due times are now + 100, + 200 and + 300 for w0, w1 and w2.
    page->due = now + 100 * (i + 1);
    page->OnInsertWork();
  }
  page->OnResetTime();
  // w0 was due at now + 100 until the reset, which works from the current clock.
  EXPECT_EQ(page->Work(0)->due, now + 160);

  page->OnStart();
  page->OnDelete({0});
  EXPECT_EQ(prompt.LastMessage(), "Cannot delete list on starting.");
  EXPECT_EQ(prompt.messages.back().caption, "확인");
  EXPECT_EQ(page->WorkCount(), 3u);

  // Paused in the middle of the first work: deleting it moves the cursor on.
  now += 200;
  Tick();
  Tick();
  EXPECT_EQ(page->StepValue(), CServerManagerPageLogic::STEP_CHECK);
  page->OnPause();
  // Takes out the running w0 together with w1. w2 moves up to row 0 and the cursor points at it,
  // with the step and the clients reset so that nothing of w0's cycle carries over.
  page->OnDelete({0, 1});
  ASSERT_EQ(page->WorkCount(), 1u);
  EXPECT_EQ(page->CursorIndex(), 0);
  EXPECT_EQ(std::string(page->Work(0)->data), "w2");
  EXPECT_EQ(page->StepValue(), 0);
  EXPECT_EQ(page->ClientCount(), 0u);
  now += 1000;
  page->OnStart();
  ASSERT_TRUE(RunUntil([&] { return page->CursorIndex() == -1; }));
  ASSERT_TRUE(good->WaitForEvents(2));
  // Only notices are compared, so logins do not matter here; w0 or w1 turning up would mean that a
  // deleted work still ran.
  std::vector<std::string> notices;
  for (const RemoteEvent& e : good->Events())
    if (e.kind == RemoteEvent::kMent) notices.push_back(e.text);
  EXPECT_EQ(notices, (std::vector<std::string>{"w2"}));
}

TEST_F(ServerManager, ShutdownIsCheckedAgainstTheLevelWhereTheWorkStarts) {
  Choose({0}, "Shutdown");
  prompt.answers = {ANSWER_YES};
  page->OnExecute();
  ASSERT_EQ(page->ImmediateWork().type.kind, WORK_SHUTDOWN);
  // The operator's level dropped (a new login) before the work ran.
  level = 2;
  // The question was answered at level 3, but the level is asked for again when the work starts.
  // That check comes before any connection, so the server logs not even a login.
  page->OnStart();
  Tick();
  EXPECT_EQ(page->ImmediateWork().type.kind, WORK_NONE);
  EXPECT_NE(Out().find("Shutdown needs the Editor level or above: the work is skipped.\n"), std::string::npos);
  for (int i = 0; i < 4; ++i) Tick();
  EXPECT_EQ(good->EventCount(), 0u);
  EXPECT_TRUE(good->RemoteSideRunning());
}

TEST_F(ServerManager, RemoteDebugShowsTheEngineTextAndSaysWhenThePeerGoes) {
  page->SetDebugPort(good->DebugPort());
  page->OnRemoteDebug(-1);
  EXPECT_FALSE(page->IsDebugOpen());
  page->OnRemoteDebug(0);
  ASSERT_TRUE(
      testsupport::PollUntil([&] { return prompt.LastMessage() == "Connected."; }, [&] { page->PumpSockets(); }));
  EXPECT_EQ(prompt.messages.back().caption, "Notice");
  ASSERT_TRUE(good->WaitForDebugPeers(1));
  good->EngineLine("[scenario] \xC7\xD1\xB1\xDB line");  // CP949, as a game server writes
  ASSERT_TRUE(testsupport::PollUntil([&] { return Out().find("[scenario] 한글 line\n") != std::string::npos; },
                                     [&] { page->PumpSockets(); }));
  // A double-byte character split across two reads is shown whole.
  page->OnDebugText("\xC7");
  // The first byte was held back as half a character; together with this one it makes 한, the same
  // pair that opens the word in the engine line above.
  page->OnDebugText("\xD1!\n");
  EXPECT_NE(Out().find("한!\n"), std::string::npos);
  good->DropDebugPeers();
  ASSERT_TRUE(testsupport::PollUntil([&] { return Out().find("Remote debug Disconnected.\n") != std::string::npos; },
                                     [&] { page->PumpSockets(); }));
  EXPECT_FALSE(page->IsDebugOpen());

  // A server whose debug port does not answer: said, never "Connected.".
  platform::SocketHandle bound = platform::TcpSocket();
  ASSERT_TRUE(platform::BindLocal(bound, platform::InetAddr("127.0.0.1"), 0));
  page->SetDebugPort(platform::LocalPort(bound));
  prompt.Clear();
  page->OnRemoteDebug(1);
  // Waits for whatever box comes first, so a wrong "Connected." would be caught by the check that
  // follows.
  ASSERT_TRUE(testsupport::PollUntil([&] { return !prompt.messages.empty(); }, [&] { page->PumpSockets(); }));
  EXPECT_NE(prompt.LastMessage(), "Connected.");
  EXPECT_NE(Out().find("Remote debug: connecting to 127.0.0.1:"), std::string::npos);
  platform::CloseSocket(bound);
}

// A message box runs an event loop of its own, in which the page's pump
// timer goes on firing: this prompt pumps the page while "Connected." is up,
// after the peer has sent a line, as that loop would.
struct PumpingPrompt : ScriptedPrompt {
  std::function<void()> whileUp;
  int MessageBox(const std::string& text, const std::string& caption, int buttons) override {
    // The box is recorded before the callback runs, so the callback acts while the box counts as
    // shown.
    int answer = ScriptedPrompt::MessageBox(text, caption, buttons);
    if (whileUp) {
      // The callback is moved out and cleared before it runs, so another box raised by its own
      // pumping cannot start it again.
      auto run = std::move(whileUp);
      whileUp = nullptr;
      run();
    }
    return answer;
  }
};

TEST_F(ServerManager, TheSocketsAreNotReadFromInsideABoxOfThePump) {
  PumpingPrompt boxes;
  std::vector<SERVERLIST> entries = {Entry("@Good", "127.0.0.1", good->Port())};
  // A separate manager is needed because the fixture's page is bound to the plain prompt. The
  // prompt is declared first and so outlives it.
  CServerManagerPageLogic manager(boxes, entries, [] { return 3; });
  manager.SetDebugPort(good->DebugPort());
  std::string shownWhileUp = "unset";
  // The order matters: the peer must be there before the line is sent, and the line must be sent
  // before the pumping that has to leave it unread.
  boxes.whileUp = [&] {
    EXPECT_TRUE(good->WaitForDebugPeers(1));
    good->EngineLine("while the box is up");
    // Many passes with sleeps give the line ample time to arrive, so its absence shows that the
    // page did not read, not that the data was late.
    for (int i = 0; i < 200; ++i) {
      manager.PumpSockets();
      platform::Sleep(1);
    }
    shownWhileUp = manager.Output().Text();
  };
  // The box is awaited by pumping. Raised inside a PumpSockets call, it makes the callback's own
  // calls nested ones, and those must return without reading.
  manager.OnRemoteDebug(0);
  ASSERT_TRUE(testsupport::PollUntil([&] { return !boxes.messages.empty(); }, [&] { manager.PumpSockets(); }));
  ASSERT_EQ(boxes.messages.size(), 1u);
  EXPECT_EQ(boxes.messages[0].text, "Connected.");
  EXPECT_EQ(boxes.messages[0].caption, "Notice");
  EXPECT_EQ(shownWhileUp.find("while the box is up"), std::string::npos) << "read inside the box";
  // Once the box is down, the next pass reads what came meanwhile.
  ASSERT_TRUE(
      testsupport::PollUntil([&] { return manager.Output().Text().find("while the box is up\n") != std::string::npos; },
                             [&] { manager.PumpSockets(); }));
  // Neither the nested passes nor the later read may raise a second box.
  EXPECT_EQ(boxes.messages.size(), 1u);
}

}  // namespace
}  // namespace mendrel::pages

/*
 * Runs short scripts through the scenario engine on a hand-driven clock and checks when armed
 * events fire and what they do. The tests share one pattern: a Rig loads the rows, ticks let the
 * handle rows and then the arming row run, and clock steps, host queries or host events set the
 * event off. Results are read from the owner's trace lines, from the calls the engine recorded and
 * from the state of the handles. Order matters throughout: a handle row must run before the
 * command that names it, and the clock must move before the tick that is to notice it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ScenarioTestSupport.h"

namespace mendrel {
namespace {

using test::Rig;
using Lines = std::vector<std::string>;

// Marks a command row in the script tables below; the number after it is then the command's code.
constexpr int S = SEQ_SET;

// Compares whole lines, so the caller must include the trailing newline that the trace carries.
// Each comparison adds 0 or 1 to the count.
int CountLine(const Rig& rig, const std::string& line) {
  int n = 0;
  for (const auto& l : rig.owner.lines) n += l == line;
  return n;
}

// The data records the engine sent by itself, as "kind:value".
std::vector<std::string> Sent(const test::RecordingScenario& e) {
  // The test on the action is a range, so it holds only while the send actions stay contiguous
  // from ACTION_SEND_TO_ALL to ACTION_SEND_TO_PARTY. ACTION_SEND_TO_CHAR must lie inside it too,
  // because the signal test reads its records through this helper.
  std::vector<std::string> v;
  for (const auto& c : e.calls)
    if (c.action >= ACTION_SEND_TO_ALL && c.action <= ACTION_SEND_TO_PARTY)
      v.push_back(std::to_string(c.send.kind) + ":" + std::to_string(c.send.value));
  return v;
}

TEST(ScenarioEventsTest, SetTimerCallsItsLabelEveryIntervalUntilFreed) {
  Rig rig;
  ASSERT_TRUE(rig.Load({{SEQ_HANDLE, 0, "t1"},
                        {S, 30, "t1 10 then tick"},
                        {SEQ_LABEL, 0, "wait"},
                        {SEQ_GOTO, 0, "wait"},
                        {SEQ_LABEL, 0, "tick"},
                        {S, 2, "tock"},
                        {SEQ_RETURN, 0, ""}}));
  // The clock stands still here, so these ticks only get the script past its arming row and into
  // the idle loop.
  rig.Ticks(4);
  for (int second = 1; second <= 35; ++second) {
    // Four ticks for each second give the called label time to run its rows and return before the
    // next second starts.
    rig.clock.ticks += 1000;
    rig.Ticks(4);
  }
  EXPECT_EQ(CountLine(rig, "Call Arg: tick\n"), 3);  // at 10, 20 and 30 seconds
  ASSERT_TRUE(rig.engine.FreeHandle("t1"));
  // From 35 to 55 seconds the clock passes the mark at 40, so a timer that had survived the free
  // would add a fourth line.
  rig.clock.ticks += 20000;
  rig.Ticks(4);
  EXPECT_EQ(CountLine(rig, "Call Arg: tick\n"), 3);
}

TEST(ScenarioEventsTest, AutoObjCountFiresAtItsFirstCheckInTheTool) {
  Rig rig;
  ASSERT_TRUE(rig.Load({{SEQ_HANDLE, 0, "c"},
                        {S, 47, "c npc 0 then none"},
                        {SEQ_LABEL, 0, "idle"},
                        {SEQ_GOTO, 0, "idle"},
                        {SEQ_LABEL, 0, "none"},
                        {S, 2, "all gone"},
                        {SEQ_RETURN, 0, ""}}));
  // The first three ticks run the handle row, the arming row and the idle label. The event is
  // given no clock step at all, so it has to fire on its first check and not after an interval.
  rig.Ticks(3);
  rig.Ticks(4);
  // {10001, 7} and the count 0, then the jump; freeing sends {10001, 6}.
  EXPECT_EQ(Sent(rig.engine), (std::vector<std::string>{"10001:7", "10005:0", "10001:6"}));
  // Firing frees the handle, which is why the label is called once although the count stays at 0.
  EXPECT_EQ(rig.engine.FindUsedHandle("c"), nullptr);
  EXPECT_EQ(CountLine(rig, "Call Arg: none\n"), 1);
}

TEST(ScenarioEventsTest, IsDeadNpcFromHandleECallsItsLabelAfterEventOn) {
  Rig rig;
  ASSERT_TRUE(rig.Load({{SEQ_HANDLE, 0, "n"},
                        {SEQ_HANDLE, 0, "w"},
                        {S, 32, "w n then died"},
                        {SEQ_LABEL, 0, "idle"},
                        {SEQ_GOTO, 0, "idle"},
                        {SEQ_LABEL, 0, "died"},
                        {S, 2, "rip"},
                        {SEQ_RETURN, 0, ""}}));
  // Checked at once and then once a second; the operator presses Event On
  // before the third check.
  rig.owner.answers = {0, 0, 1};
  // The first question is asked within these ticks, before the clock moves, and takes the first 0
  // from the answers.
  rig.Ticks(4);
  // Four more seconds would allow five questions in all. Only three are asked, because the third
  // answer is 1 and frees the handle "w".
  for (int second = 1; second <= 4; ++second) {
    rig.clock.ticks += 1000;
    rig.Ticks(3);
  }
  EXPECT_EQ(rig.owner.questions.size(), 3u) << rig.owner.All();
  EXPECT_EQ(rig.engine.FindUsedHandle("w"), nullptr);
  // The trace would show only that the label was called; counting the ment actions shows that its
  // body ran as well, and only once.
  int rip = 0;
  for (const auto& c : rig.engine.calls) rip += c.action == ACTION_SEND_MENT;
  EXPECT_EQ(rip, 1);
  EXPECT_FALSE(rig.engine.IsPause()) << rig.owner.All();
}

TEST(ScenarioEventsTest, TimeLimitSendsTheTimeLeftAndFiresAfterItsMinutes) {
  Rig rig;
  ASSERT_TRUE(rig.Load({{SEQ_HANDLE, 0, "lim"},
                        {S, 40, "lim 1 then over"},
                        {SEQ_LABEL, 0, "idle"},
                        {SEQ_GOTO, 0, "idle"},
                        {SEQ_LABEL, 0, "over"},
                        {SEQ_PAUSE, 0, ""}}));
  rig.engine.Tick();
  rig.engine.Tick();  // armed at 5000: ends at 65000
  // The clock runs from 5000 to 75000, ten seconds past the end, so a second firing or a late send
  // would show up in the records.
  for (int s = 0; s < 70; ++s) {
    rig.clock.ticks += 1000;
    rig.Ticks(2);
  }
  // The first clock step gives 65000 - 6000 = 59000 milliseconds left, and the next sends follow
  // ten seconds apart down to 9000. The last one reports 0, and freeing the handle then adds
  // "10001:4".
  const std::vector<std::string> expected = {"10001:5",     "10006:59000", "10001:5",     "10006:49000", "10001:5",
                                             "10006:39000", "10001:5",     "10006:29000", "10001:5",     "10006:19000",
                                             "10001:5",     "10006:9000",  "10001:5",     "10006:0",     "10001:4"};
  EXPECT_EQ(Sent(rig.engine), expected);
  EXPECT_EQ(rig.engine.FindUsedHandle("lim"), nullptr);
  EXPECT_EQ(CountLine(rig, "Call Arg: over\n"), 1);
  // The pause row under "over" is the only one in the script, so a paused engine shows that the
  // jump reached the label's body.
  EXPECT_TRUE(rig.engine.IsPause());
}

TEST(ScenarioEventsTest, NpcSayESaysItsTextEveryThirtySeconds) {
  Rig rig;
  ASSERT_TRUE(rig.Load({{SEQ_HANDLE, 0, "n"}, {SEQ_HANDLE, 0, "s"}, {S, 31, "s n come here"}}));
  rig.Ticks(3);
  // The three rows have run by now, so the handle exists and can be given its object by hand.
  rig.engine.FindHandle("n")->object = 9;
  // 61 seconds hold three sayings thirty seconds apart only if the first comes at the start;
  // waiting a full interval first would give two.
  for (int s = 0; s < 61; ++s) {
    rig.clock.ticks += 1000;
    rig.engine.Tick();
  }
  std::vector<std::string> said;
  for (const auto& c : rig.engine.calls)
    if (c.action == ACTION_NPC_SAY) said.push_back(c.text);
  EXPECT_EQ(said, (std::vector<std::string>{"come here", "come here", "come here"}));
}

// Host questions against one armed handle: script rows arm it, the query asks.
TEST(ScenarioEventsTest, HostQueriesAreAnsweredByTheArmedHandles) {
  // One row of the table: the command that arms "h", the question put to it and the expected
  // outcome. The query's answer pointer stays null here, because the variable it must point to
  // exists only inside the loop.
  struct Case {
    const char* name;
    int code;
    const char* argument;
    SCENARIO_QUERY query;
    // The value the answer holds before the question. A query that no handle answers leaves it
    // alone, as in "wrong kind", where -5 stays -5; starting from a value that is not a valid
    // reply tells "answered 0" from "not answered".
    int32_t answerIn;
    // For the packed door pair, 0x20001 carries 1 in the low 16 bits and 2 in the high 16 bits.
    int32_t answerOut;
    const char* posted;  // the trace of the posted call, or ""
  } cases[] = {
      {"portal off", 35, "h 6", {3, 6, 0, 0, 0, {}, nullptr}, -5, 0, ""},
      {"portal on", 35, "h 6", {3, 7, 0, 0, 0, {}, nullptr}, -5, 1, ""},
      {"door off", 36, "h 1 2", {4, 1, 2, 0, 0, {}, nullptr}, -5, 0, ""},
      {"other door", 36, "h 1 2", {4, 1, 3, 0, 0, {}, nullptr}, -5, 1, ""},
      {"move zone", 34, "h 3 4", {2, 0, 0, 0, 0, {}, nullptr}, 3, 4, ""},
      {"move zone other", 34, "h 3 4", {2, 0, 0, 0, 0, {}, nullptr}, 2, 2, ""},
      // Door 3 of the script: asked with its number and state 0, it answers
      // the packed pair 1, 2.
      {"door change", 37, "h 1 2 3", {5, 3, 0, 0, 0, {}, nullptr}, 0, 0x20001, ""},
      {"door change other state", 37, "h 1 2 3", {5, 3, 0, 0, 0, {}, nullptr}, 9, 9, ""},
      {"door change other door", 37, "h 1 2 3", {5, 1, 0, 0, 0, {}, nullptr}, 0, 0, ""},
      {"dead by code", 46, "h all 123 then dead", {6, 0, 123, 0, 0, {}, nullptr}, 0, 0, "Call Arg: dead\n"},
      {"other code", 46, "h all 123 then dead", {6, 0, 124, 0, 0, {}, nullptr}, 0, 0, ""},
      {"door pick", 45, "h 1 2 then in", {102, 1, 2, 55, 0, {}, nullptr}, 7, 1, "Call Arg: in\n"},
      {"door pick other", 45, "h 1 2 then in", {102, 1, 9, 55, 0, {}, nullptr}, 7, 0, ""},
      {"wrong kind", 35, "h 6", {4, 6, 0, 0, 0, {}, nullptr}, -5, -5, ""},
      {"change grade", 48, "h 4 rand 0 npccode 7", {8, 7, 0, 0, 0, {}, nullptr}, 0, 4, ""},
      {"change grade other npc", 48, "h 4 rand 0 npccode 7", {8, 8, 0, 0, 0, {}, nullptr}, 0, 0, ""},
  };
  for (const Case& c : cases) {
    // A new engine for each case keeps a handle armed by one case from answering the next.
    Rig rig;
    ASSERT_TRUE(
        rig.Load({{SEQ_HANDLE, 0, "h"}, {S, c.code, c.argument}, {SEQ_LABEL, 0, "idle"}, {SEQ_GOTO, 0, "idle"}}))
        << c.name;
    // One tick for the handle row and one for the command. The event code checked below equals the
    // command's code once the handle is armed.
    rig.Ticks(2);
    ASSERT_EQ(rig.engine.FindHandle("h")->eventCode, c.code) << c.name;
    SCENARIO_QUERY q = c.query;
    int32_t answer = c.answerIn;
    q.answer = &answer;
    // The answer is filled in during this call, so it can be compared before the next tick.
    rig.engine.Query(q);
    EXPECT_EQ(answer, c.answerOut) << c.name;
    rig.owner.lines.clear();
    // A query only posts the call to a label; this tick carries it out and traces it before
    // anything else.
    rig.engine.Tick();
    const std::string first = rig.owner.lines.empty() ? "" : rig.owner.lines[0];
    // With no call expected, the tick may still trace the idle loop, so the check only demands
    // that the first line does not begin with "Call".
    if (c.posted[0] != 0)
      EXPECT_EQ(first, c.posted) << c.name;
    else
      EXPECT_EQ(first.rfind("Call", 0), std::string::npos) << c.name;
  }
}

TEST(ScenarioEventsTest, JoinAndPickJoinCallTheirLabelAtOnce) {
  Rig rig;
  ASSERT_TRUE(rig.Load({{SEQ_HANDLE, 0, "j"},
                        {SEQ_HANDLE, 0, "p"},
                        {S, 41, "j then joined"},
                        {S, 42, "p 100 then picked"},
                        {SEQ_LABEL, 0, "idle"},
                        {SEQ_GOTO, 0, "idle"},
                        {SEQ_LABEL, 0, "joined"},
                        {SEQ_RETURN, 0, ""},
                        {SEQ_LABEL, 0, "picked"},
                        {SEQ_RETURN, 0, ""}}));
  rig.Ticks(3);  // JoinE reports its failure and pauses, armed
  ASSERT_TRUE(rig.engine.IsPause());
  EXPECT_EQ(rig.owner.lines.back(), "Pasing Failed : j then joined\n");
  rig.engine.Start();
  rig.Ticks(1);  // JoinE runs again: armed again, fails again
  rig.engine.Start();
  // The fourth field, 66, is the object that the handle takes over when the query matches.
  SCENARIO_QUERY q{100, 0, 0, 66, 0, {}, nullptr};
  rig.engine.Query(q);
  EXPECT_EQ(rig.engine.FindHandle("j")->object, 66);
  EXPECT_EQ(rig.engine.FindHandle("j")->eventCode, 0);  // once
  // No tick has run since the query: the query itself moved the cursor to the label. The depth of
  // 1 below shows it was a call, so the label's return row has somewhere to go back to.
  EXPECT_STREQ(rig.engine.CurrentRow()->argument, "joined");
  EXPECT_EQ(rig.engine.CallDepth(), 1);

  // A second script is needed because the first one stops at its failing JoinE row and never
  // reaches the command that arms "p".
  Rig pick;
  ASSERT_TRUE(pick.Load({{SEQ_HANDLE, 0, "p"},
                         {S, 42, "p 100 then picked"},
                         {SEQ_LABEL, 0, "idle"},
                         {SEQ_GOTO, 0, "idle"},
                         {SEQ_LABEL, 0, "picked"},
                         {SEQ_RETURN, 0, ""}}));
  pick.Ticks(3);
  // The handle was armed with 100, so a query carrying 99 must leave the call depth at 0.
  SCENARIO_QUERY other{101, 99, 0, 5, 0, {}, nullptr};
  pick.engine.Query(other);
  EXPECT_EQ(pick.engine.CallDepth(), 0);
  SCENARIO_QUERY mine{101, 100, 0, 5, 0, {}, nullptr};
  pick.engine.Query(mine);
  EXPECT_EQ(pick.engine.FindHandle("p")->object, 5);
  EXPECT_STREQ(pick.engine.CurrentRow()->argument, "picked");
}

TEST(ScenarioEventsTest, SignalsSendTheirDataToTheAskingCharacter) {
  Rig rig;
  ASSERT_TRUE(
      rig.Load({{SEQ_HANDLE, 0, "a"}, {SEQ_HANDLE, 0, "z"}, {S, 50, "msg 12 signal a"}, {S, 51, "3 ctr 7 signal z"}}));
  rig.Ticks(4);
  // Drops what the arming rows recorded, so that the lists below hold only the replies to the
  // query.
  rig.engine.calls.clear();
  // The asking character is object 88 in zone 3. Both signals apply, and the replies come in the
  // order of their rows: 12 from "msg", then 7 from "ctr".
  SCENARIO_QUERY q{7, 0, 0, 88, 3, {}, nullptr};
  rig.engine.Query(q);
  ASSERT_EQ(rig.engine.Actions(), (std::vector<int32_t>{ACTION_SEND_TO_CHAR, ACTION_SEND_TO_CHAR}));
  EXPECT_EQ(rig.engine.calls[0].object, 88);
  EXPECT_EQ(Sent(rig.engine), (std::vector<std::string>{"10008:12", "10007:7"}));
  // The signals stay armed after a reply, so the same query can be sent again and only its zone
  // changed.
  rig.engine.calls.clear();
  q.zone = 4;  // the zone signal is for zone 3 only
  rig.engine.Query(q);
  EXPECT_EQ(Sent(rig.engine), (std::vector<std::string>{"10008:12"}));
}

TEST(ScenarioEventsTest, HostEventsMatchTheWatchTableUnderItsMask) {
  Rig rig;
  ASSERT_TRUE(rig.Load({{SEQ_LABEL, 0, "idle"}, {SEQ_GOTO, 0, "idle"}}));
  // Nothing fills the table in the tool: events are consumed without effect.
  SCENARIO_EVENT e{};
  e.kind = 9;
  e.values[0] = 1;
  e.values[1] = 2;
  // The event travels as an address packed into an integer argument, and the tick that follows
  // takes it off the queue.
  rig.engine.SendMessageA(SCENARIO_MSG_HOST_EVENT, reinterpret_cast<uintptr_t>(&e), 0, nullptr);
  rig.engine.Tick();
  EXPECT_FALSE(rig.engine.ProcessHostEvents());  // already consumed by the tick
  SCENARIO_WATCH* w = rig.engine.GetWatch(0);
  w->used = 1;
  w->kind = 9;
  // Bits 0 and 1 select values[0] and values[1]; the other values are not compared.
  w->mask = 1 | 2;
  w->values[0] = 1;
  w->values[1] = 2;
  w->values[2] = 99;  // not under the mask
  std::strcpy(w->label, "idle");
  ASSERT_TRUE(rig.engine.QueueHostEvent(&e));
  // Changing the same variable between the two queue calls also shows that the queue keeps a copy.
  // If it kept the address, both events would read 3 here and neither would match the watched 2.
  e.values[1] = 3;
  ASSERT_TRUE(rig.engine.QueueHostEvent(&e));
  rig.owner.lines.clear();
  rig.Ticks(4);
  EXPECT_EQ(CountLine(rig, "Call Arg: idle\n"), 1);
}

}  // namespace
}  // namespace mendrel

namespace mendrel {
namespace {

// A row that waits is re-run without a new trace line; when an event moves
// the cursor off it between two ticks, the row it lands on must be traced
// again, or it would run with the waiting row's command and argument.
TEST(ScenarioEventsTest, AnEventMovingTheCursorOffAWaitingRowTracesWhereItLands) {
  struct Case {
    const char* label;
    // A landing row that ran with stale contents would leave its text out of this list.
    std::vector<std::string> ments;  // what SendMentA said, in order
  } cases[] = {
      {"home", {"hello", "hello"}},  // the script starts over from its first row
      {"next", {"hello", "after"}},  // the waiting row is skipped
  };
  for (const Case& c : cases) {
    Rig rig;
    const std::string arm = std::string("e n then ") + c.label;
    ASSERT_TRUE(rig.Load({{S, 2, "hello"},
                          {SEQ_HANDLE, 0, "n"},
                          {SEQ_HANDLE, 0, "e"},
                          {S, 32, arm.c_str()},
                          {S, 25, "n"},  // "WaitTime" on a zero value waits for ever
                          {S, 2, "after"}}));
    rig.owner.answers = {0, 1};  // the NPC dies at the second check
    // Five rows bring the script to the wait, and the sixth tick runs the waiting row again. The
    // first check falls in here and is answered 0.
    rig.Ticks(6);
    rig.clock.ticks += 1000;
    // The second check is due after one second and answers 1, which moves the cursor; the ticks
    // then run the row it landed on.
    rig.Ticks(2);
    std::vector<std::string> ments;
    for (const auto& call : rig.engine.calls)
      if (call.action == ACTION_SEND_MENT) ments.push_back(call.text);
    EXPECT_EQ(ments, c.ments) << c.label << "\n" << rig.owner.All();
    EXPECT_FALSE(rig.engine.IsPause()) << c.label << "\n" << rig.owner.All();
    // Neither "home" nor "next" has a label row in this script, so both must resolve without a
    // failed lookup being traced.
    EXPECT_EQ(rig.owner.All().find("Not found"), std::string::npos) << c.label;
  }
}

}  // namespace
}  // namespace mendrel

/*
 * Runs compiled scripts tick by tick and checks what the engine prints, which actions it calls and
 * where its cursor ends up. A test loads rows into a rig, moves the rig's clock by hand and calls
 * Ticks, so waits depend on no real time. Commands show up in the engine's recorded calls, and
 * Ments picks out the spoken texts as a trace of the path taken. The owner collects printed lines
 * and supplies the answers a waiting row asks for. Tick counts matter: a row normally takes one
 * tick, and a delay takes one to arm and one to end.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ScenarioTestSupport.h"

namespace mendrel {
namespace {

using test::Rig;
using test::Row;
using Lines = std::vector<std::string>;

constexpr int S = SEQ_SET;
constexpr int C = SEQ_CONTROL;

// Keeps the order of the calls, so comparing the result checks both which rows ran and in what
// sequence.
std::vector<std::string> Ments(const test::RecordingScenario& e) {
  std::vector<std::string> v;
  for (const auto& c : e.calls)
    if (c.action == ACTION_SEND_MENT) v.push_back(c.text);
  return v;
}

// Five ticks reach the Pause row. The SEQ_NOTHING row uses one of them without printing, and the
// Pause line leaves out its argument.
TEST(ScenarioEngineTest, TracesEachRowByItsKeywordKind) {
  Rig rig;
  ASSERT_TRUE(rig.Load({{SEQ_HANDLE, 0, "h"},
                        {S, 10001, "h 1 7"},
                        {SEQ_LABEL, 0, "x"},
                        {SEQ_NOTHING, 0, "q"},
                        {SEQ_PAUSE, 0, "gone"},
                        {SEQ_END, 0, ""}}));
  rig.Ticks(5);
  EXPECT_EQ(rig.owner.lines, (Lines{"Handle Arg: h\n", "Set Cmd: 10001 Arg: h 1 7\n", "Label Arg: x\n", "Pause\n"}));
  EXPECT_TRUE(rig.engine.IsPause());
  // Start goes on behind a Pause row, so the next row to run is End.
  rig.engine.Start();
  rig.Ticks(3);
  EXPECT_EQ(rig.owner.lines.back(), "End\n");
  EXPECT_EQ(rig.engine.CurrentRow(), nullptr);
  EXPECT_TRUE(rig.engine.IsRun());  // an ended script keeps running with no row
}

// A delay ends only once the clock has passed its due time: at exactly 7000 it still waits, at
// 7001 it is over.
TEST(ScenarioEngineTest, DelayWaitsOnTheClockAndNextEndsIt) {
  Rig rig;
  ASSERT_TRUE(rig.Load({{SEQ_DELAY, 0, "2000"}, {S, 2, "first"}, {SEQ_DELAY, 0, "2000"}, {S, 2, "second"}}));
  rig.engine.Tick();  // the delay is armed at 5000, due at 7000
  rig.clock.ticks = 7000;
  rig.Ticks(3);
  EXPECT_TRUE(Ments(rig.engine).empty());
  rig.clock.ticks = 7001;
  rig.Ticks(2);  // delay ends, then the command runs
  EXPECT_EQ(Ments(rig.engine), (std::vector<std::string>{"first"}));
  rig.engine.Tick();  // second delay armed
  // The clock stays at 7001 from here on, so the second delay, due at 9001, can end only through
  // SkipDelay.
  rig.Ticks(3);
  EXPECT_EQ(Ments(rig.engine).size(), 1u);
  rig.engine.SkipDelay();
  rig.Ticks(2);
  EXPECT_EQ(Ments(rig.engine), (std::vector<std::string>{"first", "second"}));
  EXPECT_FALSE(rig.engine.DelayPending());
}

// The argument of a delay may name a handle, whose value is then the wait in milliseconds. With d
// = 300 the row still waits 300 ms after arming and ends one millisecond later. The delay of -5
// must be over after a single millisecond instead of turning into a huge wait.
TEST(ScenarioEngineTest, DelayByHandleValueAndNegativeDelaysDoNotHang) {
  Rig rig;
  ASSERT_TRUE(rig.Load({{SEQ_HANDLE, 0, "d"},
                        {C, CTRL_EXPRESSION, "d = 300"},
                        {SEQ_DELAY, 0, "d"},
                        {S, 2, "a"},
                        {SEQ_DELAY, 0, "-5"},
                        {S, 2, "b"}}));
  // The three ticks declare the handle, set it to 300 and arm the delay, so the clock is moved
  // only after the due time is fixed.
  rig.Ticks(3);
  rig.clock.ticks += 300;
  rig.Ticks(2);
  EXPECT_TRUE(Ments(rig.engine).empty());
  rig.clock.ticks += 1;
  rig.Ticks(2);
  EXPECT_EQ(Ments(rig.engine).size(), 1u);
  // Arms the negative delay before the clock moves, so that the one millisecond counts against it.
  rig.engine.Tick();
  rig.clock.ticks += 1;
  rig.Ticks(2);
  EXPECT_EQ(Ments(rig.engine), (std::vector<std::string>{"a", "b"}));
}

// Each case gives the ticks needed to reach the faulty row, so a fault in the second row takes
// two. Some texts end without a newline and are compared exactly as printed. The parse failure has
// two coordinates, "10,20", where the same command with "10,20,0" creates an NPC in the unload
// test. The long handle name has 32 characters and gets the same line as a handle declared twice.
// Freeing an unknown handle only prints; it does not pause.
TEST(ScenarioEngineTest, ErrorsPrintTheirLineAndPauseOnTheRow) {
  struct Case {
    const char* name;
    std::vector<Row> rows;
    int ticks;
    Lines tail;  // the last lines printed
    bool paused;
  } cases[] = {
      {"missing label",
       {{SEQ_GOTO, 0, "nowhere"}},
       1,
       {"Goto Arg: nowhere\n", "SeqGoto: Not found label nowhere"},
       true},
      {"missing call label", {{SEQ_CALL, 0, "nowhere"}}, 1, {"SeqCall: Not found label nowhere"}, true},
      {"undefined sequence", {{0, 0, "x"}}, 1, {"Not defined sequence: 0\n"}, true},
      {"sequence 10 passes", {{SEQ_NOTHING, 0, "x"}, {SEQ_END, 0, ""}}, 2, {"End\n"}, false},
      {"unknown command", {{S, 9999, "zz"}}, 1, {"Set Cmd: 9999 Arg: zz\n", "Not found command : zz\n"}, true},
      {"no behaviour", {{S, 6200, "1 level 1,2"}}, 1, {"Not found command : 1 level 1,2\n"}, true},
      {"missing handle", {{S, 1, "ghost"}}, 1, {"Not found handle : ghost\n"}, true},
      {"parse failure", {{SEQ_HANDLE, 0, "n"}, {S, 6, "n 100 1 10,20"}}, 2, {"Pasing Failed : n 100 1 10,20\n"}, true},
      {"second handle",
       {{SEQ_HANDLE, 0, "h"}, {SEQ_HANDLE, 0, "h"}},
       2,
       {"Already allocate handle : h\n", "FatalError: Handle is full h\n"},
       true},
      {"long handle name",
       {{SEQ_HANDLE, 0, "abcdefghijklmnopqrstuvwxyz012345"}},
       1,
       {"Handle Arg: abcdefghijklmnopqrstuvwxyz012345\n",
        "FatalError: Handle is full abcdefghijklmnopqrstuvwxyz012345\n"},
       true},
      {"free nothing", {{SEQ_FREE, 0, "all"}}, 1, {"Free Arg: all\n", "FreeHandle: Not found handle all\n"}, false},
      {"expression fault", {{C, CTRL_EXPRESSION, "1/0"}}, 1, {"Pasing Failed : 1/0\n"}, true},
  };
  for (const Case& c : cases) {
    Rig rig;
    ASSERT_TRUE(rig.Load(c.rows)) << c.name;
    rig.Ticks(c.ticks);
    // The tail is cut by stepping back from the end of the list, which would leave its range if
    // fewer lines had been printed.
    ASSERT_GE(rig.owner.lines.size(), c.tail.size()) << c.name;
    Lines tail(rig.owner.lines.end() - static_cast<long>(c.tail.size()), rig.owner.lines.end());
    EXPECT_EQ(tail, c.tail) << c.name;
    EXPECT_EQ(rig.engine.IsPause(), c.paused) << c.name;
    if (c.paused) {  // a paused engine stays on its row
      size_t before = rig.owner.lines.size();
      rig.Ticks(3);
      EXPECT_EQ(rig.owner.lines.size(), before) << c.name;
    }
  }
}

// The call remembers the row behind itself, so "inside" comes before "after". The Return that
// follows finds an empty stack and ends the script: the cursor becomes null, the engine is not
// paused and "never" is not run.
TEST(ScenarioEngineTest, CallsReturnBehindTheCallAndAnEmptyReturnEnds) {
  Rig rig;
  ASSERT_TRUE(rig.Load({{SEQ_CALL, 0, "sub"},
                        {S, 2, "after"},
                        {SEQ_RETURN, 0, ""},
                        {S, 2, "never"},
                        {SEQ_LABEL, 0, "sub"},
                        {S, 2, "inside"},
                        {SEQ_RETURN, 0, ""}}));
  rig.Ticks(20);
  EXPECT_EQ(Ments(rig.engine), (std::vector<std::string>{"inside", "after"}));
  EXPECT_EQ(rig.engine.CurrentRow(), nullptr);
  EXPECT_FALSE(rig.engine.IsPause());
}

// "next", "home" and "return" work as targets although the script has no labels of those names.
TEST(ScenarioEngineTest, GotoTargetsNextHomeAndReturn) {
  Rig rig;
  ASSERT_TRUE(rig.Load({{SEQ_HANDLE, 0, "n"},
                        {C, CTRL_EXPRESSION, "n = n + 1"},
                        {SEQ_GOTO, 0, "next"},
                        {C, CTRL_IF, "n < 3"},
                        {SEQ_GOTO, 0, "home"},
                        {C, CTRL_END, ""},
                        {S, 2, "done"},
                        {SEQ_GOTO, 0, "return"},
                        {S, 2, "never"}}));
  // One round takes five ticks, so sixty give about twelve rounds, far more than the three that n
  // would need to reach 3 if it kept its value.
  rig.Ticks(60);
  // "home" frees the handles, so n starts again at 0 each time: it never reaches 3.
  EXPECT_TRUE(Ments(rig.engine).empty());
  // Declaring a handle that is still in use pauses the engine, so this also shows that n was free
  // again each time the first row ran.
  EXPECT_FALSE(rig.engine.IsPause());
  Rig second;
  ASSERT_TRUE(second.Load({{S, 2, "done"}, {SEQ_GOTO, 0, "return"}, {S, 2, "never"}}));
  second.Ticks(5);
  EXPECT_EQ(Ments(second.engine), (std::vector<std::string>{"done"}));
  EXPECT_EQ(second.engine.CurrentRow(), nullptr);  // "return" on an empty stack ends
}

// A new handle counts as 0, so the loop runs for i = 0, 1 and 2 and takes the Else, If and Else If
// branches in that order; i = 3 leaves it and reaches "out".
TEST(ScenarioEngineTest, ControlBlocksRunTheirBranches) {
  Rig rig;
  ASSERT_TRUE(rig.Load({{SEQ_HANDLE, 0, "i"},
                        {C, CTRL_WHILE, "i < 3"},
                        {C, CTRL_IF, "i == 1"},
                        {S, 2, "one"},
                        {C, CTRL_ELSE_IF, "i == 2"},
                        {S, 2, "two"},
                        {C, CTRL_ELSE, ""},
                        {S, 2, "other"},
                        {C, CTRL_END, ""},
                        {C, CTRL_EXPRESSION, "i = i + 1"},
                        {C, CTRL_END, ""},
                        {S, 2, "out"}}));
  rig.Ticks(80);
  EXPECT_EQ(Ments(rig.engine), (std::vector<std::string>{"other", "one", "two", "out"}));
  // Control rows are not traced.
  for (const auto& l : rig.owner.lines) EXPECT_EQ(l.find("Control"), std::string::npos) << l;
}

TEST(ScenarioEngineTest, AWaitingRowRunsAgainWithoutANewTrace) {
  Rig rig;
  // An answer of 0 keeps the engine on its row and 1 lets it go on. The five ticks are thus the
  // handle, three questions and the last command, while the waiting row is traced only at its
  // first run.
  rig.owner.answers = {0, 0, 1};
  ASSERT_TRUE(rig.Load({{SEQ_HANDLE, 0, "n"}, {S, 1, "n"}, {S, 2, "dead"}}));
  rig.Ticks(5);
  EXPECT_EQ(rig.owner.questions, (Lines{"n", "n", "n"}));  // the current argument is asked
  EXPECT_EQ(rig.owner.lines, (Lines{"Handle Arg: n\n", "Set Cmd: 1 Arg: n\n", "Set Cmd: 2 Arg: dead\n"}));
  EXPECT_EQ(Ments(rig.engine), (std::vector<std::string>{"dead"}));
}

TEST(ScenarioEngineTest, HomeRestartsWithEveryHandleFreed) {
  Rig rig;
  ASSERT_TRUE(rig.Load({{SEQ_HANDLE, 0, "h"}, {SEQ_PAUSE, 0, ""}, {SEQ_HOME, 0, ""}}));
  rig.Ticks(2);
  // Proves that the handle was in use before Home, since otherwise the null check further down
  // would pass for nothing.
  ASSERT_NE(rig.engine.FindUsedHandle("h"), nullptr);
  rig.engine.Start();
  rig.engine.Tick();  // Home
  EXPECT_EQ(rig.engine.FindUsedHandle("h"), nullptr);
  // The same tick that runs Home also puts the cursor back on the first row.
  EXPECT_EQ(rig.engine.CurrentRow(), rig.engine.CompiledRow(0));
}

// The script calls itself without returning, so the stack gains one position for every two ticks,
// one for the label and one for the call. After twice the stack size it is full, and the two extra
// ticks run the label once more and then the call that is refused.
TEST(ScenarioEngineTest, AFullCallStackPausesInsteadOfLosingTheWayBack) {
  Rig rig;
  ASSERT_TRUE(rig.Load({{SEQ_LABEL, 0, "deep"}, {SEQ_CALL, 0, "deep"}}));
  rig.Ticks(2 * kScenarioCallStackSize + 2);
  EXPECT_EQ(rig.owner.lines.back(), "SeqCall: Call stack is full deep\n");
  EXPECT_TRUE(rig.engine.IsPause());
  EXPECT_EQ(rig.engine.CallDepth(), kScenarioCallStackSize);
  EXPECT_EQ(rig.engine.CurrentRow()->sequence, SEQ_CALL);  // paused on the call row
}

TEST(ScenarioEngineTest, AFullJumpQueueIsReported) {
  Rig rig;
  ASSERT_TRUE(rig.Load({{SEQ_LABEL, 0, "x"}}));
  // No tick runs in between, so nothing is taken from the queue and each post uses up one place.
  // The next one must return false and print its argument, so that the caller and the log both
  // learn of the loss.
  for (int i = 0; i < kScenarioJumpQueueSize; ++i) ASSERT_TRUE(rig.engine.PostJump(SEQ_CALL, 0, "x"));
  EXPECT_TRUE(rig.owner.lines.empty());
  EXPECT_FALSE(rig.engine.PostJump(SEQ_CALL, 0, "lost"));
  EXPECT_EQ(rig.owner.lines, (Lines{"PostJump: Jump queue is full lost\n"}));
}

// The delay keeps its first due time while the timer's label runs. It is armed at 5000 and due at
// 10000; had it been armed again on return at 6000, it would be due at 11000 and "done" would not
// appear at 10001.
TEST(ScenarioEngineTest, AnEventCallDuringADelayReturnsToTheDelay) {
  Rig rig;
  ASSERT_TRUE(rig.Load({{SEQ_HANDLE, 0, "t"},
                        {S, 30, "t 1 then tick"},
                        {SEQ_DELAY, 0, "5000"},
                        {S, 2, "done"},
                        {SEQ_END, 0, ""},
                        {SEQ_LABEL, 0, "tick"},
                        {S, 2, "tock"},
                        {SEQ_FREE, 0, "t"},
                        {SEQ_RETURN, 0, ""}}));
  rig.Ticks(3);  // handle, timer armed at 5000, delay due at 10000
  rig.clock.ticks = 6000;
  rig.Ticks(8);  // the timer posts its call; the label runs and returns
  EXPECT_EQ(Ments(rig.engine), (std::vector<std::string>{"tock"}));
  EXPECT_TRUE(rig.engine.DelayPending());
  rig.clock.ticks = 9000;
  rig.Ticks(3);
  EXPECT_EQ(Ments(rig.engine).size(), 1u);  // the timer was freed; the delay goes on
  rig.clock.ticks = 10001;
  rig.Ticks(2);
  EXPECT_EQ(Ments(rig.engine), (std::vector<std::string>{"tock", "done"}));
}

// In this mode rows that would wait or leave the path are passed: the long delay does not hold,
// the If body is entered although its condition names an unknown variable, and the NPC row asks
// the owner nothing. "timer body" appears twice, first through the timer row and later when the
// walk passes the label itself.
TEST(ScenarioEngineTest, OnlyCheckParsingWalksIntoEveryLabelAndOnPastTheEnd) {
  Rig rig;
  ASSERT_TRUE(rig.Load({{SEQ_HANDLE, 0, "t"},
                        {S, 30, "t 10 then ontimer"},
                        {SEQ_DELAY, 0, "100000"},
                        {C, CTRL_IF, "nosuchvariable"},
                        {S, 2, "inside if"},
                        {C, CTRL_END, ""},
                        {SEQ_CALL, 0, "sub"},
                        {S, 2, "last"},
                        {SEQ_GOTO, 0, "nowhere"},
                        {SEQ_HOME, 0, ""},
                        {SEQ_END, 0, ""},
                        {SEQ_LABEL, 0, "ontimer"},
                        {S, 2, "timer body"},
                        {SEQ_RETURN, 0, ""},
                        {SEQ_LABEL, 0, "sub"},
                        {S, 1, "t"},  // would wait for the NPC; every action answers 1 here
                        {SEQ_RETURN, 0, ""}}));
  rig.engine.SetMode(SCENARIO_MODE_CHECK_PARSING);
  rig.Ticks(40);
  // The timer's label is walked into once from the timer row and comes back
  // behind it; "End" is passed over, so the walk goes on through the label
  // bodies, whose "Return" on an empty stack just moves on.
  EXPECT_EQ(Ments(rig.engine), (std::vector<std::string>{"timer body", "inside if", "last", "timer body"}));
  EXPECT_TRUE(rig.owner.questions.empty());
  EXPECT_FALSE(rig.engine.IsPause()) << rig.owner.All();
  EXPECT_EQ(rig.engine.CurrentRow(), nullptr);  // ran off the end: Goto, Home and End were passed over
  EXPECT_EQ(rig.engine.CallDepth(), 0);
}

// In a normal run the same Return would end the script before the second row.
TEST(ScenarioEngineTest, OnlyCheckParsingReturnOnAnEmptyStackAdvances) {
  Rig rig;
  ASSERT_TRUE(rig.Load({{SEQ_RETURN, 0, ""}, {S, 2, "went on"}}));
  rig.engine.SetMode(SCENARIO_MODE_CHECK_PARSING);
  rig.Ticks(3);
  EXPECT_EQ(Ments(rig.engine), (std::vector<std::string>{"went on"}));
}

TEST(ScenarioEngineTest, UnloadAndReleaseClearEverything) {
  Rig rig;
  ASSERT_TRUE(rig.Load({{SEQ_HANDLE, 0, "n"}, {S, 6, "n 100 1 10,20,0"}, {SEQ_DELAY, 0, "100"}}));
  rig.Ticks(3);
  // Establishes that the command made an NPC for this handle, which is what Release has to clean
  // up.
  ASSERT_EQ(rig.engine.FindUsedHandle("n")->targetKind, TARGET_NPC);
  // Drops the calls recorded while the script ran, so that the list compared below holds just
  // those made by Release.
  rig.engine.calls.clear();
  rig.owner.Release(&rig.engine);
  EXPECT_EQ(rig.engine.Actions(), (std::vector<int32_t>{ACTION_DESTROY_NPC}));  // the NPC goes with its handle
  EXPECT_FALSE(rig.engine.IsLoaded());
  EXPECT_FALSE(rig.engine.HasSourceRows());
  EXPECT_FALSE(rig.engine.DelayPending());
  EXPECT_EQ(rig.engine.GetOwner(), nullptr);
  EXPECT_EQ(rig.engine.CurrentRow(), nullptr);
}

}  // namespace
}  // namespace mendrel

namespace mendrel {
namespace {

// Positions on the call stack die with the rows they name: after a refused
// load or an unload, a posted "return" ends nothing it cannot reach.
TEST(ScenarioEngineTest, FreedRowsTakeTheirCallPositionsWithThem) {
  struct Case {
    const char* name;
    bool unload;  // else: a load the compiler refuses
  } cases[] = {{"refused load", false}, {"unload", true}};
  for (const Case& c : cases) {
    Rig rig;
    ASSERT_TRUE(rig.Load({{SEQ_CALL, 0, "sub"}, {SEQ_END, 0, ""}, {SEQ_LABEL, 0, "sub"}, {SEQ_PAUSE, 0, ""}}));
    rig.Ticks(3);  // called into "sub" and paused there
    ASSERT_EQ(rig.engine.CallDepth(), 1) << c.name;
    // Both ways free the rows while one position is still on the stack. The refused script is a
    // lone End, which fails to compile after the old script has been given up.
    if (c.unload)
      rig.engine.Unload();
    else
      ASSERT_FALSE(rig.Load({{C, CTRL_END, ""}})) << c.name;
    EXPECT_EQ(rig.engine.CallDepth(), 0) << c.name;
    // The engine is no longer running at this point, and the posted jump is handled only by a
    // running engine's ticks.
    rig.engine.Start();
    // "return" takes a position from the call stack. One that had survived would lead to row 1 of
    // a script that is gone; with an empty stack the cursor must stay null.
    ASSERT_TRUE(rig.engine.PostJump(SEQ_CALL, 0, "return"));
    rig.Ticks(3);
    EXPECT_EQ(rig.engine.CurrentRow(), nullptr) << c.name;
  }
}

}  // namespace
}  // namespace mendrel

namespace mendrel {
namespace {

// An event's call returns to the row that was about to run, also when that
// row is itself a "Call": it must not be stepped over and lost.
TEST(ScenarioEngineTest, ACallRowAtTheCursorIsNotLostToAnEventsCall) {
  // The first row is itself a call, which makes a wrong return position visible: coming back
  // behind it instead of to it would lose the first "in sub" and go straight from "tock" to
  // "after".
  const std::vector<Row> body = {{SEQ_CALL, 0, "sub"},   {S, 2, "after"},  {SEQ_END, 0, ""},
                                 {SEQ_LABEL, 0, "sub"},  {S, 2, "in sub"}, {SEQ_RETURN, 0, ""},
                                 {SEQ_LABEL, 0, "tick"}, {S, 2, "tock"},   {SEQ_RETURN, 0, ""}};
  struct Case {
    const char* name;
    bool checkParsing;  // the timer row walks into its label; else a posted call
    std::vector<std::string> ments;
  } cases[] = {
      {"posted call", false, {"tock", "in sub", "after"}},
      // Only-check-parsing passes "End" and walks on through the label bodies.
      {"timer row in check mode", true, {"tock", "in sub", "after", "in sub", "tock"}},
  };
  for (const Case& c : cases) {
    Rig rig;
    std::vector<Row> rows = body;
    // The timer row goes in front, so the call to "sub" is the row its walk into "tick" has to
    // come back to.
    if (c.checkParsing) rows.insert(rows.begin(), Row{S, 30, "t 1 then tick"});
    ASSERT_TRUE(rig.Load(rows)) << c.name;
    if (c.checkParsing)
      rig.engine.SetMode(SCENARIO_MODE_CHECK_PARSING);
    else
      ASSERT_TRUE(rig.engine.PostJump(SEQ_CALL, 0, "tick"));
    rig.Ticks(30);
    EXPECT_EQ(Ments(rig.engine), c.ments) << c.name << "\n" << rig.owner.All();
    // Each call has been matched by its return. In check mode the label bodies are walked once
    // more at the end, and their Return rows must not upset the empty stack.
    EXPECT_EQ(rig.engine.CallDepth(), 0) << c.name;
  }
}

}  // namespace
}  // namespace mendrel

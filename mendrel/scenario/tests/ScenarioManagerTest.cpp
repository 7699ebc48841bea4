/*
 * Runs the scenario manager on its real thread and checks what scripts post and how calls from
 * other threads meet the ticks. A typical test starts the manager, loads rows into a numbered
 * slot, and waits for a post or an engine state, because output arrives from another thread at no
 * fixed moment. The window, clock and random source here are touched by more than one thread, so
 * they keep their state under a mutex or in atomics. While the manager runs, engine pointers are
 * dereferenced only under manager.Lock(); after Shutdown they are read without it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ScenarioTestSupport.h"
#include "mendrel/scenario/ScenarioManager.h"
#include "testsupport/Wait.h"

namespace mendrel {
namespace {

using test::MakeRows;
using test::Row;

// Posts land here as copies, as the page's window queue would take them.
class RecordingWindow : public IScenarioWindow {
 public:
  struct Post {
    uint32_t message, code;
    std::string text;
  };
  void PostScenarioOutput(uint32_t message, uint32_t code, std::string text) override {
    // Posts can arrive from the manager's thread while a test thread is reading, so writer and
    // reader take the same mutex.
    std::lock_guard<std::mutex> lock(m_mu);
    m_posts.push_back(Post{message, code, std::move(text)});
  }
  // Returns a copy, so callers can walk the posts without holding up the manager's thread. Has and
  // Count go through here and must not take m_mu themselves, as std::mutex cannot be locked twice
  // by one thread.
  std::vector<Post> Posts() {
    std::lock_guard<std::mutex> lock(m_mu);
    return m_posts;
  }
  // Compares the whole text, so an expected line needs its closing newline: "End" does not match
  // "End\n".
  bool Has(uint32_t code, const std::string& text) {
    for (const Post& p : Posts())
      if (p.code == code && p.text == text) return true;
    return false;
  }
  int Count(uint32_t code, const std::string& text) {
    int n = 0;
    // The comparison binds tighter than +=, so each matching post adds 1 and each other post adds
    // 0.
    for (const Post& p : Posts()) n += p.code == code && p.text == text;
    return n;
  }

 private:
  // Guards m_posts.
  std::mutex m_mu;
  std::vector<Post> m_posts;
};

using testsupport::WaitUntil;

// A clock that stands still at 1000 unless a test stores another value, so a script run on it must
// not depend on time passing. The tick count is atomic because the manager's thread may read it
// while a test writes.
class AtomicClock : public IScenarioClock {
 public:
  std::atomic<uint64_t> ticks{1000};
  uint64_t TickCount() override { return ticks.load(); }
  // The first test expects this number back as the random seed.
  int64_t CalendarTime() override { return 1700000123; }
  platform::LocalTime LocalNow() override { return platform::LocalTime{2026, 1, 2, 3, 4, 5, 0, 6}; }
};

// Keeps the last seed for the test to read and answers 0 to every draw, which makes random results
// repeatable.
class LockedRandom : public IScenarioRandom {
 public:
  std::atomic<uint32_t> seed{0};
  void Seed(uint32_t s) override { seed.store(s); }
  int32_t Next() override { return 0; }
};

// Loads rows through the LoadScenario overload that takes no mode. The size passed is in bytes, so
// two rows give 2 * sizeof(SCENARIO_ROW). The row buffer lives only until this helper returns,
// although the script goes on running afterwards.
bool Load(CScenarioManager& m, int index, const std::vector<Row>& rows, const char* name,
          CScenarioManager::LoadRefusal* why = nullptr) {
  auto data = MakeRows(rows);
  return m.LoadScenario(index, data.data(), static_cast<uint32_t>(data.size() * sizeof(SCENARIO_ROW)), name, why);
}

// The two post codes the tests filter on: a printed line, and a question whose text is the
// argument of the row that asked it.
const uint32_t kLine = SCENARIO_OUTPUT_LINE;
const uint32_t kQuestion = SCENARIO_OUTPUT_QUESTION;

TEST(ScenarioManagerTest, RunsALoadedScriptOnItsThreadAndShutsDown) {
  AtomicClock clock;
  LockedRandom random;
  RecordingWindow window;
  CScenarioManager manager(&clock, &random);
  ASSERT_TRUE(manager.Start(10, &window, WM_SCENARIO_OUTPUT));
  EXPECT_EQ(random.seed.load(), 1700000123u);  // seeded from the calendar time
  ASSERT_TRUE(Load(manager, 0, {{SEQ_SET, 2, "Hello"}, {SEQ_END, 0, ""}}, "Test"));
  // End is the script's last row, so once its line is here the Set line has been posted too and
  // the list can be read by position.
  ASSERT_TRUE(WaitUntil([&] { return window.Has(kLine, "End\n"); }));
  const auto posts = window.Posts();
  ASSERT_GE(posts.size(), 2u);
  EXPECT_EQ(posts[0].message, WM_SCENARIO_OUTPUT);
  // The row was loaded with "Hello", but the argument is printed in lower case.
  EXPECT_EQ(posts[0].text, "Set Cmd: 2 Arg: hello\n");
  manager.Shutdown();
  EXPECT_FALSE(manager.IsRunning());
  // A slot and its engine are different things: after Shutdown the slot gives null, while
  // GetEngine still returns the engine object, now without a script.
  EXPECT_EQ(manager.GetSlotEngine(0), nullptr);
  EXPECT_FALSE(manager.GetEngine(0)->IsLoaded());
  manager.Shutdown();  // twice is harmless
}

TEST(ScenarioManagerTest, TheDeadQuestionIsAnsweredFromTheEventOnFlagOnce) {
  RecordingWindow window;
  CScenarioManager manager;
  manager.SetEventOn();  // pressed before the engine asks: the first question passes
  ASSERT_TRUE(manager.Start(10, &window, WM_SCENARIO_OUTPUT));
  ASSERT_TRUE(
      Load(manager, 0,
           {{SEQ_HANDLE, 0, "n"}, {SEQ_SET, 1, "n"}, {SEQ_SET, 2, "first"}, {SEQ_SET, 1, "n"}, {SEQ_SET, 2, "second"}},
           "Test"));
  // This row stands behind the first question, so its line proves that the question was answered
  // with a nonzero value.
  ASSERT_TRUE(WaitUntil([&] { return window.Has(kLine, "Set Cmd: 2 Arg: first\n"); }));
  // Answering the first question used up the flag, so the next question finds it off.
  EXPECT_FALSE(manager.IsEventOn());
  // The second question waits: answered 0 again and again.
  ASSERT_TRUE(WaitUntil([&] { return window.Count(kQuestion, "n") >= 5; }));
  EXPECT_FALSE(window.Has(kLine, "Set Cmd: 2 Arg: second\n"));
  manager.SetEventOn();
  manager.SetEventOn();  // twice still answers one question
  ASSERT_TRUE(WaitUntil([&] { return window.Has(kLine, "Set Cmd: 2 Arg: second\n"); }));
  // The flag is a switch and not a counter: a counter set twice would still hold one press here.
  EXPECT_FALSE(manager.IsEventOn());
  manager.Shutdown();
}

TEST(ScenarioManagerTest, LoadIsRefusedUntilUnloadedAndAFailedCompileFreesTheSlot) {
  RecordingWindow window;
  CScenarioManager manager;
  ASSERT_TRUE(manager.Start(10, &window, WM_SCENARIO_OUTPUT));
  CScenarioManager::LoadRefusal why;
  // The script jumps back to its own label without end, so it is still running when the next load
  // tries the same slot.
  ASSERT_TRUE(Load(manager, 0, {{SEQ_LABEL, 0, "a"}, {SEQ_GOTO, 0, "a"}}, "Test", &why));
  EXPECT_EQ(why, CScenarioManager::LOAD_OK);
  EXPECT_FALSE(Load(manager, 0, {{SEQ_END, 0, ""}}, "Test", &why));
  EXPECT_EQ(why, CScenarioManager::LOAD_OCCUPIED);
  manager.UnloadScenario(0);
  // Unloading has taken effect by the time the call returns, so no wait is needed before looking
  // at the slot.
  EXPECT_EQ(manager.GetSlotEngine(0), nullptr);
  // An If without its End does not compile. The call itself reports LOAD_FAILED, and the reason in
  // words comes as a posted line.
  EXPECT_FALSE(Load(manager, 0, {{SEQ_CONTROL, CTRL_IF, "x"}}, "Test", &why));
  EXPECT_EQ(why, CScenarioManager::LOAD_FAILED);
  ASSERT_TRUE(WaitUntil([&] { return window.Has(kLine, "CompileError: row 0, If is not closed by End\n"); }));
  EXPECT_EQ(manager.GetSlotEngine(0), nullptr);
  // Succeeds without an unload in between, which shows that the failed compile did not keep the
  // slot.
  ASSERT_TRUE(Load(manager, 0, {{SEQ_END, 0, ""}}, "Test", &why));
  // Valid indexes run from 0 to kEngineCount - 1, so this one is just past the end and the next
  // one just before the start.
  EXPECT_FALSE(Load(manager, CScenarioManager::kEngineCount, {{SEQ_END, 0, ""}}, "Out"));
  EXPECT_FALSE(Load(manager, -1, {{SEQ_END, 0, ""}}, "Out"));
  manager.Shutdown();
}

TEST(ScenarioManagerTest, AModeGivenWithTheLoadHoldsFromTheFirstTick) {
  RecordingWindow window;
  CScenarioManager manager;
  ASSERT_TRUE(manager.Start(10, &window, WM_SCENARIO_OUTPUT));
  // Run for real, the first row would print where the item fell.
  const std::vector<Row> rows = {{SEQ_SET, 19, "500 3 100,200,0 rd 10"}, {SEQ_END, 0, ""}};
  // A tick between loading the script and setting its mode would show only with unlucky timing, so
  // the load is repeated to give that gap many chances to appear.
  for (int round = 0; round < 20; ++round) {
    auto data = MakeRows(rows);
    CScenarioManager::LoadRefusal why;
    ASSERT_TRUE(manager.LoadScenario(0, data.data(), static_cast<uint32_t>(data.size() * sizeof(SCENARIO_ROW)), "Test",
                                     SCENARIO_MODE_CHECK_PARSING, &why));
    EXPECT_EQ(why, CScenarioManager::LOAD_OK);
    // A null current row means the script has run past its last row. The slot is looked up and the
    // engine used under one lock, so it cannot be unloaded in between, and the lock is dropped
    // after each poll so that the ticks can go on.
    ASSERT_TRUE(WaitUntil([&] {
      auto lock = manager.Lock();
      CScenario* e = manager.GetSlotEngine(0);
      return e != nullptr && e->CurrentRow() == nullptr;
    }));
    manager.UnloadScenario(0);
  }
  // rfind with position 0 matches only at the start of the text, so "x: 5" is found at 0 while a
  // line with "x: " further in gives npos.
  for (const auto& post : window.Posts()) EXPECT_EQ(post.text.rfind("x: ", 0), std::string::npos) << post.text;
  // The row is printed even when it is only parsed. This proves that the row was reached, so the
  // missing "x: " lines mean something.
  EXPECT_TRUE(window.Has(kLine, "Set Cmd: 19 Arg: 500 3 100,200,0 rd 10\n"));
  manager.Shutdown();
}

// Two page threads load, unload, press every button and evaluate while the
// manager's thread ticks: a bounded number of rounds that must end without a
// deadlock, and a shutdown in the middle of it all.
TEST(ScenarioManagerTest, PageOperationsRacingTheTicksNeitherDeadlockNorCrash) {
  RecordingWindow window;
  CScenarioManager manager;
  ASSERT_TRUE(manager.Start(10, &window, WM_SCENARIO_OUTPUT));
  // The loop at "top" adds 1 to i, asks about it and delays before going round, with a timer set
  // on t, so questions, delays and timers are all in play when the pages call in.
  const std::vector<Row> script = {{SEQ_HANDLE, 0, "i"},
                                   {SEQ_HANDLE, 0, "t"},
                                   {SEQ_SET, 30, "t 0 then tick"},
                                   {SEQ_LABEL, 0, "top"},
                                   {SEQ_CONTROL, CTRL_EXPRESSION, "i = i + 1"},
                                   {SEQ_SET, 1, "i"},
                                   {SEQ_DELAY, 0, "1"},
                                   {SEQ_GOTO, 0, "top"},
                                   {SEQ_LABEL, 0, "tick"},
                                   {SEQ_RETURN, 0, ""}};
  auto page = [&](int first) {
    for (int round = 0; round < 150; ++round) {
      // The first page works on slots 0 to 2 and the second on slots 3 to 5. Odd slots are named
      // "Test" and even ones "Other", so calls by name from both pages can meet the same engines.
      const int index = first + round % 3;
      // The result is ignored: a slot that is still occupied refuses the load, and the round goes
      // on either way.
      Load(manager, index, script, index % 2 ? "Test" : "Other");
      // Never read afterwards, so an Evaluate that fails may leave it unset.
      int32_t v;
      manager.Evaluate("Test", "i * 2", &v);
      manager.SetEventOn();
      manager.SkipDelay(index);
      // The slot and the state both come from round % 3, so a given slot gets the same state each
      // time: slots 0 and 3 get 0, slots 1 and 4 get 1, slots 2 and 5 get 2.
      manager.SetEngineState(index, round % 3);
      manager.SetEngineMode("Other", round % 2);
      // On rounds 3, 7, 11 and so on, both pages unload slot 0, so the second page also unloads
      // scripts that the first one loaded.
      if (round % 4 == 3) manager.UnloadScenario(0);
    }
  };
  std::thread a(page, 0), b(page, 3);
  a.join();
  b.join();
  manager.Shutdown();
  EXPECT_FALSE(manager.IsRunning());
  // The pages end without unloading all their scripts, so Shutdown has to clear whatever is left.
  for (int i = 0; i < CScenarioManager::kEngineCount; ++i) EXPECT_FALSE(manager.GetEngine(i)->IsLoaded());
}

TEST(ScenarioManagerTest, SeveralEnginesRunSideBySideAndPageCallsAreSerialized) {
  RecordingWindow window;
  CScenarioManager manager;
  ASSERT_TRUE(manager.Start(10, &window, WM_SCENARIO_OUTPUT));
  const std::vector<Row> counter = {
      {SEQ_HANDLE, 0, "i"}, {SEQ_LABEL, 0, "top"}, {SEQ_CONTROL, CTRL_EXPRESSION, "i = i + 1"}, {SEQ_GOTO, 0, "top"}};
  ASSERT_TRUE(Load(manager, 0, counter, "A"));
  ASSERT_TRUE(Load(manager, 1, counter, "B"));
  ASSERT_TRUE(Load(manager, 2, counter, "C"));
  for (const char* name : {"A", "B", "C"}) {
    // Each name must reach its own engine, and a value above 3 takes several passes of the loop,
    // so all three scripts are advancing together.
    ASSERT_TRUE(WaitUntil([&] {
      int32_t v = 0;
      return manager.Evaluate(name, "i", &v) && v > 3;
    })) << name;
  }
  // Evaluate from this thread while the engines tick: every result is a
  // whole value the engine has reached, never torn, and never goes back.
  int32_t last = 0;
  for (int k = 0; k < 200; ++k) {
    int32_t v = 0;
    ASSERT_TRUE(manager.Evaluate("b", "i", &v));  // descriptions compare without case
    EXPECT_GE(v, last);
    last = v;
  }
  int32_t unused;
  // The expression "1" needs nothing from a script, yet the call fails because no engine has that
  // description.
  EXPECT_FALSE(manager.Evaluate("Missing", "1", &unused));
  EXPECT_TRUE(manager.SetEngineMode("A", SCENARIO_MODE_CHECK_PARSING));
  {
    // The lock sits in its own block so that it is released before Shutdown; holding it across
    // that call could leave both sides waiting.
    auto lock = manager.Lock();
    EXPECT_TRUE(manager.GetSlotEngine(0)->TestMode(SCENARIO_MODE_CHECK_PARSING));
  }
  manager.Shutdown();
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(manager.GetEngine(i)->IsLoaded());
}

TEST(ScenarioManagerTest, PageButtonsPauseStopAndSkipTheDelay) {
  RecordingWindow window;
  CScenarioManager manager;
  ASSERT_TRUE(manager.Start(10, &window, WM_SCENARIO_OUTPUT));
  // The delay is far longer than the test may wait, so the End line can only come from skipping
  // it.
  ASSERT_TRUE(Load(manager, 0, {{SEQ_DELAY, 0, "100000000"}, {SEQ_SET, 2, "after"}, {SEQ_END, 0, ""}}, "Test"));
  // The delay must have begun before the buttons are pressed, otherwise there would be nothing to
  // skip.
  ASSERT_TRUE(WaitUntil([&] { return window.Has(kLine, "Delay Arg: 100000000\n"); }));
  ASSERT_TRUE(manager.SetEngineState(0, CModule::STATE_PAUSE));
  // A skip is accepted while the engine is paused, and the script moves on once it is set to run
  // again.
  ASSERT_TRUE(manager.SkipDelay(0));
  {
    auto lock = manager.Lock();
    EXPECT_TRUE(manager.GetSlotEngine(0)->IsPause());
  }
  ASSERT_TRUE(manager.SetEngineState(0, CModule::STATE_RUN));
  ASSERT_TRUE(WaitUntil([&] { return window.Has(kLine, "End\n"); }));
  // The script has ended but its engine still holds the slot, so a state change is accepted.
  ASSERT_TRUE(manager.SetEngineState(0, CModule::STATE_STOP));
  EXPECT_FALSE(manager.SetEngineState(1, CModule::STATE_RUN));  // nothing in slot 1
  EXPECT_FALSE(manager.SkipDelay(1));
  manager.Shutdown();
}

TEST(ScenarioManagerTest, WithoutAWindowEveryQuestionIsAnswered) {
  CScenarioManager manager;
  ASSERT_TRUE(manager.Start(10, nullptr, WM_SCENARIO_OUTPUT));
  // The window's absent answer (2) is nonzero, so the NPC counts as dead.
  ASSERT_TRUE(Load(manager, 0, {{SEQ_HANDLE, 0, "n"}, {SEQ_SET, 1, "n"}, {SEQ_END, 0, ""}}, "Test"));
  // Without a window there are no posts to wait for, so progress is read from the engine. An
  // answer of 0 would hold the script on the question row and this wait would fail.
  ASSERT_TRUE(WaitUntil([&] {
    auto lock = manager.Lock();
    CScenario* e = manager.GetSlotEngine(0);
    return e != nullptr && e->CurrentRow() == nullptr;
  }));
  manager.Shutdown();
}

TEST(ScenarioManagerTest, StartingTwiceIsRefusedAndShutdownUnderLoadEnds) {
  RecordingWindow window;
  CScenarioManager manager;
  ASSERT_TRUE(manager.Start(10, &window, WM_SCENARIO_OUTPUT));
  // The refused call leaves the first start in force: the loads below still work.
  EXPECT_FALSE(manager.Start(10, &window, WM_SCENARIO_OUTPUT));
  // Ten engines printing on every tick while the page thread keeps asking.
  for (int i = 0; i < 10; ++i)
    ASSERT_TRUE(Load(manager, i, {{SEQ_LABEL, 0, "a"}, {SEQ_GOTO, 0, "a"}}, ("E" + std::to_string(i)).c_str()));
  std::atomic<bool> stop{false};
  // Keeps calling in before, during and after Shutdown, since stop is set only afterwards. Both
  // calls must therefore return even when the manager has stopped.
  std::thread page([&] {
    while (!stop.load()) {
      int32_t v;
      manager.Evaluate("E3", "1+1", &v);
      manager.SetEngineState(4, CModule::STATE_RUN);
    }
  });
  ASSERT_TRUE(WaitUntil([&] { return window.Posts().size() > 200; }));
  manager.Shutdown();
  stop.store(true);
  // The thread uses the manager, the window's owner in this test, by reference, so it must end
  // before they leave scope.
  page.join();
  EXPECT_FALSE(manager.IsRunning());
  EXPECT_FALSE(manager.Start(0, &window, WM_SCENARIO_OUTPUT));  // no slots: nothing runs
}

}  // namespace
}  // namespace mendrel

/*
 * Exercises the tool's module tree: plugging in, forwarding, message rings, worker threads and the
 * ways a child leaves. Small CModule subclasses record or delay what their handlers receive, and
 * the tests read those records after driving a mother through CreateMother, PlugIn and Release or
 * DestroyMother. Handlers of threaded children run on workers while the test reads, so shared
 * fields are atomic, locked, or ordered by a flag set after them. A child that is still threaded
 * must be taken out before it is destroyed, or must outlive its mother, because its worker calls
 * into the derived object.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "mendrel/base/Module.h"
#include "platform/Time.h"
#include "testsupport/Wait.h"

namespace {

using mendrel::CModule;
using mendrel::MODULE_MESSAGE;

using testsupport::WaitUntil;

// One delivered message with the thread its handler ran on, which is how the tests tell a worker's
// delivery from one made on the owner's thread.
struct Received {
  int message;
  uintptr_t first;
  uintptr_t second;
  CModule* sender;
  std::thread::id thread;
};

// Records what it receives (thread-safe: a threaded child's worker writes
// while the test reads) and passes everything on to the base.
class Recorder : public CModule {
 public:
  // A nonzero refuse becomes the answer to MODULE_PLUGIN, which makes PlugIn fail; the default 0
  // accepts.
  explicit Recorder(const char* name, int refuse = 0) : m_refuse(refuse) { SetDescription(name); }
  int ProcessMessage(int message, uintptr_t first, uintptr_t second, CModule* sender) override {
    if (message == MODULE_TICK) {
      // A running threaded child is ticked back to back: count, don't keep.
      if (sender) tickWithSender = true;
      // Release ends the worker before it sends MODULE_RELEASE, so a tick that finds this flag set
      // means a worker was still running after that.
      if (released) tickAfterRelease = true;
      m_ticks++;
      return CModule::ProcessMessage(message, first, second, sender);
    }
    if (message == MODULE_RELEASE) released = true;
    {
      std::lock_guard<std::mutex> lk(m_lock);
      m_got.push_back({message, first, second, sender, std::this_thread::get_id()});
    }
    // Answered here because the base accepts every plug-in with 0 and would hide the refusal.
    if (message == MODULE_PLUGIN) return m_refuse;
    return CModule::ProcessMessage(message, first, second, sender);
  }
  // Ticks are kept out of m_got, so they come from the atomic counter; other messages are counted
  // under the lock.
  int Count(int message) {
    if (message == MODULE_TICK) return static_cast<int>(m_ticks.load());
    std::lock_guard<std::mutex> lk(m_lock);
    int n = 0;
    for (const Received& r : m_got)
      if (r.message == message) n++;
    return n;
  }
  // Returns a copy, so a caller can look through it without the lock while a worker goes on
  // adding.
  std::vector<Received> Got() {
    std::lock_guard<std::mutex> lk(m_lock);
    return m_got;
  }
  std::atomic<long> m_ticks{0};
  std::atomic<bool> tickWithSender{false};
  std::atomic<bool> released{false};
  std::atomic<bool> tickAfterRelease{false};

 private:
  std::mutex m_lock;
  std::vector<Received> m_got;
  int m_refuse;
};

// Checks that nothing happened wait for proof that other threads had their
// chance: a worker of a mother of its own ticks a hundred times.
void LetOtherWorkersRun() {
  // A separate mother keeps this helper from touching the tree under test: its PlugIn and Release
  // join no parked workers but its own, so it can run while another mother is blocked.
  CModule mother;
  ASSERT_EQ(mother.CreateMother(1), 1);
  Recorder witness("witness");
  ASSERT_EQ(mother.PlugIn(&witness, 1, 0, CModule::MODULE_THREADED), 1);
  witness.Start();
  ASSERT_TRUE(WaitUntil([&] { return witness.m_ticks.load() > 100; }));
  ASSERT_EQ(mother.Release(&witness), 1);
}

TEST(ToolModuleTest, CreatedStoppedAndPlugInAcceptedByTheBase) {
  CModule m;
  EXPECT_EQ(m.IsStop(), 1) << "the tool's modules start stopped";
  EXPECT_EQ(m.GetModuleID(), CModule::kNoModuleId);
  // With no slots the base returns 1; the same tick gives 0 once CreateMother(2) has made slots,
  // even though they are all empty.
  EXPECT_EQ(m.SendMessageA(MODULE_TICK, 0, 0, nullptr), 1) << "no slots";
  EXPECT_EQ(m.SendMessageA(MODULE_PLUGIN, 0, 0, nullptr), 0) << "plug-in is accepted, slots or not";
  EXPECT_EQ(m.PushMessage(1, 0, 0, nullptr), 0) << "no ring before CreateMother";
  EXPECT_EQ(m.CreateMother(0), 0);
  ASSERT_EQ(m.CreateMother(2), 1);
  EXPECT_EQ(m.SendMessageA(MODULE_TICK, 0, 0, nullptr), 0);
  m.Start();
  EXPECT_EQ(m.IsRun(), 1);
  m.Pause();
  EXPECT_EQ(m.IsPause(), 1);
}

// Covers both ways a ring comes about: the mother's from CreateMother and the child's from PlugIn.
// The child is plugged in without MODULE_THREADED, so no worker drains its ring while the test
// fills it.
TEST(ToolModuleTest, MessageRingsKeepOrderAndRefuseWhenFull) {
  CModule mother;
  ASSERT_EQ(mother.CreateMother(1), 1);
  Recorder child("child");
  ASSERT_EQ(mother.PlugIn(&child, 9, 0), 1);
  for (CModule* m : {&mother, static_cast<CModule*>(&child)}) {
    // The count doubles as the payload: message k carries 1000 + k, k and UINTPTR_MAX - k, so a
    // lost, swapped or truncated entry shows up when pulled. With 8-byte pointers an entry takes
    // 32 bytes, and 8190 / 32 gives 255.
    int pushed = 0;
    while (m->PushMessage(1000 + pushed, pushed, UINTPTR_MAX - pushed, &mother)) pushed++;
    // 8,192 and 8,191 bytes both hold 255 messages of this size.
    EXPECT_EQ(pushed, static_cast<int>((CModule::kChildRingSize - 1) / sizeof(MODULE_MESSAGE)));
    MODULE_MESSAGE msg;
    for (int k = 0; k < pushed; k++) {
      ASSERT_EQ(m->PullMessage(&msg), 1);
      EXPECT_EQ(msg.nMessage, 1000 + k);
      EXPECT_EQ(msg.first, static_cast<uintptr_t>(k));
      EXPECT_EQ(msg.second, UINTPTR_MAX - k);
      EXPECT_EQ(msg.pSender, &mother);
    }
    EXPECT_EQ(m->PullMessage(&msg), 0);
    EXPECT_EQ(m->PullMessage(nullptr), 0);
  }
}

TEST(ToolModuleTest, RefusedChildKeepsIdAndStaysOutside) {
  CModule mother;
  ASSERT_EQ(mother.CreateMother(2), 1);
  Recorder refuser("refuser", 1);
  // PlugIn sets id and item data before it asks the child, so both survive the refusal. The slot
  // and the worker come after the answer, so neither exists here despite MODULE_THREADED.
  EXPECT_EQ(mother.PlugIn(&refuser, 42, 7, CModule::MODULE_THREADED), 0);
  EXPECT_EQ(mother.GetChildCount(), 0);
  EXPECT_EQ(refuser.GetModuleID(), 42u);
  EXPECT_EQ(refuser.GetItemData(), 7u);
  EXPECT_EQ(mother.GetChildModule(0), nullptr);
  EXPECT_EQ(mother.IsThreaded(0), 0);
  EXPECT_EQ(refuser.Count(MODULE_PLUGIN), 1);
  CModule bare;
  EXPECT_EQ(bare.PlugIn(&refuser, 1, 0), 0) << "no slots";
  EXPECT_EQ(mother.PlugIn(nullptr, 1, 0), 0);
}

// Children take the first free slot, so plain, stopped and threaded sit in slots 0, 1 and 2, which
// the IsThreaded checks rely on.
TEST(ToolModuleTest, ForwardingSkipsStoppedChildrenAndTicksOnlyUnthreadedOnes) {
  CModule mother;
  ASSERT_EQ(mother.CreateMother(3), 1);
  Recorder plain("plain"), stopped("stopped"), threaded("threaded");
  ASSERT_EQ(mother.PlugIn(&plain, 1, 0), 1);
  ASSERT_EQ(mother.PlugIn(&stopped, 2, 0), 1);
  ASSERT_EQ(mother.PlugIn(&threaded, 3, 0, CModule::MODULE_THREADED), 1);
  EXPECT_EQ(mother.IsThreaded(2), 1);
  EXPECT_EQ(mother.IsThreaded(0), 0);
  plain.Start();
  threaded.Pause();  // its worker idles, so only forwarded messages reach it
  mother.SendMessageA(MODULE_TICK, 0, 0, nullptr);
  EXPECT_EQ(plain.Count(MODULE_TICK), 1);
  EXPECT_EQ(stopped.Count(MODULE_TICK), 0) << "children start stopped";
  EXPECT_EQ(threaded.Count(MODULE_TICK), 0) << "its worker ticks it, not the owner";
  // A paused child still gets forwarded messages, since the base skips only stopped ones; the tick
  // was held back because the child has a worker, not because it is paused.
  mother.SendMessageA(2000, 5, 6, &plain);
  EXPECT_EQ(plain.Count(2000), 1);
  EXPECT_EQ(stopped.Count(2000), 0);
  ASSERT_EQ(threaded.Count(2000), 1) << "other messages are forwarded on the owner's thread";
  EXPECT_EQ(threaded.Got().back().thread, std::this_thread::get_id());
  EXPECT_EQ(threaded.Got().back().sender, &plain);
  stopped.Start();
  mother.SendMessageA(MODULE_TICK, 0, 0, nullptr);
  EXPECT_EQ(stopped.Count(MODULE_TICK), 1);
  // The children are declared after the mother and so are destroyed first. Ending the worker here
  // keeps it from calling into a Recorder whose own members are already gone.
  mother.DestroyMother();
}

TEST(ToolModuleTest, ThreadedChildIsTickedAndFedFromItsRing) {
  CModule mother;
  ASSERT_EQ(mother.CreateMother(1), 1);
  Recorder child("worker");
  ASSERT_EQ(mother.PlugIn(&child, 1, 0, CModule::MODULE_THREADED), 1);
  // Stopped: the worker idles, but queued messages are still delivered.
  ASSERT_EQ(child.PushMessage(3000, 11, 22, &mother), 1);
  // The worker looks at the ring before it looks at the state, so a stopped child is still fed.
  // Nothing else is sent to it here, so the last record is this message.
  ASSERT_TRUE(WaitUntil([&] { return child.Count(3000) == 1; }));
  EXPECT_EQ(child.m_ticks.load(), 0);
  Received r = child.Got().back();
  EXPECT_EQ(r.first, 11u);
  EXPECT_EQ(r.second, 22u);
  EXPECT_EQ(r.sender, &mother);
  EXPECT_NE(r.thread, std::this_thread::get_id());
  child.Start();
  ASSERT_TRUE(WaitUntil([&] { return child.m_ticks.load() > 10; }));
  // The child is now ticked back to back, yet the worker tries the ring before each tick, so a
  // queued message is not starved.
  ASSERT_EQ(child.PushMessage(3001, 0, 0, nullptr), 1);
  ASSERT_TRUE(WaitUntil([&] { return child.Count(3001) == 1; }));
  EXPECT_FALSE(child.tickWithSender.load()) << "the worker ticks with no sender";

  ASSERT_EQ(mother.Release(&child), 1);
  EXPECT_EQ(child.IsStop(), 1);
  EXPECT_EQ(mother.GetChildCount(), 0);
  EXPECT_EQ(mother.IsThreaded(0), 0);
  // The worker has been joined by now, so the record no longer changes and its last entry must be
  // the release, delivered on this thread.
  std::vector<Received> got = child.Got();
  ASSERT_EQ(got.back().message, MODULE_RELEASE);
  EXPECT_EQ(got.back().thread, std::this_thread::get_id());
  EXPECT_FALSE(child.tickAfterRelease.load()) << "the worker ended before the release was sent";
  EXPECT_EQ(got.back().sender, &mother);
  EXPECT_EQ(child.PushMessage(1, 0, 0, nullptr), 0) << "the child's ring is gone";
  long ticks = child.m_ticks.load();
  LetOtherWorkersRun();
  EXPECT_EQ(child.m_ticks.load(), ticks) << "no worker runs after Release";
}

// A mother that does not hold the child still stops it and frees its ring, but returns 0 and
// leaves the real owner's slot as it was.
TEST(ToolModuleTest, ReleaseOfAStrangerStillFreesItsRing) {
  CModule mother, other;
  ASSERT_EQ(mother.CreateMother(1), 1);
  ASSERT_EQ(other.CreateMother(1), 1);
  Recorder child("child");
  ASSERT_EQ(other.PlugIn(&child, 1, 0), 1);
  child.Start();
  EXPECT_EQ(mother.Release(&child), 0);
  EXPECT_EQ(child.IsStop(), 1);
  EXPECT_EQ(child.PushMessage(1, 0, 0, nullptr), 0);
  EXPECT_EQ(other.GetChildModule(0), &child) << "its own owner still holds it";
  EXPECT_EQ(mother.Release(nullptr), 0);
}

// A worker that does not end in time is reported, and Release keeps waiting:
// here the child's handler can only finish once the owner has said so.
class PatientOwner : public CModule {
 public:
  // Five milliseconds in place of the default minute, so that the notices come quickly.
  PatientOwner() { SetWorkerNoticeInterval(5); }
  void OnWorkerSlow(CModule* child, uint32_t waitedMs) override {
    notices++;
    lastChild = child;
    lastWaited = waitedMs;
    // Opening the gate at the second notice, not the first, proves that the wait resumes after a
    // notice: waits of 5 and 5 ms make waitedMs 10.
    if (notices == 2) gate = true;
  }
  std::atomic<int> notices{0};
  // Plain fields are enough: the notice is called on the releasing thread, which here is the
  // test's own.
  CModule* lastChild = nullptr;
  uint32_t lastWaited = 0;
  std::atomic<bool> gate{false};
};

class BlockingChild : public CModule {
 public:
  explicit BlockingChild(std::atomic<bool>* gate) : m_gate(gate) {}
  int ProcessMessage(int message, uintptr_t first, uintptr_t second, CModule* sender) override {
    if (message == MODULE_RELEASE) released = true;
    if (message == 4000) {
      inside = true;
      while (!*m_gate) platform::Sleep(1);
      // Read once the gate is open but before the handler returns. It would turn false if Release
      // had sent MODULE_RELEASE without waiting for the worker.
      finishedBeforeRelease = !released;
    }
    return CModule::ProcessMessage(message, first, second, sender);
  }
  std::atomic<bool> inside{false};
  std::atomic<bool> released{false};
  std::atomic<bool> finishedBeforeRelease{false};

 private:
  std::atomic<bool>* m_gate;
};

TEST(ToolModuleTest, ReleaseWaitsForABusyWorkerAndSaysSo) {
  PatientOwner owner;
  ASSERT_EQ(owner.CreateMother(1), 1);
  BlockingChild child(&owner.gate);
  ASSERT_EQ(owner.PlugIn(&child, 1, 0, CModule::MODULE_THREADED), 1);
  ASSERT_EQ(child.PushMessage(4000, 0, 0, nullptr), 1);
  // The handler must be occupied before Release starts; otherwise the worker could see its running
  // flag cleared before it pulled the message, and no notice would come.
  ASSERT_TRUE(WaitUntil([&] { return child.inside.load(); }));
  ASSERT_EQ(owner.Release(&child), 1);
  // A lower bound, since another interval may pass between the gate opening and the worker's end.
  EXPECT_GE(owner.notices.load(), 2);
  EXPECT_EQ(owner.lastChild, &child);
  EXPECT_GE(owner.lastWaited, 10u);
  EXPECT_TRUE(child.finishedBeforeRelease.load());
  EXPECT_TRUE(child.released.load());
}

// A threaded child that takes itself out of the tree from its own handler
// must not wait for its own worker.
class SelfReleasing : public CModule {
 public:
  int ProcessMessage(int message, uintptr_t first, uintptr_t second, CModule* sender) override {
    if (message == 5000) {
      // Runs on the child's own worker, so EndWorker parks the thread with the mother instead of
      // joining it, and MODULE_RELEASE arrives on this same thread before Release returns.
      result = GetOwner()->Release(this);
      done = true;
      return 0;
    }
    if (message == MODULE_RELEASE) releaseThread = std::this_thread::get_id();
    return CModule::ProcessMessage(message, first, second, sender);
  }
  std::atomic<int> result{-1};
  std::atomic<bool> done{false};
  // Not atomic: it is written before done is set, and the test reads it only after seeing done.
  std::thread::id releaseThread;
};

TEST(ToolModuleTest, ThreadedChildMayReleaseItselfFromItsWorker) {
  CModule mother;
  ASSERT_EQ(mother.CreateMother(1), 1);
  SelfReleasing child;
  ASSERT_EQ(mother.PlugIn(&child, 1, 0, CModule::MODULE_THREADED), 1);
  ASSERT_EQ(child.PushMessage(5000, 0, 0, nullptr), 1);
  ASSERT_TRUE(WaitUntil([&] { return child.done.load(); }));
  EXPECT_EQ(child.result.load(), 1);
  EXPECT_EQ(mother.GetChildCount(), 0);
  EXPECT_NE(child.releaseThread, std::this_thread::get_id());
}

// Released from its own handler, which then goes on a while: the mother's
// next pass waits for the worker to leave that handler, so the creator may
// delete the child once that pass has returned.
class LingeringSelfReleaser : public CModule {
 public:
  int ProcessMessage(int message, uintptr_t first, uintptr_t second, CModule* sender) override {
    if (message == 5000) {
      GetOwner()->Release(this);
      // Set after Release has returned, so whoever sees it finds the slot already free and the
      // worker parked.
      released = true;
      while (!gate) std::this_thread::yield();
      after.assign(64, 'x');  // touches the child after its release
      return 0;
    }
    return CModule::ProcessMessage(message, first, second, sender);
  }
  std::atomic<bool> released{false}, gate{false};
  std::string after;
};

TEST(ToolModuleTest, TheMothersNextPassJoinsTheWorkerOfAChildThatReleasedItself) {
  CModule mother;
  ASSERT_EQ(mother.CreateMother(1), 1);
  // On the heap, so that the test can delete it at a chosen moment, right after the joining pass.
  auto* child = new LingeringSelfReleaser;
  ASSERT_EQ(mother.PlugIn(child, 1, 0, CModule::MODULE_THREADED), 1);
  ASSERT_EQ(child->PushMessage(5000, 0, 0, nullptr), 1);
  ASSERT_TRUE(WaitUntil([&] { return child->released.load(); }));
  EXPECT_EQ(mother.GetChildCount(), 0);
  Recorder next("next");
  std::atomic<int> plugged{-1};
  // PlugIn first joins the parked worker, which cannot leave its handler until the gate opens. On
  // the test's thread that call would block before the gate could be opened. The -1 stands until
  // PlugIn returns 0 or 1.
  std::thread pass([&] { plugged = mother.PlugIn(&next, 2, 0, CModule::MODULE_THREADED); });
  LetOtherWorkersRun();
  EXPECT_EQ(plugged.load(), -1) << "the pass waits while the worker is in the handler";
  child->gate = true;
  pass.join();
  EXPECT_EQ(plugged.load(), 1);
  delete child;  // its worker has left it
  ASSERT_EQ(mother.Release(&next), 1);
}

// Started before it is plugged in, it takes itself out at its first tick,
// which may come before PlugIn has returned.
class QuickQuitter : public CModule {
 public:
  int ProcessMessage(int message, uintptr_t first, uintptr_t second, CModule* sender) override {
    // The owner is set before the worker is started, so GetOwner() is valid even at the very first
    // tick. Ticks after done are counted instead, and the test expects none.
    if (message == MODULE_TICK && !done) {
      GetOwner()->Release(this);
      done = true;
      return 0;
    }
    if (message == MODULE_TICK) ticks++;
    return CModule::ProcessMessage(message, first, second, sender);
  }
  std::atomic<bool> done{false};
  std::atomic<long> ticks{0};
};

TEST(ToolModuleTest, ChildReleasingItselfAtOnceLeavesNoWorkerBehind) {
  // Whether the first tick meets PlugIn still finishing depends on thread timing, so many rounds
  // give the race more chances to show. PlugIn holds the worker back until the thread record is
  // complete.
  for (int round = 0; round < 200; round++) {
    CModule mother;
    ASSERT_EQ(mother.CreateMother(1), 1);
    QuickQuitter child;
    child.Start();
    ASSERT_EQ(mother.PlugIn(&child, 1, 0, CModule::MODULE_THREADED), 1);
    ASSERT_TRUE(WaitUntil([&] { return child.done.load(); }));
    ASSERT_EQ(mother.IsThreaded(0), 0) << "round " << round;
    EXPECT_EQ(mother.GetChildCount(), 0);
    // The slot takes a threaded child again and ends its worker as usual.
    Recorder next("next");
    // This call also joins the first child's parked worker, so the tick count checked below is
    // final.
    ASSERT_EQ(mother.PlugIn(&next, 2, 0, CModule::MODULE_THREADED), 1);
    ASSERT_EQ(mother.Release(&next), 1);
    ASSERT_EQ(child.ticks.load(), 0) << "round " << round << ": a released child is ticked no more";
  }
}

TEST(ToolModuleTest, DestroyMotherEndsWorkersAndReleasesTheSubtree) {
  CModule mother;
  ASSERT_EQ(mother.CreateMother(2), 1);
  Recorder a("a"), b("b"), grand("grand");
  // The grandchild hangs below an unthreaded child, so both the threaded and the plain path
  // through DestroyMother are taken.
  ASSERT_EQ(b.CreateMother(1), 1);
  ASSERT_EQ(b.PlugIn(&grand, 1, 0), 1);
  ASSERT_EQ(mother.PlugIn(&a, 1, 0, CModule::MODULE_THREADED), 1);
  ASSERT_EQ(mother.PlugIn(&b, 2, 0), 1);
  a.Start();
  ASSERT_TRUE(WaitUntil([&] { return a.m_ticks.load() > 0; }));
  EXPECT_EQ(mother.DestroyMother(), 1);
  EXPECT_EQ(a.Count(MODULE_RELEASE), 1);
  EXPECT_EQ(a.Got().back().message, MODULE_RELEASE);
  EXPECT_EQ(a.Got().back().thread, std::this_thread::get_id());
  EXPECT_EQ(b.Count(MODULE_RELEASE), 1);
  // Exactly one arrives here because grand is stopped. A running grandchild would get two: one
  // forwarded by b's base handler and one from b's own DestroyMother.
  EXPECT_GE(grand.Count(MODULE_RELEASE), 1);
  EXPECT_EQ(mother.PushMessage(1, 0, 0, nullptr), 0) << "the mother's ring is gone";
  EXPECT_EQ(b.PushMessage(1, 0, 0, nullptr), 0);
  EXPECT_EQ(mother.GetChildCount(), 0);
  for (CModule* c : {static_cast<CModule*>(&a), static_cast<CModule*>(&b), static_cast<CModule*>(&grand)}) {
    EXPECT_EQ(c->GetOwner(), nullptr) << c->GetDescription();
    EXPECT_EQ(c->IsStop(), 1) << c->GetDescription();
  }
  long ticks = a.m_ticks.load();
  LetOtherWorkersRun();
  EXPECT_EQ(a.m_ticks.load(), ticks);
}

TEST(ToolModuleTest, DestructorEndsAWorkerStillRunning) {
  // Declared outside the block so that it outlives the mother, whose destructor ends the worker
  // without sending the child anything.
  Recorder child("child");
  {
    CModule mother;
    ASSERT_EQ(mother.CreateMother(1), 1);
    ASSERT_EQ(mother.PlugIn(&child, 1, 0, CModule::MODULE_THREADED), 1);
    child.Start();
    ASSERT_TRUE(WaitUntil([&] { return child.m_ticks.load() > 0; }));
  }
  // The destructor does not stop the child, so its state is still running; a steady count
  // therefore means the worker is gone and not merely idle.
  long ticks = child.m_ticks.load();
  LetOtherWorkersRun();
  EXPECT_EQ(child.m_ticks.load(), ticks);
}

TEST(ToolModuleTest, LookupsAndDescription) {
  CModule mother;
  ASSERT_EQ(mother.CreateMother(2), 1);
  Recorder a("Session"), b("Engine");
  ASSERT_EQ(mother.PlugIn(&a, 1, 0), 1);
  ASSERT_EQ(mother.PlugIn(&b, 2, 0), 1);
  EXPECT_EQ(mother.GetChildModule("session"), &a);
  EXPECT_EQ(mother.GetChildModule("ENGINE"), &b);
  // The whole description must match; one that is just the beginning of the text does not count.
  EXPECT_EQ(mother.GetChildModule("Engines"), nullptr);
  EXPECT_EQ(mother.GetChildModule(1), &b);
  EXPECT_EQ(mother.GetChildModule(2), nullptr);
  // 300 characters are cut to 255, which leaves the last of the 256 bytes for the terminator.
  std::string longText(300, 'z');
  a.SetDescription(longText.c_str());
  EXPECT_EQ(std::string(a.GetDescription()), longText.substr(0, 255));
}

}  // namespace

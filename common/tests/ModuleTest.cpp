/*
 * Exercises CModule, a tree in which a parent keeps child pointers in numbered slots and passes
 * messages down to them. The trees are built mainly from Recorder modules that share one journal
 * vector, so the journal shows who received which message, in what order and from which sender.
 * CreateMother has to make slots before PlugIn can succeed. Plugging in itself sends the child a
 * message, so tests that read the journal by position clear it after building the tree.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/Module.h"

namespace {

// One journal entry. Both parameters are kept at pointer width, so a value narrowed on its way
// through the tree shows up in a comparison. The sender is a borrowed pointer that the tests
// compare by address.
struct Received {
  std::string module;
  int message;
  uintptr_t first;
  uintptr_t second;
  CModule* sender;
};

// A module that writes every message it receives into a shared journal and
// answers MODULE_PLUGIN with `refuse`; everything is passed on to the base.
class Recorder : public CModule {
 public:
  // The journal is borrowed and must not be null, because ProcessMessage and Count use it
  // unchecked. The tests declare the vector before the recorders, so it is destroyed after them.
  Recorder(const char* name, std::vector<Received>* journal, int refuse = 0) : m_journal(journal), m_refuse(refuse) {
    SetDescription(name);
  }
  int ProcessMessage(int message, uintptr_t first, uintptr_t second, CModule* sender) override {
    m_journal->push_back({GetDescription(), message, first, second, sender});
    // The entry is written before this return, so a refused plug-in is still counted. A nonzero
    // answer makes PlugIn fail; with 0 the child is accepted.
    if (message == MODULE_PLUGIN) return m_refuse;
    return CModule::ProcessMessage(message, first, second, sender);
  }
  // Entries are matched by description text, not by address, so recorders that share a journal
  // need different names or their counts run together.
  int Count(int message) const {
    int n = 0;
    for (const Received& r : *m_journal)
      if (r.module == GetDescription() && r.message == message) n++;
    return n;
  }
  // The qualified base call is essential: an unqualified one would find this function again and
  // recurse without end. The cast lets the const method Count use it.
  const char* GetDescription() const { return const_cast<Recorder*>(this)->CModule::GetDescription(); }

 private:
  std::vector<Received>* m_journal;
  int m_refuse;
};

TEST(CModuleTest, MotherSlotsAndPlugInRefusals) {
  std::vector<Received> j;
  Recorder root("root", &j), child("child", &j);
  EXPECT_EQ(root.IsRun(), 1) << "the library's modules start running";
  EXPECT_EQ(root.GetModuleID(), CModule::kNoModuleId);
  EXPECT_EQ(root.PlugIn(&child, 1, 0), 0) << "no slots yet";
  EXPECT_EQ(root.CreateMother(0), 0);
  EXPECT_EQ(root.CreateMother(-3), 0);
  EXPECT_EQ(root.GetChildModule(0), nullptr);
  EXPECT_EQ(root.PlugIn(&child, 1, 0), 0);
  ASSERT_EQ(root.CreateMother(2), 1);
  EXPECT_EQ(root.PlugIn(nullptr, 1, 0), 0);
  EXPECT_EQ(root.PlugIn(&root, 1, 0), 0) << "a module is never its own child";

  // Answering MODULE_PLUGIN with 1 makes PlugIn return 0 and take no slot. The id 77 and item data
  // 0xABCD are nevertheless left on the child, while its owner stays null, so an id alone does not
  // show that a module is plugged in.
  Recorder refuser("refuser", &j, 1);
  EXPECT_EQ(root.PlugIn(&refuser, 77, 0xABCD), 0);
  EXPECT_EQ(root.GetChildCount(), 0);
  EXPECT_EQ(refuser.GetModuleID(), 77u) << "the refused child keeps the new id";
  EXPECT_EQ(refuser.GetItemData(), 0xABCDu);
  EXPECT_EQ(refuser.GetOwner(), nullptr);
  ASSERT_EQ(refuser.Count(MODULE_PLUGIN), 1);
  EXPECT_EQ(j.back().sender, &root);

  // On a 64-bit build this is 0xFFFFFFFFFFFFFFFE, and an unsigned 32-bit field would lose its
  // upper half.
  const uintptr_t wide = static_cast<uintptr_t>(-2);  // item data is pointer-wide
  ASSERT_EQ(root.PlugIn(&child, 5, wide), 1);
  EXPECT_EQ(root.GetChildCount(), 1);
  EXPECT_EQ(root.GetChildModule(0), &child);
  EXPECT_EQ(child.GetOwner(), &root);
  EXPECT_EQ(child.GetItemData(), wide);
  // CreateMother(2) gives indexes 0 and 1. child and second fill them, so third finds no place,
  // and the indexes 2 and -1 answer null instead of reading outside the slots.
  Recorder second("second", &j), third("third", &j);
  ASSERT_EQ(root.PlugIn(&second, 6, 0), 1);
  EXPECT_EQ(root.PlugIn(&third, 7, 0), 0) << "every slot is taken";
  EXPECT_EQ(root.GetChildModule(2), nullptr);
  EXPECT_EQ(root.GetChildModule(-1), nullptr);
}

TEST(CModuleTest, ReleaseFreesTheSlotAndTellsTheChild) {
  std::vector<Received> j;
  Recorder root("root", &j), a("a", &j), b("b", &j);
  ASSERT_EQ(root.CreateMother(3), 1);
  ASSERT_EQ(root.PlugIn(&a, 1, 0), 1);
  ASSERT_EQ(root.PlugIn(&b, 2, 0), 1);
  // Drops the two plug-in entries, so the journal size of 1 below counts the release message
  // alone.
  j.clear();
  ASSERT_EQ(root.Release(&a), 1);
  EXPECT_EQ(root.GetChildModule(0), nullptr);
  EXPECT_EQ(root.GetChildCount(), 1);
  ASSERT_EQ(j.size(), 1u);
  EXPECT_EQ(j[0].module, "a");
  EXPECT_EQ(j[0].message, MODULE_RELEASE);
  EXPECT_EQ(j[0].sender, &root);
  // Release leaves the owner set, whereas DestroyMother clears it in the subtree test below. A
  // non-null owner therefore does not prove that the module still sits in a slot.
  EXPECT_EQ(a.GetOwner(), &root) << "the owner pointer is left as it was";
  EXPECT_EQ(root.Release(&a), 0);
  EXPECT_EQ(root.Release(nullptr), 0);
  CModule bare;
  EXPECT_EQ(bare.Release(&a), 0);
  // The freed slot is the first free one again.
  Recorder c("c", &j);
  // b holds slot 1, and slots 0 and 2 are free. Landing in 0 shows that the search starts at the
  // front instead of continuing after the last slot used.
  ASSERT_EQ(root.PlugIn(&c, 3, 0), 1);
  EXPECT_EQ(root.GetChildModule(0), &c);
}

TEST(CModuleTest, ForwardingSkipsStoppedChildrenAndKeepsParameters) {
  std::vector<Received> j;
  Recorder root("root", &j), runner("runner", &j), pauser("pauser", &j), stopper("stopper", &j);
  ASSERT_EQ(root.CreateMother(4), 1);
  ASSERT_EQ(root.PlugIn(&runner, 1, 0), 1);
  ASSERT_EQ(root.PlugIn(&pauser, 2, 0), 1);
  ASSERT_EQ(root.PlugIn(&stopper, 3, 0), 1);
  pauser.Pause();
  stopper.Stop();
  j.clear();
  int payload = 0;
  const uintptr_t first = reinterpret_cast<uintptr_t>(&payload);
  const uintptr_t second = UINTPTR_MAX;
  // The sender is neither root nor a receiver, so a forwarder that put its own address in its
  // place would be noticed.
  CModule* origin = &stopper;
  EXPECT_EQ(root.SendMessageA(MODULE_TICK, first, second, origin), 0);
  ASSERT_EQ(j.size(), 3u) << "root, runner and the paused child; not the stopped one";
  EXPECT_EQ(j[1].module, "runner");
  EXPECT_EQ(j[2].module, "pauser");
  for (const Received& r : j) {
    EXPECT_EQ(r.first, first);
    EXPECT_EQ(r.second, second);
    EXPECT_EQ(r.sender, origin) << "the original sender travels with a forwarded message";
  }
  stopper.Start();
  j.clear();
  root.SendMessageA(MODULE_TICK, 0, 0, nullptr);
  EXPECT_EQ(stopper.Count(MODULE_TICK), 1);
  // Messages the tree does not know pass through unchanged.
  j.clear();
  root.SendMessageA(4711, 1, 2, nullptr);
  EXPECT_EQ(runner.Count(4711), 1);
  // A stopped child still takes what is sent to it directly.
  runner.Stop();
  EXPECT_EQ(runner.SendMessageA(4711, 0, 0, nullptr), 1);
  // One delivery came through root while runner was running, the other was sent to it directly
  // after Stop.
  EXPECT_EQ(runner.Count(4711), 2);
}

TEST(CModuleTest, BaseAnswersOneWithoutSlotsAndZeroWithThem) {
  CModule m;
  EXPECT_EQ(m.SendMessageA(MODULE_TICK, 0, 0, nullptr), 1);
  // Two empty slots are enough to change the answer from 1 to 0; no child has to be plugged in.
  ASSERT_EQ(m.CreateMother(2), 1);
  EXPECT_EQ(m.SendMessageA(MODULE_TICK, 0, 0, nullptr), 0);
  EXPECT_EQ(m.SendMessageA(MODULE_PLUGIN, 0, 0, nullptr), 0) << "the library's base forwards plug-in as any message";
}

TEST(CModuleTest, ChildByDescriptionIgnoresAsciiCase) {
  std::vector<Received> j;
  Recorder root("root", &j), a("Transfer", &j), b("Server", &j);
  ASSERT_EQ(root.CreateMother(2), 1);
  ASSERT_EQ(root.PlugIn(&a, 1, 0), 1);
  ASSERT_EQ(root.PlugIn(&b, 2, 0), 1);
  EXPECT_EQ(root.GetChildModule("tRANSFER"), &a);
  EXPECT_EQ(root.GetChildModule("SERVER"), &b);
  // "Serve" is a prefix of "Server", so the comparison has to cover the full text.
  EXPECT_EQ(root.GetChildModule("Serve"), nullptr);
  EXPECT_EQ(root.GetChildModule(static_cast<const char*>(nullptr)), nullptr);
}

TEST(CModuleTest, DescriptionKeeps255Characters) {
  CModule m;
  std::string longText(300, 'x');
  // Index 254 is the last of the 255 characters kept. Cutting one character too early would lose
  // the 'y', and one too late would leave an 'x' after it.
  longText[254] = 'y';
  m.SetDescription(longText.c_str());
  EXPECT_EQ(std::string(m.GetDescription()), longText.substr(0, 255));
  m.SetDescription("short");
  EXPECT_STREQ(m.GetDescription(), "short");
}

TEST(CModuleTest, DestroyMotherTakesTheWholeSubtreeDown) {
  std::vector<Received> j;
  Recorder root("root", &j), child("child", &j), grand("grand", &j);
  root.SetDescription("root");
  ASSERT_EQ(root.CreateMother(2), 1);
  ASSERT_EQ(child.CreateMother(1), 1);
  // The subtree is built from the bottom: grand is already in child's slot when child joins root.
  ASSERT_EQ(child.PlugIn(&grand, 2, 0), 1);
  ASSERT_EQ(root.PlugIn(&child, 1, 0), 1);
  j.clear();
  EXPECT_EQ(root.DestroyMother(), 1);
  // The child hears first; its base handling forwards the release to its own
  // children, and its DestroyMother then releases them in its own name.
  ASSERT_GE(j.size(), 2u);
  EXPECT_EQ(j[0].module, "child");
  EXPECT_EQ(j[0].message, MODULE_RELEASE);
  EXPECT_EQ(j[0].sender, &root);
  // A forwarded release would reach grand with root as its sender, since forwarding keeps the
  // original one. Finding child as the last sender shows that child took down its own slots too.
  EXPECT_EQ(j.back().module, "grand");
  EXPECT_EQ(j.back().message, MODULE_RELEASE);
  EXPECT_EQ(j.back().sender, &child);
  EXPECT_EQ(root.GetChildCount(), 0);
  EXPECT_EQ(child.GetChildModule(0), nullptr);
  EXPECT_EQ(root.PlugIn(&child, 1, 0), 0) << "no slots any more";
  EXPECT_STREQ(root.GetDescription(), "root") << "the module itself keeps its name";
  EXPECT_EQ(child.GetOwner(), nullptr) << "a child taken down keeps no pointer to its old owner";
  EXPECT_EQ(grand.GetOwner(), nullptr);

  // CreateMother on a built tree first takes the old one down.
  ASSERT_EQ(root.CreateMother(1), 1);
  ASSERT_EQ(root.PlugIn(&child, 1, 0), 1);
  j.clear();
  // The single slot still holds child at this point. child gets one release message, and the new
  // slots start out empty.
  ASSERT_EQ(root.CreateMother(3), 1);
  EXPECT_EQ(child.Count(MODULE_RELEASE), 1);
  EXPECT_EQ(root.GetChildModule(0), nullptr);
}

}  // namespace

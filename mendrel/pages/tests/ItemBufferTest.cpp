// The item buffer: areas, placing with serials from the real operators'
// server (and without, with "No Serial"), growth records kept right through
// edit, delete and placing, and the item files it saves and loads.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "ItemTestTables.h"
#include "ScriptedPrompt.h"
#include "ScriptedWizard.h"
#include "ServersForTests.h"
#include "mendrel/pages/ItemBuffer.h"
#include "mendrel/pages/ItemSerial.h"
#include "mendrel/pages/ToolState.h"
#include "mendrel/records/ItemFiles.h"
#include "pellory/ServerSelect.h"
#include "testsupport/TempDir.h"

using namespace mendrel;
using namespace mendrel::pages;
using mendrel::pages::testing::ItemTestTables;
using mendrel::pages::testing::ScriptedPrompt;
using mendrel::pages::testing::ScriptedWizard;

namespace {

// Serials from a counter, or refused; records every request.
class FakeSerials : public IItemSerialSource {
 public:
  // Stores the request before answering it, so `requests` shows the fields as the buffer sent them
  // and includes refused ones. With refuseFrom 1 the first request brings the count to 1, which is
  // not above 1, and is granted; the second brings it to 2 and is refused, leaving `*r` as it was.
  // The default -1 refuses nothing.
  bool RequestSerial(ITEM_SERIAL* r) override {
    requests.push_back(*r);
    if (refuseFrom >= 0 && static_cast<int>(requests.size()) > refuseFrom) return false;
    r->serial = next++;
    r->time = 1766000000u;
    return true;
  }
  std::vector<ITEM_SERIAL> requests;
  // The same start as the operators' server's counter, so tests with the fake and with the server
  // expect the same first serial.
  uint32_t next = 0xFF000000u;
  int refuseFrom = -1;  // requests after this many are refused
};

// An area's page: counts refreshes and keeps the growth records sent to it.
class FakeOwner : public IItemAreaOwner {
 public:
  void OnItemRefresh() override { ++refreshes; }
  int OnItemGrowth(const GROWTHITEM& g) override {
    growth.push_back(g);
    return 1;
  }
  int refreshes = 0;
  std::vector<GROWTHITEM> growth;
};

// The place chooser answered by the test.
class FakeView : public IItemBufferView {
 public:
  void ListChanged() override { ++changes; }
  // Keeps what the buffer offered, then answers: an area's index chooses it, -1 cancels, and -2
  // follows `pre`. Following needs a value of its own because -1 already stands for Cancel.
  int ChoosePlace(const std::vector<std::string>& n, int pre) override {
    names = n;
    preselect = pre;
    return choose == -2 ? pre : choose;
  }
  void ShowBuffer() override { ++shown; }
  std::vector<std::string> names;
  // `preselect` stays at -9, which is no area index, until the chooser has been asked once.
  int preselect = -9, choose = -2;  // -2: take the preselected area
  int changes = 0, shown = 0;
};

// The fields not set here are zero, so the item has no options and grade 0. Without a given serial
// it carries 0/0, which can't be mistaken for one drawn while placing.
ITEMDATA Item(int16_t id, uint32_t count = 0, uint32_t time = 0) {
  ITEMDATA it{};
  it.id = id;
  it.amount = 1;
  it.serial_count = count;
  it.serial_time = time;
  return it;
}

// The serial fields stay 0. A test that needs the record to carry its item's serial from the
// start, as the save test does, sets them itself.
GROWTHITEM Growth(int level) {
  GROWTHITEM g{};
  g.level = level;
  std::strcpy(g.name, "Rex");
  return g;
}

// A buffer with a fake at each outside contact: `view` chooses the place, `serials` gives the
// numbers, `script` answers the wizard's pages, and `prompt` takes messages and supplies file
// names. Tests add items, call RefreshList to build the lines, and then hand line numbers to a
// command. `t`, `prompt` and `picker` must stay declared before `buffer`, which is built from
// them.
class ItemBufferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(t.Load(dir.Path()));
    buffer.SetView(&view);
    buffer.SetSerialSource(&serials);
    buffer.Wizard().SetDialogs(&script);
    std::memset(&character, 0, sizeof character);
    // This name is expected in the serial requests, so it has to be there before anything is
    // placed.
    std::strcpy(character.name, "Knight01");
    buffer.SetCharacter(&character);
    // `slots` has no initialiser; without this loop its bytes would be indeterminate and a slot
    // could look taken.
    for (auto& s : slots) s = ITEMDATA{};
  }
  // Selects the whole list as it is now. Call it again after a command, since placing and deleting
  // shorten the list and old numbers may no longer exist.
  std::vector<int> AllLines() const {
    std::vector<int> v;
    for (size_t i = 0; i < buffer.Lines().size(); ++i) v.push_back(static_cast<int>(i));
    return v;
  }
  // Fills all but `free` slots of the area with something.
  void FillSlots(int free) {
    // The free slots are the last ones: FillSlots(2) fills 0 to 7 and leaves 8 and 9. Serial 9/9
    // differs from the serials the tests expect on placed items.
    for (int i = 0; i < 10 - free; ++i) slots[i] = Item(ItemTestTables::kSword, 9, 9);
  }

  testsupport::TempDir dir;
  ItemTestTables t;
  ScriptedPrompt prompt;
  CItemPicker picker{t.table, prompt};
  CItemBuffer buffer{t.table, &t.colors, prompt, picker};
  ScriptedWizard script;
  FakeSerials serials;
  FakeView view;
  FakeOwner owner;
  CHARDATA character;
  ITEMDATA slots[10];
};

}  // namespace

TEST_F(ItemBufferTest, AreasAreRegisteredReplacedAndRemovedByOwner) {
  FakeOwner other;
  ITEMDATA more[4];
  EXPECT_EQ(buffer.RegisterArea(&owner, "Inventory", slots, 0), 0) << "size 0 is refused";
  EXPECT_EQ(buffer.RegisterArea(&owner, "Inventory", slots, 640), 1);
  // The size is in bytes and a record takes 64: 4 * 64 + 10 = 266, and 266 / 64 leaves 4 whole
  // slots.
  EXPECT_EQ(buffer.RegisterArea(&other, "Common", more, 4 * 64 + 10), 1);
  ASSERT_EQ(buffer.Areas().size(), 2u);
  EXPECT_EQ(buffer.Areas()[1].count, 4) << "size / 64, rounded down";
  // The same slots again: owner, count and name replaced, nothing appended.
  EXPECT_EQ(buffer.RegisterArea(&other, "A name longer than twenty bytes", slots, 320), 1);
  ASSERT_EQ(buffer.Areas().size(), 2u);
  // An area is recognised by the address of its slots, not by owner or name, so a second page
  // registering the same slots takes them over. 320 bytes make 5 slots.
  EXPECT_EQ(buffer.Areas()[0].owner, &other);
  EXPECT_EQ(buffer.Areas()[0].count, 5);
  // Nineteen characters are kept; with the terminating zero they fill twenty bytes.
  EXPECT_EQ(std::string(buffer.Areas()[0].name), "A name longer than ");
  // `owner` lost its area when it was registered again, so there is nothing to remove and the
  // result is 0. `other` owns two areas by now and still gets 1: the result says that something
  // was removed, not how many.
  EXPECT_EQ(buffer.RemoveAreas(&owner), 0);
  EXPECT_EQ(buffer.RemoveAreas(&other), 1);
  EXPECT_TRUE(buffer.Areas().empty());
}

TEST_F(ItemBufferTest, MoveStopsAtAFullAreaAndKeepsTheItemsNotPlaced) {
  buffer.RegisterArea(&owner, "Inventory", slots, sizeof slots);
  FillSlots(2);
  // Three items for two free slots, so the last one meets a full area.
  for (int16_t id : {ItemTestTables::kSword, ItemTestTables::kRing, ItemTestTables::kStone})
    buffer.AddItem(Item(id), nullptr);
  buffer.RefreshList();
  // The second argument tells a move (true) from a copy (false). A move takes an item out of the
  // buffer once it has been placed, so the stone, which finds no slot, stays.
  buffer.OnPlace(AllLines(), true);
  EXPECT_EQ(view.names, std::vector<std::string>{"Inventory"});
  EXPECT_EQ(slots[8].id, ItemTestTables::kSword);
  EXPECT_EQ(slots[9].id, ItemTestTables::kRing);
  EXPECT_EQ(slots[8].slot, 8) << "the slot's index goes into the item";
  EXPECT_EQ(slots[8].serial_count, 0xFF000000u);
  EXPECT_EQ(slots[9].serial_count, 0xFF000001u);
  EXPECT_EQ(slots[9].serial_time, 1766000000u);
  EXPECT_EQ(prompt.LastMessage(), "Inventory or stash is full.");
  EXPECT_EQ(owner.refreshes, 1) << "the owner is told even when placing stopped";
  ASSERT_EQ(buffer.ItemCount(), 1u);
  EXPECT_EQ(buffer.ItemAt(0)->id, ItemTestTables::kStone);
  // The free slot has to be looked for before the serial is requested. The other way round, the
  // stone would use up a number and then not be placed.
  EXPECT_EQ(serials.requests.size(), 2u) << "no serial is drawn for an item with no slot";
  EXPECT_STREQ(serials.requests[0].character, "Knight01");
  EXPECT_EQ(serials.requests[0].itemCode, ItemTestTables::kSword);
  EXPECT_EQ(serials.requests[0].account[0], 0) << "the account field goes empty";
  // The request goes out with serial 0; the number seen in the slot was filled in by the answer.
  EXPECT_EQ(serials.requests[0].serial, 0u);
}

TEST_F(ItemBufferTest, CopyKeepsTheItemsAndNoSerialAsksNobody) {
  buffer.RegisterArea(&owner, "Stash", slots, sizeof slots);
  buffer.AddItem(Item(ItemTestTables::kSword, 5, 6), nullptr);
  buffer.AddItem(Item(ItemTestTables::kRing, 7, 8), nullptr);
  buffer.RefreshList();
  // With this flag the placed items get the fixed serial 1000/1000, so two items placed this way
  // share it and can't be told apart by serial.
  buffer.m_bNoSerial = true;
  buffer.OnPlace(AllLines(), false);
  EXPECT_EQ(buffer.ItemCount(), 2u);
  EXPECT_EQ(slots[0].serial_count, 1000u);
  EXPECT_EQ(slots[0].serial_time, 1000u);
  EXPECT_EQ(slots[1].serial_count, 1000u);
  EXPECT_TRUE(serials.requests.empty());
  // The new serial is written to the item in the slot. Writing it to the buffer's item as well
  // would change what a later copy or save takes from there.
  EXPECT_EQ(buffer.ItemAt(0)->serial_count, 5u) << "the buffer's copy keeps its serial";
  EXPECT_TRUE(prompt.messages.empty());
}

TEST_F(ItemBufferTest, ARefusedSerialPlacesNothingAndKeepsTheItem) {
  buffer.RegisterArea(&owner, "Inventory", slots, sizeof slots);
  buffer.AddItem(Item(ItemTestTables::kSword), nullptr);
  buffer.AddItem(Item(ItemTestTables::kRing), nullptr);
  buffer.RefreshList();
  // The sword's request is granted and the ring's, the second, is refused.
  serials.refuseFrom = 1;
  buffer.OnPlace(AllLines(), true);
  EXPECT_EQ(slots[0].id, ItemTestTables::kSword);
  // The serial must be there before the slot is written; otherwise a refusal would leave a ring
  // without a valid serial in the host's area.
  EXPECT_EQ(slots[1].id, 0) << "nothing placed for the refused serial";
  EXPECT_EQ(prompt.LastMessage(), "Not connected to server, or permission denied.");
  ASSERT_EQ(buffer.ItemCount(), 1u);
  EXPECT_EQ(buffer.ItemAt(0)->id, ItemTestTables::kRing);
  ASSERT_EQ(buffer.Lines().size(), 1u) << "the list shows what is left";
  // Without any serial source the request fails the same way.
  buffer.SetSerialSource(nullptr);
  // The ring is the one line left, and slot 1 is still free, so the missing source is the sole
  // reason for not placing it.
  buffer.OnPlace(AllLines(), true);
  EXPECT_EQ(slots[1].id, 0);
  EXPECT_EQ(buffer.ItemCount(), 1u);
}

TEST_F(ItemBufferTest, ThePlaceChooserRemembersTheAreaChosenLast) {
  ITEMDATA other[3]{};
  FakeOwner owner2;
  buffer.RegisterArea(&owner, "Inventory", slots, sizeof slots);
  buffer.RegisterArea(&owner2, "Stash", other, sizeof other);
  buffer.AddItem(Item(ItemTestTables::kSword), nullptr);
  buffer.RefreshList();
  buffer.m_bNoSerial = true;
  // Index 1 is "Stash", the second area registered.
  view.choose = 1;
  buffer.OnPlace({0}, false);
  EXPECT_EQ(other[0].id, ItemTestTables::kSword);
  EXPECT_EQ(owner2.refreshes, 1);
  EXPECT_EQ(owner.refreshes, 0);
  view.choose = -1;  // cancelled
  buffer.OnPlace({0}, false);
  // The preselection is recorded even though the view cancels, so it shows the area remembered
  // from the call before. Slot 1 of the stash would be the next free one and has to stay empty.
  EXPECT_EQ(view.preselect, 1);
  EXPECT_EQ(other[1].id, 0);
  buffer.RemoveAreas(&owner2);
  buffer.OnPlace({0}, false);
  // The remembered area must be looked up among those registered now; index 1 no longer exists
  // once the stash is removed.
  EXPECT_EQ(view.preselect, 0) << "the area chosen last is gone: the first";
  buffer.RemoveAreas(&owner);
  // With no area left there is nothing to choose; -1 is refused with a message instead of being
  // used as an index.
  EXPECT_FALSE(buffer.AcceptPlace(-1));
  EXPECT_EQ(prompt.LastMessage(), "Must be selected a place. ");
  EXPECT_EQ(prompt.messages.back().caption, "Error");
}

TEST_F(ItemBufferTest, GrowthRecordsFollowTheirItemsThroughPlacingEditAndDelete) {
  buffer.RegisterArea(&owner, "Inventory", slots, sizeof slots);
  buffer.AddItem(Item(ItemTestTables::kPetEgg, 1, 2), nullptr);
  // ItemAt gives a const pointer, while the growth calls below are made with a plain one. The
  // pointer is used again after both edits, so an edit has to change the item where it lies and
  // not replace it by a new one.
  ITEMDATA* egg = const_cast<ITEMDATA*>(buffer.ItemAt(0));
  buffer.RefreshList();
  EXPECT_EQ(buffer.SelectionText(0), "") << "a growth item without its record shows no text";
  ASSERT_EQ(buffer.AddGrowth(egg, Growth(12)), 1);
  ASSERT_EQ(buffer.AddGrowth(egg, Growth(13)), 1);
  EXPECT_EQ(buffer.GrowthCount(), 1u) << "a second record replaces the first";
  EXPECT_EQ(buffer.FindGrowth(egg)->level, 13);
  EXPECT_NE(buffer.SelectionText(0).find("ID : 6012, Grade : 0\r\n"), std::string::npos);

  // Edit through the growth page replaces the record; the serial stays the item's.
  script.options.push_back([](CItemOptions& o) { return WIZARD_PREV; });
  // The edit opens on the options page, whose first scripted answer goes back to the picker. From
  // there it runs through picker and growth page to the options page again, which takes the second
  // answer queued for it. The script therefore needs two options entries for one edit.
  script.picker.push_back(ScriptedWizard::PickNext(ItemTestTables::kPetEgg));
  script.growth.push_back([](CGrowthOptions& g) {
    g.Accept("Edited", "777", "50", "");
    return WIZARD_CREATE;
  });
  script.options.push_back([](CItemOptions& o) { return o.Create(); });
  buffer.OnEdit(0);
  ASSERT_EQ(buffer.GrowthCount(), 1u);
  EXPECT_EQ(buffer.FindGrowth(egg)->exp, 777u);
  // The page's entries carry no serial, so the buffer has to give the new record the item's 1/2.
  // With another serial the record would no longer belong to the egg.
  EXPECT_EQ(buffer.FindGrowth(egg)->serial_count, 1u);
  EXPECT_EQ(buffer.FindGrowth(egg)->serial_time, 2u);
  // An edit that never reaches the growth page keeps the record.
  script.options.push_back([](CItemOptions& o) { return o.Create(); });
  // The options page finishes at once, so no new growth record is made and exp stays 777.
  buffer.OnEdit(0);
  EXPECT_EQ(buffer.FindGrowth(egg)->exp, 777u);

  // Placing gives item and record the same new serial, and the owner the record.
  buffer.OnPlace({0}, true);
  ASSERT_EQ(owner.growth.size(), 1u);
  EXPECT_EQ(owner.growth[0].serial_count, slots[0].serial_count);
  EXPECT_EQ(owner.growth[0].serial_time, slots[0].serial_time);
  // The egg's old serial 1/2 is replaced by the first number from the counter, in the item and in
  // the record sent to the owner. If just one of them changed, the owner could not match the two.
  EXPECT_EQ(owner.growth[0].serial_count, 0xFF000000u);
  EXPECT_EQ(owner.growth[0].exp, 777u);
  EXPECT_EQ(buffer.ItemCount(), 0u);
  EXPECT_EQ(buffer.GrowthCount(), 0u) << "the moved item's record left with it";

  // Delete frees the item and its record.
  buffer.AddItem(Item(ItemTestTables::kPetEgg), nullptr);
  buffer.AddGrowth(buffer.ItemAt(0), Growth(5));
  buffer.AddItem(Item(ItemTestTables::kSword), nullptr);
  buffer.RefreshList();
  buffer.OnDelete({0});
  EXPECT_EQ(buffer.ItemCount(), 1u);
  EXPECT_EQ(buffer.GrowthCount(), 0u);
  EXPECT_EQ(buffer.Lines()[0].text, "Short Sword");
}

TEST_F(ItemBufferTest, CreateAddsTheWizardsItemAndCancelAddsNothing) {
  // Cancelled on the first page, before an item exists.
  script.picker.push_back([](CItemPicker&) { return WIZARD_CANCEL; });
  buffer.OnCreate();
  EXPECT_EQ(buffer.ItemCount(), 0u);

  // A growth item takes one page more: picker, growth page, options page. The growth page's
  // WIZARD_CREATE leads on to the options page, where Create finishes the item.
  script.picker.push_back(ScriptedWizard::PickNext(ItemTestTables::kPetEgg));
  script.growth.push_back([](CGrowthOptions& g) {
    g.AddCandidate(0);
    g.Accept("Rex", "10", "90", "");
    return WIZARD_CREATE;
  });
  script.options.push_back([](CItemOptions& o) { return o.Create(); });
  buffer.OnCreate();
  ASSERT_EQ(buffer.ItemCount(), 1u);
  EXPECT_EQ(buffer.ItemAt(0)->grade, GRADE_UPGRADEABLE);
  // The record made on the growth page has to reach the buffer together with the item; without it
  // the egg's line would show no text.
  ASSERT_NE(buffer.FindGrowth(buffer.ItemAt(0)), nullptr);
  EXPECT_STREQ(buffer.FindGrowth(buffer.ItemAt(0))->name, "Rex");
  ASSERT_EQ(buffer.Lines().size(), 1u);
  EXPECT_EQ(buffer.Lines()[0].text, "Pet Egg");
  EXPECT_EQ(buffer.Wizard().Amount().m_Prompt, "Input value of item amount.");
}

TEST_F(ItemBufferTest, UnknownIdsAreListedAsVersionCheckAndPassedOver) {
  buffer.RegisterArea(&owner, "Inventory", slots, sizeof slots);
  buffer.AddItem(Item(4444), nullptr);  // no such base item
  buffer.AddItem(Item(0), nullptr);     // an empty record: no line
  buffer.AddItem(Item(ItemTestTables::kSword), nullptr);
  buffer.RefreshList();
  ASSERT_EQ(buffer.Lines().size(), 2u);
  EXPECT_EQ(buffer.Lines()[0].text, "[Version Check]");
  EXPECT_EQ(buffer.Lines()[0].item, nullptr);
  buffer.m_bNoSerial = true;
  buffer.OnPlace({0, 1}, true);
  EXPECT_EQ(slots[0].id, ItemTestTables::kSword);
  EXPECT_EQ(slots[1].id, 0);
  EXPECT_EQ(buffer.ItemCount(), 2u) << "the unknown item and the empty one stay";
  buffer.RefreshList();
  buffer.OnDelete({0});
  EXPECT_EQ(buffer.ItemCount(), 2u);
  prompt.files.push_back(dir.File("v.iml"));
  buffer.OnSave({0});
  EXPECT_EQ(prompt.LastMessage(), "Saved 1 items.") << "a selected line without item still counts";
  // The count in the message is of selected lines, the file holds just those with an item, so it
  // is created empty.
  EXPECT_EQ(testsupport::ReadFile(dir.File("v.iml")).size(), 0u);
}

TEST_F(ItemBufferTest, OptionTextListsOptionsUpToTheFirstEmptyPlace) {
  ITEMDATA it = Item(ItemTestTables::kSword, 42, 0);
  it.grade = 1;
  it.amount = 3;
  it.option_id[0] = 301;
  it.option_value[0] = 12;
  // The inventory page passes over an empty place and goes on, while the buffer's text stops
  // there. Option 101 in the third place would be "Opt3".
  it.option_id[2] = 101;  // behind an empty place: not listed
  it.option_value[2] = -1;
  buffer.AddItem(it, nullptr);
  buffer.RefreshList();
  std::string text = buffer.SelectionText(0);
  EXPECT_TRUE(prompt.messages.empty()) << "empty option places are no lookup failure";
  // Compared up to the creation time, whose text is left out.
  EXPECT_EQ(text.substr(0, text.find("Creation Time")), "ID : 100, Grade : 1\r\nSerial count : 42\r\n");
  EXPECT_NE(text.find("Name : Short Sword(second)\r\nAmount : 3\r\nDamage : 5 - 9\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Required Str : 12\r\n"), std::string::npos);
  EXPECT_NE(text.find("Item Type : 1\r\nAttack speed: F3 V0 M0 S0\r\n\r\nOpt1 [ 301]: +12  Fire\r\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("Opt3"), std::string::npos);
  // A nonzero option id the table lacks is reported.
  ITEMDATA bad = Item(ItemTestTables::kSword);
  bad.option_id[0] = 12345;
  buffer.AddItem(bad, nullptr);
  buffer.RefreshList();
  // Called for its message; the text it returns is not looked at here.
  buffer.SelectionText(1);
  EXPECT_EQ(prompt.LastMessage(), "Not found option(version check).");
}

TEST_F(ItemBufferTest, SaveAndLoadItemFiles) {
  buffer.AddItem(Item(ItemTestTables::kSword, 1, 1), nullptr);
  buffer.AddItem(Item(ItemTestTables::kPetEgg, 2, 2), nullptr);
  GROWTHITEM g = Growth(12);
  // The record gets the egg's serial 2/2, so it belongs to that item in the file as well.
  g.serial_count = 2;
  g.serial_time = 2;
  buffer.AddGrowth(buffer.ItemAt(1), g);
  buffer.AddItem(Item(ItemTestTables::kRing, 3, 3), nullptr);
  buffer.AddItem(Item(ItemTestTables::kStone, 4, 4), nullptr);
  buffer.AddItem(Item(ItemTestTables::kPotion, 5, 5), nullptr);
  buffer.RefreshList();

  // ".ixl": header count = the buffer's five items, two records.
  std::ofstream(dir.File("a.ixl"), std::ios::binary) << std::string(1000, 'x');
  // The file already holds 1000 bytes; the size checked below shows that saving an ".ixl" replaces
  // the old content instead of adding to it.
  prompt.files.push_back(dir.File("a.ixl"));
  buffer.OnSave({1, 3});
  EXPECT_EQ(prompt.LastMessage(), "Saved 2 items.");
  EXPECT_EQ(prompt.messages.back().caption, "Notice");
  EXPECT_TRUE(prompt.fileDialogs.back().save);
  EXPECT_EQ(prompt.fileDialogs.back().defaultExt, "Item Save");
  std::string ixl = testsupport::ReadFile(dir.File("a.ixl"));
  // 10 bytes of header, 64 for the egg, 84 for its growth record and 64 for the stone make 222. An
  // item without a record is followed directly by the next one.
  ASSERT_EQ(ixl.size(), 10 + 64 + 84 + 64u);
  EXPECT_EQ(static_cast<uint8_t>(ixl[4]), 5);

  // ".iml" twice: the file grows.
  prompt.files.push_back(dir.File("b.IML"));
  // The upper-case extension must count as ".iml" too. This format has no header and leaves out
  // growth records: sword and egg take 128 bytes, and two saves take 256.
  buffer.OnSave({0, 1});
  prompt.files.push_back(dir.File("b.IML"));
  buffer.OnSave({0, 1});
  EXPECT_EQ(testsupport::ReadFile(dir.File("b.IML")).size(), 4 * 64u);

  // Loading appends, growth records to the item read before them.
  CItemBuffer other(t.table, &t.colors, prompt, picker);
  prompt.files.push_back(dir.File("a.ixl"));
  other.OnLoad();
  EXPECT_EQ(prompt.fileDialogs.back().defaultExt, "Item Load");
  EXPECT_EQ(prompt.fileDialogs.back().filter,
            "Item list Files (*.iml)|*.iml;*.ixl|Item list Extend Files (*.ixl)|*.ixl||");
  // Two items are read although the header says five, so a loader can't take the header's count as
  // the number of records that follow.
  ASSERT_EQ(other.ItemCount(), 2u);
  ASSERT_NE(other.FindGrowth(other.ItemAt(0)), nullptr);
  EXPECT_EQ(other.FindGrowth(other.ItemAt(0))->level, 12);
  prompt.files.push_back(dir.File("b.IML"));
  other.OnLoad();
  // Two items from the ".ixl" and four from the ".iml".
  EXPECT_EQ(other.ItemCount(), 6u);

  // A damaged file is refused with its reason and adds nothing; a missing one says nothing.
  std::ofstream(dir.File("bad.ixl"), std::ios::binary) << ixl.substr(0, ixl.size() - 3);
  // The file was cut to 219 bytes, which leaves the stone at the end 3 bytes short while the egg
  // before it is whole. The count staying at 6 shows that nothing is added before the whole file
  // has been read.
  prompt.Clear();
  prompt.files.push_back(dir.File("bad.ixl"));
  other.OnLoad();
  EXPECT_EQ(other.ItemCount(), 6u);
  ASSERT_EQ(prompt.messages.size(), 1u);
  EXPECT_NE(prompt.messages[0].text.find("bad.ixl"), std::string::npos);
  prompt.files.push_back(dir.File("none.iml"));
  other.OnLoad();
  EXPECT_EQ(prompt.messages.size(), 1u);

  // A save into a folder that does not exist fails.
  prompt.files.push_back(dir.File("no/such/folder/c.iml"));
  buffer.OnSave({0});
  EXPECT_EQ(prompt.LastMessage(), "Save in failed.");
  EXPECT_EQ(prompt.messages.back().caption, "Failure");
}

TEST_F(ItemBufferTest, DroppedImlFilesAddTheKnownItems) {
  // The middle record has an id the table lacks; a drop leaves it out, whereas AddItem takes such
  // an item in.
  ITEMDATA recs[3] = {Item(ItemTestTables::kSword), Item(4444), Item(ItemTestTables::kRing)};
  std::ofstream(dir.File("d.IML"), std::ios::binary) << std::string(reinterpret_cast<char*>(recs), sizeof recs);
  std::ofstream(dir.File("d.ixl"), std::ios::binary) << "whatever";
  // 70 bytes are one record and 6 bytes over, so the file is damaged.
  std::ofstream(dir.File("bad.iml"), std::ios::binary) << std::string(70, '\0');
  // The ".ixl" is passed over, "d.IML" adds two items, "bad.iml" gives the message and the list
  // goes on, and the missing file ends it. If the last "d.IML" were still read, four items would
  // be there.
  buffer.OnDropFiles(
      {dir.File("d.ixl"), dir.File("d.IML"), dir.File("bad.iml"), dir.File("missing.iml"), dir.File("d.IML")});
  EXPECT_EQ(buffer.ItemCount(), 2u) << "unknown ids dropped; processing stops at the missing file";
  EXPECT_EQ(prompt.messages.size(), 1u) << "the damaged file is named";
}

// Serials drawn from the operators' server itself, by an Editor and refused
// to an Operator.
class ItemSerialServerTest : public ItemBufferTest {
 protected:
  void SetUp() override {
    ItemBufferTest::SetUp();
    // The server has to run before its port is written into "Option.ini" below.
    ASSERT_NE(ops.Start(), 0);
    ASSERT_TRUE(ops.AddOperator("editor", "edpass", 3));
    ASSERT_TRUE(ops.AddOperator("oper", "oppass", 2));
    std::ofstream("Option.ini") << "[ServerList]\nName:!FileCertify\nIP:127.0.0.1\nPort:" << ops.Port() << "\n";
    ASSERT_EQ(state.DataList().OpenDataFile("Option.ini", 0), 1);
    state.SetPrompt(&prompt);
    // Must come after the base SetUp, which puts the fake source in; from here on serials are
    // requested through `state`.
    buffer.SetSerialSource(&source);
    buffer.RegisterArea(&owner, "Inventory", slots, sizeof slots);
  }
  // Goes through connect, login and the server's reply, and gives false at the first step that
  // fails. The level is taken from the reply's parameter, so the client has the level the server
  // keeps for the account and the tests need not set it.
  bool Login(const char* account, const char* password) {
    COperatorClient& c = state.OperatorClient();
    if (!c.Connect("127.0.0.1", ops.Port())) return false;
    if (!c.Login(130, account, password, static_cast<int32_t>(std::strlen(password)))) return false;
    PACKET_HEADER h{};
    if (!c.PopReply(&h, nullptr) || h.result != 0) return false;
    c.SetLevel(h.parameter);
    return true;
  }
  mendrel::testing::CTestWorkDir work;
  mendrel::testing::COperatorsServer ops;
  CToolState state;
  COperatorSerialSource source{state};
};

TEST_F(ItemSerialServerTest, AnEditorGetsConsecutiveSerialsFromTheServer) {
  ASSERT_TRUE(Login("editor", "edpass"));
  FillSlots(2);
  for (int16_t id : {ItemTestTables::kSword, ItemTestTables::kPetEgg, ItemTestTables::kRing})
    buffer.AddItem(Item(id), nullptr);
  // Item 1 is the egg. It goes into slot 9, the second free one, so its record is expected with
  // the second serial.
  buffer.AddGrowth(buffer.ItemAt(1), Growth(12));
  buffer.RefreshList();
  buffer.OnPlace(AllLines(), true);
  EXPECT_EQ(slots[8].serial_count, 0xFF000000u) << "the server's counter starts there";
  EXPECT_EQ(slots[9].serial_count, 0xFF000001u);
  // The time comes from the running server, so it can just be checked against a lower bound.
  EXPECT_GT(slots[8].serial_time, 1700000000u);
  ASSERT_EQ(owner.growth.size(), 1u);
  EXPECT_EQ(owner.growth[0].serial_count, 0xFF000001u);
  EXPECT_EQ(owner.growth[0].serial_time, slots[9].serial_time);
  EXPECT_EQ(prompt.LastMessage(), "Inventory or stash is full.");
  ASSERT_EQ(buffer.ItemCount(), 1u);
  EXPECT_EQ(buffer.ItemAt(0)->id, ItemTestTables::kRing);
  EXPECT_FALSE(prompt.modals.empty()) << "the request waited in the waiting dialog";
  EXPECT_NE(ops.Server().GetLog().find("Create Item: 6012"), std::string::npos);

  // Copy with "No Serial" into the freed slot asks the server nothing.
  slots[0] = ITEMDATA{};
  // Slot 0 is the one free slot, so the ring has to land there. The number of dialogs is kept to
  // show that this copy opens no waiting dialog.
  size_t waits = prompt.modals.size();
  buffer.m_bNoSerial = true;
  buffer.OnPlace({0}, false);
  EXPECT_EQ(slots[0].serial_count, 1000u);
  EXPECT_EQ(prompt.modals.size(), waits);
  EXPECT_EQ(buffer.ItemCount(), 1u);
}

TEST_F(ItemSerialServerTest, AnOperatorIsRefusedAndNothingIsPlaced) {
  // The login itself succeeds with level 2; the refusal comes when the serial is requested.
  ASSERT_TRUE(Login("oper", "oppass"));
  buffer.AddItem(Item(ItemTestTables::kSword), nullptr);
  buffer.RefreshList();
  buffer.OnPlace({0}, true);
  EXPECT_EQ(slots[0].id, 0);
  EXPECT_EQ(prompt.LastMessage(), "Not connected to server, or permission denied.");
  EXPECT_EQ(buffer.ItemCount(), 1u);
}

TEST_F(ItemSerialServerTest, WithoutAServerEntryOrSessionNoSerialIsDrawn) {
  buffer.AddItem(Item(ItemTestTables::kSword), nullptr);
  buffer.RefreshList();
  buffer.OnPlace({0}, true);  // not logged in
  EXPECT_EQ(slots[0].id, 0);
  EXPECT_EQ(buffer.ItemCount(), 1u);
  // With a valid session in place, the missing list entry is the one thing left that can stop the
  // second attempt.
  ASSERT_TRUE(Login("editor", "edpass"));
  std::ofstream("Empty.ini") << "[ServerList]\n";
  // The list read in SetUp is dropped first, so its "!FileCertify" entry can't serve the request.
  state.DataList().Destroy();
  ASSERT_EQ(state.DataList().OpenDataFile("Empty.ini", 0), 1);
  buffer.OnPlace({0}, true);
  EXPECT_EQ(slots[0].id, 0) << "no \"!FileCertify\" entry";
  EXPECT_EQ(prompt.LastMessage(), "Not connected to server, or permission denied.");
}

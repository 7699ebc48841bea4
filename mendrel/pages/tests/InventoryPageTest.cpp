// The inventory page over a host's slots: its rows and area texts, the
// description with colour and growth record, and its commands with and
// without the item buffer.
#include <gtest/gtest.h>

#include <cstring>

#include "ItemTestTables.h"
#include "ScriptedPrompt.h"
#include "mendrel/pages/InventoryPage.h"
#include "mendrel/pages/ItemBuffer.h"
#include "mendrel/records/CharData.h"
#include "testsupport/TempDir.h"

using namespace mendrel;
using namespace mendrel::pages;
using mendrel::pages::testing::ItemTestTables;
using mendrel::pages::testing::ScriptedPrompt;

namespace {

// The page works on the slots of `chr` in place, so a test sees what a command did by reading
// `chr.items` afterwards. `page` is built from `t` and `prompt`, so those two must stay declared
// before it.
class InventoryPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(t.Load(dir.Path()));
    std::memset(&chr, 0, sizeof chr);
    InitBlankCharacter(&chr);
    // Level 3 is enough for the page's commands; levels 1 and 2 switch them off, as the last test
    // shows.
    page.SetLevel(3);
  }
  // There is one item buffer for the process. Left alive, it would carry this test's items and its
  // pointer to `t.colors` into the next test.
  void TearDown() override { DestroyItemBuffer(); }
  // Starts from a cleared record, so colour and options of an earlier item in the slot don't
  // remain. The serial count is the slot plus one: slot 0 gets 1, slot 5 gets 6. That tells the
  // items apart although they share one serial time.
  ITEMDATA& Put(int slot, int16_t id, int32_t amount = 1) {
    ITEMDATA& it = chr.items[slot];
    it = ITEMDATA{};
    it.slot = static_cast<uint8_t>(slot);
    it.id = id;
    it.amount = amount;
    it.serial_count = static_cast<uint32_t>(slot) + 1;
    it.serial_time = 1765000000u;
    return it;
  }
  // Texts of one column in the order the rows have now: 0 is the item's name, 1 its amount, 2 its
  // area.
  std::vector<std::string> Column(int c) {
    std::vector<std::string> v;
    for (const auto& r : page.Rows()) v.push_back(r.text[c]);
    return v;
  }

  testsupport::TempDir dir;
  ItemTestTables t;
  ScriptedPrompt prompt;
  CHARDATA chr;
  std::vector<GROWTHITEM> growthList;
  CInvenData page{t.table, &t.colors, prompt};
};

}  // namespace

TEST_F(InventoryPageTest, RowsShowEveryFilledSlotWithItsArea) {
  page.ShowItems();
  EXPECT_EQ(prompt.LastMessage(), "Item is nothing.") << "no block set";
  prompt.Clear();
  page.SetSlots(chr.items, sizeof chr.items);
  page.ShowItems();
  EXPECT_TRUE(page.Rows().empty()) << "a blank character has no items";
  EXPECT_TRUE(prompt.messages.empty());

  // The slots sit at the borders of the areas: 0 and 12, 13 and 48, 49 and 51, 53 and 102 are
  // first and last slots. Slot 52 lies between two areas and 103 and 119 behind the last, so they
  // show their bare number.
  struct {
    int slot;
    const char* area;
  } cases[] = {{0, "Equipment"},  {12, "Equipment"}, {13, "Inventory"}, {48, "Inventory"},
               {49, "QuickSlot"}, {51, "QuickSlot"}, {52, "52"},        {53, "Stash"},
               {102, "Stash"},    {103, "103"},      {119, "119"}};
  // The amount is set to the slot number, which is why column 1, the amount, is compared with the
  // slot below. Slot 0 thus gets amount 0 and must still have a row.
  for (const auto& c : cases) Put(c.slot, ItemTestTables::kSword, c.slot);
  page.ShowItems();
  ASSERT_EQ(page.Rows().size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(page.Rows()[i].text[2], cases[i].area) << cases[i].slot;
    EXPECT_EQ(page.Rows()[i].text[1], std::to_string(cases[i].slot));
    // A row has to point at the host's own record, not at a copy, because the commands change the
    // host's memory.
    EXPECT_EQ(page.Rows()[i].slot, &chr.items[cases[i].slot]);
  }
  // Unknown ids: "(Undefined Item)" in each row, one message per rebuild.
  Put(20, 4444);
  Put(21, 4445);
  page.ShowItems();
  // Rows follow slot order, so slots 20 and 21 come after 0, 12 and 13 and are rows 3 and 4.
  EXPECT_EQ(page.Rows()[3].text[0], "(Undefined Item)");
  EXPECT_EQ(page.Rows()[4].text[0], "(Undefined Item)");
  ASSERT_EQ(prompt.messages.size(), 1u);
  EXPECT_EQ(prompt.messages[0].text, "Not found item (version check)");
  EXPECT_EQ(prompt.messages[0].caption, "error");
  // The same rule over a 50-slot stash.
  EXPECT_EQ(CInvenData::AreaText(49), "QuickSlot");
}

TEST_F(InventoryPageTest, DescriptionWithColourOptionsAndGrowthRecord) {
  page.SetSlots(chr.items, sizeof chr.items);
  page.SetGrowthList(&growthList);
  ITEMDATA& sword = Put(0, ItemTestTables::kSword);
  sword.color = 5;
  sword.option_id[1] = 301;  // first place empty: skipped, the list goes on
  sword.option_value[1] = 0;
  ITEMDATA& egg = Put(1, ItemTestTables::kPetEgg);
  ITEMDATA& odd = Put(2, ItemTestTables::kRing);
  odd.color = 9;             // no such colour entry
  odd.option_id[0] = 12345;  // no such option
  // A growth record belongs to the item with the same serial count and time, so both are taken
  // from the egg.
  GROWTHITEM g{};
  g.serial_count = egg.serial_count;
  g.serial_time = egg.serial_time;
  g.level = 12;
  g.exp = 500;
  g.hit_point = 90;
  std::strcpy(g.name, "Rex");
  std::strcpy(g.pet_name, "Owl");
  page.ShowItems();

  std::string text = page.ShowItemInfo(0);
  EXPECT_TRUE(prompt.messages.empty()) << "empty option places are not reported: " << prompt.LastMessage();
  // Cut at the first " (" so that whatever follows the raw creation time is left out of the
  // comparison.
  EXPECT_EQ(text.substr(0, text.find(" (")), "ID : 100, Grade : 0\r\nSerial count : 1\r\nCreation Time : 1765000000");
  EXPECT_NE(text.find("Color: Gold\r\n\r\nOpt2 [ 301]:  0  Fire\r\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("Additional Growth Item"), std::string::npos);

  text = page.ShowItemInfo(1);
  EXPECT_EQ(text.find("Additional Growth Item"), std::string::npos) << "the host did not fetch its record";
  // The page holds a pointer to the list and looks into it when the text is asked for, so the new
  // record shows without another ShowItems.
  growthList.push_back(g);
  text = page.ShowItemInfo(1);
  EXPECT_NE(text.find("\r\nAdditional Growth Item\r\nLevel: 12\r\nExp: 500\r\nHitPoint: 90\r\nRemove Time: "),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Name: Rex\r\nPetName: Owl\r\n"), std::string::npos);

  text = page.ShowItemInfo(2);
  EXPECT_NE(text.find("Color: 9\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Opt1 [12345]:  0 ** Invalid OPT ID **"), std::string::npos) << text;
  // Colour 9 just falls back to its number; the one message comes from option 12345.
  ASSERT_EQ(prompt.messages.size(), 1u);
  EXPECT_EQ(prompt.messages[0].text, "Not found option(version check).");
  // There are three rows, so row 7 is out of range and gives an empty text.
  EXPECT_EQ(page.ShowItemInfo(7), "");
}

TEST_F(InventoryPageTest, DeleteMoveAndCopy) {
  page.SetSlots(chr.items, sizeof chr.items);
  page.SetGrowthList(&growthList);
  Put(3, ItemTestTables::kSword);
  Put(4, ItemTestTables::kRing);
  ITEMDATA& egg = Put(5, ItemTestTables::kPetEgg);
  GROWTHITEM g{};
  g.serial_count = egg.serial_count;
  g.serial_time = egg.serial_time;
  g.level = 12;
  growthList.push_back(g);
  page.ShowItems();

  // No item buffer: the slot and the row stay.
  page.OnMove({0});
  EXPECT_EQ(prompt.LastMessage(), "Can't move item.");
  EXPECT_EQ(chr.items[3].id, ItemTestTables::kSword);
  EXPECT_EQ(page.Rows().size(), 3u);

  CItemPicker picker(t.table, prompt);
  CItemBuffer* buffer = CreateItemBuffer(t.table, &t.colors, prompt, picker);
  ASSERT_EQ(CreateItemBuffer(t.table, &t.colors, prompt, picker), buffer) << "one buffer for the process";
  ASSERT_EQ(page.RegisterArea("Inventory", &chr.items[kCharInventoryFirstSlot], kCharInventorySlots * 64), 1);
  EXPECT_EQ(page.ItemBuffer(), buffer);
  // Commands take row numbers, not slots: rows 0 and 2 are the sword in slot 3 and the egg in slot
  // 5.
  page.OnCopy({0, 2});
  EXPECT_EQ(buffer->ItemCount(), 2u);
  EXPECT_EQ(chr.items[3].id, ItemTestTables::kSword) << "a copy leaves the slot";
  ASSERT_NE(buffer->FindGrowth(buffer->ItemAt(1)), nullptr) << "the growth record went along";
  EXPECT_EQ(buffer->FindGrowth(buffer->ItemAt(1))->level, 12);
  EXPECT_EQ(buffer->Lines().size(), 2u) << "the buffer was told to show its new items";

  page.OnMove({1, 2});
  EXPECT_EQ(buffer->ItemCount(), 4u);
  for (int s : {4, 5}) {
    const uint8_t* raw = reinterpret_cast<const uint8_t*>(&chr.items[s]);
    for (int i = 0; i < 64; ++i) ASSERT_EQ(raw[i], 0) << "slot " << s << " byte " << i;
  }
  ASSERT_EQ(page.Rows().size(), 1u);
  EXPECT_EQ(page.Rows()[0].slot, &chr.items[3]) << "the other rows keep their slots";

  page.OnDelete({0});
  EXPECT_TRUE(page.Rows().empty());
  EXPECT_EQ(chr.items[3].id, 0);
  EXPECT_EQ(chr.items[3].slot, 0) << "all 64 bytes zeroed";

  // Placing from the buffer into the registered area refreshes the page and hands it the growth record.
  buffer->m_bNoSerial = true;
  // Accepts the area the buffer preselects, so OnPlace runs through without a dialog.
  class Chooser : public IItemBufferView {
    void ListChanged() override {}
    int ChoosePlace(const std::vector<std::string>&, int pre) override { return pre; }
    void ShowBuffer() override { ++shown; }

   public:
    int shown = 0;
  } chooser;
  buffer->SetView(&chooser);
  buffer->RefreshList();
  // Emptied so that the one record found after placing must have come from the buffer.
  growthList.clear();
  buffer->OnPlace({1}, true);  // the egg
  EXPECT_EQ(chr.items[kCharInventoryFirstSlot].id, ItemTestTables::kPetEgg);
  ASSERT_EQ(page.Rows().size(), 1u) << "the page showed its slots again";
  EXPECT_EQ(page.Rows()[0].text[2], "Inventory");
  ASSERT_EQ(growthList.size(), 1u);
  // 1000 is the count given under "No Serial"; the growth record must get it too, or the page
  // could not match it to the placed egg.
  EXPECT_EQ(growthList[0].serial_count, 1000u);
  page.OnOpen();
  EXPECT_EQ(chooser.shown, 1);

  // The page's areas leave the buffer with the page.
  {
    // `other` ends at the closing brace, and its destructor takes its area out of the buffer,
    // which would otherwise keep an owner that is gone.
    CInvenData other(t.table, &t.colors, prompt);
    other.RegisterArea("Stash", &chr.items[kCharStashFirstSlot], kCharStashSlots * 64);
    EXPECT_EQ(buffer->Areas().size(), 2u);
  }
  EXPECT_EQ(buffer->Areas().size(), 1u);
  page.RemoveAreas();
  EXPECT_TRUE(buffer->Areas().empty());
}

TEST_F(InventoryPageTest, SortIsByTextAndTurnsEachClickAndCommandsNeedAnEditor) {
  page.SetSlots(chr.items, sizeof chr.items);
  Put(13, ItemTestTables::kSword, 20);
  Put(14, ItemTestTables::kRing, 100);
  Put(15, ItemTestTables::kStone, 9);
  page.ShowItems();
  page.OnColumnClick(1);
  // Compared by first character, "1" comes before "2" and "2" before "9", so 100 precedes 20 and
  // 9. The second click on the column reverses this.
  EXPECT_EQ(Column(1), (std::vector<std::string>{"100", "20", "9"})) << "numbers sort as text";
  page.OnColumnClick(1);
  EXPECT_EQ(Column(1), (std::vector<std::string>{"9", "20", "100"}));
  page.OnColumnClick(0);
  EXPECT_EQ(Column(0), (std::vector<std::string>{"Combine Stone", "Divine Ring", "Short Sword"}));

  EXPECT_TRUE(page.CommandsEnabled());
  for (int level : {1, 2}) {
    page.SetLevel(level);
    EXPECT_FALSE(page.CommandsEnabled()) << level;
  }
  page.SetLevel(4);
  EXPECT_TRUE(page.CommandsEnabled());
}

TEST_F(InventoryPageTest, FindNextStartsAfterTheMarkTheOperatorsClickMovesToo) {
  // Five equal potions in rows 0 to 4.
  for (int slot : {13, 14, 15, 16, 17}) {
    ITEMDATA& it = Put(slot, ItemTestTables::kPotion, 5);
    it.serial_count = 77;
  }
  page.SetSlots(chr.items, sizeof chr.items);
  page.ShowItems();
  ASSERT_EQ(page.Rows().size(), 5u);
  ASSERT_TRUE(page.Finder().SetValues(std::to_string(ItemTestTables::kPotion), "1765000000", "77"));
  EXPECT_EQ(page.SelectionMark(), -1);
  EXPECT_EQ(page.FindNext(), 0) << "no mark: from the first row";
  EXPECT_EQ(page.SelectionMark(), 0);
  // The operator clicks row 2: the next search starts after it.
  page.OnMarkRow(2);
  EXPECT_EQ(page.FindNext(), 3);
  EXPECT_EQ(page.SelectionMark(), 3);
  // A click on the last row: nothing after it, the mark is cleared, and the
  // search after that starts at the first row again.
  page.OnMarkRow(4);
  prompt.Clear();
  EXPECT_EQ(page.FindNext(), -1);
  EXPECT_EQ(prompt.LastMessage(), "Not found item. Just Set first sel.");
  EXPECT_EQ(page.SelectionMark(), -1);
  EXPECT_EQ(page.FindNext(), 0);
  // Rows shown again clear the mark; a row that is not there marks none.
  page.OnMarkRow(3);
  page.ShowItems();
  EXPECT_EQ(page.SelectionMark(), -1);
  page.OnMarkRow(9);
  EXPECT_EQ(page.SelectionMark(), -1);
  EXPECT_EQ(page.FindNext(), 0);
}

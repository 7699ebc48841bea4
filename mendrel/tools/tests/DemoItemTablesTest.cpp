// The item dialogs over the demo tables: each finds real rows there (items
// of every kind, options in the level window of a "+N" weapon, growth
// options for the demo pets), and the stand-in demo world's items are all
// known to them.
#include <gtest/gtest.h>

#include <cstring>

#include "DemoInstall.h"
#include "ScriptedPrompt.h"
#include "mendrel/pages/FindItem.h"
#include "mendrel/pages/InventoryPage.h"
#include "mendrel/pages/ItemWizard.h"
#include "mendrel/records/CharData.h"
#include "testsupport/TempDir.h"

using namespace mendrel;
using namespace mendrel::pages;

namespace {

// Each test gets freshly written tables in a temporary directory of its own, opened by full path,
// so no test depends on the working directory or on another test's files.
class DemoItemTablesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_EQ(install::WriteDemoTables(dir.Path(), &error), 1) << error;
    auto f = [&](const char* n) { return dir.File(n); };
    ASSERT_EQ(table.OpenTable(f("baseitem.dat").c_str(), f("Optionv1.opt").c_str(), f("skill.dat").c_str(),
                              f("Special.dat").c_str(), f("Exp.tbl").c_str()),
              1);
    // OpenTable takes five paths and the growth table is not among them, so it is loaded by a call
    // of its own.
    ASSERT_EQ(table.LoadGrowthTable(f("Growth.dat").c_str()), 1);
    ASSERT_EQ(colors.LoadStringTable(f("colorstrings.tbl").c_str()), 1);
  }
  // Declared first and so destroyed last: the directory outlives the tables that were loaded from
  // it.
  testsupport::TempDir dir;
  mendrel::CTable table;
  mendrel::CStringTable colors;
  mendrel::pages::testing::ScriptedPrompt prompt;
};

}  // namespace

TEST_F(DemoItemTablesTest, ThePickerAndTheOptionPageShowRealRows) {
  CItemPicker picker(table, prompt);
  picker.SetSearchText("펫 알");
  picker.Open();
  EXPECT_EQ(picker.Rows().size(), 5u) << "the five pet eggs";
  picker.SetSearchText("");
  // The picker is already open, so the new search is started with Find. The empty text is expected
  // to bring at least 18 rows, where the pet egg search brought five.
  picker.Find();
  EXPECT_GE(picker.Rows().size(), 18u);

  CItemOptions options(table, &colors, prompt);
  ITEMDATA item{};
  options.SetItem(&item);
  options.SetBaseItem(2107, 27);  // "+3 ...": levels 17 to 37
  options.Open();
  std::vector<int> ids;
  for (const OPTIONS* o : options.Offered()) ids.push_back(o->id);
  // The whole vector is compared, so the order of the offered options is checked along with their
  // choice.
  EXPECT_EQ(ids, (std::vector<int>{101, 102, 201, 301}));
  EXPECT_EQ(options.Colors().size(), 8u);
  EXPECT_TRUE(options.Insert(*table.GetOption(101)));
  // Option 102 was offered above, yet it is refused once 101 of the same group is in.
  EXPECT_FALSE(options.Insert(*table.GetOption(102))) << "one option of a group";

  // The special helm comes with its two options.
  options.SetBaseItem(800, 10);
  options.Open();
  EXPECT_EQ(options.ChosenNames().size(), 2u);
}

TEST_F(DemoItemTablesTest, EveryDemoPetFindsGrowthOptionsLevelByLevel) {
  struct {
    int id;
    int first;  // the first candidate's id
  } pets[] = {{6012, 9001}, {6020, 9009}, {6050, 9039}, {6105, 9001}};
  for (const auto& p : pets) {
    CGrowthOptions g(table, prompt);
    g.m_nBiteId = p.id;
    // The last two digits of the id serve as the level: 6012 gives 12, 6050 gives 50 and 6105
    // gives 5.
    g.m_nLevel = p.id % 100;
    g.Open();
    ASSERT_EQ(g.Candidates().size(), 4u) << p.id;
    EXPECT_EQ(g.Candidates()[0]->id, p.first) << p.id;
    int taken = 0;
    // The limit of 8 ends the loop even if the page keeps offering another option. The index taken
    // % 4 runs 0, 1, 2, 3, 0, so different candidates are picked from level to level.
    while (g.m_bNextOptionEnabled && taken < 8) {
      ASSERT_FALSE(g.Candidates().empty()) << p.id << " after " << taken;
      g.AddCandidate(taken % 4);
      ++taken;
    }
    EXPECT_GE(taken, 3) << p.id;
    EXPECT_TRUE(g.m_bPageNextEnabled) << p.id << ": the page can be left once the table is done";
  }
}

TEST_F(DemoItemTablesTest, TheDemoWorldsItemsAreKnownAndFoundBySerial) {
  // The stand-in game server's demo characters carry these items.
  CHARDATA chr;
  std::memset(&chr, 0, sizeof chr);
  InitBlankCharacter(&chr);
  struct {
    int slot;
    int16_t id;
    uint32_t time, count;
  } items[] = {{0, 2105, 1765200000u, 101}, {1, 6012, 1765200100u, 102}, {2, 1201, 1765200200u, 103},
               {3, 3110, 1765300000u, 201}, {4, 6105, 1765400000u, 301}, {5, 4120, 1765400100u, 302}};
  for (const auto& it : items) {
    ITEMDATA& s = chr.items[it.slot];
    s.id = it.id;
    s.amount = 1;
    s.serial_time = it.time;
    s.serial_count = it.count;
  }
  CInvenData page(table, &colors, prompt);
  page.SetSlots(chr.items, sizeof chr.items);
  page.ShowItems();
  // Six slots were filled, 0 to 5, and exactly six rows are expected, so row numbers and slot
  // numbers agree in the checks below.
  ASSERT_EQ(page.Rows().size(), 6u);
  EXPECT_TRUE(prompt.messages.empty()) << prompt.LastMessage();
  for (const auto& r : page.Rows()) EXPECT_NE(r.text[0], "(Undefined Item)");
  EXPECT_EQ(page.Rows()[0].text[0], "기사의 장검");

  CFindItem& find = page.Finder();
  ASSERT_TRUE(find.SetValues("6105", "1765400000", "301"));
  // The search starts from -1, ahead of row 0. Id, time and count together match the item put in
  // slot 4, hence the result 4.
  EXPECT_EQ(find.FindNext(page.RowItems(), -1), 4);
  EXPECT_NE(page.ShowItemInfo(4).find("Name : 부엉이 펫 알(Owl Pet Egg)"), std::string::npos);
}

// The item creation wizard over test tables: the paths through its dialogs,
// what completion makes of an item, the option and growth pages' rules, and
// that a cancelled run leaves the item as it was.
#include <gtest/gtest.h>

#include <cstring>

#include "ItemTestTables.h"
#include "ScriptedPrompt.h"
#include "ScriptedWizard.h"
#include "mendrel/pages/ItemWizard.h"
#include "testsupport/TempDir.h"

using namespace mendrel;
using namespace mendrel::pages;
using mendrel::pages::testing::ItemTestTables;
using mendrel::pages::testing::ScriptedPrompt;
using mendrel::pages::testing::ScriptedWizard;

namespace {

// Holds everything one wizard run needs. The picker and the wizard are built from the tables and
// the prompt, so those must be declared before them. The script stands in for the dialogs: a test
// queues one function for each page it expects, and the value a function returns steers the wizard
// to its next page.
class ItemWizardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(t.Load(dir.Path()));
    wizard.SetDialogs(&script);
    wizard.SetAmountPrompt();
  }
  // The growth record and the filled flag belong to the fixture, so whatever one run writes there
  // is still present in the next run of the same test.
  int Run(ITEMDATA* item, int mode = CItemWizard::MODE_CREATE) { return wizard.Run(item, mode, &growth, &filled); }

  testsupport::TempDir dir;
  ItemTestTables t;
  ScriptedPrompt prompt;
  CItemPicker picker{t.table, prompt};
  CItemWizard wizard{t.table, &t.colors, prompt, picker};
  ScriptedWizard script;
  GROWTHITEM growth{};
  bool filled = false;
};

// Options chosen on the page by id, then "&Create".
std::function<int(CItemOptions&)> ChooseAndCreate(std::vector<int> ids, int grade = 0) {
  // Both values are captured by copy because the function runs later, when the wizard reaches the
  // option page. An id that is not on offer is passed over without an error, so a caller has to
  // check the finished item for its options.
  return [ids, grade](CItemOptions& o) {
    for (int id : ids) {
      for (size_t r = 0; r < o.Offered().size(); ++r)
        if (o.Offered()[r]->id == id) o.InsertOffered(static_cast<int>(r));
    }
    o.m_nGradeIndex = grade;
    return o.Create();
  };
}

}  // namespace

TEST_F(ItemWizardTest, AGeneralItemGetsItsOptionsDurabilityAmountAndGradeFromItsId) {
  struct {
    int id;
    std::vector<int> options;
    int8_t grade;
  } cases[] = {
      {ItemTestTables::kPlus3Sword, {101, 201, 701}, GRADE_EXCELLENT},  // three options
      {ItemTestTables::kPlus3Sword, {101, 201}, GRADE_GENERAL},         // two
      {ItemTestTables::kRing, {}, GRADE_DIVINE},                        // 3000..3999
      {ItemTestTables::kStone, {}, GRADE_COMBINE},                      // 4000..4999
  };
  // Each pass queues one picker step and one option step, and the run uses up both, so the cases
  // do not disturb each other.
  for (const auto& c : cases) {
    script.picker.push_back(ScriptedWizard::PickNext(c.id));
    script.options.push_back(ChooseAndCreate(c.options));
    ITEMDATA item{};
    // A mark in a field that no page sets shows that creation clears the whole item instead of
    // filling in the caller's.
    item.reserved[0] = 0x42;
    ASSERT_EQ(Run(&item), 1) << c.id;
    EXPECT_EQ(item.id, c.id);
    EXPECT_EQ(item.amount, 1) << "an amount of 0 becomes 1";
    // The grade index is 0 in each case, which leaves the grade to the rules: the same sword is
    // excellent with three options and general with two, while the ring and the stone take theirs
    // from the range of their id.
    EXPECT_EQ(item.grade, c.grade) << c.id << " with " << c.options.size() << " options";
    mendrel::BASEITEM base;
    ASSERT_TRUE(t.table.FindItem(c.id, &base));
    EXPECT_EQ(item.durability, base.durability);
    EXPECT_EQ(item.reserved[0], 0) << "a new item starts from zero";
    // Options fill the item's places in the order in which they were chosen.
    for (size_t i = 0; i < c.options.size(); ++i) EXPECT_EQ(item.option_id[i], c.options[i]);
  }
  // The average of minimum and maximum is the value mode a creation starts in.
  script.picker.push_back(ScriptedWizard::PickNext(ItemTestTables::kPlus3Sword));
  script.options.push_back(ChooseAndCreate({101, 701}));
  ITEMDATA item{};
  ASSERT_EQ(Run(&item), 1);
  EXPECT_EQ(item.option_value[0], 3);  // (1 + 5) >> 1
  EXPECT_EQ(item.option_value[1], 2);  // (1 + 4) >> 1
}

TEST_F(ItemWizardTest, CancelAnywhereLeavesTheItemAsItWas) {
  // The fields are given values other than zero, so a run that cleared or rewrote the item before
  // it was cancelled would show in the byte comparison below.
  ITEMDATA original{};
  original.id = ItemTestTables::kSword;
  original.amount = 7;
  original.option_id[0] = 101;
  original.option_value[0] = 4;
  original.grade = 2;
  original.serial_count = 55;
  std::memset(original.reserved, 0x11, sizeof original.reserved);
  GROWTHITEM keep{};
  keep.level = 33;

  struct {
    const char* where;
    std::function<void()> script;
    int mode;
  } cases[] = {
      {"picker of a new item", [&] { script.picker.push_back([](CItemPicker&) { return WIZARD_CANCEL; }); },
       CItemWizard::MODE_CREATE},
      {"option page after choosing options",
       [&] {
         script.picker.push_back(ScriptedWizard::PickNext(ItemTestTables::kSword));
         script.options.push_back([](CItemOptions& o) {
           o.Insert(*o.Offered()[0]);
           o.m_nGradeIndex = 3;
           return WIZARD_CANCEL;
         });
       },
       CItemWizard::MODE_CREATE},
      {"growth page after choosing a growth option",
       [&] {
         script.picker.push_back(ScriptedWizard::PickNext(ItemTestTables::kPetEgg));
         script.growth.push_back([](CGrowthOptions& g) {
           g.AddCandidate(0);
           return WIZARD_CANCEL;
         });
       },
       CItemWizard::MODE_CREATE},
      {"option page of an edit, after Create wrote into the page's item",
       [&] {
         // An edit starts on the option page, so this step runs before the picker step queued
         // after it. Create has already written maximum values when the page returns WIZARD_PREV,
         // and the cancel in the picker must still keep them from the caller's item.
         script.options.push_back([](CItemOptions& o) {
           o.SetValueMode(CItemOptions::VALUE_MAXIMUM);
           o.Create();
           return WIZARD_PREV;
         });
         script.picker.push_back([](CItemPicker&) { return WIZARD_CANCEL; });
       },
       CItemWizard::MODE_EDIT},
  };
  for (const auto& c : cases) {
    // The steps are queued here rather than when the table is built, so a run finds only those of
    // its own case.
    c.script();
    ITEMDATA item = original;
    // The growth record is shared by all runs, so it is reset each time. Its level 33 differs from
    // the 12 that the Pet Egg's page would write.
    growth = keep;
    EXPECT_EQ(Run(&item, c.mode), 0) << c.where;
    EXPECT_EQ(std::memcmp(&item, &original, sizeof item), 0) << c.where;
    EXPECT_EQ(growth.level, 33) << c.where;
    EXPECT_FALSE(filled) << c.where;
  }
}

TEST_F(ItemWizardTest, ItemsOfTypes14And16AskTheirAmountWithinOneToNinetyNine) {
  struct {
    int id;
    int32_t typed;
    int32_t amount;
  } cases[] = {{ItemTestTables::kPotion, 0, 1},
               {ItemTestTables::kPotion, -5, 1},
               {ItemTestTables::kPotion, 150, 99},
               {ItemTestTables::kQuestScroll, 42, 42}};
  for (const auto& c : cases) {
    script.picker.push_back(ScriptedWizard::PickNext(c.id));
    // The step may hold the case by reference because it runs inside Run, within the same pass of
    // the loop. Returning 1 accepts the dialog.
    script.amount.push_back([&c](CInputNumber& a) {
      EXPECT_EQ(a.m_Prompt, "Input value of item amount.");
      EXPECT_TRUE(a.Ok(std::to_string(c.typed), nullptr));
      return 1;
    });
    ITEMDATA item{};
    ASSERT_EQ(Run(&item), 1);
    // The dialog takes any whole number and the limit is applied afterwards: 0 and -5 are raised
    // to 1, 150 is cut to 99, and 42 passes unchanged.
    EXPECT_EQ(item.amount, c.amount) << c.typed;
    if (c.id == ItemTestTables::kQuestScroll) {
      EXPECT_EQ(item.grade, GRADE_QUEST) << "5000..5999";
    }
  }
  // The script records the pages of all four runs in one list, so an option page opened in any of
  // them would appear here.
  EXPECT_EQ(script.runs,
            (std::vector<std::string>{"picker", "amount", "picker", "amount", "picker", "amount", "picker", "amount"}))
      << "Next on those types goes straight to completion";
}

TEST_F(ItemWizardTest, PickerCreateFollowsTheBaseItemsType) {
  // Makes a picker step that ends with Create instead of Next. The mode has to be set before Find,
  // which reads the text as an id or a name accordingly, and SelectRow makes the single match the
  // picker's base item.
  auto pickCreate = [](int id) {
    return [id](CItemPicker& p) {
      p.SetMode(CItemPicker::BY_ID);
      p.SetSearchText(std::to_string(id));
      p.Find();
      p.SelectRow(0);
      return static_cast<int>(WIZARD_CREATE);
    };
  };
  // Types 8, 9, 11 and items with a special record go to the option page; others complete.
  script.picker.push_back(pickCreate(ItemTestTables::kArrow));
  script.options.push_back([](CItemOptions& o) {
    EXPECT_EQ(o.ItemId(), 0) << "the option page is set to no item";
    return o.Create();
  });
  ITEMDATA item{};
  ASSERT_EQ(Run(&item), 1);
  // The option page worked with item id 0, yet the finished item has the arrow's id: completion
  // takes it from the picker's base.
  EXPECT_EQ(item.id, ItemTestTables::kArrow);

  script.picker.push_back(pickCreate(ItemTestTables::kSetHelm));
  script.options.push_back([](CItemOptions& o) {
    // Nothing was inserted by the step, so both names were put there before it ran. They keep the
    // record's order, 401 before 201, and are not sorted by id.
    EXPECT_EQ(o.ChosenNames(), (std::vector<std::string>{"Life", "Dex +"})) << "the special record's options";
    return o.Create();
  });
  ASSERT_EQ(Run(&item), 1);
  EXPECT_EQ(item.option_id[0], 401);
  EXPECT_EQ(item.option_id[1], 201);

  // The two runs above have left their pages in the list, so it is emptied to show this run alone.
  script.runs.clear();
  script.picker.push_back(pickCreate(ItemTestTables::kSword));
  ASSERT_EQ(Run(&item), 1);
  EXPECT_EQ(script.runs, std::vector<std::string>{"picker"}) << "a plain type completes at once";

  // Create before any row was ever chosen completes with the picker's base as it stands.
  CItemPicker fresh(t.table, prompt);
  // The fixture's picker still has the sword as its base, so a second picker and wizard are needed
  // to see a base that no row has set. The item also still holds the sword's id, which makes the 0
  // below a written value.
  CItemWizard other(t.table, &t.colors, prompt, fresh);
  other.SetDialogs(&script);
  script.picker.push_back([](CItemPicker&) { return static_cast<int>(WIZARD_CREATE); });
  ASSERT_EQ(other.Run(&item, CItemWizard::MODE_CREATE, &growth), 1);
  EXPECT_EQ(item.id, 0);
}

TEST_F(ItemWizardTest, OptionPageOffersOptionsAroundTheLevelCentre) {
  struct {
    int id;
    int low, high;
  } cases[] = {{ItemTestTables::kPlus3Sword, 17, 37},
               {ItemTestTables::kPlus10Sword, 80, 90},
               {ItemTestTables::kRing, 0, 15},
               {ItemTestTables::kSword, 0, 10}};
  for (const auto& c : cases) {
    script.picker.push_back(ScriptedWizard::PickNext(c.id));
    script.options.push_back([&c](CItemOptions& o) {
      // Without this check an empty list would pass the level and order checks below, as their
      // loops would not run.
      EXPECT_FALSE(o.Offered().empty()) << c.id;
      for (const OPTIONS* opt : o.Offered()) {
        EXPECT_GE(opt->level, c.low) << c.id;
        EXPECT_LE(opt->level, c.high) << c.id;
        // Growth options are ruled out only for the items whose range starts above 0; for the ring
        // and the sword this check does not apply.
        EXPECT_FALSE(IsGrowthOptionId(opt->id) && c.low > 0) << c.id;
      }
      // The list shows the table (sorted by id, descending) in reverse: ascending ids.
      for (size_t i = 1; i < o.Offered().size(); ++i) EXPECT_LT(o.Offered()[i - 1]->id, o.Offered()[i]->id);
      return WIZARD_CANCEL;
    });
    ITEMDATA item{};
    EXPECT_EQ(Run(&item), 0);
  }
}

TEST_F(ItemWizardTest, OptionPageInsertionValuesAndSorting) {
  // The page is driven directly here, without a wizard run. The item, the base item and the value
  // mode are set before Open, and Create later writes into the item given to SetItem.
  CItemOptions& o = wizard.Options();
  ITEMDATA item{};
  o.SetItem(&item);
  o.SetBaseItem(ItemTestTables::kSword, 20);
  o.m_nValueMode = CItemOptions::VALUE_MINIMUM;
  o.Open();
  ASSERT_TRUE(o.Insert(*t.table.GetOption(101)));
  // Options 101 and 102 share a group, and a group may be chosen once. The refused option takes no
  // place, so 301 goes into place 1.
  EXPECT_FALSE(o.Insert(*t.table.GetOption(102))) << "same group 1";
  EXPECT_EQ(prompt.LastMessage(), "Already insert option.");
  EXPECT_EQ(prompt.messages.back().caption, "Error");
  ASSERT_TRUE(o.Insert(*t.table.GetOption(301)));
  // The minimum mode gives each inserted option the low end of its range: 1 for 101 and 10 for
  // 301.
  EXPECT_EQ(o.Value(0), 1);
  EXPECT_EQ(o.Value(1), 10);
  prompt.Clear();
  EXPECT_FALSE(o.InsertOffered(-1));
  EXPECT_EQ(prompt.LastMessage(), "Please select item.");

  CItemOptions::PlaceInfo info = o.SelectChosen(1);
  // Both ends of 10 ~ 20 are offered, which makes 11 values. The selection is a position among
  // them, so the value 17 is found at 17 - 10 = 7.
  EXPECT_EQ(info.values.size(), 11u);
  EXPECT_EQ(info.selected, 0);
  EXPECT_EQ(info.text, "OptionID: 301\r\nValue: 10 ~ 20");
  o.SetChosenValue(1, 17);
  EXPECT_EQ(o.SelectChosen(1).selected, 7);
  // Choosing a mode recomputes every chosen option, so the 17 set by hand is lost and becomes 20.
  o.SetValueMode(CItemOptions::VALUE_MAXIMUM);
  EXPECT_EQ(o.Value(0), 5);
  EXPECT_EQ(o.Value(1), 20);

  // Deleting leaves a gap and does not move the later options up: 301 stays in place 1, and the
  // next insertion fills place 0.
  o.DeleteChosen(0);
  EXPECT_EQ(o.ChosenNames(), std::vector<std::string>{" Fire"});
  ASSERT_TRUE(o.Insert(*t.table.GetOption(102))) << "group 1 is free again";
  EXPECT_EQ(o.Place(0).id, 102) << "the first empty place takes it";

  // Header clicks sort the table ascending first, then by turns; the list shows it reversed.
  o.SortByColumn(1);
  ASSERT_GE(o.Offered().size(), 2u);
  // After the first click the table is ascending, so the reversed list starts with the highest id;
  // the second click turns both round.
  EXPECT_GT(o.Offered()[0]->id, o.Offered()[1]->id);
  o.SortByColumn(1);
  EXPECT_LT(o.Offered()[0]->id, o.Offered()[1]->id);
  EXPECT_EQ(o.OfferedName(0)[0] != ' ', true) << "names shown without a leading blank";

  // Create writes the places, the grade rule and the colour id of the chosen entry.
  ASSERT_EQ(o.Colors().size(), 3u);
  o.m_nColorPos = 2;
  o.m_nGradeIndex = 0;
  EXPECT_EQ(o.Create(), WIZARD_CREATE);
  EXPECT_EQ(item.color, 5) << "the entry's id, not its position";
  // The places are written as they stand, so 102 comes first although it was inserted after 301.
  EXPECT_EQ(item.option_id[0], 102);
  EXPECT_EQ(item.option_id[1], 301);
  // A grade index of 0 applies the rule, and two options on this sword make it general.
  EXPECT_EQ(item.grade, GRADE_GENERAL);
}

TEST_F(ItemWizardTest, AGrowthItemTakesItsOptionsLevelByLevelAndAlwaysEndsUpgradeable) {
  script.picker.push_back(ScriptedWizard::PickNext(ItemTestTables::kPetEgg));
  script.growth.push_back([this](CGrowthOptions& g) {
    EXPECT_EQ(g.m_nBiteId, ItemTestTables::kPetEgg);
    EXPECT_EQ(g.m_ItemName, "Pet Egg");
    EXPECT_EQ(g.m_nLevel, 12);
    EXPECT_EQ(g.m_nHp, 90) << "the base item's durability";
    EXPECT_EQ(g.m_nTemper, 0) << "Gentle";
    // First counted record with options: 9001 and 9002.
    EXPECT_TRUE(g.m_bNextOptionEnabled);
    EXPECT_FALSE(g.m_bPageNextEnabled);
    std::vector<int> ids;
    for (const OPTIONS* o : g.Candidates()) ids.push_back(o->id);
    EXPECT_EQ(ids, (std::vector<int>{9001, 9002}));
    // The argument is a position among the candidates, so 1 picks 9002. The candidates are then
    // replaced by those of the next record that has options.
    g.AddCandidate(1);
    EXPECT_TRUE(g.m_bPrevEnabled);
    ids.clear();
    for (const OPTIONS* o : g.Candidates()) ids.push_back(o->id);
    EXPECT_EQ(ids, (std::vector<int>{9003, 9011})) << "the next record (the empty one passed over)";
    // Removing the choice also steps back to the first record. The 0 added next therefore means
    // 9001 again, and the 1 after it means 9011 from the second record.
    g.RemoveLast();
    EXPECT_FALSE(g.m_bPrevEnabled);
    EXPECT_FALSE(g.m_bPageNextEnabled);
    g.AddCandidate(0);
    g.AddCandidate(1);
    EXPECT_FALSE(g.m_bNextOptionEnabled) << "the table has no more";
    EXPECT_TRUE(g.m_bPageNextEnabled);
    EXPECT_EQ(g.ChosenRows()[1], (std::vector<std::string>{"Claw", "9011", "5-15"}));
    g.SetTemper(1);
    // A refused Accept reports an error and returns false without closing the page, so the step
    // can try again with other values.
    EXPECT_FALSE(g.Accept("Rex", "12x", "90", "")) << "Exp must be a number";
    EXPECT_EQ(prompt.messages.back().caption, "Error");
    EXPECT_FALSE(g.Accept("Rex", "4294967296", "90", "")) << "Exp beyond its field";
    EXPECT_TRUE(g.Accept("A very long pet name that cannot fit", "4000", "95", "7"));
    // Create on the growth page does not finish the item: it leads to the option page, which shows
    // the chosen growth options and offers no others.
    return WIZARD_CREATE;
  });
  script.options.push_back([](CItemOptions& o) {
    EXPECT_FALSE(o.OfferedEnabled());
    EXPECT_TRUE(o.Offered().empty());
    EXPECT_EQ(o.ChosenNames(), (std::vector<std::string>{"Bite", "Claw"}));
    return o.Create();
  });
  ITEMDATA item{};
  ASSERT_EQ(Run(&item), 1);
  // The flag tells the caller that the growth record was filled in and belongs with the item.
  EXPECT_TRUE(filled);
  EXPECT_EQ(item.id, ItemTestTables::kPetEgg);
  // Two options would make an ordinary sword general; for a growth item the upgradeable grade
  // takes precedence over that rule.
  EXPECT_EQ(item.grade, GRADE_UPGRADEABLE);
  EXPECT_EQ(item.option_id[0], 9001);
  EXPECT_EQ(item.option_id[1], 9011);
  EXPECT_EQ(item.option_value[1], 10) << "the page's average of 5..15";
  EXPECT_EQ(growth.level, 12);
  EXPECT_EQ(growth.exp, 4000u);
  // The hit points are those accepted on the page, not the 90 it started with from the base item.
  EXPECT_EQ(growth.hit_point, 95);
  EXPECT_EQ(growth.temper, 1);
  EXPECT_EQ(growth.sleep_time, 0u) << "SleepTime is shown, not stored";
  EXPECT_EQ(std::strlen(growth.name), 20u) << "cut to the 21-byte field with its NUL";
  EXPECT_GT(growth.remove_time, 1700000000u);
}

TEST_F(ItemWizardTest, GrowthItemsAboveLevelFiftyAreRefused) {
  // The first choice is refused with a message and the wizard opens the picker again, so a second
  // picker step must be ready for it.
  script.picker.push_back(ScriptedWizard::PickNext(ItemTestTables::kOldPet));
  script.picker.push_back(ScriptedWizard::PickNext(ItemTestTables::kPetDragon));
  script.growth.push_back([](CGrowthOptions& g) {
    // Level 50 itself is still allowed and reaches the growth page; only levels above it are
    // refused.
    EXPECT_EQ(g.m_nLevel, 50);
    return WIZARD_CANCEL;
  });
  ITEMDATA item{};
  EXPECT_EQ(Run(&item), 0);
  ASSERT_FALSE(prompt.messages.empty());
  EXPECT_EQ(prompt.messages[0].text, "Cannot create a growth item more 50 level.");
  EXPECT_EQ(script.runs, (std::vector<std::string>{"picker", "picker", "growth"})) << "back to the picker";
}

TEST_F(ItemWizardTest, EditOpensOnTheOptionPageWithTheItemsValues) {
  ITEMDATA item{};
  item.id = ItemTestTables::kSword;
  item.amount = 3;
  item.option_id[0] = 101;
  item.option_value[0] = 2;
  // Place 1 is left empty on purpose: the page must keep the gap and bring 301 back in place 2.
  item.option_id[2] = 301;
  item.option_value[2] = 19;
  item.grade = 2;
  item.color = 1;
  item.serial_count = 77;
  script.options.push_back([](CItemOptions& o) {
    EXPECT_EQ(o.m_nGradeIndex, 2);
    EXPECT_EQ(o.m_nColorPos, 1);
    // The values 2 and 19 are neither the minimum, the average nor the maximum of their ranges,
    // 1..5 and 10..20, so any recomputing on opening would change them.
    EXPECT_EQ(o.Value(0), 2) << "values kept until a mode button is pressed";
    EXPECT_EQ(o.Value(2), 19);
    return o.Create();
  });
  ASSERT_EQ(Run(&item, CItemWizard::MODE_EDIT), 1);
  EXPECT_EQ(script.runs, std::vector<std::string>{"options"});
  EXPECT_EQ(item.option_value[0], 2);
  EXPECT_EQ(item.option_value[2], 19);
  EXPECT_EQ(item.serial_count, 77u) << "an edit keeps the serial";
  EXPECT_EQ(item.amount, 3);
  EXPECT_EQ(item.color, 2) << "colour position 1 is the entry with id 2";
  EXPECT_FALSE(filled);
}

TEST_F(ItemWizardTest, PickerFindsSortsAndSearchesRows) {
  picker.SetSearchText("");
  // Open with an empty search lists nothing, whereas Find with the same empty text, further down,
  // lists all 13 items.
  picker.Open();
  EXPECT_TRUE(picker.Rows().empty()) << "empty search: nothing until Find";
  picker.SetSearchText("Sword");
  picker.Find();
  ASSERT_EQ(picker.Rows().size(), 3u);
  EXPECT_EQ(picker.RowText(0, 1), "100");
  picker.SetSearchText("sword");
  picker.Find();
  EXPECT_TRUE(picker.Rows().empty()) << "case-sensitive";
  picker.SetSearchText("");
  picker.Find();
  ASSERT_EQ(picker.Rows().size(), 13u);
  // TypeSearch returns the row of the first match. SearchOn continues after that row, and from the
  // last match, 11, it wraps round to 10.
  EXPECT_EQ(picker.TypeSearch("Pet"), 10);  // ids ascending: ..., 6012 "Pet Egg"
  EXPECT_EQ(picker.SearchOn(), 11);
  EXPECT_EQ(picker.SearchOn(), 10) << "from the start when nothing follows";
  picker.SortByColumn(0);
  // The plus sign sorts before letters, so this name is first in ascending order and last, in row
  // 12, once the second click reverses it.
  EXPECT_EQ(picker.RowText(0, 0), "+10 Great Sword");
  picker.SortByColumn(0);
  EXPECT_EQ(picker.RowText(12, 0), "+10 Great Sword");
  // Rows are counted in the current sort order, so the row is selected only after the sorting
  // above has put the +10 sword at 12.
  std::string text = picker.SelectRow(12);
  EXPECT_EQ(picker.Base().id, ItemTestTables::kPlus10Sword);
  EXPECT_NE(text.find("Weight : 10\r\nPrice : 250\r\n"), std::string::npos) << text;
  // With no row selected, Next returns 0 and shows a message instead of moving on, even though a
  // base item is already set.
  EXPECT_EQ(picker.Next(-1), 0);
  EXPECT_EQ(prompt.LastMessage(), "Please select item.");
  // By id, only a number of the id's field is taken.
  picker.SetMode(CItemPicker::BY_ID);
  for (const char* bad : {"40000", "-1", "12a"}) {
    prompt.Clear();
    picker.SetSearchText(bad);
    picker.Find();
    // The 13 rows of the earlier search are gone: a refused id empties the list and does not leave
    // old rows that look like an answer.
    EXPECT_TRUE(picker.Rows().empty()) << bad;
    EXPECT_EQ(prompt.LastMessage(), "Item ID must be a whole number from 0 to 32767.") << bad;
  }
  picker.SetSearchText("6050");
  picker.Find();
  ASSERT_EQ(picker.Rows().size(), 1u);
  // The mode stays as set until it is changed, so without this the Korean text would be refused as
  // an id.
  picker.SetMode(CItemPicker::BY_NAME);
  // Korean names are found by their Korean text.
  picker.SetSearchText("\xED\x99\x8D\xEA\xB8\xB8");
  picker.Find();
  ASSERT_EQ(picker.Rows().size(), 1u);
  // The search text is only the start of this name, so part of a name is enough for Korean as
  // well, and the row gives the full name back in UTF-8.
  EXPECT_EQ(picker.RowText(0, 0), "\xED\x99\x8D\xEA\xB8\xB8\xEB\x8F\x99 Cape");
}

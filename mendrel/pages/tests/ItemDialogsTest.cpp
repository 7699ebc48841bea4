// The small item dialogs: find item over an inventory's rows, the two input
// dialogs, the exp calculator over the exp table, and the growth item lookup
// against the stand-in game server.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "ItemTestTables.h"
#include "ScriptedPrompt.h"
#include "ServersForTests.h"
#include "mendrel/pages/ExpCalc.h"
#include "mendrel/pages/FindItem.h"
#include "mendrel/pages/GrowthLookup.h"
#include "mendrel/pages/InputDlg.h"
#include "mendrel/pages/ToolState.h"
#include "testpeers/gamedata/GameDataServer.h"
#include "testsupport/TempDir.h"

using namespace mendrel;
using namespace mendrel::pages;
using mendrel::pages::testing::ItemTestTables;
using mendrel::pages::testing::ScriptedPrompt;
using testpeers::GameDataServer;

namespace {

// Fields not set here stay zero from the value-initialisation, so rows built with this helper
// differ only in the three values a search is given.
ITEMDATA Item(int16_t id, uint32_t time, uint32_t count) {
  ITEMDATA it{};
  it.id = id;
  it.serial_time = time;
  it.serial_count = count;
  return it;
}

}  // namespace

TEST(FindItem, FindsTheNextRowByIdAndBothSerialWords) {
  ScriptedPrompt prompt;
  CFindItem find(prompt);
  ITEMDATA a = Item(100, 5, 6), b = Item(200, 5, 6), c = Item(100, 1000, 1000), d = Item(100, 5, 6);
  // FindNext answers with positions in this vector: a is 0, b is 1, c is 2 and d is 3. Rows a and
  // d are equal in content, so only the starting mark decides which one is found.
  std::vector<const ITEMDATA*> rows = {&a, &b, &c, &d};
  ASSERT_TRUE(find.SetValues("200", "5", "6"));
  EXPECT_EQ(find.FindNext(rows, -1), 1) << "same serial words, told apart by the id";
  ASSERT_TRUE(find.SetValues("100", "5", "6"));
  EXPECT_EQ(find.FindNext(rows, -1), 0);
  EXPECT_EQ(find.FindNext(rows, 0), 3) << "the search starts after the mark";
  EXPECT_EQ(find.m_nFoundRow, 3);
  EXPECT_TRUE(prompt.messages.empty());
  // This search has to come after the check that no message was shown, since a miss adds one.
  EXPECT_EQ(find.FindNext(rows, 3), -1) << "the mark on the last row searches nothing";
  EXPECT_EQ(prompt.LastMessage(), "Not found item. Just Set first sel.");
  EXPECT_EQ(prompt.messages.back().caption, "Error");
  ASSERT_TRUE(find.SetValues("100", "1000", "1000"));
  EXPECT_EQ(find.FindNext(rows, -1), 2) << "the \"No Serial\" words are a valid search";

  // Each entry spoils a single field, so the refusal can only come from that one. 32768 is one
  // above the largest int16_t id, and 4294967296 is one above the largest uint32_t serial word.
  struct {
    const char *id, *time, *count;
  } bad[] = {{"", "1", "1"}, {"32768", "1", "1"}, {"-1", "1", "1"}, {"1", "4294967296", "1"}, {"1", "1", "x"}};
  for (const auto& v : bad) {
    prompt.Clear();
    EXPECT_FALSE(find.SetValues(v.id, v.time, v.count)) << v.id << "/" << v.time << "/" << v.count;
    EXPECT_EQ(prompt.messages.size(), 1u);
  }
  // The 100 comes from the last accepted call. Entries such as 1/4294967296/1 have a good id and a
  // bad serial, so storing the id before checking the rest would leave 1 here.
  EXPECT_EQ(find.m_nItemId, 100u) << "a refused value leaves the last ones";
}

TEST(InputDialogs, EmptyInputIsRefusedOnlyWhereAValueIsNeeded) {
  CInputText text;
  EXPECT_TRUE(text.Insert("")) << "the dialog ends as it always did";
  EXPECT_EQ(text.m_Status, "Search key is empty.");
  // Without this flag an empty text only sets the status line and Insert still returns true; with
  // it, the same text is refused.
  text.m_bRequireValue = true;
  EXPECT_FALSE(text.Insert(""));
  EXPECT_TRUE(text.Insert("Dragons"));
  EXPECT_EQ(text.m_Input, "Dragons");
  // An accepted text also clears the status that the refused empty one left behind.
  EXPECT_EQ(text.m_Status, "");

  CInputNumber number;
  std::string why;
  EXPECT_FALSE(number.Ok("", &why));
  EXPECT_FALSE(why.empty());
  EXPECT_FALSE(number.Ok("12a", &why));
  EXPECT_FALSE(number.Ok("2147483648", &why));
  // Blanks around the number are accepted, and the lowest 32-bit value is still in range, while
  // 2147483648 above is one past the highest.
  EXPECT_TRUE(number.Ok(" -2147483648 ", &why));
  EXPECT_EQ(number.m_nNumber, INT32_MIN);
  EXPECT_TRUE(number.Ok("150", nullptr));
  EXPECT_EQ(number.m_nNumber, 150);
}

TEST(ExpCalc, AmountFollowsPercentAndLevelAndProgressStaysWithinTheTable) {
  testsupport::TempDir dir;
  ItemTestTables t;
  ASSERT_TRUE(t.Load(dir.Path()));  // level L needs 100 * L * L
  CExpCalc calc(t.table);
  EXPECT_EQ(calc.Open(1), 0);
  ASSERT_EQ(calc.Levels().size(), 10u);
  EXPECT_EQ(calc.Levels()[9], 10);
  ASSERT_TRUE(calc.SetPercent("50"));
  EXPECT_DOUBLE_EQ(calc.Experience(), 50.0) << "half of level 1 (level 0 needs nothing)";
  calc.SelectLine(2);  // level 3: 900 - 400
  EXPECT_DOUBLE_EQ(calc.Experience(), 250.0) << "a new line recomputes at once";
  // The base is the step between two levels, so the full share of level 3 is 900 - 400 = 500, not
  // the 900 the level needs in total.
  ASSERT_TRUE(calc.SetPercent("100"));
  EXPECT_DOUBLE_EQ(calc.Experience(), 500.0);
  ASSERT_TRUE(calc.SetPercent("-10"));
  EXPECT_DOUBLE_EQ(calc.Experience(), -50.0) << "a negative share is subtracted by the page";
  EXPECT_FALSE(calc.SetPercent("ten"));
  // The refused text leaves the share at -10, so the amount is still a tenth of 500, negated.
  EXPECT_DOUBLE_EQ(calc.Experience(), -50.0);
  calc.SelectLine(-1);
  EXPECT_DOUBLE_EQ(calc.Experience(), 0.0) << "no line: nothing";
  EXPECT_EQ(calc.Open(77), -1) << "a level the table lacks selects nothing";
  EXPECT_DOUBLE_EQ(calc.Experience(), 0.0);

  // The page shows the progress after applying: within 0..100 for every level and share.
  for (int level : calc.Levels()) {
    // Shares outside 0..100 push the sum past both ends of the table. Level 1 at -50 gives 0 - 50,
    // which is raised to 0 below; level 10 at 250 gives 8100 + 4750 = 12850, above the 10000 of
    // the last level, and must still show at most 100.
    for (double pct : {-50.0, 0.0, 37.5, 100.0, 250.0}) {
      double base = t.table.GetLevelToExp(level - 1);
      double exp = base + calc.Compute(level, pct);
      double shown = t.table.GetPercentFromExp(exp < 0 ? 0 : exp);
      EXPECT_GE(shown, 0.0) << level << "/" << pct;
      EXPECT_LE(shown, 100.0) << level << "/" << pct;
    }
  }
}

class GrowthLookupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(game.Start());
    GROWTHITEM g{};
    g.serial_count = 102;
    g.serial_time = 1765200100u;
    g.level = 12;
    g.exp = 14400;
    // The record is stored as its raw bytes under the same count and time that it carries inside,
    // which is the pair the lookup asks for.
    ASSERT_TRUE(game.PutGrowthItem(
        102, 1765200100u,
        std::vector<uint8_t>(reinterpret_cast<uint8_t*>(&g), reinterpret_cast<uint8_t*>(&g) + sizeof g)));
    std::ofstream("Option.ini") << "[ServerList]\nName:!FileCertify\nIP:127.0.0.1\nPort:1\n"
                                << "Name:@Manager\nIP:127.0.0.1\nPort:2\n"
                                << "Name:Lanos\nIP:127.0.0.1\nPort:" << game.Port() << "\n"
                                << "Name:Second\nIP:127.0.0.1\nPort:" << game.Port() << "\n";
    ASSERT_EQ(state.DataList().OpenDataFile("Option.ini", 0), 1);
    state.SetOperatorName("opname");
    state.SetPrompt(&prompt);
  }
  mendrel::testing::CTestWorkDir dir;
  GameDataServer game;
  CToolState state;
  ScriptedPrompt prompt;
};

TEST_F(GrowthLookupTest, ASerialTheServerHoldsAndOneItDoesNot) {
  CGrowthLookup lookup(state);
  // The two entries whose names begin with "!" and "@" are in the data list but are not offered
  // for a lookup.
  EXPECT_EQ(lookup.Servers(), (std::vector<std::string>{"Lanos", "Second"}));
  ASSERT_EQ(lookup.Make("Lanos", "102", "1765200100"), 1);
  EXPECT_EQ(prompt.LastMessage(), "has it.");
  EXPECT_EQ(prompt.messages.back().caption, "");
  EXPECT_EQ(lookup.Result(), "Level: 12\r\nExp: 14400\r\n");
  auto reqs = game.Requests();
  ASSERT_FALSE(reqs.empty());
  const auto& r = reqs.back();
  EXPECT_EQ(r.Command(), 25);
  // Word takes a byte offset and the key begins at byte 1 of the request, so the time, four bytes
  // into the key, is read at 5.
  EXPECT_EQ(r.Word(1), 102u) << "serial count at key byte 0";
  EXPECT_EQ(r.Word(5), 1765200100u) << "serial time at key byte 4";

  prompt.Clear();
  EXPECT_EQ(lookup.Make("Lanos", "1000", "1000"), 0);
  ASSERT_GE(prompt.messages.size(), 2u);
  EXPECT_EQ(prompt.messages[0].text, "Not found file.") << "the transfer's own message first";
  EXPECT_EQ(prompt.LastMessage(), "Nothing");
  // A miss also empties the result, so the level and exp of the lookup before it are not left on
  // show.
  EXPECT_EQ(lookup.Result(), "");

  prompt.Clear();
  game.DenyCommand(25);
  // The serial is the one found earlier, so the denied command is the only reason for this
  // failure.
  EXPECT_EQ(lookup.Make("Lanos", "102", "1765200100"), 0);
  EXPECT_EQ(prompt.messages[0].text, "Access denied.");
  EXPECT_EQ(prompt.LastMessage(), "Nothing");

  prompt.Clear();
  EXPECT_EQ(lookup.Make("Nowhere", "1", "1"), 0) << "a server the data list lacks";
  EXPECT_EQ(lookup.Make("Lanos", "1", "-1"), 0) << "a serial outside its field";
  EXPECT_EQ(prompt.LastMessage(), "A serial must be a whole number from 0 to 4294967295.");
}

// A reply of result 0 that is not an 84-byte record is "Nothing", never a
// growth record of level 0.
TEST_F(GrowthLookupTest, AReplyOfAnotherLengthIsNothing) {
  CGrowthLookup lookup(state);
  for (int32_t length : {-1, 83, 85}) {
    GameDataServer::Misbehaviour m;
    m.lengthFaultCommand = kGameGetGrowthItem;
    m.lengthFault = length;
    game.SetMisbehaviour(m);
    prompt.Clear();
    EXPECT_EQ(lookup.Make("Lanos", "102", "1765200100"), 0) << length;
    EXPECT_EQ(prompt.LastMessage(), "Nothing") << length;
    EXPECT_EQ(lookup.Result(), "") << length;
  }
}

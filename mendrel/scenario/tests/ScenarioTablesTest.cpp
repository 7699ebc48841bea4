/*
 * Pins the fixed tables of the scenario language: commands, keywords, operator priorities and key
 * lists. Most tests read the tables directly, but the key lookup belongs to an engine and reports
 * a miss through the engine's owner, so that test uses the rig and its recorded lines. A miss
 * looks different from one lookup to another: display names come back empty, priority rows and
 * command syntax come back null, and keys give -1.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "ScenarioTestSupport.h"
#include "mendrel/scenario/ScenarioKeys.h"
#include "mendrel/scenario/ScenarioTables.h"

namespace mendrel {
namespace {

TEST(ScenarioTablesTest, CommandTableHoldsEveryCommandOnceInPickListOrder) {
  int count = 0;
  std::set<int> codes;
  // The table ends with a row of code 0, which is not counted, so no real command can use that
  // code.
  for (const SCENARIO_COMMAND* c = ScenarioCommandTable; c->code != 0; ++c, ++count) {
    // insert reports false in second when the code is already in the set, which catches a command
    // listed twice.
    EXPECT_TRUE(codes.insert(c->code).second) << c->name;
    EXPECT_EQ(c->zero, 0);
    EXPECT_TRUE(c->type >= 0 && c->type <= 3) << c->name;
  }
  EXPECT_EQ(count, kScenarioCommandCount);
  // The ends and a few rows of the middle pin the order of the pick list.
  EXPECT_STREQ(ScenarioCommandTable[0].name, "GetCurrentDayTime");
  EXPECT_STREQ(ScenarioCommandTable[9].name, "IsDeadExA");
  EXPECT_STREQ(ScenarioCommandTable[29].name, "SetTimer");
  EXPECT_STREQ(ScenarioCommandTable[40].name, "AutoObjCount");
  EXPECT_STREQ(ScenarioCommandTable[60].name, "Force");
}

TEST(ScenarioTablesTest, CommandRowsCarryTheirTypeParamPeriodAndSyntax) {
  // Rows are found by code, which is not their place in the table: SetTimer has code 30 but stands
  // at index 29, and AutoObjCount has code 47 but stands at index 40.
  struct Case {
    int code;
    const char* name;
    int type, param, period;
    const char* syntax;
  } cases[] = {
      {10001, "Random", 2, 0, 0, "[outHandle] [min] [max]"},
      {51, "SendToZoneA", 1, 7, 0, "[Zone Number] [ctr or msg] [Data Code] (signal [Handle] and value [Value])"},
      {30, "SetTimer", 3, 0, 0, "[Handle] [Delay] then [Label]"},
      {47, "AutoObjCount", 3, 0, 1000,
       "[Event Handle] ['chr' or 'npc'] [min number] (tochar [index] or tozone [zone] or toparty [index]) then "
       "[Label]"},
      {40, "TimeLimitE", 3, 0, 10000,
       "[Handle] [Time Minute Value] then [Label] (touser [user handle] or toparty [user handle]"},
      {31, "NpcSayE", 3, 0, 30000, "[Handle] [Npc Handle] [Ment]"},
      {46, "IsDeadNpcFromCodeE", 3, 6, 0, "[Zone] [NpcCode] then [Label]"},
      {45, "DoorPickJoinE", 3, 102, 0, "[Empty User Handle] [Door ID] then [Label]"},
      {6, "CreateNpcH", 2, 0, 0,
       "[Handle] [NPC Code] [Zone] [x,y,z] (dir [Directon] or rd [Radius] or union [UnionCode Handle] or reaction "
       "[number] or aipattern [number]"},
      {11, "IsDeadExA", 0, 0, 0, "[NPC Code]"},
      {7, "NoticeA", 1, 0, 0, ""},
  };
  for (const Case& c : cases) {
    const SCENARIO_COMMAND* row = FindScenarioCommand(c.code);
    // Stops the test here on a missing row, because the lines below read through the pointer.
    ASSERT_NE(row, nullptr) << c.name;
    EXPECT_STREQ(row->name, c.name);
    EXPECT_EQ(row->type, c.type) << c.name;
    EXPECT_EQ(row->param, c.param) << c.name;
    EXPECT_EQ(row->period, c.period) << c.name;
    EXPECT_STREQ(row->syntax, c.syntax) << c.name;
  }
}

TEST(ScenarioTablesTest, KeywordLookupsAndDisplayNames) {
  EXPECT_STREQ(SequenceName(SEQ_SET), "Set");
  EXPECT_STREQ(SequenceName(SEQ_CONTROL), "Control");
  EXPECT_STREQ(SequenceName(SEQ_NOTHING), "");  // code 10 has no keyword
  EXPECT_STREQ(SequenceName(0), "");
  EXPECT_EQ(FindSequenceKeyword(SEQ_HOME)->kind, SEQ_KIND_NONE);
  EXPECT_EQ(FindSequenceKeyword(SEQ_GOTO)->kind, SEQ_KIND_ARGUMENT);
  EXPECT_EQ(FindSequenceKeyword(SEQ_SET)->kind, SEQ_KIND_COMMAND_ARG);
  EXPECT_STREQ(ControlName(CTRL_ELSE_IF), "Else If");
  EXPECT_STREQ(ControlName(CTRL_EXPRESSION), "Expression");
  EXPECT_STREQ(ControlName(CTRL_JUMP_IF_FALSE), "");  // internal, no keyword
  EXPECT_STREQ(CommandName(2), "SendMentA");
  EXPECT_STREQ(CommandName(9999), "");  // unknown codes display empty
  // Unlike the name, the syntax of an unknown code is null and not empty, so a caller has to test
  // it before using it as text.
  EXPECT_EQ(CommandSyntax(9999), nullptr);
  EXPECT_STREQ(CommandSyntax(100), "[Operator] [Value] [then [Label]] (else [Label])");
}

TEST(ScenarioTablesTest, OperatorPrioritiesAsTheLanguageDefinesThem) {
  // An operator has one priority while it waits on the stack and another when it arrives. The two
  // are equal in these cases except for 19 and 20, which hold 5 on the stack and 0 on arrival.
  struct Case {
    int op, inStack, incoming;
  } cases[] = {{6, 10, 10}, {7, 3, 3},  {13, 3, 3}, {14, 4, 4}, {15, 2, 2}, {16, 2, 2},
               {17, 1, 1},  {18, 1, 1}, {19, 5, 0}, {20, 5, 0}, {21, 3, 3}, {22, 3, 3}};
  for (const Case& c : cases) {
    const OPERATOR_PRIORITY* row = FindOperatorPriority(c.op);
    ASSERT_NE(row, nullptr) << c.op;
    EXPECT_EQ(row->inStack, c.inStack) << c.op;
    EXPECT_EQ(row->incoming, c.incoming) << c.op;
  }
  // Square brackets count as operator characters but have no priority row, so code that looks up a
  // priority must be ready for null.
  EXPECT_EQ(FindOperatorPriority(OP_OPEN_BRACKET), nullptr);
  EXPECT_EQ(FindOperatorPriority(OP_CLOSE_BRACKET), nullptr);
}

TEST(ScenarioTablesTest, OperatorCharsAreTheFirstBytesOfTheOperatorKeys) {
  // Passing this test does not make a word an operator: "i" is accepted here, yet scripts also use
  // it as a handle name. The cast keeps the value from going negative where char is signed.
  for (char c : std::string("><=!+-*/()|&[]iescwt")) EXPECT_TRUE(IsOperatorChar(static_cast<unsigned char>(c))) << c;
  for (char c : std::string("_?%.,;a1 ")) EXPECT_FALSE(IsOperatorChar(static_cast<unsigned char>(c))) << c;
  EXPECT_FALSE(IsOperatorChar(0));
  // A byte above 127, as found in double-byte text, is not an operator character.
  EXPECT_FALSE(IsOperatorChar(0xB0));
}

TEST(ScenarioTablesTest, FindKeyIsExactAndPrintsAMissingWord) {
  test::Rig rig;
  struct Case {
    const KEY_LIST* list;
    const char* word;
    int32_t value;
  } cases[] = {
      {InfoKeyList, "level", 1},                                          // stands twice; the first wins
      {InfoKeyList, "year", 47},                                          // the last row
      {InfoKeyList, "Level", -1},                                         // case-sensitive
      {DataKindKeyList, "message", 10008}, {InfoKeyList, "message", -1},  // only in the list that holds it
      {DataKindKeyList, "cnt", 10005},     {OperatorKeyList, ">=", 9},   {OperatorKeyList, "<>", 13},
      {OperatorKeyList, "=>", -1},         {SwitchKeyList, "town", 1},   {SwitchKeyList, "ON", -1},
  };
  for (const Case& c : cases) {
    // Cleared for each case, so that a line found below can only come from this lookup.
    rig.owner.lines.clear();
    EXPECT_EQ(rig.engine.FindKey(c.list, c.word), c.value) << c.word;
    // -1 marks a miss, which must print exactly one line naming the word; a hit prints nothing.
    if (c.value == -1) {
      ASSERT_EQ(rig.owner.lines.size(), 1u) << c.word;
      EXPECT_EQ(rig.owner.lines[0], std::string("Not found value of key. (") + c.word + ")");
    } else {
      EXPECT_TRUE(rig.owner.lines.empty()) << c.word;
    }
  }
  rig.owner.lines.clear();
  // A null word is treated as a miss, and the message shows NULL in its place.
  EXPECT_EQ(rig.engine.FindInfo(nullptr), -1);
  ASSERT_EQ(rig.owner.lines.size(), 1u);
  EXPECT_EQ(rig.owner.lines[0], "Not found value of key. (NULL)");
}

}  // namespace
}  // namespace mendrel

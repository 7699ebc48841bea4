/*
 * Checks how scenario rows are shown, edited and copied as text, with no engine or thread
 * involved. The rows come from test::MakeRows. The view turns a row into keyword, command name and
 * argument, says which of its four columns can be edited, and writes lists of rows as
 * tab-separated lines that can be read back. Showing a row can also change it, so the row is
 * checked after the call along with the returned text.
 */
#include <gtest/gtest.h>

#include "ScenarioTestSupport.h"
#include "mendrel/scenario/ScenarioRowView.h"

namespace mendrel {
namespace {

TEST(ScenarioRowViewTest, ShowsRowsByTheirKeywordAndNormalizesThem) {
  struct Case {
    test::Row row;
    bool shown;
    const char *sequence, *command, *argument;
    // The command left in the row after it was shown. Set and Control rows keep theirs, while a
    // Goto row that came in with 2 goes out with 0.
    int32_t commandAfter;
  } cases[] = {
      {{SEQ_SET, 2, "hello"}, true, "Set", "SendMentA", "hello", 2},
      {{SEQ_SET, 9999, "x"}, true, "Set", "", "x", 9999},  // unknown command: empty name
      {{SEQ_CONTROL, CTRL_ELSE_IF, "a > 1"}, true, "Control", "Else If", "a > 1", CTRL_ELSE_IF},
      {{SEQ_GOTO, 2, "top"}, true, "Goto", "", "top", 0},  // was a Set row: keeps its argument
      {{SEQ_HOME, 2, "junk"}, true, "Home", "", "", 0},
      {{SEQ_NOTHING, 2, "q"}, false, "", "", "", 2},
      {{0, 0, ""}, false, "", "", "", 0},
  };
  for (const Case& c : cases) {
    SCENARIO_ROW row = test::MakeRows({c.row})[0];
    ScenarioRowText text = ShowScenarioRow(row);
    EXPECT_EQ(text.shown, c.shown) << c.row.argument;
    EXPECT_EQ(text.sequence, c.sequence);
    EXPECT_EQ(text.command, c.command);
    EXPECT_EQ(text.argument, c.argument);
    EXPECT_EQ(row.command, c.commandAfter) << c.sequence;
  }
}

TEST(ScenarioRowViewTest, EditableCellsFollowTheKeywordKind) {
  auto rows = test::MakeRows({{SEQ_SET, 2, ""}, {SEQ_LABEL, 0, ""}, {SEQ_END, 0, ""}, {77, 0, ""}});
  // Indexed by row and then by column 0 to 3, in the same order as the rows above.
  const bool expected[][4] = {
      {false, true, true, true},    // Set: kind 4
      {false, true, false, true},   // Label: kind 3
      {false, true, false, false},  // End: kind 1
      {false, true, true, true},    // no keyword: everything
  };
  for (size_t r = 0; r < rows.size(); ++r)
    for (int column = 0; column < 4; ++column)
      EXPECT_EQ(IsScenarioCellEditable(&rows[r], column), expected[r][column]) << r << " " << column;
  EXPECT_TRUE(IsScenarioCellEditable(nullptr, SCENARIO_COLUMN_SEQ));  // "Add List"
  EXPECT_FALSE(IsScenarioCellEditable(nullptr, SCENARIO_COLUMN_ARGUMENT));
  EXPECT_STREQ(ScenarioRowToolTip(&rows[0]), "[Ment]");
  // Compares pointers, not text: a row with an unknown keyword and no row at all share one
  // tooltip.
  EXPECT_EQ(ScenarioRowToolTip(&rows[3]), ScenarioRowToolTip(nullptr));
}

TEST(ScenarioRowViewTest, ClipboardTextRoundTrips) {
  auto rows = test::MakeRows({{SEQ_SET, 2, "say  two words"}, {SEQ_LABEL, 0, "top"}});
  const std::string text = CopyScenarioRows(rows);
  // Only the first two tabs separate fields, so the double space inside the argument survives the
  // round trip.
  EXPECT_EQ(text, "1\t2\tsay  two words\r\n3\t0\ttop\r\n");
  auto pasted = PasteScenarioRows(text);
  ASSERT_EQ(pasted.size(), 2u);
  EXPECT_EQ(pasted[0].sequence, 1);
  EXPECT_EQ(pasted[0].command, 2);
  EXPECT_STREQ(pasted[0].argument, "say  two words");
  EXPECT_STREQ(pasted[1].argument, "top");
  // A line of 1, a tab, 2, a tab and a text is a "Set" row of "SendMentA".
  auto one = PasteScenarioRows("1\t2\thello there");
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].command, 2);
  EXPECT_STREQ(one[0].argument, "hello there");
  // Spaces separate the fields here as well as tabs. The 400-character argument is cut to 255, the
  // empty lines give no rows, and a lone "5" is a row with just its sequence.
  auto longRow = PasteScenarioRows("1 2 " + std::string(400, 'x') + "\n\n\n5");
  ASSERT_EQ(longRow.size(), 2u);
  EXPECT_EQ(std::string(longRow[0].argument), std::string(255, 'x'));
  EXPECT_EQ(longRow[1].sequence, 5);
  EXPECT_TRUE(PasteScenarioRows("").empty());
}

}  // namespace
}  // namespace mendrel

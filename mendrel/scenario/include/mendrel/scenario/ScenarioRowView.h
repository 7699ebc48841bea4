// How the scenario editor shows, edits and copies script rows, apart from any
// widget: the texts of a row's columns, which cells may be edited, the tool
// tip, and the clipboard text of rows. Texts are code page 949 as the rows
// carry them; the page converts what it shows. Stateless; any thread.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "mendrel/scenario/ScenarioRow.h"

namespace mendrel {

enum ScenarioColumn : int {
  SCENARIO_COLUMN_NUM = 0,
  SCENARIO_COLUMN_SEQ = 1,
  SCENARIO_COLUMN_COMMAND = 2,
  SCENARIO_COLUMN_ARGUMENT = 3,
};

struct ScenarioRowText {
  bool shown = false;  // false: the sequence has no keyword and nothing is shown
  std::string sequence;
  std::string command;
  std::string argument;
};

// Shows a row as the list does. The row is normalized on the way: a keyword
// of kind 1 clears its command and argument, kind 3 its command (so a "Set"
// row turned into "Goto" keeps its argument and loses its command code).
ScenarioRowText ShowScenarioRow(SCENARIO_ROW& row);

// Whether the cell may be edited. row null is the final "Add List" item, which
// allows "Seq" only. A row allows "Seq" always, "Argument" for kinds 3 and 4,
// "Command" for kind 4, and every column when its sequence has no keyword.
bool IsScenarioCellEditable(const SCENARIO_ROW* row, int column);

// The tool tip of a row: its command's syntax; null for no row or an unknown
// command code.
const char* ScenarioRowToolTip(const SCENARIO_ROW* row);

// One "%d\t%d\t%s\r\n" line per row: sequence, command, argument.
std::string CopyScenarioRows(const std::vector<SCENARIO_ROW>& rows);
// Lines split at carriage returns and line feeds (empty lines skipped): first
// word the sequence, second the command (decimal), the rest the argument, cut
// to 255 bytes without splitting a double-byte character.
std::vector<SCENARIO_ROW> PasteScenarioRows(std::string_view text);

}  // namespace mendrel

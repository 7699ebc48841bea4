/*
 * Turns scenario rows into editor text and clipboard text, and clipboard text back into rows. The
 * kind of a row's sequence keyword decides which fields are kept for display and which cells can
 * be edited. Copying writes one line per row as sequence, tab, command, tab, argument, and pasting
 * splits each line back into those three.
 */
#include "mendrel/scenario/ScenarioRowView.h"

#include <cstdio>
#include <cstring>

#include "ScenarioText.h"
#include "common/Functions.h"
#include "mendrel/scenario/ScenarioTables.h"
#include "platform/Text.h"

namespace mendrel {

ScenarioRowText ShowScenarioRow(SCENARIO_ROW& row) {
  ScenarioRowText text;
  const SEQ_KEYWORD* keyword = FindSequenceKeyword(row.sequence);
  if (keyword == nullptr) return text;
  if (keyword->kind == SEQ_KIND_NONE) {
    // The caller's row itself is changed: fields its keyword has no use for are emptied, so a Goto
    // loses its command but keeps its argument.
    row.command = 0;
    std::memset(row.argument, 0, sizeof(row.argument));
  } else if (keyword->kind == SEQ_KIND_ARGUMENT) {
    row.command = 0;
  }
  text.shown = true;
  text.sequence = keyword->name;
  if (row.sequence == SEQ_SET)
    text.command = CommandName(row.command);
  else if (row.sequence == SEQ_CONTROL)
    text.command = ControlName(row.command);
  text.argument = std::string(platform::FieldText(row.argument, sizeof(row.argument)));
  return text;
}

bool IsScenarioCellEditable(const SCENARIO_ROW* row, int column) {
  if (row == nullptr) return column == SCENARIO_COLUMN_SEQ;
  const SEQ_KEYWORD* keyword = FindSequenceKeyword(row->sequence);
  switch (column) {
    case SCENARIO_COLUMN_SEQ: return true;
    case SCENARIO_COLUMN_COMMAND: return keyword == nullptr || keyword->kind == SEQ_KIND_COMMAND_ARG;
    case SCENARIO_COLUMN_ARGUMENT:
      return keyword == nullptr || keyword->kind == SEQ_KIND_ARGUMENT || keyword->kind == SEQ_KIND_COMMAND_ARG;
    default: return false;
  }
}

const char* ScenarioRowToolTip(const SCENARIO_ROW* row) { return row ? CommandSyntax(row->command) : nullptr; }

std::string CopyScenarioRows(const std::vector<SCENARIO_ROW>& rows) {
  std::string text;
  for (const SCENARIO_ROW& row : rows) {
    char head[32];
    // Two int32 values take at most 11 characters each, so with two tabs and the terminator 25 of
    // the 32 bytes are used.
    std::snprintf(head, sizeof(head), "%d\t%d\t", row.sequence, row.command);
    text += head;
    text += platform::FieldText(row.argument, sizeof(row.argument));
    text += "\r\n";
  }
  return text;
}

std::vector<SCENARIO_ROW> PasteScenarioRows(std::string_view text) {
  std::vector<SCENARIO_ROW> rows;
  size_t start = 0;
  // When the text ends in a line break, start equals its size for one last empty pass. The pair
  // "\r\n" also gives an empty line between its two characters; both are skipped.
  while (start <= text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    const std::string line(text.substr(start, end - start));
    start = end + 1;
    if (line.empty()) continue;
    std::string first, second, rest;
    const char* p = AnyOneArg(line.c_str(), first);
    HalfChop(p ? p : "", second, rest);
    SCENARIO_ROW row;
    std::memset(&row, 0, sizeof(row));
    row.sequence = ReadInt(first.c_str());
    row.command = ReadInt(second.c_str());
    platform::CopyCp949(row.argument, sizeof(row.argument), rest);
    rows.push_back(row);
  }
  return rows;
}

}  // namespace mendrel

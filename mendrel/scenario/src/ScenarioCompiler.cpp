// The block compiler: "If", "Else If", "Else", "While" and "End" rows become
// generated labels, "Goto" rows and conditional jumps, so that the step only
// ever runs flat rows.
#include <cstdio>
#include <cstring>
#include <new>

#include "mendrel/scenario/Scenario.h"
#include "platform/Text.h"

namespace mendrel {

// The counter is raised before it is printed, so with 4 stored the buffer gets "_L5" and no two
// calls share a name. Compile does not reset it, so numbering runs on from one compilation to the
// next.
void CScenario::NewLabel(char* buffer, size_t size) { std::snprintf(buffer, size, "_L%d", ++m_nLabelCounter); }

// Null texts are stored as empty strings. Once AddList succeeds the row stays in m_CompiledRows;
// if it fails, the row is still owned here and is deleted.
bool CScenario::AddCompiledRow(int32_t sequence, int32_t command, const char* argument, const char* label) {
  COMPILED_ROW* row = new (std::nothrow) COMPILED_ROW;
  if (row == nullptr) return false;
  std::memset(row, 0, sizeof(*row));
  row->sequence = sequence;
  row->command = command;
  platform::CopyCp949(row->argument, sizeof(row->argument), argument ? argument : "");
  platform::CopyCp949(row->label, sizeof(row->label), label ? label : "");
  if (!m_CompiledRows.AddList(row)) {
    delete row;
    return false;
  }
  return true;
}

// The format must hold exactly one %s, since name is the only argument passed. Setting the flag
// also ends the CompileBlock loops, which unwinds the recursion.
void CScenario::CompileError(int rowIndex, const char* format, const char* name) {
  if (m_bCompileError) return;  // the first fault is the one worth reading
  m_bCompileError = true;
  char text[200];
  std::snprintf(text, sizeof(text), format, name);
  Print("CompileError: row %d, %s\n", rowIndex, text);
}

// The cursor and index are members, so nested blocks continue where the inner one stopped. At the
// end of the list the index stays on the last row read.
const SCENARIO_ROW* CScenario::NextSourceRow() {
  if (m_posSource == 0) return nullptr;
  const auto* row = static_cast<const SCENARIO_ROW*>(m_SourceRows.GetNextItem(m_posSource));
  if (row != nullptr) ++m_nSourceIndex;
  return row;
}

bool CScenario::Compile() {
  m_bCompileError = false;
  m_posSource = m_SourceRows.GetFirstItem();
  // Starts one below zero because NextSourceRow increments on delivery, giving the first row index
  // 0.
  m_nSourceIndex = -1;
  const SCENARIO_ROW* closer = CompileBlock(0);
  // At the outer level nothing may close a block: a stray closing row would
  // otherwise end the compilation and silently drop every row after it.
  if (closer != nullptr && !m_bCompileError)
    CompileError(m_nSourceIndex, "%s has no matching block", ControlName(closer->command));
  m_posSource = 0;
  return !m_bCompileError;
}

// Copies plain rows until a closing row, which it returns without emitting because only the caller
// knows what it closes. Null means either end of input or an error, so callers test
// m_bCompileError first.
const SCENARIO_ROW* CScenario::CompileBlock(int depth) {
  if (depth > kScenarioMaxBlockDepth) {
    CompileError(m_nSourceIndex, "%s", "blocks nested too deeply");
    return nullptr;
  }
  while (!m_bCompileError) {
    const SCENARIO_ROW* row = NextSourceRow();
    if (row == nullptr) return nullptr;
    if (row->sequence != SEQ_CONTROL) {
      AddCompiledRow(row->sequence, row->command, row->argument, "");
      continue;
    }
    switch (row->command) {
      case CTRL_IF: CompileIf(row, depth + 1); break;
      case CTRL_WHILE: CompileWhile(row, depth + 1); break;
      case CTRL_EXPRESSION: AddCompiledRow(SEQ_CONTROL, CTRL_EXPRESSION, row->argument, ""); break;
      case CTRL_ELSE_IF:
      case CTRL_ELSE:
      case CTRL_END: return row;
      default:  // "Switch", "Case", "Break", "Continue" and unknown codes
        break;
    }
  }
  return nullptr;
}

void CScenario::CompileIf(const SCENARIO_ROW* ifRow, int depth) {
  // Saved now because a missing End is noticed only after the index has moved to the last source
  // row.
  const int ifIndex = m_nSourceIndex;
  char next[32], end[32];
  NewLabel(next, sizeof(next));
  NewLabel(end, sizeof(end));
  // With fresh labels, If a, X, Else If b, Y, End becomes: jump if a is false to _L1, X, goto _L2,
  // label _L1, jump if b is false to _L3, Y, label _L3, label _L2.
  AddCompiledRow(SEQ_CONTROL, CTRL_JUMP_IF_FALSE, ifRow->argument, next);
  for (;;) {
    const SCENARIO_ROW* closer = CompileBlock(depth);
    if (m_bCompileError) return;
    if (closer == nullptr) {
      CompileError(ifIndex, "%s is not closed by End", "If");
      return;
    }
    switch (closer->command) {
      case CTRL_ELSE_IF:
        // The branch just finished must skip the remaining ones, so this goto has to precede the
        // label where a false condition lands.
        AddCompiledRow(SEQ_GOTO, 0, end, "");
        AddCompiledRow(SEQ_LABEL, 0, next, "");
        NewLabel(next, sizeof(next));
        AddCompiledRow(SEQ_CONTROL, CTRL_JUMP_IF_FALSE, closer->argument, next);
        break;
      case CTRL_ELSE:
        AddCompiledRow(SEQ_GOTO, 0, end, "");
        AddCompiledRow(SEQ_LABEL, 0, next, "");
        break;
      default:  // "End"
        AddCompiledRow(SEQ_LABEL, 0, next, "");
        AddCompiledRow(SEQ_LABEL, 0, end, "");
        return;
    }
  }
}

// The top label stands before the test, so the closing goto evaluates the condition again on each
// pass. A false condition jumps past that goto to the exit label.
void CScenario::CompileWhile(const SCENARIO_ROW* whileRow, int depth) {
  const int whileIndex = m_nSourceIndex;
  char top[32], exit[32];
  NewLabel(top, sizeof(top));
  NewLabel(exit, sizeof(exit));
  AddCompiledRow(SEQ_LABEL, 0, top, "");
  AddCompiledRow(SEQ_CONTROL, CTRL_JUMP_IF_FALSE, whileRow->argument, exit);
  const SCENARIO_ROW* closer = CompileBlock(depth);
  if (m_bCompileError) return;
  if (closer == nullptr) {
    CompileError(whileIndex, "%s is not closed by End", "While");
    return;
  }
  if (closer->command != CTRL_END) {
    CompileError(m_nSourceIndex, "%s has no matching block", ControlName(closer->command));
    return;
  }
  AddCompiledRow(SEQ_GOTO, 0, top, "");
  AddCompiledRow(SEQ_LABEL, 0, exit, "");
}

}  // namespace mendrel

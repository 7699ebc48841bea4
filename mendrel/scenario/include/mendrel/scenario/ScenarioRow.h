// The script row of a scenario and the codes its fields carry. SCENARIO_ROW is
// the record of the ".sct" file, the item data of the editor list and the
// engine's input, so its layout is fixed: 264 bytes, little-endian.
#pragma once
#include <cstdint>

namespace mendrel {

#pragma pack(push, 1)
struct SCENARIO_ROW {
  int32_t sequence;    // 0   SequenceCode
  int32_t command;     // 4   command code ("Set"), control code ("Control"), else 0
  char argument[256];  // 8   NUL-terminated, code page 949
};
#pragma pack(pop)
static_assert(sizeof(SCENARIO_ROW) == 264, "SCENARIO_ROW is 264 bytes");

enum SequenceCode : int32_t {
  SEQ_SET = 1,
  SEQ_HOME = 2,
  SEQ_LABEL = 3,
  SEQ_GOTO = 4,
  SEQ_END = 5,
  SEQ_DELAY = 6,
  SEQ_HANDLE = 7,
  SEQ_FREE = 8,
  SEQ_PAUSE = 9,
  SEQ_NOTHING = 10,  // no keyword; passed over without effect
  SEQ_CALL = 11,
  SEQ_RETURN = 12,
  SEQ_CONTROL = 13,
};

enum ControlCode : int32_t {
  CTRL_IF = 1,
  CTRL_ELSE_IF = 2,
  CTRL_ELSE = 3,
  CTRL_SWITCH = 4,
  CTRL_CASE = 5,
  CTRL_WHILE = 6,
  CTRL_BREAK = 7,
  CTRL_CONTINUE = 8,
  CTRL_END = 9,
  CTRL_EXPRESSION = 10,
  // Internal: the compiled conditional jump, taken when its condition is 0.
  // It has no keyword and never occurs in a ".sct" file.
  CTRL_JUMP_IF_FALSE = 11,
};

// Which parts of a row a sequence keyword uses.
enum SeqKind : int32_t {
  SEQ_KIND_NONE = 1,         // neither command nor argument
  SEQ_KIND_ARGUMENT = 3,     // argument only
  SEQ_KIND_COMMAND_ARG = 4,  // command (or control code) and argument
};

// One row of the engine's compiled list. Internal to the engine.
struct COMPILED_ROW {
  int32_t sequence;
  int32_t command;
  char argument[256];
  char label[256];  // target of a conditional jump, else empty
};

}  // namespace mendrel

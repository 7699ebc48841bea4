// The constant vocabulary of the scenario language: sequence and control
// keywords, the command table in pick-list order, and the operator priorities
// of expressions. Built into the program; read-only, safe from any thread.
#pragma once
#include <cstdint>

#include "mendrel/scenario/ScenarioRow.h"

namespace mendrel {

#pragma pack(push, 1)
struct SEQ_KEYWORD {
  int32_t code;   // 0   a table ends at code 0
  int32_t kind;   // 4   SeqKind (unused in the control table)
  char name[32];  // 8
};
#pragma pack(pop)
static_assert(sizeof(SEQ_KEYWORD) == 40, "SEQ_KEYWORD is 40 bytes");

// The command codes of "Set" rows, as ScenarioCommandTable lists them.
enum ScenarioCommandCode : uint16_t {
  CMD_GET_CURRENT_DAY_TIME = 10000,
  CMD_RANDOM = 10001,
  CMD_NPC_INFO = 6000,
  CMD_USER_INFO = 6001,
  CMD_PARTY_INFO = 6002,
  CMD_GET_OBJECT_COUNT = 6005,
  CMD_MOVE_NPC = 6100,
  CMD_ZONE_LIMIT = 6200,
  CMD_SEND_COUNT_H = 26,
  CMD_IS_DEAD_EX_A = 11,
  CMD_KILL_NPC_CODE_A = 18,
  CMD_START_EVENT_A = 21,
  CMD_END_EVENT_A = 20,
  CMD_SEND_MENT_A = 2,
  CMD_NOTICE_A = 7,
  CMD_WAIT_READY_A = 10,
  CMD_MOVE_ZONE_TO_ZONE_A = 12,
  CMD_MOVE_ALL_TO_ZONE_A = 13,
  CMD_CREATE_ITEM_A = 19,
  CMD_ZONE_RESET_A = 3,
  CMD_ZONE_KILL_A = 4,
  CMD_OUTOF_NPCIN_ZONE_A = 22,
  CMD_ZONE_NPC_ACTIVE_A = 23,
  CMD_SEND_TO_ALL_A = 50,
  CMD_SEND_TO_ZONE_A = 51,
  CMD_SEND_TO_CHAR_H = 52,
  CMD_SEND_TO_PARTY_H = 55,
  CMD_SET_SERVER_MODE = 2000,
  CMD_SET_ZONE_MODE = 2001,
  CMD_SET_TIMER = 30,
  CMD_RESTORE_H = 24,
  CMD_RESURRECT_NPC_H = 5,
  CMD_IS_DEAD_NPC_H = 1,
  CMD_CREATE_NPC_H = 6,
  CMD_AUTO_CREATE_NPC_A = 27,
  CMD_DESTROY_NPC_H = 9,
  CMD_SAY_H = 8,
  CMD_SHOUT_H = 16,
  CMD_MOVE_USER_TO_ZONE_H = 209,
  CMD_MOVE_PARTY_TO_ZONE_H = 200,
  CMD_AUTO_OBJ_COUNT = 47,
  CMD_TIME_LIMIT_E = 40,
  CMD_NPC_SAY_E = 31,
  CMD_IS_DEAD_NPC_FROM_HANDLE_E = 32,
  CMD_IS_DEAD_NPC_FROM_CODE_E = 46,
  CMD_CHANGE_GRADE_E = 48,
  CMD_MOVE_ZONE_E = 34,
  CMD_PORTAL_OFF_E = 35,
  CMD_DOOR_OFF_E = 36,
  CMD_DOOR_CHANGE_E = 37,
  CMD_JOIN_E = 41,
  CMD_NPC_PICK_JOIN_E = 42,
  CMD_DOOR_PICK_JOIN_E = 45,
  CMD_IF = 100,
  CMD_USER_DATA_CONTROL_H = 1002,
  CMD_MEMBER_DATA_CONTROL_H = 1003,
  CMD_WAIT_TIME = 25,
  CMD_SIEGE = 4000,
  CMD_USE_SKILL = 5000,
  CMD_SHOW_EFFECT = 5001,
  CMD_FORCE = 4001,
};

// How a command takes its argument.
enum ScenarioCommandType : int32_t {
  SCT_PLAIN0 = 0,  // plain command, argument parsed by the command alone
  SCT_PLAIN = 1,
  SCT_HANDLE = 2,  // first word names an existing handle
  SCT_EVENT = 3,   // as SCT_HANDLE, and the handle is armed with the command
};

#pragma pack(push, 1)
struct SCENARIO_COMMAND {
  uint16_t code;     // 0   a table ends at code 0
  uint16_t zero;     // 2
  int32_t type;      // 4   ScenarioCommandType
  int32_t param;     // 8   event kind the host reports for it; 0 = none
  int32_t period;    // 12  re-check interval of an armed handle, ms; 0 = every tick
  char name[32];     // 16
  char syntax[256];  // 48  help text shown as the row's tool tip
};
#pragma pack(pop)
static_assert(sizeof(SCENARIO_COMMAND) == 304, "SCENARIO_COMMAND is 304 bytes");

#pragma pack(push, 1)
struct OPERATOR_PRIORITY {
  int32_t op;        // 0   operator value of OperatorKeyList; a table ends at 0
  int32_t inStack;   // 4   smaller binds tighter
  int32_t incoming;  // 8
};
#pragma pack(pop)
static_assert(sizeof(OPERATOR_PRIORITY) == 12, "OPERATOR_PRIORITY is 12 bytes");

// Operator values of OperatorKeyList; 6 is the bottom of the operator stack.
enum ScenarioOperator : int32_t {
  OP_IF = 0,
  OP_ELSE = 1,
  OP_SWITCH = 2,
  OP_CASE = 3,
  OP_WHILE = 4,
  OP_THEN = 5,
  OP_BOTTOM = 6,
  OP_GREATER = 7,
  OP_LESS = 8,
  OP_GREATER_EQUAL = 9,
  OP_LESS_EQUAL = 10,
  OP_EQUAL = 11,
  OP_NOT_EQUAL = 12,
  OP_DIFFERENT = 13,
  OP_ASSIGN = 14,
  OP_PLUS = 15,
  OP_MINUS = 16,
  OP_MULTIPLY = 17,
  OP_DIVIDE = 18,
  OP_OPEN = 19,
  OP_CLOSE = 20,
  OP_OR = 21,
  OP_AND = 22,
  OP_OPEN_BRACKET = 23,
  OP_CLOSE_BRACKET = 24,
};

constexpr int kScenarioCommandCount = 61;

extern const SEQ_KEYWORD SequenceKeyTable[];
extern const SEQ_KEYWORD ControlKeyTable[];
// kScenarioCommandCount rows in pick-list order, then the end row.
extern const SCENARIO_COMMAND ScenarioCommandTable[];
extern const OPERATOR_PRIORITY OperatorPriorityTable[];

// First row with the code, up to the end row; null when none.
const SEQ_KEYWORD* FindSequenceKeyword(int32_t code);
const SEQ_KEYWORD* FindControlKeyword(int32_t code);
const SCENARIO_COMMAND* FindScenarioCommand(int32_t code);
// Display names: the empty text for an unknown code.
const char* SequenceName(int32_t code);
const char* ControlName(int32_t code);
const char* CommandName(int32_t code);
// The syntax text of a command; null for an unknown code (no tool tip).
const char* CommandSyntax(int32_t code);

// Linear search up to the end row; null when the operator has no row.
const OPERATOR_PRIORITY* FindOperatorPriority(int32_t op);

}  // namespace mendrel

/*
 * Holds the fixed tables behind the scenario language: sequence keywords, control keywords,
 * commands with their syntax texts, and operator priorities. Each table ends in a row whose code
 * is 0, and each lookup walks from the top until it meets the wanted code or that row. The name
 * and syntax functions sit on top of the lookups and turn a miss into a value for display. Nothing
 * here changes at run time, so the returned pointers stay good for the whole program.
 */
#include "mendrel/scenario/ScenarioTables.h"

namespace mendrel {

// The kind says which fields a row with this keyword uses. SEQ_KIND_COMMAND_ARG uses both,
// SEQ_KIND_ARGUMENT the argument alone and SEQ_KIND_NONE neither. ShowScenarioRow empties the
// unused ones, so a wrong kind here would wipe data from rows as they are shown. A new keyword
// must go above the last row and needs a code other than 0, or the search would end at it.
const SEQ_KEYWORD SequenceKeyTable[] = {
    {SEQ_SET, SEQ_KIND_COMMAND_ARG, "Set"},
    {SEQ_HOME, SEQ_KIND_NONE, "Home"},
    {SEQ_LABEL, SEQ_KIND_ARGUMENT, "Label"},
    {SEQ_GOTO, SEQ_KIND_ARGUMENT, "Goto"},
    {SEQ_END, SEQ_KIND_NONE, "End"},
    {SEQ_DELAY, SEQ_KIND_ARGUMENT, "Delay"},
    {SEQ_HANDLE, SEQ_KIND_ARGUMENT, "Handle"},
    {SEQ_FREE, SEQ_KIND_ARGUMENT, "Free"},
    {SEQ_PAUSE, SEQ_KIND_NONE, "Pause"},
    {SEQ_CALL, SEQ_KIND_ARGUMENT, "Call"},
    {SEQ_RETURN, SEQ_KIND_NONE, "Return"},
    {SEQ_CONTROL, SEQ_KIND_COMMAND_ARG, "Control"},
    {0, 0, ""},
};

// The kind column is not used for control keywords.
const SEQ_KEYWORD ControlKeyTable[] = {
    {CTRL_IF, 0, "If"},
    {CTRL_ELSE_IF, 0, "Else If"},
    {CTRL_ELSE, 0, "Else"},
    {CTRL_END, 0, "End"},
    {CTRL_BREAK, 0, "Break"},
    {CTRL_CONTINUE, 0, "Continue"},
    {CTRL_SWITCH, 0, "Switch"},
    {CTRL_CASE, 0, "Case"},
    {CTRL_WHILE, 0, "While"},
    {CTRL_EXPRESSION, 0, "Expression"},
    {0, 0, ""},
};

// The order is the order of the editor's pick list. Syntax texts are shown
// exactly as they stand, unbalanced brackets included.
const SCENARIO_COMMAND ScenarioCommandTable[] = {
    {CMD_GET_CURRENT_DAY_TIME, 0, 2, 0, 0, "GetCurrentDayTime", "[outHandle] [Option value]"},
    {CMD_RANDOM, 0, 2, 0, 0, "Random", "[outHandle] [min] [max]"},
    {CMD_NPC_INFO, 0, 2, 0, 0, "NpcInfo", "[NpcHandle] [Key] (result [Handle])"},
    {CMD_USER_INFO, 0, 2, 0, 0, "UserInfo", "[UserHandle] [Key] (result [Handle])"},
    {CMD_PARTY_INFO, 0, 2, 0, 0, "PartyInfo", "[PartyHandle] [Key] (result [Handle])"},
    {CMD_GET_OBJECT_COUNT, 0, 1, 0, 0, "GetObjectCount", "[zone] [npc or user] (npccode [NpcCode]) (result [Handle])"},
    {CMD_MOVE_NPC, 0, 2, 0, 0, "MoveNpc", "[NpcHandle] [zone] [x,y,z]"},
    {CMD_ZONE_LIMIT, 0, 1, 0, 0, "ZoneLimit", "[zone] (level [min,max] class [class])"},
    {CMD_SEND_COUNT_H, 0, 2, 0, 0, "SendCountH", "[Handle] [tozone [Zone]]"},
    {CMD_IS_DEAD_EX_A, 0, 0, 0, 0, "IsDeadExA", "[NPC Code]"},
    {CMD_KILL_NPC_CODE_A, 0, 1, 0, 0, "KillNpcCodeA", "[NPC Code]"},
    {CMD_START_EVENT_A, 0, 1, 0, 0, "StartEventA", ""},
    {CMD_END_EVENT_A, 0, 1, 0, 0, "EndEventA", ""},
    {CMD_SEND_MENT_A, 0, 1, 0, 0, "SendMentA", "[Ment]"},
    {CMD_NOTICE_A, 0, 1, 0, 0, "NoticeA", ""},
    {CMD_WAIT_READY_A, 0, 1, 0, 0, "WaitReadyA", ""},
    {CMD_MOVE_ZONE_TO_ZONE_A, 0, 1, 0, 0, "MoveZoneToZoneA",
     "[Source Zone] [Destination Zone] [x,y,z] (dir [Direction])"},
    {CMD_MOVE_ALL_TO_ZONE_A, 0, 1, 0, 0, "MoveAllToZoneA", "[Destination Zone] [x,y,z] (dir [Direction])"},
    {CMD_CREATE_ITEM_A, 0, 1, 0, 0, "CreateItemA", "[Item Code] [Zone] [x,y,z] (rd [Radius])"},
    {CMD_ZONE_RESET_A, 0, 1, 0, 0, "ZoneResetA", "[Zone]"},
    {CMD_ZONE_KILL_A, 0, 1, 0, 0, "ZoneKillA", "[Zone]"},
    {CMD_OUTOF_NPCIN_ZONE_A, 0, 1, 0, 0, "OutofNpcinZoneA", "[Zone] (opt town)"},
    {CMD_ZONE_NPC_ACTIVE_A, 0, 1, 0, 0, "ZoneNpcActiveA", "[Zone] [On or Off]"},
    {CMD_SEND_TO_ALL_A, 0, 1, 7, 0, "SendToAllA", "[ctr or msg] [Data Code]"},
    {CMD_SEND_TO_ZONE_A, 0, 1, 7, 0, "SendToZoneA",
     "[Zone Number] [ctr or msg] [Data Code] (signal [Handle] and value [Value])"},
    {CMD_SEND_TO_CHAR_H, 0, 2, 0, 0, "SendToCharH", "[User Handle] [ctr or msg] [Data Code]"},
    {CMD_SEND_TO_PARTY_H, 0, 2, 0, 0, "SendToPartyH", "[User Handle] [ctr or msg] [Data Code]"},
    {CMD_SET_SERVER_MODE, 0, 1, 0, 0, "SetServerMode", "[ServerOptionCommand] [On or Off]"},
    {CMD_SET_ZONE_MODE, 0, 1, 0, 0, "SetZoneMode", "[Zone Number or all] [ZoneModeCommand] [On or Off]"},
    {CMD_SET_TIMER, 0, 3, 0, 0, "SetTimer", "[Handle] [Delay] then [Label]"},
    {CMD_RESTORE_H, 0, 2, 0, 0, "RestoreH", "[Handle]"},
    {CMD_RESURRECT_NPC_H, 0, 2, 0, 0, "ResurrectNpcH", "[Handle]"},
    {CMD_IS_DEAD_NPC_H, 0, 2, 0, 0, "IsDeadNpcH", "[Handle]"},
    {CMD_CREATE_NPC_H, 0, 2, 0, 0, "CreateNpcH",
     "[Handle] [NPC Code] [Zone] [x,y,z] (dir [Directon] or rd [Radius] or union [UnionCode Handle] or reaction "
     "[number] or aipattern [number]"},
    {CMD_AUTO_CREATE_NPC_A, 0, 1, 0, 0, "AutoCreateNpcA",
     "[NPC Code] [Zone] [x,y,z] (dir [Directon] or rd [Radius] or union [UnionCode Handle] or reaction [number] or "
     "count [count]"},
    {CMD_DESTROY_NPC_H, 0, 2, 0, 0, "DestroyNpcH", "[Handle]"},
    {CMD_SAY_H, 0, 2, 0, 0, "SayH", "[Handle] [Ment]"},
    {CMD_SHOUT_H, 0, 2, 0, 0, "ShoutH", "[Handle] [Ment]"},
    {CMD_MOVE_USER_TO_ZONE_H, 0, 2, 0, 0, "MoveUserToZoneH", "[User Handle] [Zone] [x,y,z] (dir [Direction])"},
    {CMD_MOVE_PARTY_TO_ZONE_H, 0, 2, 0, 0, "MovePartyToZoneH", "[User Handle] [Zone] [x,y,z] (dir [Direction])"},
    {CMD_AUTO_OBJ_COUNT, 0, 3, 0, 1000, "AutoObjCount",
     "[Event Handle] ['chr' or 'npc'] [min number] (tochar [index] or tozone [zone] or toparty [index]) then [Label]"},
    {CMD_TIME_LIMIT_E, 0, 3, 0, 10000, "TimeLimitE",
     "[Handle] [Time Minute Value] then [Label] (touser [user handle] or toparty [user handle]"},
    {CMD_NPC_SAY_E, 0, 3, 0, 30000, "NpcSayE", "[Handle] [Npc Handle] [Ment]"},
    {CMD_IS_DEAD_NPC_FROM_HANDLE_E, 0, 3, 0, 1000, "IsDeadNpcFromHandleE", "[Handle] [Npc Handle] then [Label]"},
    {CMD_IS_DEAD_NPC_FROM_CODE_E, 0, 3, 6, 0, "IsDeadNpcFromCodeE", "[Zone] [NpcCode] then [Label]"},
    {CMD_CHANGE_GRADE_E, 0, 3, 8, 0, "ChangeGradeE",
     "[Handle] [Grade] (rand [weight] or npccode [npccode] or zone [zone])"},
    {CMD_MOVE_ZONE_E, 0, 3, 2, 0, "MoveZoneE", ""},
    {CMD_PORTAL_OFF_E, 0, 3, 3, 0, "PortalOffE", ""},
    {CMD_DOOR_OFF_E, 0, 3, 4, 0, "DoorOffE", ""},
    {CMD_DOOR_CHANGE_E, 0, 3, 5, 0, "DoorChangeE", ""},
    {CMD_JOIN_E, 0, 3, 100, 0, "JoinE", "[Obj Handle]"},
    {CMD_NPC_PICK_JOIN_E, 0, 3, 101, 0, "NpcPickJoinE", "[Empty User Handle] [NpcCode] then [Label]"},
    {CMD_DOOR_PICK_JOIN_E, 0, 3, 102, 0, "DoorPickJoinE", "[Empty User Handle] [Door ID] then [Label]"},
    {CMD_IF, 0, 2, 0, 0, "IF", "[Operator] [Value] [then [Label]] (else [Label])"},
    {CMD_USER_DATA_CONTROL_H, 0, 2, 0, 0, "UserDataControlH",
     "[User Handle] [Info Key] [Operator] [Value] then [Label] else [Label]"},
    {CMD_MEMBER_DATA_CONTROL_H, 0, 2, 0, 0, "MemberDataControlH",
     "[User Handle] [Info Key] [Operator] [Value] then [Label] else [Label]"},
    {CMD_WAIT_TIME, 0, 2, 0, 0, "WaitTime", "[Handle]"},
    {CMD_SIEGE, 0, 1, 0, 0, "Siege", "[Select Key] [zone] [data]"},
    {CMD_USE_SKILL, 0, 1, 0, 0, "UseSkill", "[Skill Number] [Skill Level] tochar [index]"},
    {CMD_SHOW_EFFECT, 0, 1, 0, 0, "ShowEffect", "[Skill Number] [Skill Level] [Zone] [x,y,z] (rd [Radius])"},
    {CMD_FORCE, 0, 1, 0, 0, "Force", "[Select Key] [...]"},
    {0, 0, 0, 0, 0, "", ""},
};
// A new command therefore also needs kScenarioCommandCount raised by one. Only the size is
// checked: a last row with a code other than 0 would pass here and send FindScenarioCommand past
// the end of the table.
static_assert(sizeof(ScenarioCommandTable) / sizeof(ScenarioCommandTable[0]) == kScenarioCommandCount + 1,
              "the command table holds every command and the end row");

// Operator values, in-stack and incoming priorities. "[" and "]" have no row,
// so an expression that uses them fails to tokenize.
const OPERATOR_PRIORITY OperatorPriorityTable[] = {
    {OP_BOTTOM, 10, 10},   {OP_GREATER, 3, 3}, {OP_LESS, 3, 3},      {OP_GREATER_EQUAL, 3, 3},
    {OP_LESS_EQUAL, 3, 3}, {OP_EQUAL, 3, 3},   {OP_NOT_EQUAL, 3, 3}, {OP_DIFFERENT, 3, 3},
    {OP_ASSIGN, 4, 4},     {OP_PLUS, 2, 2},    {OP_MINUS, 2, 2},     {OP_MULTIPLY, 1, 1},
    {OP_DIVIDE, 1, 1},     {OP_OPEN, 5, 0},    {OP_CLOSE, 5, 0},     {OP_OR, 3, 3},
    {OP_AND, 3, 3},        {0, 0, 0},
};

namespace {
// Shared by the two keyword tables. A code of 0 is never found, since the loop stops at the end
// row before comparing it, so a zeroed scenario row has no keyword.
const SEQ_KEYWORD* FindKeyword(const SEQ_KEYWORD* table, int32_t code) {
  for (const SEQ_KEYWORD* k = table; k->code != 0; ++k)
    if (k->code == code) return k;
  return nullptr;
}
}  // namespace

// Both tables have an entry named "End", so the caller has to pick the right one by the row's
// sequence: ShowScenarioRow asks for a control name only when the sequence is SEQ_CONTROL.
const SEQ_KEYWORD* FindSequenceKeyword(int32_t code) { return FindKeyword(SequenceKeyTable, code); }
const SEQ_KEYWORD* FindControlKeyword(int32_t code) { return FindKeyword(ControlKeyTable, code); }

// Returns the table row itself, not a copy. A handle may keep this pointer as its command, so the
// table must remain static and its rows must not move.
const SCENARIO_COMMAND* FindScenarioCommand(int32_t code) {
  for (const SCENARIO_COMMAND* c = ScenarioCommandTable; c->code != 0; ++c)
    if (static_cast<int32_t>(c->code) == code) return c;
  return nullptr;
}

const char* SequenceName(int32_t code) {
  const SEQ_KEYWORD* k = FindSequenceKeyword(code);
  return k ? k->name : "";
}
const char* ControlName(int32_t code) {
  const SEQ_KEYWORD* k = FindControlKeyword(code);
  return k ? k->name : "";
}
// The result may go straight into a std::string, which must not be built from null, so a miss
// gives an empty text.
const char* CommandName(int32_t code) {
  const SCENARIO_COMMAND* c = FindScenarioCommand(code);
  return c ? c->name : "";
}
// Keeps two cases apart: nullptr means the code is unknown, while an empty text belongs to a known
// command without a syntax text, such as StartEventA. Callers must test for null before using the
// text.
const char* CommandSyntax(int32_t code) {
  const SCENARIO_COMMAND* c = FindScenarioCommand(code);
  return c ? c->syntax : nullptr;
}

// Smaller numbers bind tighter: multiply and divide have 1, plus and minus 2, the comparisons,
// OP_OR and OP_AND 3, and assignment 4. In 1 + 2 * 3 the 1 of the multiply beats the 2 of the
// plus. An opening bracket has 0 when it comes in and 5 once on the stack, so it is tighter than
// the operators on arrival and looser than those inside it afterwards. OP_BOTTOM is the loosest
// with 10. nullptr means that op has no row, and an op of 0 gives that too.
const OPERATOR_PRIORITY* FindOperatorPriority(int32_t op) {
  for (const OPERATOR_PRIORITY* p = OperatorPriorityTable; p->op != 0; ++p)
    if (p->op == op) return p;
  return nullptr;
}

}  // namespace mendrel

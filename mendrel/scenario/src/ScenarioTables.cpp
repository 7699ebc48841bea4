#include "mendrel/scenario/ScenarioTables.h"

namespace mendrel {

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
    {10000, 0, 2, 0, 0, "GetCurrentDayTime", "[outHandle] [Option value]"},
    {10001, 0, 2, 0, 0, "Random", "[outHandle] [min] [max]"},
    {6000, 0, 2, 0, 0, "NpcInfo", "[NpcHandle] [Key] (result [Handle])"},
    {6001, 0, 2, 0, 0, "UserInfo", "[UserHandle] [Key] (result [Handle])"},
    {6002, 0, 2, 0, 0, "PartyInfo", "[PartyHandle] [Key] (result [Handle])"},
    {6005, 0, 1, 0, 0, "GetObjectCount", "[zone] [npc or user] (npccode [NpcCode]) (result [Handle])"},
    {6100, 0, 2, 0, 0, "MoveNpc", "[NpcHandle] [zone] [x,y,z]"},
    {6200, 0, 1, 0, 0, "ZoneLimit", "[zone] (level [min,max] class [class])"},
    {26, 0, 2, 0, 0, "SendCountH", "[Handle] [tozone [Zone]]"},
    {11, 0, 0, 0, 0, "IsDeadExA", "[NPC Code]"},
    {18, 0, 1, 0, 0, "KillNpcCodeA", "[NPC Code]"},
    {21, 0, 1, 0, 0, "StartEventA", ""},
    {20, 0, 1, 0, 0, "EndEventA", ""},
    {2, 0, 1, 0, 0, "SendMentA", "[Ment]"},
    {7, 0, 1, 0, 0, "NoticeA", ""},
    {10, 0, 1, 0, 0, "WaitReadyA", ""},
    {12, 0, 1, 0, 0, "MoveZoneToZoneA", "[Source Zone] [Destination Zone] [x,y,z] (dir [Direction])"},
    {13, 0, 1, 0, 0, "MoveAllToZoneA", "[Destination Zone] [x,y,z] (dir [Direction])"},
    {19, 0, 1, 0, 0, "CreateItemA", "[Item Code] [Zone] [x,y,z] (rd [Radius])"},
    {3, 0, 1, 0, 0, "ZoneResetA", "[Zone]"},
    {4, 0, 1, 0, 0, "ZoneKillA", "[Zone]"},
    {22, 0, 1, 0, 0, "OutofNpcinZoneA", "[Zone] (opt town)"},
    {23, 0, 1, 0, 0, "ZoneNpcActiveA", "[Zone] [On or Off]"},
    {50, 0, 1, 7, 0, "SendToAllA", "[ctr or msg] [Data Code]"},
    {51, 0, 1, 7, 0, "SendToZoneA", "[Zone Number] [ctr or msg] [Data Code] (signal [Handle] and value [Value])"},
    {52, 0, 2, 0, 0, "SendToCharH", "[User Handle] [ctr or msg] [Data Code]"},
    {55, 0, 2, 0, 0, "SendToPartyH", "[User Handle] [ctr or msg] [Data Code]"},
    {2000, 0, 1, 0, 0, "SetServerMode", "[ServerOptionCommand] [On or Off]"},
    {2001, 0, 1, 0, 0, "SetZoneMode", "[Zone Number or all] [ZoneModeCommand] [On or Off]"},
    {30, 0, 3, 0, 0, "SetTimer", "[Handle] [Delay] then [Label]"},
    {24, 0, 2, 0, 0, "RestoreH", "[Handle]"},
    {5, 0, 2, 0, 0, "ResurrectNpcH", "[Handle]"},
    {1, 0, 2, 0, 0, "IsDeadNpcH", "[Handle]"},
    {6, 0, 2, 0, 0, "CreateNpcH",
     "[Handle] [NPC Code] [Zone] [x,y,z] (dir [Directon] or rd [Radius] or union [UnionCode Handle] or reaction "
     "[number] or aipattern [number]"},
    {27, 0, 1, 0, 0, "AutoCreateNpcA",
     "[NPC Code] [Zone] [x,y,z] (dir [Directon] or rd [Radius] or union [UnionCode Handle] or reaction [number] or "
     "count [count]"},
    {9, 0, 2, 0, 0, "DestroyNpcH", "[Handle]"},
    {8, 0, 2, 0, 0, "SayH", "[Handle] [Ment]"},
    {16, 0, 2, 0, 0, "ShoutH", "[Handle] [Ment]"},
    {209, 0, 2, 0, 0, "MoveUserToZoneH", "[User Handle] [Zone] [x,y,z] (dir [Direction])"},
    {200, 0, 2, 0, 0, "MovePartyToZoneH", "[User Handle] [Zone] [x,y,z] (dir [Direction])"},
    {47, 0, 3, 0, 1000, "AutoObjCount",
     "[Event Handle] ['chr' or 'npc'] [min number] (tochar [index] or tozone [zone] or toparty [index]) then [Label]"},
    {40, 0, 3, 0, 10000, "TimeLimitE",
     "[Handle] [Time Minute Value] then [Label] (touser [user handle] or toparty [user handle]"},
    {31, 0, 3, 0, 30000, "NpcSayE", "[Handle] [Npc Handle] [Ment]"},
    {32, 0, 3, 0, 1000, "IsDeadNpcFromHandleE", "[Handle] [Npc Handle] then [Label]"},
    {46, 0, 3, 6, 0, "IsDeadNpcFromCodeE", "[Zone] [NpcCode] then [Label]"},
    {48, 0, 3, 8, 0, "ChangeGradeE", "[Handle] [Grade] (rand [weight] or npccode [npccode] or zone [zone])"},
    {34, 0, 3, 2, 0, "MoveZoneE", ""},
    {35, 0, 3, 3, 0, "PortalOffE", ""},
    {36, 0, 3, 4, 0, "DoorOffE", ""},
    {37, 0, 3, 5, 0, "DoorChangeE", ""},
    {41, 0, 3, 100, 0, "JoinE", "[Obj Handle]"},
    {42, 0, 3, 101, 0, "NpcPickJoinE", "[Empty User Handle] [NpcCode] then [Label]"},
    {45, 0, 3, 102, 0, "DoorPickJoinE", "[Empty User Handle] [Door ID] then [Label]"},
    {100, 0, 2, 0, 0, "IF", "[Operator] [Value] [then [Label]] (else [Label])"},
    {1002, 0, 2, 0, 0, "UserDataControlH", "[User Handle] [Info Key] [Operator] [Value] then [Label] else [Label]"},
    {1003, 0, 2, 0, 0, "MemberDataControlH",
     "[User Handle] [Info Key] [Operator] [Value] then [Label] else [Label]"},
    {25, 0, 2, 0, 0, "WaitTime", "[Handle]"},
    {4000, 0, 1, 0, 0, "Siege", "[Select Key] [zone] [data]"},
    {5000, 0, 1, 0, 0, "UseSkill", "[Skill Number] [Skill Level] tochar [index]"},
    {5001, 0, 1, 0, 0, "ShowEffect", "[Skill Number] [Skill Level] [Zone] [x,y,z] (rd [Radius])"},
    {4001, 0, 1, 0, 0, "Force", "[Select Key] [...]"},
    {0, 0, 0, 0, 0, "", ""},
};
static_assert(sizeof(ScenarioCommandTable) / sizeof(ScenarioCommandTable[0]) == kScenarioCommandCount + 1,
              "the command table holds every command and the end row");

// Operator values, in-stack and incoming priorities. "[" and "]" have no row,
// so an expression that uses them fails to tokenize.
const OPERATOR_PRIORITY OperatorPriorityTable[] = {
    {OP_BOTTOM, 10, 10},
    {OP_GREATER, 3, 3}, {OP_LESS, 3, 3}, {OP_GREATER_EQUAL, 3, 3}, {OP_LESS_EQUAL, 3, 3},
    {OP_EQUAL, 3, 3}, {OP_NOT_EQUAL, 3, 3}, {OP_DIFFERENT, 3, 3},
    {OP_ASSIGN, 4, 4},
    {OP_PLUS, 2, 2}, {OP_MINUS, 2, 2},
    {OP_MULTIPLY, 1, 1}, {OP_DIVIDE, 1, 1},
    {OP_OPEN, 5, 0}, {OP_CLOSE, 5, 0},
    {OP_OR, 3, 3}, {OP_AND, 3, 3},
    {0, 0, 0},
};

namespace {
const SEQ_KEYWORD* FindKeyword(const SEQ_KEYWORD* table, int32_t code) {
  for (const SEQ_KEYWORD* k = table; k->code != 0; ++k)
    if (k->code == code) return k;
  return nullptr;
}
}  // namespace

const SEQ_KEYWORD* FindSequenceKeyword(int32_t code) { return FindKeyword(SequenceKeyTable, code); }
const SEQ_KEYWORD* FindControlKeyword(int32_t code) { return FindKeyword(ControlKeyTable, code); }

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
const char* CommandName(int32_t code) {
  const SCENARIO_COMMAND* c = FindScenarioCommand(code);
  return c ? c->name : "";
}
const char* CommandSyntax(int32_t code) {
  const SCENARIO_COMMAND* c = FindScenarioCommand(code);
  return c ? c->syntax : nullptr;
}

const OPERATOR_PRIORITY* FindOperatorPriority(int32_t op) {
  for (const OPERATOR_PRIORITY* p = OperatorPriorityTable; p->op != 0; ++p)
    if (p->op == op) return p;
  return nullptr;
}

}  // namespace mendrel

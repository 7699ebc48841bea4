// What the scenario engine asks of its host through CScenario::DoAction: the
// action numbers and the records that carry their data. Only the numbers, the
// argument order and the answers the engine relies on are fixed (nonzero for
// done or true, 0 for not yet or false); the record layouts are private to
// the engine and its host. In the operator tool the host is the simulator.
#pragma once
#include <cstdint>

namespace mendrel {

enum ScenarioAction : int32_t {
  ACTION_CREATE_NPC = 0,           // (NPC record, radius, -, out: object)
  ACTION_AUTO_CREATE_NPC = 1,      // (NPC record, auto-create extra)
  ACTION_DESTROY_NPC = 2,          // (object)
  ACTION_IS_DEAD_CODE_ALL = 4,     // (NPC code)
  ACTION_IS_DEAD_IN_ZONE = 5,      // (zone, NPC code or -1)
  ACTION_IS_NPC_DEAD = 6,          // (object)
  ACTION_MOVE_ALL_TO_ZONE = 7,     // (move record, 0, point)
  ACTION_MOVE_ZONE_TO_ZONE = 8,    // (move record, 0, point)
  ACTION_SEND_TO_ALL = 9,          // (0, send record)
  ACTION_SEND_TO_ZONE = 10,        // (zone, send record)
  ACTION_SEND_TO_CHAR = 11,        // (object, send record)
  ACTION_SEND_TO_PARTY = 12,       // (object, send record)
  ACTION_NPC_SAY = 15,             // (object, text)
  ACTION_SEND_MENT = 16,           // (text)
  ACTION_HOST_READY = 17,          // ()
  ACTION_ZONE_KILL = 18,           // (zone, summon flag)
  ACTION_ZONE_RESET = 19,          // (zone)
  ACTION_NPC_SHOUT = 20,           // (object, text)
  ACTION_KILL_NPC_CODE = 21,       // (NPC code)
  ACTION_CREATE_ITEM = 22,         // (move record, 0, point)
  ACTION_END_EVENT = 23,           // (number)
  ACTION_START_EVENT = 24,         // (number)
  ACTION_OUT_OF_NPC_IN_ZONE = 25,  // (zone, switch)
  ACTION_ZONE_NPC_ACTIVE = 26,     // (zone, switch)
  ACTION_MOVE_USER_TO_ZONE = 27,   // (object, move record, point)
  ACTION_DATA_CONTROL = 36,        // (object, condition record)
  ACTION_SERVER_MODE = 37,         // (key, switch)
  ACTION_ZONE_MODE = 38,           // (zone, zone-mode record)
  ACTION_OBJECT_NAME = 40,         // (object, 0, -, out: char[32])
  ACTION_COUNT_OBJECTS = 41,       // (class key, zone or object) -> count
  ACTION_SIEGE = 42,               // (key, siege record, point)
  ACTION_FORCE = 43,               // (key, force record, point)
  ACTION_USE_SKILL = 44,           // (target kind, skill record)
  ACTION_SHOW_EFFECT = 45,         // (0, effect record, point)
  ACTION_INFO = 46,                // (object, key, point out, out: value)
  ACTION_MOVE_NPC = 49,            // (object, zone, point)
};

struct SCENARIO_POINT {
  int32_t x, y, z;
};

// Data sent to players.
struct SCENARIO_SEND {
  int32_t kind;   // DataKind
  int32_t value;  // data code or value
  int32_t extra;  // -1 when absent
  char name[32];  // filled by ACTION_OBJECT_NAME, else empty
};

struct SCENARIO_MOVE {
  int32_t source;  // source zone or item code
  int32_t zone;
  int32_t direction;
  int32_t radius;
  int32_t amount;
  int32_t owner;  // -1 when absent
  int32_t party;  // 1: the whole party moves
};

struct SCENARIO_NPC {
  int32_t code;
  int32_t zone;
  int32_t x, y, z;
  int32_t direction;
  int32_t reaction;
  int32_t aiPattern;  // 7 when absent
  int32_t unionValue;
  int32_t radius;  // "AutoCreateNpcA" only, with count
  int32_t count;
};

struct SCENARIO_CONDITION {
  int32_t infoKey;
  int32_t op;      // CONTROL_COMMAND op
  int32_t member;  // 0 "UserDataControlH", 1 "MemberDataControlH"
  int32_t value;
  int32_t value2;
};

struct SCENARIO_ZONE_MODE {
  int32_t key;
  int32_t on;
};

// Skill, effect, siege and force commands: their numbers in the order read.
struct SCENARIO_NUMBERS {
  int32_t n[8];
};

}  // namespace mendrel

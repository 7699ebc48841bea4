// The keyword lists that scenario arguments and expressions are looked up in.
// Keys are compared exactly (byte for byte, case-sensitive); scripts carry
// lower-case keys because the engine lower-cases every argument at load.
// Constant data; safe from any thread.
#pragma once
#include <cstdint>

#include "common/Functions.h"  // KEY_LIST

namespace mendrel {

// The switch words are the library's own list.
using ::SwitchKeyList;
// Information keys of characters, NPCs and parties, object classes and the
// parts of the local time. "level" stands twice; the first (1) always wins.
extern const KEY_LIST InfoKeyList[];
// Kinds of data sent to players.
extern const KEY_LIST DataKindKeyList[];
// Words and operator signs of expressions with their operator values.
extern const KEY_LIST OperatorKeyList[];

// Information keys the commands test by value.
enum InfoKey : int32_t {
  INFO_LEVEL = 1,
  INFO_STATUS = 25,
  INFO_AREGEN = 26,
  INFO_DREGEN = 27,
  INFO_SET_AREGEN_POS = 28,
  INFO_SET_DREGEN_POS = 29,
  INFO_SET_NREGEN_POS = 30,
  INFO_GET_AUNION = 31,
  INFO_GET_DUNION = 32,
  INFO_SET_OWNER = 33,
  INFO_GET_OWNER = 34,
  INFO_GET_TIME = 35,
  INFO_FORCE = 38,
  INFO_FORCE_POS = 39,
  INFO_NPC = 41,
  INFO_USER = 42,
  INFO_ALL = 43,
  INFO_DAY = 44,
  INFO_WDAY = 45,
  INFO_MONTH = 46,
  INFO_YEAR = 47,
  INFO_HOUR = 48,
  INFO_MIN = 49,
  INFO_SECOND = 50,
};

// Data kinds sent to players, those of DataKindKeyList and those the engine
// sends by itself.
enum DataKind : int32_t {
  DATA_EVENT = 10001,
  DATA_ZONE_NOTICE = 10002,
  DATA_COUNT = 10005,
  DATA_TIME_LEFT = 10006,
  DATA_CONTROL = 10007,
  DATA_MESSAGE = 10008,
  DATA_BOX = 10009,
  DATA_SOUND = 10011,
  DATA_BGM = 10012,
};

// The value of the first row before the end row whose key equals word; -1
// when none does or word is null. Prints nothing (CScenario::FindKey does).
int32_t LookupKey(const KEY_LIST* list, const char* word);

// True when c equals the first character of a key of OperatorKeyList.
bool IsOperatorChar(unsigned char c);

}  // namespace mendrel

/*
 * Turns the words of scenario text into numbers through three fixed lists: information keys, data
 * kinds and operators. LookupKey walks a list from the top, and IsOperatorChar tests a single
 * character against the operator list. Without a match both stop only at the closing line-feed
 * row, so a list lacking it would be read past its end.
 */
#include "mendrel/scenario/ScenarioKeys.h"

#include <cstring>

namespace mendrel {

// A list ends at the row whose key begins with a line feed.
#define KEY_END \
  { "\n", 0, 0 }

// Order matters where a word stands twice, since the first match wins: "level" gives 1.
const KEY_LIST InfoKeyList[] = {
    {"level", 1, 0},          {"isparty", 10, 0},      {"partyindex", 11, 0},
    {"percenthp", 2, 0},      {"currenthp", 3, 0},     {"currentpoint", 4, 0},
    {"isdead", 12, 0},        {"isattack", 13, 0},     {"owner", 14, 0},
    {"issameplace", 15, 0},   {"isallclass", 16, 0},   {"pvp", 17, 0},
    {"freeinit", 18, 0},      {"doublegold", 19, 0},   {"doubleitem", 20, 0},
    {"doubleexp", 21, 0},     {"noregen", 22, 0},      {"combat", 23, 0},
    {"nowaypoint", 24, 0},    {"status", 25, 0},       {"aregen", 26, 0},
    {"dregen", 27, 0},        {"setaregenpos", 28, 0}, {"setdregenpos", 29, 0},
    {"setnregenpos", 30, 0},  {"getaunion", 31, 0},    {"getdunion", 32, 0},
    {"setowner", 33, 0},      {"getowner", 34, 0},     {"gettime", 35, 0},
    {"clearattacker", 36, 0}, {"force", 38, 0},        {"forcepos", 39, 0},
    {"level", 37, 0},         {"npc", 41, 0},          {"user", 42, 0},
    {"all", 43, 0},           {"wday", 45, 0},         {"day", 44, 0},
    {"min", 49, 0},           {"hour", 48, 0},         {"second", 50, 0},
    {"month", 46, 0},         {"year", 47, 0},         KEY_END,
};
static_assert(sizeof(InfoKeyList) / sizeof(InfoKeyList[0]) == 44 + 1);

// Several spellings may share a value: "box", "msgbox" and "messagebox" all give 10009.
const KEY_LIST DataKindKeyList[] = {
    {"ctr", 10007, 0},    {"control", 10007, 0},    {"msg", 10008, 0},   {"message", 10008, 0}, {"box", 10009, 0},
    {"msgbox", 10009, 0}, {"messagebox", 10009, 0}, {"event", 10001, 0}, {"ent", 10001, 0},     {"sound", 10011, 0},
    {"snd", 10011, 0},    {"bgm", 10012, 0},        {"count", 10005, 0}, {"cnt", 10005, 0},     KEY_END,
};

const KEY_LIST OperatorKeyList[] = {
    {"if", 0, 0}, {"else", 1, 0}, {"switch", 2, 0}, {"case", 3, 0}, {"while", 4, 0}, {"then", 5, 0}, {">", 7, 0},
    {"<", 8, 0},  {">=", 9, 0},   {"<=", 10, 0},    {"==", 11, 0},  {"!=", 12, 0},   {"<>", 13, 0},  {"=", 14, 0},
    {"+", 15, 0}, {"-", 16, 0},   {"*", 17, 0},     {"/", 18, 0},   {"(", 19, 0},    {")", 20, 0},   {"|", 21, 0},
    {"&", 22, 0}, {"[", 23, 0},   {"]", 24, 0},     KEY_END,
};

#undef KEY_END

// Matching is exact, case included, so the word must already be in lower case. -1 means no match;
// 0 is a real value, that of "if".
int32_t LookupKey(const KEY_LIST* list, const char* word) {
  if (list == nullptr || word == nullptr) return -1;
  for (const KEY_LIST* k = list; k->key[0] != '\n'; ++k)
    if (std::strcmp(k->key, word) == 0) return k->value;
  return -1;
}

bool IsOperatorChar(unsigned char c) {
  if (c == 0) return false;
  // Only first characters are compared, so '!' counts through "!=", and letters count as well,
  // such as 'i' through "if".
  for (const KEY_LIST* k = OperatorKeyList; k->key[0] != '\n'; ++k)
    if (static_cast<unsigned char>(k->key[0]) == c) return true;
  return false;
}

}  // namespace mendrel

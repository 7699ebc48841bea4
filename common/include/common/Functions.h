// Free functions of the library: words split off a text, the value after a
// key, keyword tables with the built-in table of switch words, comparison
// conditions compiled from an operator text, the folder and file parts of
// Windows paths, folder creation and the random scatter of a point.
// Stateless apart from the C library's rand(), so safe from any thread except
// GetRadianPoint, whose callers share rand() and seed it themselves.
//
// Every function that copies into a caller's buffer takes that buffer's size
// and never writes more than size bytes (the copy is cut and terminated);
// the std::string forms have no limit.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// ---------------------------------------------------------------- words

// White space is the C library's class: blank, \t, \n, \v, \f, \r.
bool IsSpaceChar(char c);

// Advances *cursor over white space; stops at the first other character or
// at the terminator. A null cursor or null text is left alone.
void SkipSpaces(const char** cursor);
void SkipSpaces(char** cursor);

// Skips leading white space, copies the following word (up to the next white
// space or the end) into out, cut to outSize - 1 bytes and terminated, and
// returns the position just after the word, one further when a white-space
// character follows it. A null text yields an empty word and null.
const char* AnyOneArg(const char* text, char* out, size_t outSize);
char* AnyOneArg(char* text, char* out, size_t outSize);
const char* AnyOneArg(const char* text, std::string& out);

// Copies the first word of text into first (as AnyOneArg), skips the white
// space after it and copies everything that remains into rest.
void HalfChop(const char* text, char* first, size_t firstSize, char* rest, size_t restSize);
void HalfChop(const char* text, std::string& first, std::string& rest);

// The word that follows the word in which key first occurs: from the key's
// first occurrence it steps over everything up to and including the next
// white-space character, then copies up to the next white space or the end.
// 0 when text or key is null or the key does not occur (out is then left
// alone); 1 otherwise, with an empty out when the key's word ends the text.
// "Port 80" with key "ort" gives 80; "Port  80" gives an empty word.
int ParsingArgument(const char* text, const char* key, char* out, size_t outSize);
int ParsingArgument(const char* text, const char* key, std::string& out);

// ------------------------------------------------------- keyword tables

#pragma pack(push, 1)
// One entry of a keyword table. A table is an array of entries that ends at
// the first entry whose key begins with a line feed.
struct KEY_LIST {
  char key[64];      // 0  NUL-terminated
  int32_t value;     // 64
  int32_t reserved;  // 68 never read by a lookup (0 in the built-in table)
};
#pragma pack(pop)
static_assert(sizeof(KEY_LIST) == 72);

// "on" 1, "off" 0, "true" 1, "false" 0, "0" 0, "1" 1, "town" 1, then the end.
extern const KEY_LIST SwitchKeyList[];

// The value of the first entry before the end entry whose key equals text
// exactly (case-sensitive); -1 when none does or text (or table) is null.
int PerformFindKey(const KEY_LIST* table, const char* text);
// PerformFindKey on SwitchKeyList.
int SelectSwitch(const char* text);

// ----------------------------------------------------------- conditions

enum ControlOp : uint32_t {
  CONTROL_GREATER = 1,        // ">"  x > value
  CONTROL_LESS = 2,           // "<"  x < value
  CONTROL_GREATER_EQUAL = 3,  // ">=" x >= value
  CONTROL_LESS_EQUAL = 4,     // "<=" x <= value
  CONTROL_EQUAL = 5,          // "==" x == value
  CONTROL_NOT_EQUAL = 6,      // "!=" x != value
  CONTROL_RANGE = 7,          // "<>" value <= x <= value2
};

#pragma pack(push, 1)
// A compiled comparison condition.
struct CONTROL_COMMAND {
  uint32_t op;     // 0  ControlOp
  int32_t value;   // 4
  int32_t value2;  // 8  upper bound of a range, else 0
};
#pragma pack(pop)
static_assert(sizeof(CONTROL_COMMAND) == 12);

// Compiles an operator text (exactly one of ">", "<", ">=", "<=", "==", "!=",
// "<>") and a value text. Ops 1..6: value = SelectSwitch(valueText) when that
// is above 0, else the text as a decimal number (0 when none); value2 = 0.
// Op 7 reads "%d-%d" into value and value2; a missing second number is 0.
// 0 with out unchanged when a text or out is null, the operator is unknown,
// or a non-empty range text does not begin with a number; else 1.
int CompileCommand(const char* opText, const char* valueText, CONTROL_COMMAND* out);

// 1 when the condition op holds for x (signed 32-bit comparisons), else 0;
// 0 for any op outside 1..7.
int ControlData(int x, uint32_t op, int value, int value2);

// ---------------------------------------------------------------- paths
// Windows paths with backslashes, as the game servers and files carry them.

// The part before the last backslash. When the last backslash stands at
// position 0, 1 or 2, or there is none, a backslash stays at that place and
// the text ends after it: "C:\file" gives "C:\", "file" gives "\".
// 0 when the result and its terminator do not fit into size bytes (out then
// untouched); otherwise copied to out, 1.
int GetFolderNameFromPathName(const char* path, char* out, int size);
std::string GetFolderNameFromPathName(const std::string& path);

// The part after the last backslash (the whole path when there is none).
// 0 when it and its terminator do not fit into size bytes; else copied, 1.
int GetFileNameFromPathName(const char* path, char* out, int size);
std::string GetFileNameFromPathName(const std::string& path);

// Creates the folder named by the text before every backslash of the path
// (failures ignored: existing folders, drive names), then the folder named by
// the whole path. 1 when this last creation succeeded; 0 when it failed, also
// when the folder already existed. Local paths are mapped as everywhere
// ("c:\x" below the program's root directory, ".\x" and "x" below the
// working directory).
int CreateFolder(const char* path);

// Counts backslashes of the path, forwards from its first character when
// fromStart is non-zero, else backwards from its end (the first character is
// never examined backwards). At the n-th backslash it copies the text after
// it up to the previously counted backslash (backwards: the n-th component
// from the end) or to the end (forwards: the rest after the n-th backslash)
// into out, cut to size - 1 bytes and terminated, and returns 1. 0 when out
// is null, size is below 1, or there are fewer than n backslashes.
int ExtractNameFromPath(const char* path, int n, int fromStart, char* out, int size);

// ---------------------------------------------------------------- scatter

// Moves the point by the next two numbers a, b of rand(): x += r - (a mod 2r),
// then y += r - (b mod 2r), so each offset lies in -r + 1 .. r. A radius of 0
// or less leaves the point unchanged. Callers seed rand().
void GetRadianPoint(int& x, int& y, int r);

#include "common/Functions.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/Path.h"

namespace {

// Copies n bytes of src into out[outSize], cut to outSize - 1 and terminated.
void CopyCut(char* out, size_t outSize, const char* src, size_t n) {
  if (!out || outSize == 0) return;
  if (n > outSize - 1) n = outSize - 1;
  // Callers chop a text into itself ("HalfChop(arg, word, arg)").
  if (n) std::memmove(out, src, n);
  out[n] = 0;
}

// Copies the text with its terminator when both fit into size bytes: 1.
// Otherwise 0, out untouched (a path part is never handed out cut).
int CopyWhole(const std::string& text, char* out, int size) {
  if (!out || size < 1 || text.size() + 1 > static_cast<size_t>(size)) return 0;
  std::memcpy(out, text.c_str(), text.size() + 1);
  return 1;
}

size_t WordLength(const char* p) {
  size_t n = 0;
  while (p[n] && !IsSpaceChar(p[n])) ++n;
  return n;
}

// atoi with the result kept within int32 instead of undefined on overflow.
int DecimalValue(const char* text) {
  long long v = std::strtoll(text, nullptr, 10);
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

// The word at text (after leading white space) and the position AnyOneArg
// returns; null text gives an empty word and null.
const char* SplitWord(const char* text, const char** word, size_t* len) {
  *word = text;
  *len = 0;
  if (!text) return nullptr;
  SkipSpaces(&text);
  *word = text;
  *len = WordLength(text);
  const char* after = text + *len;
  if (*after && IsSpaceChar(*after)) ++after;
  return after;
}

// Where ParsingArgument's value starts and how long it is; false when the key
// does not occur.
bool FindArgument(const char* text, const char* key, const char** value, size_t* len) {
  if (!text || !key) return false;
  const char* p = std::strstr(text, key);
  if (!p) return false;
  while (*p && !IsSpaceChar(*p)) ++p;
  if (*p) ++p;
  *value = p;
  *len = WordLength(p);
  return true;
}

}  // namespace

bool IsSpaceChar(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

void SkipSpaces(const char** cursor) {
  if (!cursor || !*cursor) return;
  while (**cursor && IsSpaceChar(**cursor)) ++*cursor;
}

void SkipSpaces(char** cursor) {
  if (!cursor || !*cursor) return;
  while (**cursor && IsSpaceChar(**cursor)) ++*cursor;
}

const char* AnyOneArg(const char* text, char* out, size_t outSize) {
  const char* word;
  size_t len;
  const char* after = SplitWord(text, &word, &len);
  CopyCut(out, outSize, word ? word : "", len);
  return after;
}

char* AnyOneArg(char* text, char* out, size_t outSize) {
  return const_cast<char*>(AnyOneArg(static_cast<const char*>(text), out, outSize));
}

const char* AnyOneArg(const char* text, std::string& out) {
  const char* word;
  size_t len;
  const char* after = SplitWord(text, &word, &len);
  out.assign(word ? word : "", len);
  return after;
}

void HalfChop(const char* text, char* first, size_t firstSize, char* rest, size_t restSize) {
  // Both parts are taken before either is written: first or rest may be the
  // text itself.
  std::string f, r;
  HalfChop(text, f, r);
  CopyCut(first, firstSize, f.c_str(), f.size());
  CopyCut(rest, restSize, r.c_str(), r.size());
}

void HalfChop(const char* text, std::string& first, std::string& rest) {
  const char* after = AnyOneArg(text, first);
  rest.clear();
  if (!after) return;
  SkipSpaces(&after);
  rest = after;
}

int ParsingArgument(const char* text, const char* key, char* out, size_t outSize) {
  const char* value;
  size_t len;
  if (!FindArgument(text, key, &value, &len)) return 0;
  CopyCut(out, outSize, value, len);
  return 1;
}

int ParsingArgument(const char* text, const char* key, std::string& out) {
  const char* value;
  size_t len;
  if (!FindArgument(text, key, &value, &len)) return 0;
  out.assign(value, len);
  return 1;
}

const KEY_LIST SwitchKeyList[] = {
    {"on", 1, 0}, {"off", 0, 0}, {"true", 1, 0}, {"false", 0, 0},
    {"0", 0, 0},  {"1", 1, 0},   {"town", 1, 0}, {"\n", 0, 0},
};

int PerformFindKey(const KEY_LIST* table, const char* text) {
  if (!table || !text) return -1;
  for (const KEY_LIST* e = table; e->key[0] != '\n'; ++e) {
    // A key that fills its field without a terminator still compares safely.
    size_t keyLen = strnlen(e->key, sizeof e->key);
    if (std::strlen(text) == keyLen && std::memcmp(e->key, text, keyLen) == 0) return e->value;
  }
  return -1;
}

int SelectSwitch(const char* text) { return PerformFindKey(SwitchKeyList, text); }

int CompileCommand(const char* opText, const char* valueText, CONTROL_COMMAND* out) {
  if (!opText || !valueText || !out) return 0;
  static const char* const kOps[] = {">", "<", ">=", "<=", "==", "!=", "<>"};
  uint32_t op = 0;
  for (uint32_t i = 0; i < 7; ++i)
    if (std::strcmp(opText, kOps[i]) == 0) op = i + 1;
  if (op == 0) return 0;
  int value = 0, value2 = 0;
  if (op == CONTROL_RANGE) {
    int n = std::sscanf(valueText, "%d-%d", &value, &value2);
    if (n == 0) return 0;  // something there, but no number first
    if (n < 0) value = 0;  // empty text
    if (n < 2) value2 = 0;
  } else {
    int sw = SelectSwitch(valueText);
    value = sw > 0 ? sw : DecimalValue(valueText);
  }
  out->op = op;
  out->value = value;
  out->value2 = value2;
  return 1;
}

int ControlData(int x, uint32_t op, int value, int value2) {
  switch (op) {
    case CONTROL_GREATER: return x > value;
    case CONTROL_LESS: return x < value;
    case CONTROL_GREATER_EQUAL: return x >= value;
    case CONTROL_LESS_EQUAL: return x <= value;
    case CONTROL_EQUAL: return x == value;
    case CONTROL_NOT_EQUAL: return x != value;
    case CONTROL_RANGE: return value <= x && x <= value2;
    default: return 0;
  }
}

std::string GetFolderNameFromPathName(const std::string& path) {
  size_t pos = path.rfind('\\');
  if (pos == std::string::npos) pos = 0;
  // A root ("C:\" or "\") keeps its backslash, so the folder of a file in the
  // root is the root itself and not a drive name.
  if (pos <= 2) return path.substr(0, pos) + "\\";
  return path.substr(0, pos);
}

int GetFolderNameFromPathName(const char* path, char* out, int size) {
  if (!path) return 0;
  return CopyWhole(GetFolderNameFromPathName(std::string(path)), out, size);
}

std::string GetFileNameFromPathName(const std::string& path) {
  size_t pos = path.rfind('\\');
  return pos == std::string::npos ? path : path.substr(pos + 1);
}

int GetFileNameFromPathName(const char* path, char* out, int size) {
  if (!path) return 0;
  return CopyWhole(GetFileNameFromPathName(std::string(path)), out, size);
}

int CreateFolder(const char* path) {
  if (!path || !*path) return 0;
  std::string text(path);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i == 0) continue;
    ::mkdir(platform::ToLocalPath(text.substr(0, i)).c_str(), 0777);
  }
  return ::mkdir(platform::ToLocalPath(text).c_str(), 0777) == 0 ? 1 : 0;
}

int ExtractNameFromPath(const char* path, int n, int fromStart, char* out, int size) {
  if (!out || !path || size < 1 || n < 1) return 0;
  std::string copy(path);
  int count = 0;
  auto take = [&](size_t i) -> bool {
    if (copy[i] != '\\') return false;
    if (++count == n) {
      const char* after = copy.c_str() + i + 1;
      CopyCut(out, static_cast<size_t>(size), after, std::strlen(after));
      return true;
    }
    copy[i] = 0;
    return false;
  };
  if (fromStart) {
    for (size_t i = 0; i < copy.size(); ++i)
      if (take(i)) return 1;
  } else {
    for (size_t i = copy.size(); i-- > 1;)
      if (take(i)) return 1;
  }
  return 0;
}

void GetRadianPoint(int& x, int& y, int r) {
  if (r <= 0) return;
  // 64-bit so that a radius near INT_MAX neither overflows 2r nor the sum.
  const long long span = 2LL * r;
  long long a = std::rand();
  x = static_cast<int>(x + r - (a % span));
  long long b = std::rand();
  y = static_cast<int>(y + r - (b % span));
}

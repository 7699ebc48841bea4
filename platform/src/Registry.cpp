/*
 * Keeps registry keys and values in a text file that is parsed into a flat list of keys for each
 * call. Reading calls tidy the key path, load the list and search it; changing calls do their edit
 * inside Modify, which holds the lock from the load to the rewrite. Readers take no lock, because
 * ReplaceFile swaps the file by a rename and they get either the old contents or the new. Found
 * keys and values are pointers into the caller's list, so they are valid only while that list
 * lives and does not grow.
 */
#include "platform/Registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "platform/File.h"
#include "platform/Text.h"

namespace platform {
namespace {

// isDword tells which of text and dword counts; the other keeps its initial value.
struct Value {
  std::string name;
  bool isDword = false;
  std::string text;
  uint32_t dword = 0;
};
// The path is the full one from the root. Keys are not nested: parent and child are related only
// through their paths, as IsBelow tests.
struct Key {
  std::string path;
  std::vector<Value> values;
};
using Model = std::vector<Key>;

bool SameName(std::string_view a, std::string_view b) { return a.size() == b.size() && CompareNoCase(a, b) == 0; }

// A key path with its separators tidied: no empty components, no control
// characters (they would break the one-line section header).
bool NormalizeKey(std::string_view in, std::string& out) {
  // "\A\B\" becomes "A\B", while "A\\B" with an empty middle component is refused. Letters keep
  // their case, as comparison ignores it later.
  out.clear();
  size_t i = 0;
  while (i < in.size() && in[i] == '\\') ++i;
  while (i < in.size()) {
    size_t j = in.find('\\', i);
    if (j == std::string_view::npos) j = in.size();
    if (j == i) return false;  // "a\\\\b"
    for (size_t k = i; k < j; ++k)
      if (static_cast<unsigned char>(in[k]) < 0x20) return false;
    if (!out.empty()) out += '\\';
    out.append(in.substr(i, j - i));
    i = j + 1;
    if (j + 1 == in.size()) break;  // one trailing separator is tolerated
  }
  return !out.empty();
}

// Escaping line breaks keeps each value on one line, which Parse relies on because it splits the
// text at '\n' before it looks at quotes.
std::string Quote(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: out += c;
    }
  }
  out += '"';
  return out;
}

// Reads a quoted string starting at s[i] == '"'; i ends behind the closing quote.
bool Unquote(std::string_view s, size_t& i, std::string& out) {
  out.clear();
  if (i >= s.size() || s[i] != '"') return false;
  for (++i; i < s.size(); ++i) {
    char c = s[i];
    if (c == '"') {
      ++i;
      return true;
    }
    if (c == '\\' && i + 1 < s.size()) {
      char n = s[++i];
      // A character other than n, r or t stands for itself, which covers both the escaped
      // backslash and the escaped quote.
      out += n == 'n' ? '\n' : n == 'r' ? '\r' : n == 't' ? '\t' : n;
    } else {
      out += c;
    }
  }
  return false;
}

// The line must not be empty, as Parse ensures. A malformed line adds nothing to the key, and
// since the file is rewritten from the list, the next change drops it from the file too.
void ParseValueLine(std::string_view line, Key& key) {
  size_t i = 0;
  Value v;
  if (line[0] == '@') {
    i = 1;
  } else if (!Unquote(line, i, v.name)) {
    return;
  }
  if (i >= line.size() || line[i] != '=') return;
  ++i;
  std::string_view rest = line.substr(i);
  if (rest.substr(0, 6) == "dword:") {
    // Hex digits only: strtoul alone would also take a sign, blanks and
    // "0x", and read "-1" as 0xffffffff.
    std::string_view hex = rest.substr(6);
    if (hex.empty() || hex.size() > 8 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string_view::npos)
      return;
    v.isDword = true;
    // "0000000a" gives 10. The limit of eight digits above means the number always fits 32 bits.
    v.dword = static_cast<uint32_t>(std::strtoul(std::string(hex).c_str(), nullptr, 16));
  } else if (!Unquote(line, i, v.text)) {
    return;
  }
  for (Value& old : key.values)
    if (SameName(old.name, v.name)) return;  // the first of two equal names wins
  key.values.push_back(std::move(v));
}

Model Parse(std::string_view text) {
  Model m;
  Key* cur = nullptr;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      // The last bracket closes the header, so a key path may itself contain ']'.
      size_t close = line.rfind(']');
      std::string path;
      // After a refused header there is no current key, so the values below it are skipped rather
      // than given to the key before.
      cur = nullptr;
      if (close == std::string_view::npos || !NormalizeKey(line.substr(1, close - 1), path)) continue;
      for (Key& k : m)
        if (SameName(k.path, path)) cur = &k;
      if (!cur) {
        m.push_back(Key{path, {}});
        // push_back may move the keys, so the pointer is taken from the list again.
        cur = &m.back();
      }
    } else if (cur) {
      ParseValueLine(line, *cur);
    }
  }
  return m;
}

std::string Serialize(const Model& m) {
  std::string out = "; Registry store: rewritten whole by the programs; stop them before editing.\n";
  for (const Key& k : m) {
    out += "\n[" + k.path + "]\n";
    for (const Value& v : k.values) {
      out += v.name.empty() ? std::string("@") : Quote(v.name);
      if (v.isDword) {
        char hex[16];
        // Eight digits at most, so the text fits the buffer; 10 is written as 0000000a.
        std::snprintf(hex, sizeof hex, "%08x", v.dword);
        out += std::string("=dword:") + hex + "\n";
      } else {
        out += "=" + Quote(v.text) + "\n";
      }
    }
  }
  return out;
}

long Load(const std::string& path, Model& m) {
  std::string text;
  if (!ReadWholeFile(path, text)) {
    // A missing file counts as an empty store, so the first CreateKey can create it. Any other
    // failure is reported, which stops Modify from replacing a store it could not read with a
    // nearly empty one.
    if (::access(path.c_str(), F_OK) != 0 && errno == ENOENT) {
      m.clear();
      return kErrorSuccess;
    }
    return kErrorAccessDenied;
  }
  m = Parse(text);
  return kErrorSuccess;
}

Key* FindKey(Model& m, const std::string& path) {
  for (Key& k : m)
    if (SameName(k.path, path)) return &k;
  return nullptr;
}

Value* FindValue(Key& k, std::string_view name) {
  for (Value& v : k.values)
    if (SameName(v.name, name)) return &v;
  return nullptr;
}

// An exclusive advisory lock on "<store>.lock" for one read-modify-write.
class WriteLock {
 public:
  explicit WriteLock(const std::string& storePath) {
    // The lock file is never renamed, unlike the store: a lock on the store itself would stay with
    // the old file after a replacement. Each WriteLock opens the file for itself, so threads of
    // one process exclude each other as well, which also keeps them from sharing ReplaceFile's
    // temporary name, built from the process id.
    m_fd = ::open((storePath + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (m_fd >= 0) {
      while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
      }
    }
  }
  ~WriteLock() {
    // Closing the descriptor releases the lock.
    if (m_fd >= 0) ::close(m_fd);
  }
  WriteLock(const WriteLock&) = delete;
  WriteLock& operator=(const WriteLock&) = delete;
  bool Held() const { return m_fd >= 0; }

 private:
  int m_fd = -1;
};

// Runs `change` on the current model under the lock and writes the result
// when `change` answers 0.
long Modify(const std::string& path, const std::function<long(Model&)>& change) {
  WriteLock lock(path);
  if (!lock.Held()) return kErrorCantWrite;
  Model m;
  // Loading must come after the lock is taken, or a change another process made in between would
  // be overwritten.
  long rc = Load(path, m);
  if (rc != kErrorSuccess) return rc;
  rc = change(m);
  // An error from `change` leaves the file untouched, even if the list in memory was already
  // altered.
  if (rc != kErrorSuccess) return rc;
  return ReplaceFile(path, Serialize(m)) ? kErrorSuccess : kErrorCantWrite;
}

// Reads the model and finds a key for the const calls.
long ReadKey(const std::string& storePath, std::string_view key, Model& m, Key*& k) {
  std::string path;
  if (!NormalizeKey(key, path)) return kErrorInvalidParameter;
  long rc = Load(storePath, m);
  if (rc != kErrorSuccess) return rc;
  k = FindKey(m, path);
  return k ? kErrorSuccess : kErrorFileNotFound;
}

// Reads the model and finds a value for the const calls; 2 when the key or
// the value is absent.
long ReadValue(const std::string& storePath, std::string_view key, std::string_view name, Model& m, Value*& v) {
  Key* k = nullptr;
  long rc = ReadKey(storePath, key, m, k);
  if (rc != kErrorSuccess) return rc;
  v = FindValue(*k, name);
  return v ? kErrorSuccess : kErrorFileNotFound;
}

// Does not create a missing key but returns 2, so callers use CreateKey first.
long SetValue(const std::string& storePath, std::string_view key, std::string_view name, const Value& nv) {
  std::string path;
  if (!NormalizeKey(key, path)) return kErrorInvalidParameter;
  return Modify(storePath, [&](Model& m) -> long {
    Key* k = FindKey(m, path);
    if (!k) return kErrorFileNotFound;
    if (Value* v = FindValue(*k, name)) {
      // The value keeps its place and its first spelling: setting "file1" over "File1" still lists
      // "File1". Its type and contents are replaced together.
      std::string keepName = v->name;
      *v = nv;
      v->name = keepName;
    } else {
      k->values.push_back(nv);
      k->values.back().name = std::string(name);
    }
    return kErrorSuccess;
  });
}

// The separator check keeps siblings apart: "A\BC" starts with "A\B" but has 'C' where a backslash
// is needed, so it is not below it.
bool IsBelow(const std::string& child, const std::string& parent) {
  return child.size() > parent.size() + 1 && child[parent.size()] == '\\' &&
         CompareNoCaseN(child.c_str(), parent.c_str(), parent.size()) == 0;
}

}  // namespace

long CRegistryStore::OpenKey(std::string_view key) const {
  Model m;
  Key* k = nullptr;
  return ReadKey(m_path, key, m, k);
}

long CRegistryStore::CreateKey(std::string_view key) {
  std::string path;
  if (!NormalizeKey(key, path)) return kErrorInvalidParameter;
  return Modify(m_path, [&](Model& m) -> long {
    if (FindKey(m, path)) return kErrorSuccess;
    // For "A\B\C" the prefixes are "A", "A\B" and, once no separator is left, the whole path.
    // Parents are thus added before their children, and those already present are left alone.
    for (size_t i = 0;; ++i) {
      i = path.find('\\', i);
      std::string prefix = path.substr(0, i);
      if (!FindKey(m, prefix)) m.push_back(Key{prefix, {}});
      if (i == std::string::npos) break;
    }
    return kErrorSuccess;
  });
}

long CRegistryStore::DeleteKey(std::string_view key) {
  std::string path;
  if (!NormalizeKey(key, path)) return kErrorInvalidParameter;
  return Modify(m_path, [&](Model& m) -> long {
    if (!FindKey(m, path)) return kErrorFileNotFound;
    // Subkeys are separate entries in the list, so they have to be removed along with the key or
    // they would remain without a parent.
    std::erase_if(m, [&](const Key& k) { return SameName(k.path, path) || IsBelow(k.path, path); });
    return kErrorSuccess;
  });
}

long CRegistryStore::QueryString(std::string_view key, std::string_view name, std::string& out) const {
  Model m;
  Value* v = nullptr;
  long rc = ReadValue(m_path, key, name, m, v);
  if (rc != kErrorSuccess) return rc;
  // A number is given as decimal text, 10 as "10". QueryDword has no such conversion the other way
  // and answers 13 for a string.
  out = v->isDword ? std::to_string(v->dword) : v->text;
  return kErrorSuccess;
}

long CRegistryStore::SetString(std::string_view key, std::string_view name, std::string_view value) {
  Value v;
  v.text = std::string(value);
  return SetValue(m_path, key, name, v);
}

long CRegistryStore::QueryDword(std::string_view key, std::string_view name, uint32_t& out) const {
  Model m;
  Value* v = nullptr;
  long rc = ReadValue(m_path, key, name, m, v);
  if (rc != kErrorSuccess) return rc;
  if (!v->isDword) return kErrorInvalidData;
  out = v->dword;
  return kErrorSuccess;
}

long CRegistryStore::SetDword(std::string_view key, std::string_view name, uint32_t value) {
  Value v;
  v.isDword = true;
  v.dword = value;
  return SetValue(m_path, key, name, v);
}

long CRegistryStore::DeleteValue(std::string_view key, std::string_view name) {
  std::string path;
  if (!NormalizeKey(key, path)) return kErrorInvalidParameter;
  return Modify(m_path, [&](Model& m) -> long {
    Key* k = FindKey(m, path);
    if (!k) return kErrorFileNotFound;
    size_t before = k->values.size();
    std::erase_if(k->values, [&](const Value& v) { return SameName(v.name, name); });
    // An unchanged count means that no value had this name; the error also spares the file a
    // rewrite.
    return k->values.size() == before ? kErrorFileNotFound : kErrorSuccess;
  });
}

long CRegistryStore::EnumValues(std::string_view key, std::vector<std::string>& names) const {
  // Cleared before anything can fail, so after an error the caller holds an empty list and not old
  // names.
  names.clear();
  Model m;
  Key* k = nullptr;
  long rc = ReadKey(m_path, key, m, k);
  if (rc != kErrorSuccess) return rc;
  for (const Value& v : k->values) names.push_back(v.name);
  return kErrorSuccess;
}

long CRegistryStore::EnumSubKeys(std::string_view key, std::vector<std::string>& names) const {
  names.clear();
  Model m;
  Key* k = nullptr;
  long rc = ReadKey(m_path, key, m, k);
  if (rc != kErrorSuccess) return rc;
  std::string parent = k->path;
  // Below "A", "A\B" gives "B", while "A\B\C" is passed over because another separator follows the
  // child's name.
  for (const Key& c : m)
    if (IsBelow(c.path, parent) && c.path.find('\\', parent.size() + 1) == std::string::npos)
      names.push_back(c.path.substr(parent.size() + 1));
  return kErrorSuccess;
}

}  // namespace platform

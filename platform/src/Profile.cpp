/*
 * Parses INI text into sections and entries and looks values up there, and edits single keys in
 * the file's text. The read calls load a fresh profile each time, so they see the file as it is at
 * that moment and keep nothing between calls. Writing does not go through the parsed form: it
 * copies the text line by line and changes only the key concerned, so comments and unreadable
 * lines survive.
 */
#include "platform/Profile.h"

#include <cstring>

#include "platform/File.h"
#include "platform/Text.h"

namespace platform {
namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

bool Same(std::string_view a, std::string_view b) { return CompareNoCase(a, b) == 0; }

}  // namespace

void CProfile::Parse(std::string_view text) {
  m_sections.clear();
  m_badLines = 0;
  // Points into m_sections, which may move when it grows, so it is taken anew after each
  // push_back.
  Section* cur = nullptr;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    if (nl == std::string_view::npos) nl = text.size();
    std::string_view line = Trim(text.substr(pos, nl - pos));
    pos = nl + 1;
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      size_t close = line.find(']');
      if (close == std::string_view::npos) {
        ++m_badLines;
        // A broken header also ends the section before it. Keys that follow are counted as bad
        // lines instead of joining the wrong section.
        cur = nullptr;
        continue;
      }
      std::string_view name = Trim(line.substr(1, close - 1));
      cur = nullptr;
      // A section name that comes up again continues the first section, so its new keys are added
      // there.
      for (auto& s : m_sections)
        if (Same(s.name, name)) cur = &s;
      if (!cur) {
        m_sections.push_back(Section{std::string(name), {}});
        cur = &m_sections.back();
      }
      continue;
    }
    size_t eq = line.find('=');
    if (eq == std::string_view::npos || !cur) {
      ++m_badLines;
      continue;
    }
    std::string_view key = Trim(line.substr(0, eq));
    std::string_view value = Trim(line.substr(eq + 1));
    // Trimming comes before the quotes are removed, so blanks inside them are kept: `" a "` yields
    // a value of three characters.
    if (value.size() >= 2 &&
        ((value.front() == '"' && value.back() == '"') || (value.front() == '\'' && value.back() == '\'')))
      value = value.substr(1, value.size() - 2);
    bool dup = false;
    for (auto& e : cur->entries)
      if (Same(e.key, key)) dup = true;
    if (!dup) cur->entries.push_back(Entry{std::string(key), std::string(value)});
  }
}

bool CProfile::Load(const std::string& posixPath) {
  std::string text;
  if (!ReadWholeFile(posixPath, text)) {
    m_sections.clear();
    m_badLines = 0;
    return false;
  }
  Parse(text);
  return true;
}

bool CProfile::HasSection(std::string_view section) const {
  for (auto& s : m_sections)
    if (Same(s.name, section)) return true;
  return false;
}

const std::string* CProfile::Find(std::string_view section, std::string_view key) const {
  for (auto& s : m_sections)
    if (Same(s.name, section))
      for (auto& e : s.entries)
        if (Same(e.key, key)) return &e.value;
  return nullptr;
}

std::string CProfile::GetString(std::string_view section, std::string_view key, std::string_view def) const {
  const std::string* v = Find(section, key);
  return v ? *v : std::string(Trim(def));
}

// "12abc" gives 12 and "abc" gives 0, since reading stops at the first character that is not a
// digit.
int CProfile::GetInt(std::string_view section, std::string_view key, int def) const {
  const std::string* v = Find(section, key);
  if (!v) return def;
  const char* p = v->c_str();
  bool neg = false;
  if (*p == '-' || *p == '+') neg = (*p++ == '-');
  long long n = 0;
  while (*p >= '0' && *p <= '9') {
    n = n * 10 + (*p++ - '0');
    // Holding n at the 32-bit maximum keeps a long run of digits from overflowing; 4294967295 and
    // anything above it come back as -1.
    if (n > 0xFFFFFFFFLL) n = 0xFFFFFFFFLL;
  }
  // Windows returns the UINT it parsed; callers store it in an int.
  return static_cast<int>(static_cast<unsigned>(neg ? -n : n));
}

unsigned GetPrivateProfileString(const char* section, const char* key, const char* def, char* buf, unsigned size,
                                 const std::string& path) {
  if (!buf || size == 0) return 0;
  CProfile p;
  // The result can be ignored: a failed load leaves the profile empty, and the lookup then yields
  // the default.
  p.Load(path);
  std::string v = p.GetString(section, key, def ? def : "");
  CopyCp949(buf, size, v);
  return static_cast<unsigned>(std::strlen(buf));
}

int GetPrivateProfileInt(const char* section, const char* key, int def, const std::string& path) {
  CProfile p;
  p.Load(path);
  return p.GetInt(section, key, def);
}

bool WritePrivateProfileString(const char* section, const char* key, const char* value, const std::string& path) {
  std::string text;
  ReadWholeFile(path, text);
  std::string out;
  bool inSection = false, done = false, sawSection = false;
  size_t pos = 0;
  // Writes the key at most once. With a null value it writes nothing but still sets `done`, which
  // is how a deletion is recorded.
  auto emit = [&] {
    if (!done && value) out += std::string(key) + "=" + value + "\r\n";
    done = true;
  };
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    if (nl == std::string::npos) nl = text.size();
    std::string raw(text.substr(pos, nl - pos));
    pos = nl + 1;
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    std::string_view line = Trim(raw);
    if (!line.empty() && line[0] == '[') {
      // The section ends here without the key having been met, so a new key goes in just before
      // the next header.
      if (inSection) emit();
      size_t close = line.find(']');
      inSection = close != std::string_view::npos && Same(Trim(line.substr(1, close - 1)), section);
      sawSection = sawSection || inSection;
    } else if (inSection && !done) {
      size_t eq = line.find('=');
      if (eq != std::string_view::npos && Same(Trim(line.substr(0, eq)), key)) {
        emit();
        // Skipping the copy below drops the old line, which emit has replaced or, for a deletion,
        // left out.
        continue;
      }
    }
    out += raw + "\r\n";
  }
  // The section may also run to the end of the file, where no later header triggers the insertion.
  if (inSection) emit();
  if (!sawSection && value) out += std::string("[") + section + "]\r\n" + key + "=" + value + "\r\n";
  return ReplaceFile(path, out);
}

}  // namespace platform

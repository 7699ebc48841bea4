// Private-profile (INI) files read with the Windows rules: section and key
// names compare without regard to ASCII case, values are trimmed of blanks and
// of one pair of enclosing quotes, lines starting with ';' are comments, the
// first of two equal keys wins, and results are cut to the caller's buffer
// (nSize - 1 characters and a terminating zero). Reading never fails loudly:
// a missing file, section or key gives the default, exactly as on Windows.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class CProfile {
 public:
  // Parses the text of a whole file. Parse problems are not errors (Windows
  // ignores unreadable lines); `BadLines()` counts them so callers can log.
  void Parse(std::string_view text);
  // False when the file cannot be read; the profile is then empty.
  bool Load(const std::string& posixPath);

  bool HasSection(std::string_view section) const;
  // Null when the section or key is missing.
  const std::string* Find(std::string_view section, std::string_view key) const;
  std::string GetString(std::string_view section, std::string_view key, std::string_view def) const;
  // GetPrivateProfileInt: an optional sign and leading decimal digits; a value
  // that starts with anything else reads as 0; a missing key gives `def`.
  int GetInt(std::string_view section, std::string_view key, int def) const;
  int BadLines() const { return m_badLines; }

  struct Entry {
    std::string key, value;
  };
  struct Section {
    std::string name;
    std::vector<Entry> entries;
  };
  const std::vector<Section>& Sections() const { return m_sections; }

 private:
  std::vector<Section> m_sections;
  int m_badLines = 0;
};

// The Win32 calls, on a path already mapped by ToLocalPath.
unsigned GetPrivateProfileString(const char* section, const char* key, const char* def, char* buf, unsigned size,
                                 const std::string& path);
int GetPrivateProfileInt(const char* section, const char* key, int def, const std::string& path);
// Sets (or with value null, deletes) one key, rewriting the file atomically.
bool WritePrivateProfileString(const char* section, const char* key, const char* value, const std::string& path);

}  // namespace platform

/*
 * Collects the numbers that follow a given prefix in a section's keys, sorted and without repeats,
 * and looks up sections by name without regard to case.
 */
#include "NumberedKeys.h"

#include <algorithm>

#include "platform/Text.h"

namespace gatrion {

std::vector<int> NumberedKeys(const platform::CProfile::Section& section, std::string_view prefix, long long low,
                              long long high) {
  std::vector<int> numbers;
  for (const auto& e : section.entries) {
    std::string_view key = e.key;
    if (key.size() <= prefix.size() || platform::CompareNoCase(key.substr(0, prefix.size()), prefix) != 0) continue;
    std::string_view digits = key.substr(prefix.size());
    // Ten digits at most keep n far from overflow. A lone "0" passes, but "07" does not.
    if (digits.size() > 10 || (digits.size() > 1 && digits[0] == '0')) continue;
    long long n = 0;
    bool ok = true;
    for (char c : digits) {
      if (c < '0' || c > '9') {
        ok = false;
        break;
      }
      n = n * 10 + (c - '0');
    }
    if (ok && n >= low && n <= high) numbers.push_back(static_cast<int>(n));
  }
  std::sort(numbers.begin(), numbers.end());
  // unique drops only neighbours, hence the sort first; "IP7" and "ip7" would both give 7.
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  return numbers;
}

// The first matching section wins; null if there is none.
const platform::CProfile::Section* FindSection(const platform::CProfile& ini, std::string_view name) {
  for (const auto& s : ini.Sections())
    if (platform::CompareNoCase(std::string_view(s.name), name) == 0) return &s;
  return nullptr;
}

}  // namespace gatrion

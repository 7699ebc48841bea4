// A small key and value store kept in one text file, in place of the Windows
// registry: keys are backslash paths ("HKEY_CLASSES_ROOT\AppID\{...}") whose
// components compare without regard to ASCII case, each key holds named
// string or 32-bit values, the empty name being the key's default value.
// Results are the Win32 error codes (0 success, 2 not found, ...), so callers
// can return them as the registry functions' results.
//
// Every call reads the file afresh and every change rewrites it whole through
// ReplaceFile under an advisory lock on a lock file beside it, so two
// processes (a registration and a running program) see each other's changes
// and never lose one. Safe from any thread; a store object holds no state but
// its path.
//
// File form, one key per section, in creation order:
//   [HKEY_CURRENT_USER\Software\Maker\Tool\Recent File List]
//   @="default value"
//   "File1"="c:\\data\\a.acc"
//   "Count"=dword:0000000a
// Strings are quoted with \\, \", \n, \r and \t escapes.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

enum RegistryError : long {
  kErrorSuccess = 0,
  kErrorFileNotFound = 2,
  kErrorAccessDenied = 5,
  kErrorInvalidData = 13,
  kErrorInvalidParameter = 87,
  kErrorCantWrite = 1013,
};

class CRegistryStore {
 public:
  explicit CRegistryStore(std::string posixPath) : m_path(std::move(posixPath)) {}
  const std::string& Path() const { return m_path; }

  // 0 when the key exists, 2 when it (or the file) does not, 5 when the file
  // cannot be read.
  long OpenKey(std::string_view key) const;
  // Creates the key and every missing parent; 0 also when it existed.
  long CreateKey(std::string_view key);
  // Removes the key with all its subkeys and values; 2 when it is absent.
  long DeleteKey(std::string_view key);

  // REQUIRE for the value calls: the key exists (else 2). Name "" is the
  // key's default value.
  long QueryString(std::string_view key, std::string_view name, std::string& out) const;
  long SetString(std::string_view key, std::string_view name, std::string_view value);
  // 13 when the value exists but is not a 32-bit number.
  long QueryDword(std::string_view key, std::string_view name, uint32_t& out) const;
  long SetDword(std::string_view key, std::string_view name, uint32_t value);
  // 2 when the key or the value is absent.
  long DeleteValue(std::string_view key, std::string_view name);

  // The names of a key's values, in the order they were first set.
  long EnumValues(std::string_view key, std::vector<std::string>& names) const;
  // The names (last component) of a key's direct subkeys, in creation order.
  long EnumSubKeys(std::string_view key, std::vector<std::string>& names) const;

 private:
  std::string m_path;
};

}  // namespace platform

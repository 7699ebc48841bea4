// The guild names fetched directly before, kept in "History.dat": 20-byte
// NUL-padded name records without a header, at most 9,999 of them. The guild
// page tells the operator from it whether a guild was looked at before.
// Owned by the guild page; user-interface thread only.
#pragma once
#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace mendrel {

class CGuildHistory {
 public:
  static constexpr size_t kRecordSize = 20;
  static constexpr size_t kMaxRecords = 9999;

  CGuildHistory() = default;
  CGuildHistory(const CGuildHistory&) = delete;
  CGuildHistory& operator=(const CGuildHistory&) = delete;

  // Reads the file at `path` (a local path), creating it empty when it is
  // missing; a trailing short record is taken NUL-padded. Keeps the path for
  // Add. Returns 1, or 0 when the file can neither be read nor created (the
  // list is then empty and Add refuses).
  int Load(const std::string& path);
  // Appends the name (cut to 19 bytes on a character boundary) and rewrites
  // the whole file through a temporary file. Returns 1, or 0 when no file was
  // loaded, the list holds 9,999 names, or the file cannot be written (the
  // list then stays as the file is).
  int Add(std::string_view name);
  // Whether a kept name equals `name`, ASCII letters compared without case.
  bool Contains(std::string_view name) const;

  size_t Count() const { return m_records.size(); }
  std::string Name(size_t index) const;

 private:
  std::vector<std::array<char, kRecordSize>> m_records;
  std::string m_path;
};

}  // namespace mendrel

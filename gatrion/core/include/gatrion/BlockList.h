// Accounts that may not log in, keyed by name without regard to ASCII case:
// 100,000 slots allocated at construction, an ordered name index over them
// and the block file, a count followed by the used slots' 33-byte records.
// Worker A owns it; every set or release is written to the block file before
// the reply goes out, and at destruction the file is written again when the
// table changed since (expired blocks removed).
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "gatrion/BlockEntry.h"
#include "gatrion/NoCaseLess.h"

namespace gatrion {

constexpr int kMaxBlocks = 100000;

class CBlockList {
 public:
  // Loads `filePath` (a local path; empty keeps the list in memory only).
  // `now` gives the seconds since 1970 that expiry compares with (null: the
  // system clock); tests pass their own.
  explicit CBlockList(std::string filePath, uint32_t (*now)() = nullptr);
  ~CBlockList();
  CBlockList(const CBlockList&) = delete;
  CBlockList& operator=(const CBlockList&) = delete;

  // "c:\BlockList.dat" under the program's root directory.
  static std::string DefaultFile();

  // Reads the block file into an empty table. A missing file, a count outside
  // 0..100,000 or a size that does not match the count loads nothing.
  // Records with a zero type byte are skipped, expired blocks dropped and a
  // second record of one name discarded. Returns the number of entries held.
  int Load();
  // Rewrites the block file (through a temporary file and a rename); false
  // when it could not be written, the table then kept in memory only.
  // An empty file path keeps the table in memory only (false).
  bool Save();

  // The account's block code; 0 when it has no entry in force. An entry
  // whose timed block is over is removed on the way.
  int IsBlocked(std::string_view account);
  // Stores a 201 request as received. True when the block is in force
  // afterwards (reply 203), false when it is not: a release (a timed block
  // already over) or no free slot (reply 204).
  bool SetBlock(const BLOCK_ENTRY& entry);
  // The stored entry, without an expiry test; null when absent.
  const BLOCK_ENTRY* Find(std::string_view account) const;
  // Removes a slot's entry when its timed block is over; true when removed.
  bool ExpireIfDue(int slot);
  // Enters a slot's name into the index; false when it expired or the name
  // is held by another slot.
  bool AddIndex(int slot);

  // False when the table could not be allocated.
  bool Valid() const { return m_entries != nullptr; }
  int Held() const { return static_cast<int>(m_index.size()); }
  const BLOCK_ENTRY& Slot(int slot) const { return m_entries[static_cast<size_t>(slot)]; }
  void SetClockForTest(uint32_t (*now)()) { m_now = now; }
  // Stops writing the file; the table stays in memory (checkers and fuzzers
  // that only load a file must not rewrite it).
  void DetachFile() { m_path.clear(); }

 private:
  std::string m_path;
  std::unique_ptr<BLOCK_ENTRY[]> m_entries;
  std::map<std::string, int, NoCaseLess> m_index;
  std::vector<int> m_free;
  int m_highWater = 0;
  bool m_dirty = false;  // the table differs from the file
  uint32_t (*m_now)();
};

}  // namespace gatrion

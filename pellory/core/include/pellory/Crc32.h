// CRC-32 of IEEE 802.3 (reflected polynomial 0xEDB88320, initial value and
// final complement 0xFFFFFFFF), the check the game servers compare a pushed
// file against. The table is built by BuildTable; Compute and ComputeFile
// build it themselves when it has not been built. Not thread-safe: one
// instance per thread.
#pragma once
#include <cstdint>
#include <string>

namespace pellory {

class CCrc32 {
 public:
  CCrc32();
  virtual ~CCrc32() = default;
  CCrc32(const CCrc32&) = delete;
  CCrc32& operator=(const CCrc32&) = delete;

  void BuildTable();
  // The CRC of `length` bytes; 0 for a null buffer or a length below 1.
  uint32_t Compute(const void* bytes, int length);
  // The CRC of a whole local file, its size stored in `size`. 0 (size 0) when
  // the file cannot be opened; an empty file also yields 0, so a caller that
  // gets 0 refuses the file either way.
  uint32_t ComputeFile(const std::string& path, uint32_t& size);

  // Continues a running CRC (start with 0xFFFFFFFF, complement at the end).
  uint32_t Update(uint32_t crc, const void* bytes, size_t length) const;

 private:
  uint32_t m_table[256];
  bool m_built = false;
};

}  // namespace pellory

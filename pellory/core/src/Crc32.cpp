/*
 * Computes the standard reflected CRC-32 of memory blocks and files through a 256-entry table that
 * is built on first use. Null or empty input gives 0, as does a file that cannot be opened.
 */
#include "pellory/Crc32.h"

#include <cstdio>

namespace pellory {

CCrc32::CCrc32() {
  for (auto& e : m_table) e = 0;
}

void CCrc32::BuildTable() {
  for (uint32_t v = 0; v < 256; ++v) {
    uint32_t c = v;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : (c >> 1);
    m_table[v] = c;
  }
  m_built = true;
}

// The table must already be built. Inverting the start and end values is left to the callers, so
// ComputeFile can carry the raw value from block to block.
uint32_t CCrc32::Update(uint32_t crc, const void* bytes, size_t length) const {
  const auto* p = static_cast<const unsigned char*>(bytes);
  for (size_t i = 0; i < length; ++i) crc = m_table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
  return crc;
}

uint32_t CCrc32::Compute(const void* bytes, int length) {
  if (!bytes || length < 1) return 0;
  if (!m_built) BuildTable();
  return ~Update(0xFFFFFFFFu, bytes, static_cast<size_t>(length));
}

uint32_t CCrc32::ComputeFile(const std::string& path, uint32_t& size) {
  size = 0;
  if (!m_built) BuildTable();
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return 0;
  uint32_t crc = 0xFFFFFFFFu;
  uint64_t total = 0;
  unsigned char block[4096];
  size_t n;
  while ((n = std::fread(block, 1, sizeof block, f)) > 0) {
    crc = Update(crc, block, n);
    total += n;
  }
  std::fclose(f);
  size = static_cast<uint32_t>(total);
  return total == 0 ? 0 : ~crc;
}

}  // namespace pellory

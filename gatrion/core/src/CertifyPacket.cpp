/*
 * Gives the byte length by which the receive parser cuts requests from the stream, and reads and
 * writes their integers in little-endian order on any host.
 */
#include "gatrion/CertifyPacket.h"

#include <cstring>

namespace gatrion {
namespace {

struct LengthTable {
  int len[256] = {};
  constexpr LengthTable() {
    len[1] = 39;
    len[2] = 21;
    len[3] = 20;
    len[4] = 20;
    len[5] = 150;
    len[6] = 21;
    len[7] = 65;
    len[8] = 21;
    len[9] = 35;
    len[10] = 21;
    len[11] = 0;  // computed from its count
    len[12] = 35;
    len[13] = 22;
    len[101] = 20;
    len[102] = 39;
    len[201] = 33;
    len[202] = 33;
  }
};
constexpr LengthTable kLengths;

}  // namespace

// Types not in the table yield 0, which the parser treats as a framing error; it handles 11 before
// asking.
int RequestLength(uint8_t type) { return kLengths.len[type]; }

int32_t ReadInt32(const uint8_t* p) {
  // Widening before the shift keeps a high byte of 0x80 or more out of the sign bit. Bytes 2C 01
  // 00 00 give 300.
  uint32_t v = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
               (static_cast<uint32_t>(p[3]) << 24);
  return static_cast<int32_t>(v);
}

void WriteInt32(uint8_t* p, int32_t v) {
  uint32_t u = static_cast<uint32_t>(v);
  p[0] = static_cast<uint8_t>(u);
  p[1] = static_cast<uint8_t>(u >> 8);
  p[2] = static_cast<uint8_t>(u >> 16);
  p[3] = static_cast<uint8_t>(u >> 24);
}

BILLING_RECORD LogoffRecord(const char* account, int32_t key, int32_t hostIndex) {
  BILLING_RECORD r;
  std::memset(&r, 0, sizeof r);
  r.socket = -1;
  r.hostIndex = hostIndex;
  r.request[0] = kTypeLogoff;
  // Copies the full field width, so account must point to that many readable bytes.
  std::memcpy(r.Account(), account, kAccountLen);
  r.SetKey(key);
  return r;
}

int32_t BILLING_RECORD::Key() const { return ReadInt32(request + 16); }
void BILLING_RECORD::SetKey(int32_t key) { WriteInt32(request + 16, key); }
// Covers bytes 35 to 38, the end of a 39-byte request.
int32_t BILLING_RECORD::Value() const { return ReadInt32(request + 35); }
void BILLING_RECORD::SetValue(int32_t value) { WriteInt32(request + 35, value); }

}  // namespace gatrion

// The operators' protocol as the stand-in peers speak it, written from the
// byte offsets of the wire rather than from the server's own records, so that
// a mistake in the server's layout shows up in the tests instead of being
// shared by both sides. Plain values, no threads.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace testpeers {

constexpr size_t kOpsHeaderSize = 37;
constexpr int32_t kOpsMaxBody = 16384;

struct OpsPacket {
  uint8_t code = 0;
  std::string account;  // up to 16 bytes; exactly 16 are sent, zero-padded
  uint32_t sequence = 0;
  uint32_t check = 0;
  int32_t result = 0;
  int32_t parameter = 0;
  std::string body;
  // When set, sent in place of body.size() (to test the server's framing).
  bool overrideLength = false;
  int32_t length = 0;
};

// Header and body as they go on the wire.
std::string EncodeOps(const OpsPacket& p);
// Cuts the packet at the front of `buf`: the bytes it took, 0 when the packet
// is not complete yet, -1 when the header's length is out of range.
long DecodeOps(std::string_view buf, OpsPacket& out);

// Little-endian helpers for bodies.
void PutU32(std::string& s, size_t at, uint32_t v);
uint32_t GetU32(std::string_view s, size_t at);
// A text field of `width` bytes: the text cut to the width and zero-padded.
std::string Field(std::string_view text, size_t width);
// The text of a field: up to its first zero byte.
std::string FieldText(std::string_view s, size_t at, size_t width);

// The connection both stand-ins make: a blocking TCP socket to host:port
// (dotted IPv4), its local end bound first to `localAddr` when one is given
// (another loopback address, to play a peer from elsewhere), no Nagle delay.
// -1 when the socket, the bind or the connect fails.
int ConnectFrom(const std::string& host, uint16_t port, const std::string& localAddr);
// Sends every byte, looping over partial sends; false when a send fails.
bool SendAll(int sock, std::string_view bytes);

// The 188-byte operator record of 133 and 134.
struct OperatorRecord {
  std::string account, password, name, descriptor;
  uint32_t applyTime = 0, lastTime = 0;
  int32_t level = 0;
  std::string Encode() const;
  static OperatorRecord Decode(std::string_view bytes);  // needs 188 bytes
  std::string rawPassword;                               // the 16 password bytes as received
};
constexpr size_t kOperatorRecordSize = 188;
constexpr size_t kItemSerialSize = 44;

}  // namespace testpeers

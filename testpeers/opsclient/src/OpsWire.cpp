#include "testpeers/opsclient/OpsWire.h"

#include <cstring>

#include "platform/Socket.h"

namespace testpeers {

void PutU32(std::string& s, size_t at, uint32_t v) {
  // Grows the string when needed, which lets callers append a number by writing at the current
  // end.
  if (s.size() < at + 4) s.resize(at + 4, '\0');
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

uint32_t GetU32(std::string_view s, size_t at) {
  if (s.size() < at + 4) return 0;
  uint32_t v = 0;
  // The cast to unsigned char prevents sign extension: a byte 0x80 would otherwise set the higher
  // bits too.
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<unsigned char>(s[at + i])) << (8 * i);
  return v;
}

std::string Field(std::string_view text, size_t width) {
  std::string f(text.substr(0, width));
  // A text that fills the width gets no terminating zero; FieldText then takes the whole field.
  f.resize(width, '\0');
  return f;
}

std::string FieldText(std::string_view s, size_t at, size_t width) {
  if (at >= s.size()) return {};
  std::string_view f = s.substr(at, width);
  size_t z = f.find('\0');
  return std::string(z == std::string_view::npos ? f : f.substr(0, z));
}

int ConnectFrom(const std::string& host, uint16_t port, const std::string& localAddr) {
  platform::SocketHandle s = platform::TcpSocket();
  if (s == platform::kNoSocket) return -1;
  if (!localAddr.empty() && !platform::BindLocal(s, platform::InetAddr(localAddr.c_str()), 0)) {
    platform::CloseSocket(s);
    return -1;
  }
  if (platform::TcpConnect(s, platform::InetAddr(host.c_str()), port) != 0) {
    platform::CloseSocket(s);
    return -1;
  }
  // Small requests go out at once instead of waiting to be merged with later data.
  platform::SetNoDelay(s, true);
  return s;
}

bool SendAll(int sock, std::string_view bytes) {
  if (sock < 0) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    int n = platform::Send(sock, bytes.data() + done, static_cast<int>(bytes.size() - done));
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

std::string EncodeOps(const OpsPacket& p) {
  std::string s(kOpsHeaderSize, '\0');
  s[0] = static_cast<char>(p.code);
  std::string acc = Field(p.account, 16);
  std::memcpy(&s[1], acc.data(), 16);
  // The override changes only the announced length; the body still goes out whole.
  PutU32(s, 17, static_cast<uint32_t>(p.overrideLength ? p.length : static_cast<int32_t>(p.body.size())));
  PutU32(s, 21, p.sequence);
  PutU32(s, 25, p.check);
  PutU32(s, 29, static_cast<uint32_t>(p.result));
  PutU32(s, 33, static_cast<uint32_t>(p.parameter));
  s += p.body;
  return s;
}

long DecodeOps(std::string_view buf, OpsPacket& out) {
  if (buf.size() < kOpsHeaderSize) return 0;
  int32_t len = static_cast<int32_t>(GetU32(buf, 17));
  // Checked before waiting for the body, so a bad length is reported as soon as the header is
  // there.
  if (len < 0 || len > kOpsMaxBody) return -1;
  // A length of 5 needs 42 bytes; with 41 the answer is still 0 and `out` is untouched.
  if (buf.size() < kOpsHeaderSize + static_cast<size_t>(len)) return 0;
  out = OpsPacket{};
  out.code = static_cast<uint8_t>(buf[0]);
  out.account = FieldText(buf, 1, 16);
  out.length = len;
  out.sequence = GetU32(buf, 21);
  out.check = GetU32(buf, 25);
  out.result = static_cast<int32_t>(GetU32(buf, 29));
  out.parameter = static_cast<int32_t>(GetU32(buf, 33));
  out.body = std::string(buf.substr(kOpsHeaderSize, static_cast<size_t>(len)));
  return static_cast<long>(kOpsHeaderSize + static_cast<size_t>(len));
}

std::string OperatorRecord::Encode() const {
  std::string s;
  s += Field(account, 16);
  s += Field(password, 16);
  s += Field(name, 16);
  // Three 16-byte fields end at 48; the numbers extend the string to 60, and the descriptor
  // completes 188 bytes.
  PutU32(s, 48, applyTime);
  PutU32(s, 52, lastTime);
  PutU32(s, 56, static_cast<uint32_t>(level));
  s += Field(descriptor, 128);
  return s;
}

OperatorRecord OperatorRecord::Decode(std::string_view b) {
  OperatorRecord r;
  if (b.size() < kOperatorRecordSize) return r;
  r.account = FieldText(b, 0, 16);
  r.password = FieldText(b, 16, 16);
  // Keeps bytes after the first zero, which FieldText drops.
  r.rawPassword = std::string(b.substr(16, 16));
  r.name = FieldText(b, 32, 16);
  r.applyTime = GetU32(b, 48);
  r.lastTime = GetU32(b, 52);
  r.level = static_cast<int32_t>(GetU32(b, 56));
  r.descriptor = FieldText(b, 60, 128);
  return r;
}

}  // namespace testpeers

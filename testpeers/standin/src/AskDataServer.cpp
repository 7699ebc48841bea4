/*
 * Sends a login and one request in a single write to a loopback data server and returns bytes 64
 * to 127 of the answer stream. A refused connection, an early close or a silent 10 seconds gives
 * an empty vector.
 */
#include "testpeers/standin/AskDataServer.h"

#include <algorithm>
#include <cstring>

#include "platform/Socket.h"

namespace testpeers {

std::vector<uint8_t> AskDataServer(uint16_t port, uint8_t command, const char* key) {
  platform::SocketHandle s = platform::TcpSocket();
  std::vector<uint8_t> out;
  if (platform::TcpConnect(s, platform::InetAddr("127.0.0.1"), port) != 0) {
    platform::CloseSocket(s);
    return out;
  }
  platform::SetRecvTimeout(s, 10000);
  uint8_t req[128] = {};
  req[0] = 100;
  std::memcpy(req + 1, "gm01", 4);
  req[64] = command;
  // Copies at most 19 key bytes, so the field in the zeroed buffer still ends in a zero.
  std::memcpy(req + 65, key, std::min<size_t>(std::strlen(key), 19));
  platform::Send(s, req, sizeof req);
  std::vector<uint8_t> got;
  uint8_t buf[4096];
  // The login's answer (64 bytes), then the reply header.
  while (got.size() < 128) {
    int n = platform::Recv(s, buf, sizeof buf);
    if (n <= 0) break;
    got.insert(got.end(), buf, buf + n);
  }
  platform::CloseSocket(s);
  if (got.size() >= 128) out.assign(got.begin() + 64, got.begin() + 128);
  return out;
}

}  // namespace testpeers

// Test helpers: a small requester over CClientSocket
// that reads replies the way the record transfer's reader does (keep-alive
// and login frames are dropped as soon as their header is buffered).
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "mendrel/net/ClientSocket.h"
#include "mendrel/net/GamePacket.h"
#include "mendrel/net/PacketBuffer.h"
#include "testsupport/Wait.h"

namespace mendrel::test {

using testsupport::WaitUntil;

class Requester {
 public:
  // Connects and queues the login, as the record transfer's client does.
  bool Connect(uint16_t port, const char* operatorName = "gm01") {
    if (!socket.Connect("127.0.0.1", port, 16384, 3000)) return false;
    if (!operatorName) return true;
    GAME_KEY key = MakeNameKey(operatorName);
    return Queue(kGameLogin, key);
  }

  // Queues one request without waiting for anything; false when the out-ring lacks room.
  bool Queue(uint8_t command, const GAME_KEY& key, const void* payload = nullptr, int32_t length = 0,
             int32_t parameter2 = 0) {
    std::vector<uint8_t> req = BuildGameRequest(command, &key, payload, length, 0, parameter2);
    return socket.Write(req.data(), static_cast<uint32_t>(req.size())) != 0;
  }

  // Sends one request and waits for its whole reply; false when the
  // connection ended or nothing came within the bound.
  bool Transfer(uint8_t command, const GAME_KEY& key, const void* payload, int32_t length, CPacketBuffer& reply,
                int32_t parameter2 = 0) {
    return Queue(command, key, payload, length, parameter2) && Await(reply);
  }

  bool Await(CPacketBuffer& reply) {
    uint32_t size = 0;
    bool ok = WaitUntil([&] {
      if (!socket.Poll()) return true;
      return HasPacket(&size);
    });
    if (!ok || !HasPacket(&size)) return false;
    std::vector<uint8_t> frame(size);
    if (!socket.Read(frame.data(), size, 1)) return false;
    GAME_PACKET_HEADER h;
    std::memcpy(&h, frame.data(), sizeof h);
    if (reply.GetPayloadRoom() < static_cast<uint32_t>(h.length > 0 ? h.length : 0))
      reply.Create(static_cast<uint32_t>(h.length));
    return reply.SetPacket(&h, frame.data() + kGameHeaderSize) == 1;
  }

  bool HasPacket(uint32_t* size) {
    GAME_PACKET_HEADER h;
    for (;;) {
      if (socket.GetReadSize() < kGameHeaderSize || !socket.Read(&h, sizeof h, 0)) return false;
      if (h.command != kGameKeepAlive && h.command != kGameLogin) break;
      if (h.command == kGameLogin) loginResult = h.result;
      socket.Read(nullptr, kGameHeaderSize, 1);
      ++dropped;
    }
    *size = GameFrameSize(h);
    return socket.GetReadSize() >= *size;
  }

  CClientSocket socket;
  int dropped = 0;  // keep-alive and login frames dropped
  int32_t loginResult = -1;
};

}  // namespace mendrel::test

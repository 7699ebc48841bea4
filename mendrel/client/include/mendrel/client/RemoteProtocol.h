// The game servers' remote-control protocol: TCP without a header, one type
// byte and a body whose size the type fixes. Integers little-endian, texts
// CP949 padded with zero bytes; every byte not named is zero. The tool sends
// the login, notice, PK mode, scenario action, listen and shutdown messages and
// reads the login reply; whatever else a server sends is cut by the size table
// and passed over.
#pragma once
#include <cstdint>

namespace mendrel {

enum RemoteType : uint8_t {
  REMOTE_SHUTDOWN = 1,
  REMOTE_MENT = 2,
  REMOTE_LOGIN_TYPE = 3,
  REMOTE_LOGIN_REPLY_TYPE = 5,
  REMOTE_LISTEN = 7,
  REMOTE_PKMODE = 16,
  REMOTE_SCENARIO = 33,
};

#pragma pack(push, 1)
struct REMOTE_LOGIN {
  uint8_t type;       // 0   3
  char account[15];   // 1
  char password[15];  // 16
};
static_assert(sizeof(REMOTE_LOGIN) == 31, "REMOTE_LOGIN is 31 bytes");

struct REMOTE_MENT_PACKET {
  uint8_t type;   // 0   2
  char text[90];  // 1   a text of 90 bytes fills the field without a terminator
};
static_assert(sizeof(REMOTE_MENT_PACKET) == 91, "REMOTE_MENT_PACKET is 91 bytes");

struct REMOTE_PKMODE_PACKET {
  uint8_t type;     // 0   16
  int32_t mode;     // 1   1 allow PK, 0 disallow
  uint8_t zero[4];  // 5
};
static_assert(sizeof(REMOTE_PKMODE_PACKET) == 9, "REMOTE_PKMODE_PACKET is 9 bytes");

struct REMOTE_SCENARIO_PACKET {
  uint8_t type;    // 0   33
  char data[256];  // 1   at most 255 bytes of the action text, then zeros
};
static_assert(sizeof(REMOTE_SCENARIO_PACKET) == 257, "REMOTE_SCENARIO_PACKET is 257 bytes");

struct REMOTE_LOGIN_REPLY {
  uint8_t type;    // 0   5
  uint8_t result;  // 1   0 accepted, anything else refused
};
static_assert(sizeof(REMOTE_LOGIN_REPLY) == 2, "REMOTE_LOGIN_REPLY is 2 bytes");
#pragma pack(pop)

// Field limits of the texts the tool sends.
constexpr int kRemoteAccountSize = 15;
constexpr int kRemoteMentSize = 90;
constexpr int kRemoteScenarioSize = 255;

// Size of a received message by its type byte; 0 for a type the table does
// not know (the receiver cannot cut it and must give up the stream).
int GetRemotePacketSize(uint8_t type);

}  // namespace mendrel

// The certification protocol on TCP port 9999: messages without header or
// delimiter, byte 0 the type, the length fixed by the type (the re-sync batch
// carries a count). Integers are 32-bit little-endian, names are 15-byte
// NUL-padded fields that need not be terminated. This header holds the wire
// records, the request length table and BILLING_RECORD, the in-memory form of
// one received request as worker A works on it and as it travels through the
// billing queue.
#pragma once
#include <cstddef>
#include <cstdint>

#include "gatrion/BlockEntry.h"

namespace gatrion {

// Message types. Requests come from the game servers and the operator tool;
// replies reuse some numbers (2, 4, 10, 101, 202..206).
enum CertifyType : uint8_t {
  kTypeLogin = 1,
  kTypeLoginResult = 2,  // also the mail-query result (121 bytes)
  kTypeLogoff = 3,
  kTypeKick = 4,
  kTypeAccepted5 = 5,
  kTypeAccepted7 = 7,
  kTypeCheckPassword = 9,
  kTypeCheckResult = 10,
  kTypeReSync = 11,
  kTypeAccepted12 = 12,
  kTypeAccepted13 = 13,
  kTypeServerList = 101,
  kTypeQueryMail = 102,
  kTypeBlockSet = 201,
  kTypeBlockFind = 202,  // also the block refusal of a login
  kTypeBlockSetOk = 203,
  kTypeBlockSetFailed = 204,
  kTypeBlockFound = 205,
  kTypeBlockNotFound = 206,
};

// Login result codes (byte 20 of the 21-byte type-2 reply). A blocked account
// is answered with the low byte of its block code instead.
enum LoginCode : int {
  kLoginAccepted = 0,
  kLoginRefused = 1,
  kLoginBillingFull = 101,
  kLoginBlockedZeroByte = 255,  // a block code whose low byte is 0 must not read as "accepted"
};
// Mail-query codes: 0 password matches, 1 wrong password, 2 no row or database error.
enum MailCode : int { kMailOk = 0, kMailWrongPassword = 1, kMailNoAccount = 2 };
// Block codes in this range are answered with reply 202 carrying the block entry.
constexpr int kBlockReplyLow = 200;
constexpr int kBlockReplyHigh = 250;

constexpr int kAccountLen = 15;
constexpr int kPasswordLen = 15;
constexpr int kMailTextLen = 100;
// The longest fixed request (type 5); a work item holds this many bytes.
constexpr int kMaxRequestLen = 150;
constexpr int kReSyncHeaderLen = 5;
constexpr int kReSyncRecordLen = 23;

// Length of each request type; 0 marks a framing error, and type 11 is
// computed from its count.
int RequestLength(uint8_t type);

#pragma pack(push, 1)

// Login (1) and mail query (102), 39 bytes.
struct LOGIN_REQUEST {
  uint8_t type;                 // 0
  char account[kAccountLen];    // 1
  int32_t key;                  // 16
  char password[kPasswordLen];  // 20
  int32_t value;                // 35
};
static_assert(sizeof(LOGIN_REQUEST) == 39);

// Logoff (3), 20 bytes; the kick (4) has the same layout.
struct LOGOFF_REQUEST {
  uint8_t type;               // 0
  char account[kAccountLen];  // 1
  int32_t key;                // 16
};
static_assert(sizeof(LOGOFF_REQUEST) == 20);
using KICK_PACKET = LOGOFF_REQUEST;

// Password check (9), 35 bytes.
struct CHECK_REQUEST {
  uint8_t type;                 // 0
  char account[kAccountLen];    // 1
  int32_t key;                  // 16
  char password[kPasswordLen];  // 20
};
static_assert(sizeof(CHECK_REQUEST) == 35);

// Head of a session re-sync batch (11), followed by `count` RESYNC_RECORDs.
struct RESYNC_HEADER {
  uint8_t type;   // 0
  int32_t count;  // 1
};
static_assert(sizeof(RESYNC_HEADER) == kReSyncHeaderLen);

struct RESYNC_RECORD {
  char account[kAccountLen];  // 0
  int32_t key;                // 15
  int32_t value;              // 19
};
static_assert(sizeof(RESYNC_RECORD) == kReSyncRecordLen);

// Login result (2) and password-check result (10), 21 bytes.
struct CONFIRM_PACKET {
  uint8_t type;               // 0
  char account[kAccountLen];  // 1
  int32_t key;                // 16
  uint8_t code;               // 20
};
static_assert(sizeof(CONFIRM_PACKET) == 21);

// Mail-query result (2), 121 bytes; the text is NUL-padded and not
// terminated when all 100 bytes are used.
struct MAIL_RESULT_PACKET {
  uint8_t type;               // 0
  char account[kAccountLen];  // 1
  int32_t key;                // 16
  uint8_t code;               // 20
  char text[kMailTextLen];    // 21
};
static_assert(sizeof(MAIL_RESULT_PACKET) == 121);

// Head of the game-server list reply (101), followed by `count` addresses
// of 4 bytes in network order.
struct SERVER_LIST_HEADER {
  uint8_t type;   // 0
  int32_t count;  // 1
};
static_assert(sizeof(SERVER_LIST_HEADER) == 5);

// One message of the protocol as it lies in a buffer: the type byte, then the
// layout that the type gives. At most 150 bytes (the longest fixed request);
// a re-sync batch is read record by record behind its header.
union CERTIFY_PACKET {
  uint8_t type;
  uint8_t bytes[kMaxRequestLen];
  LOGIN_REQUEST login;      // 1 login, 102 mail query
  LOGOFF_REQUEST logoff;    // 3 logoff, 4 kick
  CHECK_REQUEST check;      // 9 password check
  RESYNC_HEADER resync;     // 11 session re-sync batch
  CONFIRM_PACKET confirm;   // 2 login result, 10 password-check result
  MAIL_RESULT_PACKET mail;  // 2 mail-query result
  SERVER_LIST_HEADER list;  // 101 game-server list
  BLOCK_ENTRY block;        // 201..206 block requests and replies
};
static_assert(sizeof(CERTIFY_PACKET) == kMaxRequestLen);

#pragma pack(pop)

// One received request as worker A works on it; the same record travels on
// the billing queue and lives in worker B's time buffer. Not a wire record.
// A re-sync record is kept as a type-11 request with its account, key and
// value where a login request has them (1, 16, 35).
struct BILLING_RECORD {
  int32_t socket;       // the connection that carried the request
  int32_t hostIndex;    // its host slot
  uint32_t generation;  // the slot's generation when the request was cut, so a
                        // closed connection's work is never answered on a later one
  uint8_t request[kMaxRequestLen];

  uint8_t Type() const { return request[0]; }
  const CERTIFY_PACKET& Packet() const { return *reinterpret_cast<const CERTIFY_PACKET*>(request); }
  const char* Account() const { return reinterpret_cast<const char*>(request + 1); }
  char* Account() { return reinterpret_cast<char*>(request + 1); }
  int32_t Key() const;
  void SetKey(int32_t key);
  const char* Password() const { return reinterpret_cast<const char*>(request + 20); }
  int32_t Value() const;
  void SetValue(int32_t value);
};

// The logoff record that worker B receives when a session ends on worker A's
// side (kick, closed game server, undeliverable login): type 3 with the
// session's account (a 15-byte field) and key, from no particular socket.
BILLING_RECORD LogoffRecord(const char* account, int32_t key, int32_t hostIndex);

// Little-endian access to the integers of a byte record.
int32_t ReadInt32(const uint8_t* p);
void WriteInt32(uint8_t* p, int32_t v);

}  // namespace gatrion

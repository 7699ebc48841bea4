// The operators' protocol: the 37-byte header that frames every message on the
// server's port, the message and result codes, the operator levels and the
// records that travel in the bodies or live in "UserTable.dat". Everything here
// is packed little-endian and goes on the wire or into files byte for byte.
#pragma once
#include <cstddef>
#include <cstdint>

namespace pellory {

// Largest body a header may announce; a header announcing more (or a negative
// length) closes the connection.
constexpr int32_t kMaxBody = 16384;
constexpr uint32_t kHeaderSize = 37;
// One whole packet: header plus the largest body. Receive and send buffers are
// this large so that a full-size reply or request always fits.
constexpr uint32_t kPacketSize = kHeaderSize + static_cast<uint32_t>(kMaxBody);  // 16,421

// The client version that login accepts while version checking is on.
constexpr int32_t CLIENT_VERSION = 40212;

enum MessageCode : uint8_t {
  MSG_SERVER_HELLO = 1,
  MSG_REBOOT = 3,
  MSG_FILE_DATA = 4,
  MSG_FILE_END = 6,
  MSG_REBOOT_ABORT = 7,
  MSG_FILE_OPEN = 8,
  MSG_LOGIN = 130,
  MSG_CHECK_SESSION = 131,
  MSG_CHECK_ACTION = 132,
  MSG_LIST_OPERATORS = 133,
  MSG_SET_OPERATOR = 134,
  MSG_DELETE_OPERATOR = 135,
  MSG_LIST_ADDRESSES = 136,
  MSG_ADD_ADDRESS = 137,
  MSG_DELETE_ADDRESS = 138,
  MSG_ITEM_SERIAL = 139,
};

// Results of the replies to 130..139.
enum ResultCode : int32_t {
  RESULT_DONE = 0,
  RESULT_FAILED = 1,  // unknown account, wrong password, no session, empty list
  RESULT_NOT_PERMITTED = 3,
  RESULT_TABLE_REFUSED = 4,  // the operator table refused the change
  RESULT_VERSION = 11,       // client version refused
};

enum OperatorLevel : int32_t {
  LEVEL_NONE = 0,  // no session, in the permission table
  LEVEL_LOOKIE = 1,
  LEVEL_OPERATOR = 2,
  LEVEL_EDITOR = 3,
  LEVEL_DIRECTOR = 4,
};

// "Lookie", "Operator", "Editor", "Director" for 1..4; "None" for anything else.
const char* LevelName(int32_t level);

#pragma pack(push, 1)

struct PACKET_HEADER {
  uint8_t code;       // 0
  char account[16];   // 1: operator account, reboot word or transfer handle
  int32_t length;     // 17: body bytes that follow, 0..16,384
  uint32_t sequence;  // 21: echoed in replies; DATA: chunk number
  uint32_t check;     // 25: tool checksum (untouched); END: CRC-32 of the file
  int32_t result;     // 29: result code; reboot status from a game server
  int32_t parameter;  // 33: client version / operator level; DATA: 2
};
static_assert(sizeof(PACKET_HEADER) == 37);
static_assert(offsetof(PACKET_HEADER, length) == 17);
static_assert(offsetof(PACKET_HEADER, parameter) == 33);

// Type-0 record of the operator table and the body of 133/134. On disk and on
// the wire the password field is all zero: the password lives only as a hash
// in an OPERATOR_HASH record.
struct OPERATORINFO {
  char account[16];      // 0: the key
  char password[16];     // 16: zero in the table; a new password in a 134 body
  char name[16];         // 32
  uint32_t ApplyTime;    // 48: creation, seconds since 1970
  uint32_t LastTime;     // 52: last successful login
  int32_t level;         // 56: 1..4
  char descriptor[128];  // 60
};
static_assert(sizeof(OPERATORINFO) == 188);
static_assert(offsetof(OPERATORINFO, level) == 56);

struct ITEM_SERIAL {
  uint32_t serial;     // 0: filled by the server
  uint32_t time;       // 4: filled by the server
  char account[16];    // 8
  char character[16];  // 24
  int32_t itemCode;    // 40
};
static_assert(sizeof(ITEM_SERIAL) == 44);

// Type-3 record: the server's one option. {1, 1} turns version checking on.
struct SERVER_OPTION {
  int16_t number;        // 0
  int32_t value;         // 2
  uint8_t reserved[16];  // 6: zero
};
static_assert(sizeof(SERVER_OPTION) == 22);

// Type-4 record: the salted password hash of one operator account, the text
// that crypto_pwhash_str makes (it carries its own salt and cost).
struct OPERATOR_HASH {
  char account[16];  // 0: equals the type-0 record's account byte for byte
  char hash[128];    // 16: NUL-terminated
};
static_assert(sizeof(OPERATOR_HASH) == 144);

// Body of 132: the action a game server asks about and the operator it is for.
struct CHECK_ACTION_BODY {
  uint8_t action;    // 0
  char account[16];  // 1
  char address[16];  // 17
};
static_assert(sizeof(CHECK_ACTION_BODY) == 33);

// Body of the file-open message to a game server.
struct FILE_OPEN_BODY {
  char destination[517];  // 0: backslash path on the game server
  uint32_t flags;         // 517: TRANSFER_EXECUTE | TRANSFER_OVERWRITE
  uint32_t size;          // 521
};
static_assert(sizeof(FILE_OPEN_BODY) == 525);

// One file to push to one game server; the same in the window's file list and
// in the engine's job ring.
struct TRANSFER_JOB {
  uint32_t target;        // 0: the game server's address word (network order)
  char source[517];       // 4: local path
  char destination[517];  // 521: backslash path on the game server
  uint32_t crc;           // 1038
  uint32_t flags;         // 1042
  uint32_t size;          // 1046
};
static_assert(sizeof(TRANSFER_JOB) == 1050);

#pragma pack(pop)

enum TableType : int {
  TABLE_OPERATOR = 0,
  TABLE_ADDRESS = 1,
  TABLE_OPTION = 3,
  TABLE_HASH = 4,
};

enum TransferFlags : uint32_t {
  TRANSFER_OVERWRITE = 1,
  TRANSFER_EXECUTE = 2,
};

// Largest DATA chunk the engine sends.
constexpr uint32_t kChunkSize = 2963;

// The level-to-action table. `action` is taken as an unsigned byte; a level
// outside 1..4 is the no-session row. 1 when allowed.
int CheckPermission(int action, int level);
// 1 when `action` is one of the codes allowed without a session (101, 102,
// 104..107, 110).
int IsNoSessionAction(int action);

}  // namespace pellory

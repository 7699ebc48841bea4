// The operators' protocol as the tool speaks it to the operators' server: the
// 37-byte PACKET_HEADER that frames every message, the codes the tool sends,
// the result codes of the replies, the operator levels, and the records that
// travel in the bodies. Packed little-endian, byte for byte as on the wire;
// the tool keeps its own copy of these records, since it links nothing of
// the server.
#pragma once
#include <cstddef>
#include <cstdint>

namespace mendrel {

constexpr uint32_t kOperatorHeaderSize = 37;
// The version word the login carries; the server may refuse any other.
constexpr int32_t CLIENT_VERSION = 40212;

enum OperatorCode : uint8_t {
  MSG_LOGIN = 130,
  MSG_LIST_OPERATORS = 133,
  MSG_SET_OPERATOR = 134,
  MSG_DELETE_OPERATOR = 135,
  MSG_LIST_ADDRESSES = 136,
  MSG_ADD_ADDRESS = 137,
  MSG_DELETE_ADDRESS = 138,
  MSG_ITEM_SERIAL = 139,
};

enum OperatorResult : int32_t {
  OPERATOR_DONE = 0,
  OPERATOR_FAILED = 1,
  OPERATOR_NOT_PERMITTED = 3,
  OPERATOR_TABLE_REFUSED = 4,
  OPERATOR_VERSION = 11,
};

enum OperatorLevel : int32_t {
  LEVEL_NONE = 0,
  LEVEL_LOOKIE = 1,
  LEVEL_OPERATOR = 2,
  LEVEL_EDITOR = 3,
  LEVEL_DIRECTOR = 4,
};

// "Lookie", "Operator", "Editor", "Director" for 1..4; "None" for any other.
const char* OperatorLevelName(int32_t level);

#pragma pack(push, 1)

struct PACKET_HEADER {
  uint8_t code;       // 0
  char account[16];   // 1: NUL-terminated within the field
  int32_t length;     // 17: body bytes that follow
  uint32_t sequence;  // 21: the tool's counter, echoed in the reply
  uint32_t check;     // 25: login only: the checksum of the request
  int32_t result;     // 29: replies
  int32_t parameter;  // 33: login request: client version; login reply: level
};
static_assert(sizeof(PACKET_HEADER) == 37);
static_assert(offsetof(PACKET_HEADER, length) == 17);
static_assert(offsetof(PACKET_HEADER, check) == 25);
static_assert(offsetof(PACKET_HEADER, parameter) == 33);

struct OPERATORINFO {
  char account[16];      // 0: the key
  char password[16];     // 16: a new operator's password; zero in every list reply
  char name[16];         // 32: the person's name
  uint32_t ApplyTime;    // 48: seconds since 1970
  uint32_t LastTime;     // 52: seconds since 1970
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

#pragma pack(pop)

}  // namespace mendrel

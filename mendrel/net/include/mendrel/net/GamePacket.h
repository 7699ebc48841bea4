// The game-server data protocol: every request of the tool to a game server
// or the backup server, and every reply, is a 64-byte GAME_PACKET_HEADER
// followed by `length` payload bytes. This header holds the wire records, the
// command codes, the record sizes carried as payloads, the three key forms, the
// request builders and the judging of replies. Stateless but for the direct
// client's sequence counter; safe from any thread.
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

static_assert(std::endian::native == std::endian::little, "the wire records are laid out for a little-endian host");

namespace mendrel {

#pragma pack(push, 1)

// What a command addresses: a name (at most 19 bytes, NUL-padded), one number
// (castle, union) or two numbers (a growth item's serial words), the rest zero.
struct GAME_KEY {
  uint8_t bytes[20];  // 0
};
static_assert(sizeof(GAME_KEY) == 20);

struct GAME_PACKET_HEADER {
  uint8_t command;       // 0
  GAME_KEY key;          // 1
  int32_t length;        // 21: payload bytes that follow; negative: none follow
  uint32_t sequence;     // 25: direct client's counter, request client 0
  uint32_t checksum;     // 29: always 0 in requests
  int32_t result;        // 33: replies only
  int32_t parameter1;    // 37
  int32_t parameter2;    // 41: command 122: 0 account, 1 character
  uint8_t reserved[19];  // 45
};
static_assert(sizeof(GAME_PACKET_HEADER) == 64);

// One entry of a backup list reply (commands 101, 104, 106).
struct GAME_LIST_ENTRY {
  int32_t value;  // 0: not read by the tool
  char path[64];  // 4: backslash path on the backup server, NUL-terminated
};
static_assert(sizeof(GAME_LIST_ENTRY) == 68);

#pragma pack(pop)

// Command codes (header byte 0). Replies carry the request's command, or 24
// for the keep-alive frames that a server may send at any time.
enum GameCommand : uint8_t {
  kGameKeepAlive = 24,
  kGameGetGrowthItem = 25,
  kGameSetGrowthItem = 26,
  kGameGetGuild = 30,
  kGameSetGuild = 31,
  kGameCreateGuild = 39,
  kGameGetUnion = 54,
  kGameSetUnion = 57,
  kGameGetCastle = 70,
  kGameSetCastle = 72,
  kGameLogin = 100,
  kBackupCharacterList = 101,
  kBackupGetCharacter = 102,
  kBackupAccountList = 104,
  kBackupGetAccount = 105,
  kBackupGuildList = 106,
  kBackupGetGuild = 107,
  kGameGetAccount = 110,
  kGameGetCharacter = 111,
  kGameSetAccount = 112,
  kGameSetCharacter = 113,
  kGameCharacterSummary = 114,
  kGameAccountState = 118,
  kGameCharacterState = 119,
  kGameClearConnected = 122,
};

// Result word of a reply (header byte 33); every other value is a failure.
enum GameResult : int32_t {
  kGameResultOk = 0,
  kGameResultNotFound = 2,
  kGameResultAccessDenied = 3,
};

// Length words with a meaning of their own; no payload follows a negative length.
constexpr int32_t kGameLengthPlaying = -1;   // save refused: the account or character is on the field
constexpr int32_t kGameLengthNotFound = -2;  // with result 0: nothing under that key

// Payload sizes of the records that the commands move whole.
constexpr uint32_t kAccountDataSize = 3495;
constexpr uint32_t kCharDataSize = 10240;
constexpr uint32_t kGuildDataSize = 12570;
constexpr uint32_t kCastleDataSize = 2065;
constexpr uint32_t kUnionDataSize = 1566;
constexpr uint32_t kGrowthItemSize = 84;
constexpr uint32_t kItemDataSize = 64;

constexpr uint32_t kGameHeaderSize = 64;
// The direct client gives up a connection whose reply announces more payload.
constexpr int32_t kGameMaxReplyPayload = 65536;

// Key forms. A name of 20 bytes or more is cut to 19 on a CP949 character
// boundary so the key stays terminated.
GAME_KEY MakeNameKey(std::string_view name);
GAME_KEY MakeNumberKey(int32_t number);
GAME_KEY MakeGrowthKey(uint32_t serialCount, uint32_t serialTime);
// The growth key of a 64-byte ITEMDATA: the serial count (item byte 47) first,
// then the serial time (item byte 43).
GAME_KEY MakeGrowthKeyFromItem(const uint8_t* item);
// The text of a name key, up to its first NUL.
std::string KeyName(const GAME_KEY& key);
int32_t KeyNumber(const GAME_KEY& key, int index);  // index 0 or 1

// A request header as the tool sends it: every byte 0 but the command, the key
// (all zero when null), the payload length, and for the direct client the
// sequence and parameter 2.
GAME_PACKET_HEADER MakeGameRequestHeader(uint8_t command, const GAME_KEY* key, int32_t length, uint32_t sequence = 0,
                                         int32_t parameter2 = 0);
// The whole request on the wire: header, then `length` bytes of payload (a
// null payload with a positive length gives zero bytes). A negative length
// gives the header alone.
std::vector<uint8_t> BuildGameRequest(uint8_t command, const GAME_KEY* key, const void* payload, int32_t length,
                                      uint32_t sequence = 0, int32_t parameter2 = 0);
// The direct client's process-wide sequence: incremented before each request,
// so the first value is 1. Never reset.
uint32_t NextGameSequence();

// Bytes of a whole frame: the header plus the payload a positive length announces.
inline uint32_t GameFrameSize(const GAME_PACKET_HEADER& h) {
  return kGameHeaderSize + (h.length > 0 ? static_cast<uint32_t>(h.length) : 0u);
}

enum GameReplyVerdict {
  kGameReplyOk = 0,
  kGameReplyNotFound,      // result 2, or result 0 with length -2
  kGameReplyAccessDenied,  // result 3
  kGameReplySizeError,     // result 0 but a length (0 or more) other than the expected size
  kGameReplyFailed,        // any other result; no text is shown for it
};
// Judges a reply by its result word first, then by its length. expectedSize 0
// accepts any length; a negative length other than -2 passes (a save's -1
// "playing" is told apart by the caller with GameReplyIsPlaying).
GameReplyVerdict JudgeGameReply(const GAME_PACKET_HEADER& reply, uint32_t expectedSize);
inline bool GameReplyIsPlaying(const GAME_PACKET_HEADER& reply) {
  return reply.result == kGameResultOk && reply.length == kGameLengthPlaying;
}

// Entries of a list reply: as many whole 68-byte entries as the length covers.
inline uint32_t GameListCount(int32_t length) {
  return length > 0 ? static_cast<uint32_t>(length) / sizeof(GAME_LIST_ENTRY) : 0u;
}
// The path of an entry, up to its NUL (at most 64 bytes).
std::string GameListPath(const GAME_LIST_ENTRY& entry);
// The path that asks the backup server for a growth item kept beside a
// backed-up character: the folder of the folder of the entry's path
// (GetFolderNameFromPathName twice, so a root keeps its backslash), then
// "\itm\" and the two serial words run together (serial count first), ".itm".
std::string BackupItemPath(std::string_view entryPath, uint32_t serialCount, uint32_t serialTime);

// Replies to 118 and 119: the playing character's name at payload byte 1 and
// the address text of its game server at byte 17, both NUL-terminated. Fills
// what the payload holds; false for an empty (not connected) or short payload.
bool ReadStateReply(const uint8_t* payload, int32_t length, std::string* character, std::string* address);
// Payload layout of that reply, for servers: 17 + 16 bytes.
constexpr uint32_t kStateReplyCharacterAt = 1;
constexpr uint32_t kStateReplyAddressAt = 17;
constexpr uint32_t kStateReplySize = 33;

}  // namespace mendrel

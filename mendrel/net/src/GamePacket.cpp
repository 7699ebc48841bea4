/*
 * Builds the keys and request frames of the game-server protocol and reads the replies. A key is
 * made first, goes into a zeroed header, and the header's length then decides how large the frame
 * is. On the way back a reply header is judged before its payload is taken apart. Numbers are
 * copied with memcpy because the packed records leave them unaligned.
 */
#include "mendrel/net/GamePacket.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "common/Functions.h"
#include "platform/Text.h"

namespace mendrel {

GAME_KEY MakeNameKey(std::string_view name) {
  GAME_KEY k{};
  // CopyCp949 always terminates, so a long name keeps at most 19 bytes and
  // never ends in half a double-byte character.
  platform::CopyCp949(reinterpret_cast<char*>(k.bytes), sizeof k.bytes, name);
  return k;
}

GAME_KEY MakeNumberKey(int32_t number) {
  GAME_KEY k{};
  std::memcpy(k.bytes, &number, 4);
  return k;
}

GAME_KEY MakeGrowthKey(uint32_t serialCount, uint32_t serialTime) {
  GAME_KEY k{};
  std::memcpy(k.bytes, &serialCount, 4);
  std::memcpy(k.bytes + 4, &serialTime, 4);
  return k;
}

// The item stores the time before the count, while the key wants the count first, so the two words
// change places. A null item gives an all-zero key.
GAME_KEY MakeGrowthKeyFromItem(const uint8_t* item) {
  uint32_t serialTime = 0, serialCount = 0;
  if (item) {
    std::memcpy(&serialTime, item + 43, 4);
    std::memcpy(&serialCount, item + 47, 4);
  }
  return MakeGrowthKey(serialCount, serialTime);
}

std::string KeyName(const GAME_KEY& key) {
  return std::string(platform::FieldText(reinterpret_cast<const char*>(key.bytes), sizeof key.bytes));
}

int32_t KeyNumber(const GAME_KEY& key, int index) {
  int32_t v = 0;
  std::memcpy(&v, key.bytes + (index ? 4 : 0), 4);
  return v;
}

GAME_PACKET_HEADER MakeGameRequestHeader(uint8_t command, const GAME_KEY* key, int32_t length, uint32_t sequence,
                                         int32_t parameter2) {
  GAME_PACKET_HEADER h{};
  h.command = command;
  if (key) h.key = *key;
  h.length = length;
  h.sequence = sequence;
  h.parameter2 = parameter2;
  return h;
}

std::vector<uint8_t> BuildGameRequest(uint8_t command, const GAME_KEY* key, const void* payload, int32_t length,
                                      uint32_t sequence, int32_t parameter2) {
  GAME_PACKET_HEADER h = MakeGameRequestHeader(command, key, length, sequence, parameter2);
  std::vector<uint8_t> out(GameFrameSize(h), 0);
  std::memcpy(out.data(), &h, sizeof h);
  // The vector is already zeroed, so a null payload with a positive length still sends a frame of
  // the announced size.
  if (payload && length > 0) std::memcpy(out.data() + kGameHeaderSize, payload, static_cast<size_t>(length));
  return out;
}

uint32_t NextGameSequence() {
  static std::atomic<uint32_t> counter{0};
  // The value comes from the atomic increment itself, so two threads cannot draw the same number
  // until the counter wraps.
  return ++counter;
}

GameReplyVerdict JudgeGameReply(const GAME_PACKET_HEADER& reply, uint32_t expectedSize) {
  switch (reply.result) {
    case kGameResultOk:
      if (reply.length == kGameLengthNotFound) return kGameReplyNotFound;
      // Negative lengths must leave before the cast below: -1 would turn into 4294967295 and a
      // refused save would be reported as a size error.
      if (reply.length < 0) return kGameReplyOk;
      if (expectedSize > 0 && static_cast<uint32_t>(reply.length) != expectedSize) return kGameReplySizeError;
      return kGameReplyOk;
    case kGameResultNotFound: return kGameReplyNotFound;
    case kGameResultAccessDenied: return kGameReplyAccessDenied;
    default: return kGameReplyFailed;
  }
}

std::string GameListPath(const GAME_LIST_ENTRY& entry) {
  return std::string(platform::FieldText(entry.path, sizeof entry.path));
}

std::string BackupItemPath(std::string_view entryPath, uint32_t serialCount, uint32_t serialTime) {
  // The folder of the folder, as the character page takes it: a root keeps
  // its backslash, so a shallow path gives "C:\\itm\\..." as the tool sends it.
  std::string base = GetFolderNameFromPathName(GetFolderNameFromPathName(std::string(entryPath)));
  // The longest tail is 5 + 10 + 10 + 4 = 29 characters and a NUL, so 48 bytes never cut it.
  char tail[48];
  std::snprintf(tail, sizeof tail, "\\itm\\%u%u.itm", serialCount, serialTime);
  return base + tail;
}

// Both texts are bounded by the payload length as well as by their fields. A length of 10 gives a
// name from bytes 1 to 9 and an empty address; a length of 33 gives 16 bytes to each. On false
// neither output is touched.
bool ReadStateReply(const uint8_t* payload, int32_t length, std::string* character, std::string* address) {
  if (!payload || length <= static_cast<int32_t>(kStateReplyCharacterAt)) return false;
  const char* p = reinterpret_cast<const char*>(payload);
  size_t len = static_cast<size_t>(length);
  if (character)
    *character = std::string(platform::FieldText(p + kStateReplyCharacterAt,
                                                 std::min<size_t>(len, kStateReplyAddressAt) - kStateReplyCharacterAt));
  if (address) {
    *address = len > kStateReplyAddressAt
                   ? std::string(platform::FieldText(p + kStateReplyAddressAt, len - kStateReplyAddressAt))
                   : std::string();
  }
  return true;
}

}  // namespace mendrel

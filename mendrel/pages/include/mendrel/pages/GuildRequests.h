// The requests of the guild, castle and union pages in one place: a record
// or a store through the "Processing" dialog (CDlgRequest), a backup list,
// and a direct command through the game-server client. Each opens its
// connection, runs one request and closes it; the dialog's own failure texts
// are shown by the dialog. Server names are UTF-8 as the combos show them.
// User-interface thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "mendrel/net/GamePacket.h"

namespace mendrel::pages {

enum RecordOutcome : int {
  kRecordOk = 1,
  kRecordFailed = 0,    // connect, cancel, size, access or any other failure
  kRecordNotFound = 2,  // only when asked to be quiet about it
};

// The page's button that starts a request: called with false once the
// connection is open and with true when it is closed again.
using CallerButton = std::function<void(bool enabled)>;

// One record of `expected` bytes (0: any). `out` receives the payload.
// With quietNotFound the dialog shows nothing for "not found" and
// kRecordNotFound comes back, so the caller can say it its own way.
int RequestRecord(const std::string& server, uint8_t command, const GAME_KEY& key, const void* payload, int32_t length,
                  uint32_t expected, std::vector<uint8_t>* out, bool quietNotFound = false,
                  const CallerButton& button = {});
// A store: the reply carries no record; its length word (0 stored, -1
// refused) comes back in *replyLength on kRecordOk. *unsaid, when given, is
// set when the store failed on a reply the dialog shows no text for (a
// failure code of the server's own), so the caller can say it.
int RequestStore(const std::string& server, uint8_t command, const GAME_KEY& key, const void* payload, int32_t length,
                 int32_t* replyLength, const CallerButton& button = {}, bool* unsaid = nullptr);

// One entry of a backup list, sorted as the dialog sorts them.
struct BackupListEntry {
  std::string path;  // CP949, sent back unchanged
  std::string name;  // the third component from the end (the date), CP949
};
// A list from the backup server ("!Backup"): -1 failed (the dialog said
// why), 0 empty, 1 filled.
int RequestBackupList(uint8_t command, const std::string& keyName, const std::string& payloadText,
                      std::vector<BackupListEntry>& entries, const CallerButton& button = {});

// A direct command through the game-server client.
enum DirectOutcome : int {
  kDirectOk = 0,
  kDirectNoServer,    // the server name is not in the data list
  kDirectNoConnect,   // the connect or its login failed
  kDirectSendFailed,  // the request got no reply (closed, cancelled)
  kDirectNoReply,     // no reply could be taken
};
struct DirectReply {
  GAME_PACKET_HEADER header{};
  std::vector<uint8_t> payload;
};
// A connection of its own for a batch of direct commands (a drop of files).
class CDirectSession {
 public:
  CDirectSession() = default;
  ~CDirectSession() { Close(); }
  CDirectSession(const CDirectSession&) = delete;
  CDirectSession& operator=(const CDirectSession&) = delete;
  int Open(const std::string& server);
  int Request(uint8_t command, const GAME_KEY& key, const void* payload, int32_t length, DirectReply& reply);
  void Close();

 private:
  bool m_open = false;
};

}  // namespace mendrel::pages

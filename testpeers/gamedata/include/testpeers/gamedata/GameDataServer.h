// Stand-in for the game servers' and the backup server's data side: it
// accepts connections on a chosen port and answers the 64-byte-header data
// protocol from an in-memory store of raw records. In game mode it serves
// accounts, characters, guilds, castles, unions and growth items; in backup
// mode it serves lists of archived records and the records by path. It
// records every request it received and can misbehave on request, so tests of
// the tool's clients can check what went on the wire and how they cope.
// One server thread owns the sockets; every public method may be called from
// any thread (one lock guards the store, the switches and the recording).
// The wire is read and written by byte offsets of its own, on purpose apart
// from the tool's record headers, so a mistake there shows in the tests.
#pragma once
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/Socket.h"

namespace testpeers {

class GameDataServer {
 public:
  enum Mode { kGame, kBackup };
  enum Kind { kAccount, kCharacter, kGuild, kCastle, kUnion, kGrowth };

  // Payload sizes the store accepts for each kind.
  static uint32_t RecordSize(Kind kind);

  // Ways to misbehave; every switch is off by default and read at each reply.
  struct Misbehaviour {
    bool oneByteWrites = false;         // every send call carries one byte
    bool keepAliveBeforeReply = false;  // a keep-alive frame goes out right before every reply
    bool keepAliveAfterReply = false;   // ... and right behind it
    bool mergeFrames = false;           // those frames leave in the same send call as the reply
    uint32_t replyDelayMs = 0;          // every reply waits this long
    bool closeMidReply = false;         // half of the reply goes out, then the connection closes
    int32_t replyLength = 0;            // nonzero: replies announce this length and carry that many bytes
    bool noReply = false;               // requests are recorded and never answered
    bool notFoundAsResult = false;      // "not found" as result 2 instead of result 0 with length -2
    int32_t replyResult = 0;            // nonzero: replies after the login carry this result word
    // Replies to this one command (0: none) announce lengthFault in place of
    // their own length, result 0: with -1 (or any negative length) no payload,
    // with a shorter length the record's first bytes, with a longer one the
    // record and 0x5A bytes behind it. The other commands answer as ever.
    uint8_t lengthFaultCommand = 0;
    int32_t lengthFault = 0;
  };

  // One request as it arrived.
  struct Request {
    uint8_t header[64];
    std::vector<uint8_t> payload;
    int connection;  // counts accepted connections from 1
    uint8_t Command() const { return header[0]; }
    int32_t Length() const;
    uint32_t Word(int offset) const;  // any 32-bit word of the header
    std::string KeyText() const;
    bool ReservedZero() const;  // bytes 45..63
  };

  explicit GameDataServer(Mode mode = kGame);
  ~GameDataServer();
  GameDataServer(const GameDataServer&) = delete;
  GameDataServer& operator=(const GameDataServer&) = delete;

  // Listens on address:port (port 0 picks a free one) and starts the server
  // thread. Keep-alive frames go to every connection each keepAliveMs (0: none).
  // False when the port cannot be had or the server runs already.
  bool Start(uint16_t port = 0, const char* address = "127.0.0.1", uint32_t keepAliveMs = 0);
  // Closes every connection and the listener and joins the thread.
  void Stop();
  uint16_t Port() const { return m_port; }
  Mode GetMode() const { return m_mode; }

  // Game store. Names are matched without regard to ASCII case. A record of
  // the wrong size is refused (false), but for an empty account record: an
  // account the server knows without data for it, which 110 answers with
  // result 0 and length 0.
  bool Put(Kind kind, std::string_view name, const std::vector<uint8_t>& record);
  bool PutNumber(Kind kind, int32_t number, const std::vector<uint8_t>& record);  // castle, union
  bool PutGrowthItem(uint32_t serialCount, uint32_t serialTime, const std::vector<uint8_t>& record);
  // The stored record, empty when there is none.
  std::vector<uint8_t> Get(Kind kind, std::string_view name) const;
  std::vector<uint8_t> GetNumber(Kind kind, int32_t number) const;
  std::vector<uint8_t> GetGrowthItem(uint32_t serialCount, uint32_t serialTime) const;
  // A character on the field of the game server at serverAddress: saves of it
  // and of its account answer "playing", 118/119 report it.
  void SetPlaying(std::string_view character, std::string_view serverAddress);
  bool IsPlaying(std::string_view character) const;
  // A guild the game server will not store now (its members are at war, say):
  // saves of it answer -1 as for a character on the field.
  void SetGuildBusy(std::string_view guild, bool busy = true);

  // Operator names the login admits; none given admits every name.
  void SetOperators(const std::vector<std::string>& names);
  // Commands answered with result 3 (the operator's rights on this server).
  void DenyCommand(uint8_t command, bool deny = true);
  void SetMisbehaviour(const Misbehaviour& m);

  // Backup store. A record kept at "D:\Backup\<server>\<date>\<dir>\<name>.<ext>"
  // (dir and ext "acc", "chr", "gld"), so the date is the third component
  // from the end. Returns the path, empty when it would not fit 63 bytes.
  std::string AddBackup(Kind kind, std::string_view server, std::string_view name, std::string_view date,
                        const std::vector<uint8_t>& record);
  // A growth item beside a character's backup of that server and date:
  // "D:\Backup\<server>\<date>\itm\<count><time>.itm".
  std::string AddBackupGrowthItem(std::string_view server, std::string_view date, uint32_t serialCount,
                                  uint32_t serialTime, const std::vector<uint8_t>& record);
  // Any record under any path.
  void PutBackupPath(std::string_view path, const std::vector<uint8_t>& record);

  // Requests are recorded while this is on (the default). A long-running
  // program turns it off, since every request keeps its payload.
  void SetRecording(bool on);
  std::vector<Request> Requests() const;
  size_t RequestCount() const;
  void ClearRequests();
  int AcceptedCount() const;

 private:
  struct Chunk {
    std::vector<uint8_t> bytes;
    size_t sent = 0;
    uint32_t dueTick = 0;
    uint32_t gapMs = 0;  // pause after this chunk before the next goes out
    bool closeAfter = false;
  };
  struct Connection {
    platform::SocketHandle socket = platform::kNoSocket;
    int number = 0;
    std::vector<uint8_t> in;
    std::vector<Chunk> out;
    bool loggedIn = false;
    uint32_t lastKeepAlive = 0;
    uint32_t nextSendTick = 0;
    bool closing = false;
  };
  struct BackupEntry {
    Kind kind;
    std::string server, name, path;
  };

  void Run();
  void Serve(Connection& c, uint32_t now);
  bool Flush(Connection& c, uint32_t now);  // false: drop the connection
  void Answer(Connection& c, const uint8_t* header, const uint8_t* payload, uint32_t now);
  void AnswerGame(Connection& c, uint8_t cmd, const uint8_t* header, const uint8_t* payload, int32_t length,
                  uint32_t now);
  void AnswerBackup(Connection& c, uint8_t cmd, const uint8_t* header, const uint8_t* payload, int32_t length,
                    uint32_t now);
  void Reply(Connection& c, const uint8_t* request, int32_t result, int32_t length, const void* payload, uint32_t now,
             const uint8_t* key = nullptr);
  void NotFound(Connection& c, const uint8_t* request, uint32_t now);
  std::string PlayingAccount(std::string_view account) const;  // an online character of it, or empty
  static std::string Key(Kind kind, std::string_view name);

  const Mode m_mode;
  mutable std::mutex m_mu;
  std::map<std::string, std::vector<uint8_t>> m_store;  // Key(kind, name) -> record
  std::map<std::string, std::string> m_playing;         // lower-case character -> server address
  std::set<std::string> m_busyGuilds;                   // lower-case
  std::set<std::string> m_operators;                    // lower-case
  std::set<uint8_t> m_denied;
  Misbehaviour m_misbehaviour;
  std::map<std::string, std::vector<uint8_t>> m_backupPaths;  // lower-case path -> record
  std::vector<BackupEntry> m_backupEntries;
  std::vector<Request> m_requests;
  bool m_recording = true;
  int m_accepted = 0;

  uint32_t m_keepAliveMs = 0;
  uint16_t m_port = 0;
  platform::SocketHandle m_listener = platform::kNoSocket;
  platform::EventFd m_wake;
  std::atomic<bool> m_running{false};
  std::thread m_thread;
};

// Fills a game server (and, when given, a backup server) with a small demo
// world made up here: accounts, characters with items and growth items,
// guilds, a castle, a union, and dated backups filed under serverName.
// One character ("Mage03") is on the field at serverAddress.
void SeedDemoWorld(GameDataServer& game, GameDataServer* backup, std::string_view serverName,
                   std::string_view serverAddress = "127.0.0.1");
// One line (UTF-8) naming what SeedDemoWorld puts in, for a person trying
// the tool by hand.
std::string DemoWorldSummary(std::string_view serverName);

}  // namespace testpeers

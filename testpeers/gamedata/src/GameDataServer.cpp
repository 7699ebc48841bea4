/*
 * Runs an in-memory record server on one background thread, answering framed requests either as
 * the game server or as the backup server. Public methods seed records, backups, playing state and
 * faults into maps guarded by one mutex, and may be called while the thread runs. For each
 * connection the thread reads bytes, cuts them into 64-byte headers with payloads, answers each
 * request into a queue of chunks, and then sends what is due. Answering happens with the mutex
 * already held, so those helpers use the maps directly and must not call the locking accessors. A
 * client has to log in with command 100 before any other command gets more than a refusal.
 */
#include "testpeers/gamedata/GameDataServer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/Text.h"
#include "platform/Time.h"

namespace testpeers {
namespace {

// Header offsets of the data protocol.
constexpr size_t kHeader = 64;
// The key field takes bytes 1 to 20, so the length right after it starts at the odd offset 21. The
// reserved area runs from 45 to the end of the header, 19 bytes.
constexpr int kAtKey = 1;
constexpr int kAtLength = 21;
constexpr int kAtResult = 33;
constexpr int kAtParameter2 = 41;
constexpr int kAtReserved = 45;
// A request announcing more than this is not one of ours: the connection goes.
constexpr int32_t kMaxRequestPayload = 1 << 20;
constexpr uint32_t kPollMs = 5;

// Copies with memcpy because the offsets are unaligned, for example 21, where reading through an
// int32_t pointer would be undefined. The value is taken in the byte order of the host.
int32_t ReadInt(const uint8_t* p, int at) {
  int32_t v;
  std::memcpy(&v, p + at, 4);
  return v;
}
void WriteInt(uint8_t* p, int at, int32_t v) { std::memcpy(p + at, &v, 4); }

std::string KeyTextOf(const uint8_t* header) {
  return std::string(platform::FieldText(reinterpret_cast<const char*>(header + kAtKey), 20));
}

std::string Lower(std::string_view s) { return platform::LowerAsciiCopy(s); }

// The announced length and the number of bytes really appended are separate arguments, so a frame
// can carry length -1 or -2 with no payload, or a length that does not match its contents. A null
// payload with a nonzero payloadBytes leaves that many zero bytes.
std::vector<uint8_t> Frame(uint8_t command, const uint8_t* key, int32_t result, int32_t length, const void* payload,
                           size_t payloadBytes) {
  std::vector<uint8_t> f(kHeader + payloadBytes, 0);
  f[0] = command;
  if (key) std::memcpy(f.data() + kAtKey, key, 20);
  WriteInt(f.data(), kAtLength, length);
  WriteInt(f.data(), kAtResult, result);
  if (payload && payloadBytes) std::memcpy(f.data() + kHeader, payload, payloadBytes);
  return f;
}

// Serves as both the folder name and the file extension of a backup path. Kinds that give nullptr
// cannot be added through AddBackup.
const char* BackupDir(GameDataServer::Kind kind) {
  switch (kind) {
    case GameDataServer::kAccount: return "acc";
    case GameDataServer::kCharacter: return "chr";
    case GameDataServer::kGuild: return "gld";
    default: return nullptr;
  }
}

// Character record fields the server itself looks at.
constexpr size_t kCharNameAt = 17, kCharClassAt = 32, kCharLevelAt = 33, kCharAccountAt = 9760;

}  // namespace

int32_t GameDataServer::Request::Length() const { return ReadInt(header, kAtLength); }
uint32_t GameDataServer::Request::Word(int offset) const { return static_cast<uint32_t>(ReadInt(header, offset)); }
std::string GameDataServer::Request::KeyText() const { return KeyTextOf(header); }
// Checks bytes 45 to 63 of the header.
bool GameDataServer::Request::ReservedZero() const {
  return std::all_of(header + kAtReserved, header + kHeader, [](uint8_t b) { return b == 0; });
}

// These sizes are exact, not upper limits: Put and the save commands turn down any other length.
// The handlers rely on this when they read fixed offsets without a check, such as the 15-byte
// account name at 9760, which ends at 9775 inside a character's 10240 bytes.
uint32_t GameDataServer::RecordSize(Kind kind) {
  switch (kind) {
    case kAccount: return 3495;
    case kCharacter: return 10240;
    case kGuild: return 12570;
    case kCastle: return 2065;
    case kUnion: return 1566;
    case kGrowth: return 84;
  }
  return 0;
}

GameDataServer::GameDataServer(Mode mode) : m_mode(mode) {}

GameDataServer::~GameDataServer() { Stop(); }

// The kind in front keeps an account and a character of the same name apart in the one map.
// Lowering the name makes every lookup ignore ASCII case.
std::string GameDataServer::Key(Kind kind, std::string_view name) {
  return std::to_string(static_cast<int>(kind)) + ":" + Lower(name);
}

bool GameDataServer::Put(Kind kind, std::string_view name, const std::vector<uint8_t>& record) {
  // An account may also be stored empty. Clients then get a successful reply of length 0 for it,
  // unlike the not-found reply for an unknown name, while Get returns an empty vector in both
  // cases.
  if (record.size() != RecordSize(kind) && !(kind == kAccount && record.empty())) return false;
  std::lock_guard<std::mutex> lock(m_mu);
  m_store[Key(kind, name)] = record;
  return true;
}

bool GameDataServer::PutNumber(Kind kind, int32_t number, const std::vector<uint8_t>& record) {
  return Put(kind, std::to_string(number), record);
}

// The dot keeps the two numbers apart in the key: 1 and 23 give "1.23", while 12 and 3 give
// "12.3". AnswerGame builds the same text from the request's key field, so both places must change
// together.
bool GameDataServer::PutGrowthItem(uint32_t serialCount, uint32_t serialTime, const std::vector<uint8_t>& record) {
  return Put(kGrowth, std::to_string(serialCount) + "." + std::to_string(serialTime), record);
}

std::vector<uint8_t> GameDataServer::Get(Kind kind, std::string_view name) const {
  std::lock_guard<std::mutex> lock(m_mu);
  auto it = m_store.find(Key(kind, name));
  return it == m_store.end() ? std::vector<uint8_t>() : it->second;
}

std::vector<uint8_t> GameDataServer::GetNumber(Kind kind, int32_t number) const {
  return Get(kind, std::to_string(number));
}

std::vector<uint8_t> GameDataServer::GetGrowthItem(uint32_t serialCount, uint32_t serialTime) const {
  return Get(kGrowth, std::to_string(serialCount) + "." + std::to_string(serialTime));
}

// An empty address means the character is no longer playing. The lowered name is the map key, and
// PlayingAccount hands that same key back to callers that erase by it.
void GameDataServer::SetPlaying(std::string_view character, std::string_view serverAddress) {
  std::lock_guard<std::mutex> lock(m_mu);
  if (serverAddress.empty())
    m_playing.erase(Lower(character));
  else
    m_playing[Lower(character)] = std::string(serverAddress);
}

void GameDataServer::SetGuildBusy(std::string_view guild, bool busy) {
  std::lock_guard<std::mutex> lock(m_mu);
  if (busy)
    m_busyGuilds.insert(Lower(guild));
  else
    m_busyGuilds.erase(Lower(guild));
}

bool GameDataServer::IsPlaying(std::string_view character) const {
  std::lock_guard<std::mutex> lock(m_mu);
  return m_playing.count(Lower(character)) != 0;
}

// Replaces the whole set. An empty set admits any login name that is not empty.
void GameDataServer::SetOperators(const std::vector<std::string>& names) {
  std::lock_guard<std::mutex> lock(m_mu);
  m_operators.clear();
  for (const auto& n : names) m_operators.insert(Lower(n));
}

void GameDataServer::DenyCommand(uint8_t command, bool deny) {
  std::lock_guard<std::mutex> lock(m_mu);
  if (deny)
    m_denied.insert(command);
  else
    m_denied.erase(command);
}

void GameDataServer::SetMisbehaviour(const Misbehaviour& m) {
  std::lock_guard<std::mutex> lock(m_mu);
  m_misbehaviour = m;
}

std::string GameDataServer::AddBackup(Kind kind, std::string_view server, std::string_view name, std::string_view date,
                                      const std::vector<uint8_t>& record) {
  const char* dir = BackupDir(kind);
  if (!dir || record.size() != RecordSize(kind)) return std::string();
  std::string path = "D:\\Backup\\" + std::string(server) + "\\" + std::string(date) + "\\" + dir + "\\" +
                     std::string(name) + "." + dir;
  // A list entry has 64 bytes for the path, so 63 characters leave room for the closing zero.
  // Server01 with an 8-character date and a character named Hero gives 10+8+1+8+1+3+1+4+1+3 = 40
  // characters, which fits. A longer path stores nothing and returns an empty string.
  if (path.size() > 63) return std::string();
  std::lock_guard<std::mutex> lock(m_mu);
  m_backupPaths[Lower(path)] = record;
  // The path map answers fetches and ignores case, while this entry feeds the lists and keeps the
  // path as it was spelled.
  m_backupEntries.push_back(BackupEntry{kind, Lower(server), Lower(name), path});
  return path;
}

std::string GameDataServer::AddBackupGrowthItem(std::string_view server, std::string_view date, uint32_t serialCount,
                                                uint32_t serialTime, const std::vector<uint8_t>& record) {
  if (record.size() != RecordSize(kGrowth)) return std::string();
  char tail[48];
  // Two 10-digit numbers, the 5 characters before them, the 4 after and the closing zero need 30
  // bytes, so the 48-byte buffer cannot cut the text.
  std::snprintf(tail, sizeof tail, "\\itm\\%u%u.itm", serialCount, serialTime);
  std::string path = "D:\\Backup\\" + std::string(server) + "\\" + std::string(date) + tail;
  if (path.size() > 63) return std::string();
  // Only the path map is filled, with no list entry, so a client can fetch this backup by its path
  // but will not find it in a list.
  PutBackupPath(path, record);
  return path;
}

void GameDataServer::PutBackupPath(std::string_view path, const std::vector<uint8_t>& record) {
  std::lock_guard<std::mutex> lock(m_mu);
  m_backupPaths[Lower(path)] = record;
}

void GameDataServer::SetRecording(bool on) {
  std::lock_guard<std::mutex> lock(m_mu);
  m_recording = on;
}

std::vector<GameDataServer::Request> GameDataServer::Requests() const {
  std::lock_guard<std::mutex> lock(m_mu);
  return m_requests;
}

size_t GameDataServer::RequestCount() const {
  std::lock_guard<std::mutex> lock(m_mu);
  return m_requests.size();
}

void GameDataServer::ClearRequests() {
  std::lock_guard<std::mutex> lock(m_mu);
  m_requests.clear();
}

int GameDataServer::AcceptedCount() const {
  std::lock_guard<std::mutex> lock(m_mu);
  return m_accepted;
}

bool GameDataServer::Start(uint16_t port, const char* address, uint32_t keepAliveMs) {
  if (m_running) return false;
  uint32_t addr = platform::InetAddr(address ? address : "127.0.0.1");
  if (addr == platform::kInaddrNone) return false;
  platform::PrepareProcessForSockets();
  m_listener = platform::TcpListen(addr, port, 16);
  if (m_listener == platform::kNoSocket) return false;
  // The serving thread also handles every open connection, so an accept that blocked would stall
  // them all.
  platform::SetNonBlocking(m_listener, true);
  // Read back from the socket because port 0 lets the system choose one.
  m_port = platform::LocalPort(m_listener);
  m_keepAliveMs = keepAliveMs;
  // Must be set before the thread starts, or Run could see false and return at once.
  m_running = true;
  m_thread = std::thread([this] { Run(); });
  return true;
}

void GameDataServer::Stop() {
  // Makes a second call, or one without a successful Start, do nothing.
  if (!m_thread.joinable()) return;
  m_running = false;
  m_wake.Notify();
  m_thread.join();
  // The thread polls the listener until it ends, so the socket is closed only after the join.
  platform::CloseSocket(m_listener);
}

void GameDataServer::Run() {
  std::vector<Connection> conns;
  platform::PollSet ps;
  while (m_running) {
    uint32_t now = platform::GetTickCount();
    ps.Clear();
    ps.Add(m_wake.Fd(), platform::PollSet::kRead);
    ps.Add(m_listener, platform::PollSet::kRead);
    // Sends are tried on every pass; the short poll bounds how late they go.
    for (auto& c : conns) ps.Add(c.socket, c.closing ? 0 : platform::PollSet::kRead);
    if (ps.Wait(static_cast<int>(kPollMs)) < 0) continue;
    if (ps.Readable(m_wake.Fd())) m_wake.Drain();
    // The wait may have taken several milliseconds, so the time is read again before due times and
    // keep-alives are judged by it.
    now = platform::GetTickCount();

    if (ps.Readable(m_listener)) {
      platform::SocketHandle s = platform::TcpAccept(m_listener);
      if (s != platform::kNoSocket) {
        platform::SetNonBlocking(s, true);
        platform::SetNoDelay(s, true);
        Connection c;
        c.socket = s;
        c.lastKeepAlive = now;
        c.nextSendTick = now;
        {
          std::lock_guard<std::mutex> lock(m_mu);
          c.number = ++m_accepted;
        }
        conns.push_back(std::move(c));
      }
    }

    for (auto& c : conns) {
      bool drop = false;
      if (!c.closing && ps.Readable(c.socket)) {
        // At most 16384 bytes are taken per connection and pass. A larger request gathers in the
        // input buffer over several passes, which keeps one busy client from holding up the
        // others.
        uint8_t buf[16384];
        int n = platform::Recv(c.socket, buf, sizeof buf);
        if (n > 0)
          c.in.insert(c.in.end(), buf, buf + n);
        else if (n == 0 || platform::LastSocketError() != platform::kWsaEwouldblock)
          drop = true;
      }
      if (!drop) {
        // Serve comes first so that a reply without a delay can leave in the same pass. It
        // releases the mutex before Flush, which takes it again for itself.
        Serve(c, now);
        drop = !Flush(c, now);
      }
      if (drop) platform::CloseSocket(c.socket);
    }
    // Relies on CloseSocket having set the dropped handles to kNoSocket. Erasing waits until the
    // loop above is done because it would invalidate the references used there.
    conns.erase(
        std::remove_if(conns.begin(), conns.end(), [](const Connection& c) { return c.socket == platform::kNoSocket; }),
        conns.end());
  }
  for (auto& c : conns) platform::CloseSocket(c.socket);
}

// Handles every complete request in the input buffer and leaves a partial one for a later pass.
// With 100 bytes buffered and a first request of 64+10, 74 bytes are used and 26 stay. The mutex
// is held throughout, including all the Answer and Reply calls below.
void GameDataServer::Serve(Connection& c, uint32_t now) {
  std::lock_guard<std::mutex> lock(m_mu);
  size_t at = 0;
  while (!c.closing && c.in.size() - at >= kHeader) {
    const uint8_t* h = c.in.data() + at;
    int32_t length = ReadInt(h, kAtLength);
    // Refused from the header alone, before any payload is waited for. With the queue emptied and
    // closing set, Flush returns false and the connection is dropped in the same pass.
    if (length > kMaxRequestPayload) {
      c.closing = true;
      c.out.clear();
      break;
    }
    // A negative length counts as no payload when framing, but the handlers still see the raw
    // value, so a save carrying one fails its size check.
    size_t payload = length > 0 ? static_cast<size_t>(length) : 0;
    if (c.in.size() - at < kHeader + payload) break;
    Request r;
    std::memcpy(r.header, h, kHeader);
    r.payload.assign(h + kHeader, h + kHeader + payload);
    r.connection = c.number;
    if (m_recording) m_requests.push_back(r);
    // With noReply set the request is still recorded and consumed, so the ones behind it keep
    // moving.
    if (!m_misbehaviour.noReply) Answer(c, r.header, r.payload.data(), now);
    at += kHeader + payload;
  }
  c.in.erase(c.in.begin(), c.in.begin() + static_cast<std::ptrdiff_t>(at));

  // The keep-alive joins the end of the queue, so it can never land inside a reply that is partly
  // sent. The interval first counts from the accept, and 0 turns keep-alives off.
  if (m_keepAliveMs && !c.closing && platform::TickElapsed(now, c.lastKeepAlive, m_keepAliveMs)) {
    c.lastKeepAlive = now;
    Chunk k;
    k.bytes = Frame(24, nullptr, 0, 0, nullptr, 0);
    k.dueTick = now;
    if (m_misbehaviour.oneByteWrites) k.gapMs = 1;
    c.out.push_back(std::move(k));
  }
}

// Sends queued chunks in order as they fall due. True keeps the connection, also when the socket
// is full or a chunk must wait; false tells Run to close it, after a send error, after a chunk
// marked closeAfter, or once a closing connection has nothing left.
bool GameDataServer::Flush(Connection& c, uint32_t now) {
  while (!c.out.empty()) {
    Chunk& k = c.out.front();
    // Comparing the signed difference keeps this right when the tick counter wraps: with now at 5
    // and a due tick of 0xFFFFFFFB the difference is 10, so the chunk is due.
    if (static_cast<int32_t>(now - k.dueTick) < 0 || static_cast<int32_t>(now - c.nextSendTick) < 0) return true;
    bool oneByte;
    {
      std::lock_guard<std::mutex> lock(m_mu);
      oneByte = m_misbehaviour.oneByteWrites;
    }
    int want = static_cast<int>(std::min<size_t>(oneByte ? 1 : 65536, k.bytes.size() - k.sent));
    int n = want ? platform::Send(c.socket, k.bytes.data() + k.sent, want) : 0;
    if (n < 0) return platform::LastSocketError() == platform::kWsaEwouldblock;
    k.sent += static_cast<size_t>(n);
    if (oneByte) {
      // One byte per pass, with a pause, so the reader really sees them apart.
      c.nextSendTick = now + 1;
      if (k.sent < k.bytes.size()) return true;
    }
    if (k.sent < k.bytes.size()) return true;
    if (k.closeAfter) return false;
    c.nextSendTick = now + k.gapMs;
    c.out.erase(c.out.begin());
    if (static_cast<int32_t>(now - c.nextSendTick) < 0) return true;
  }
  return !c.closing;
}

// Builds the reply frame, applies the configured faults and queues it; nothing is sent here. The
// request's command and key are echoed unless the caller passes another key. The caller must hold
// the mutex, since the fault settings are read directly.
void GameDataServer::Reply(Connection& c, const uint8_t* request, int32_t result, int32_t length, const void* payload,
                           uint32_t now, const uint8_t* key) {
  const Misbehaviour& m = m_misbehaviour;
  // Command 100 is spared so that a client can still log in and meet the forced result on its
  // later requests.
  if (m.replyResult && request[0] != 100) result = m.replyResult;
  std::vector<uint8_t> frame;
  // Announces lengthFault for this one command and forces result 0, which also overrides
  // replyResult. The real payload comes first and filler makes up the rest: 84 real bytes with a
  // fault of 100 give 84 bytes and 16 of filler. The bytes sent stop at 1 << 20 even if the header
  // announces more, and a negative fault sends a bare header.
  if (m.lengthFaultCommand && request[0] == m.lengthFaultCommand) {
    size_t extra = m.lengthFault > 0 ? static_cast<size_t>(std::min(m.lengthFault, kMaxRequestPayload)) : 0;
    std::vector<uint8_t> bytes(extra, 0x5A);
    size_t own = length > 0 && payload ? std::min(extra, static_cast<size_t>(length)) : 0;
    if (own) std::memcpy(bytes.data(), payload, own);
    frame = Frame(request[0], key ? key : request + kAtKey, 0, m.lengthFault, bytes.data(), extra);
  } else if (m.replyLength) {
    size_t extra = m.replyLength > 0 ? static_cast<size_t>(std::min(m.replyLength, kMaxRequestPayload)) : 0;
    frame = Frame(request[0], key ? key : request + kAtKey, result, m.replyLength, nullptr, extra);
  } else {
    frame = Frame(request[0], key ? key : request + kAtKey, result, length, payload,
                  length > 0 ? static_cast<size_t>(length) : 0);
  }
  uint32_t due = now + m.replyDelayMs;
  auto keepAlive = [] { return Frame(24, nullptr, 0, 0, nullptr, 0); };
  // Separate frames leave 20 ms apart so that the reader takes them apart;
  // merged ones leave in the very same send call.
  const uint32_t gap = m.oneByteWrites ? 1 : 20;
  std::vector<Chunk> chunks;
  size_t replyChunk = 0, replyAt = 0;  // where the reply frame starts
  if (m.mergeFrames) {
    Chunk k;
    if (m.keepAliveBeforeReply) k.bytes = keepAlive();
    replyAt = k.bytes.size();
    k.bytes.insert(k.bytes.end(), frame.begin(), frame.end());
    if (m.keepAliveAfterReply) {
      auto ka = keepAlive();
      k.bytes.insert(k.bytes.end(), ka.begin(), ka.end());
    }
    chunks.push_back(std::move(k));
  } else {
    if (m.keepAliveBeforeReply) chunks.push_back(Chunk{keepAlive(), 0, 0, gap, false});
    replyChunk = chunks.size();
    chunks.push_back(Chunk{frame, 0, 0, gap, false});
    if (m.keepAliveAfterReply) chunks.push_back(Chunk{keepAlive(), 0, 0, gap, false});
  }
  for (auto& k : chunks) {
    k.dueTick = due;
    if (m.oneByteWrites) k.gapMs = 1;
  }
  if (m.closeMidReply) {
    // Cut inside the reply frame itself, never on a frame boundary.
    chunks.resize(replyChunk + 1);
    chunks.back().bytes.resize(replyAt + std::max<size_t>(1, frame.size() / 2));
    chunks.back().closeAfter = true;
    // Stops Serve from taking further requests, while Flush still sends the cut chunk before it
    // closes.
    c.closing = true;
  }
  for (auto& k : chunks) c.out.push_back(std::move(k));
}

// There are two ways to say a record is missing: result 2, or result 0 with length -2. The fault
// settings choose which one clients see.
void GameDataServer::NotFound(Connection& c, const uint8_t* request, uint32_t now) {
  if (m_misbehaviour.notFoundAsResult)
    Reply(c, request, 2, 0, nullptr, now);
  else
    Reply(c, request, 0, -2, nullptr, now);
}

void GameDataServer::Answer(Connection& c, const uint8_t* header, const uint8_t* payload, uint32_t now) {
  uint8_t cmd = header[0];
  int32_t length = ReadInt(header, kAtLength);
  // Login is handled before the denied set is looked at, so denying command 100 has no effect. A
  // failed login also clears an earlier successful one on the same connection.
  if (cmd == 100) {
    std::string name = Lower(KeyTextOf(header));
    c.loggedIn = !name.empty() && (m_operators.empty() || m_operators.count(name));
    Reply(c, header, c.loggedIn ? 0 : 3, 0, nullptr, now);
    return;
  }
  if (!c.loggedIn || m_denied.count(cmd)) {
    Reply(c, header, 3, 0, nullptr, now);
    return;
  }
  if (m_mode == kGame)
    AnswerGame(c, cmd, header, payload, length, now);
  else
    AnswerBackup(c, cmd, header, payload, length, now);
}

// Finds a playing character whose stored record names this account, ignoring case, and returns its
// lowered name, or an empty string. Playing characters without a stored record are skipped. The
// caller must hold the mutex.
std::string GameDataServer::PlayingAccount(std::string_view account) const {
  std::string want = Lower(account);
  for (const auto& [character, address] : m_playing) {
    auto it = m_store.find(Key(kCharacter, character));
    if (it == m_store.end()) continue;
    const char* acc = reinterpret_cast<const char*>(it->second.data() + kCharAccountAt);
    if (Lower(platform::FieldText(acc, 15)) == want) return character;
  }
  return std::string();
}

void GameDataServer::AnswerGame(Connection& c, uint8_t cmd, const uint8_t* header, const uint8_t* payload,
                                int32_t length, uint32_t now) {
  std::string name = KeyTextOf(header);
  // The same key field is read as text or as one or two numbers, depending on the command. The
  // single number is signed to match PutNumber, and the growth pair unsigned to match
  // PutGrowthItem.
  uint32_t w0 = static_cast<uint32_t>(ReadInt(header, kAtKey));
  uint32_t w1 = static_cast<uint32_t>(ReadInt(header, kAtKey + 4));
  std::string number = std::to_string(static_cast<int32_t>(w0));
  std::string growth = std::to_string(w0) + "." + std::to_string(w1);

  auto get = [&](Kind kind, const std::string& key) {
    auto it = m_store.find(Key(kind, key));
    if (it == m_store.end())
      NotFound(c, header, now);
    else
      Reply(c, header, 0, static_cast<int32_t>(it->second.size()), it->second.data(), now);
  };
  auto put = [&](Kind kind, const std::string& key) {
    // The exact size check comes before the map is touched, so a bad save answers result 1 and
    // leaves the old record as it was.
    if (length != static_cast<int32_t>(RecordSize(kind))) {
      Reply(c, header, 1, 0, nullptr, now);
      return;
    }
    m_store[Key(kind, key)].assign(payload, payload + length);
    Reply(c, header, 0, 0, nullptr, now);
  };

  switch (cmd) {
    case 25: return get(kGrowth, growth);
    case 26: return put(kGrowth, growth);
    case 30: return get(kGuild, name);
    case 31:
      // A guild is made with 39; a save only replaces one the server has.
      if (length == static_cast<int32_t>(RecordSize(kGuild))) {
        if (!m_store.count(Key(kGuild, name))) return NotFound(c, header, now);
        if (m_busyGuilds.count(Lower(name))) return Reply(c, header, 0, -1, nullptr, now);
      }
      return put(kGuild, name);
    case 39:
      // Creating a guild under a taken name answers length -2, the value that elsewhere reports a
      // missing record.
      if (m_store.count(Key(kGuild, name)) && length == static_cast<int32_t>(RecordSize(kGuild)))
        return Reply(c, header, 0, -2, nullptr, now);
      return put(kGuild, name);
    case 54: return get(kUnion, number);
    case 57: return put(kUnion, number);
    case 70: return get(kCastle, number);
    case 72: return put(kCastle, number);
    case 110: return get(kAccount, name);
    case 111: return get(kCharacter, name);
    case 112:
      // An account cannot be saved while one of its characters is playing; length -1 tells the
      // client so, and the stored record stays unchanged.
      if (!PlayingAccount(name).empty()) return Reply(c, header, 0, -1, nullptr, now);
      return put(kAccount, name);
    case 113:
      if (m_playing.count(Lower(name))) return Reply(c, header, 0, -1, nullptr, now);
      return put(kCharacter, name);
    case 114: {
      auto it = m_store.find(Key(kCharacter, name));
      if (it == m_store.end()) return NotFound(c, header, now);
      const uint8_t* rec = it->second.data();
      uint8_t summary[2] = {rec[kCharClassAt], rec[kCharLevelAt]};
      // The reply key carries the name as spelled in the record, not as the client typed it.
      uint8_t key[20] = {};
      platform::CopyCp949(reinterpret_cast<char*>(key), sizeof key,
                          platform::FieldText(reinterpret_cast<const char*>(rec + kCharNameAt), 15));
      return Reply(c, header, 0, 2, summary, now, key);
    }
    case 118:
    case 119: {
      Kind kind = cmd == 118 ? kAccount : kCharacter;
      if (!m_store.count(Key(kind, name))) return NotFound(c, header, now);
      std::string character = cmd == 118 ? PlayingAccount(name) : (m_playing.count(Lower(name)) ? Lower(name) : "");
      // Length 0 means the record exists but is not playing, 33 bytes mean it is playing, and an
      // unknown name gets the not-found reply.
      if (character.empty()) return Reply(c, header, 0, 0, nullptr, now);
      // Byte 0 stays zero, the character name starts at 1 and the server address at 17, each in a
      // 16-byte field.
      uint8_t state[33] = {};
      auto rec = m_store.find(Key(kCharacter, character));
      std::string_view shown = platform::FieldText(reinterpret_cast<const char*>(rec->second.data() + kCharNameAt), 15);
      platform::CopyCp949(reinterpret_cast<char*>(state + 1), 16, shown);
      platform::CopyCp949(reinterpret_cast<char*>(state + 17), 16, m_playing[character]);
      return Reply(c, header, 0, sizeof state, state, now);
    }
    case 122: {
      bool cleared = false;
      if (ReadInt(header, kAtParameter2) == 1) {
        cleared = m_playing.erase(Lower(name)) != 0;
      } else {
        // An account may have several characters marked as playing, so the search repeats until
        // none is left. It ends because PlayingAccount returns the exact map key, so each erase
        // removes one.
        for (std::string ch; !(ch = PlayingAccount(name)).empty(); cleared = true) m_playing.erase(ch);
      }
      return Reply(c, header, cleared ? 0 : 1, 0, nullptr, now);
    }
    default: return Reply(c, header, 1, 0, nullptr, now);
  }
}

void GameDataServer::AnswerBackup(Connection& c, uint8_t cmd, const uint8_t* header, const uint8_t* payload,
                                  int32_t length, uint32_t now) {
  std::string name = Lower(KeyTextOf(header));
  // Takes all the payload bytes, including any zero at the end, so a client must send the server
  // name or path without a terminator for it to match.
  std::string text(reinterpret_cast<const char*>(payload), length > 0 ? static_cast<size_t>(length) : 0);
  auto list = [&](Kind kind) {
    std::string server = Lower(text);
    std::vector<uint8_t> out;
    int32_t n = 0;
    for (const auto& e : m_backupEntries) {
      if (e.kind != kind || e.server != server || e.name != name) continue;
      // Caps the list at 65536 bytes, which is 963 entries of 68 bytes or 65484 in all; further
      // matches are left out. No match at all gives a successful reply of length 0.
      if (out.size() + 68 > 65536) break;
      uint8_t entry[68] = {};
      // Entries are numbered from 1 within each reply, so the number identifies nothing beyond
      // that list.
      WriteInt(entry, 0, ++n);
      std::memcpy(entry + 4, e.path.data(), std::min<size_t>(e.path.size(), 63));
      out.insert(out.end(), entry, entry + 68);
    }
    Reply(c, header, 0, static_cast<int32_t>(out.size()), out.data(), now);
  };
  auto byPath = [&] {
    auto it = m_backupPaths.find(Lower(text));
    if (it == m_backupPaths.end()) return NotFound(c, header, now);
    Reply(c, header, 0, static_cast<int32_t>(it->second.size()), it->second.data(), now);
  };
  switch (cmd) {
    case 101: return list(kCharacter);
    case 104: return list(kAccount);
    case 106: return list(kGuild);
    // The three fetch commands share one lookup by full path, and the kind of the record found is
    // not compared with the command.
    case 102:
    case 105:
    case 107: return byPath();
    default: return Reply(c, header, 1, 0, nullptr, now);
  }
}

}  // namespace testpeers

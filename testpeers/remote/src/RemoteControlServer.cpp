/*
 * Runs a loopback server with two listeners on one thread: one takes fixed-size binary messages,
 * the other streams text lines to its viewers. Start opens the listeners and launches Loop, which
 * polls, accepts and reads. ReadRemote cuts a tool's bytes into messages, and Handle records and
 * answers them. Scenario text goes through RunScenario and EngineLine into m_debugOut, which
 * FlushDebug sends on a later pass. m_mu guards the options, events, viewers and pending text, and
 * it is not recursive, so Log, Record and EngineLine must be called with it released. The tool
 * connections have no lock and belong to the loop thread while it runs.
 */
#include "testpeers/remote/RemoteControlServer.h"

#include <cstring>

#include "platform/Text.h"
#include "platform/Time.h"

namespace testpeers {
namespace {

// The server's own view of the sizes: the tool's sends, by type byte.
size_t MessageSize(uint8_t type) {
  // Sizes include the type byte: a login is 1 + 15 + 15 = 31. Messages carry no length, so 0
  // (unknown) leaves ReadRemote no way to find the next one, and it closes the connection.
  switch (type) {
    case 1: return 1;     // shutdown
    case 2: return 91;    // notice
    case 3: return 31;    // login
    case 7: return 1;     // listen
    case 16: return 9;    // PK mode
    case 33: return 257;  // scenario action
    default: return 0;
  }
}

// Stops at the first zero byte or at the field's end, so a field filled to its last byte needs no
// terminator: 90 letters in a notice come back as 90.
std::string FieldAt(const uint8_t* p, size_t size) {
  size_t n = 0;
  while (n < size && p[n]) ++n;
  return std::string(reinterpret_cast<const char*>(p), n);
}

constexpr size_t kDebugOutCap = 256 * 1024;  // engine text kept for slow debug peers
// Longest wait of one poll. The heartbeat is checked once a pass, so its timing is no finer than
// this on a quiet server.
constexpr int kLoopMs = 50;

}  // namespace

void RemoteControlServer::SetLog(LogFn log) {
  std::lock_guard<std::mutex> lock(m_mu);
  m_log = std::move(log);
}

void RemoteControlServer::Log(const std::string& line) {
  LogFn log;
  {
    // The callback is copied and then called without the lock, so it may itself call Events() or
    // SetLog() without a deadlock.
    std::lock_guard<std::mutex> lock(m_mu);
    log = m_log;
  }
  if (log) log(line);
}

// Handle reads the fault under the same lock at each login, so a change applies from the next
// login on, also on open connections.
void RemoteControlServer::SetFault(RemoteOptions::Fault fault) {
  std::lock_guard<std::mutex> lock(m_mu);
  m_options.fault = fault;
}

bool RemoteControlServer::Start(const RemoteOptions& options, std::string* error) {
  // A running server is stopped first. Recorded events, connection numbers and the action count
  // are not reset and go on from the earlier run.
  Stop();
  uint32_t addr = platform::InetAddr(options.address.c_str());
  if (addr == platform::kInaddrNone || (addr & 0xFFu) != 127u) {
    if (error) *error = "not a loopback address: " + options.address;
    return false;
  }
  {
    std::lock_guard<std::mutex> lock(m_mu);
    m_options = options;
  }
  if (options.port >= 0) {
    m_listener = platform::TcpListen(addr, static_cast<uint16_t>(options.port), 16);
    if (m_listener == platform::kNoSocket) {
      if (error) *error = "cannot listen on " + options.address + ":" + std::to_string(options.port);
      return false;
    }
    platform::SetNonBlocking(m_listener, true);
    // Read back from the socket, because with port 0 the system picks the number.
    m_port = platform::LocalPort(m_listener);
  }
  if (options.debugPort >= 0) {
    m_debugListener = platform::TcpListen(addr, static_cast<uint16_t>(options.debugPort), 16);
    if (m_debugListener == platform::kNoSocket) {
      if (error) *error = "cannot listen on " + options.address + ":" + std::to_string(options.debugPort);
      // The first listener may be open by now, and a failed Start must not keep its port.
      platform::CloseSocket(m_listener);
      return false;
    }
    platform::SetNonBlocking(m_debugListener, true);
    m_debugPort = platform::LocalPort(m_debugListener);
  }
  // Both flags are set before the thread exists: Loop would return at once with m_run false, and
  // callers can rely on RemoteSideRunning() as soon as Start returns.
  m_remoteRunning.store(m_listener != platform::kNoSocket);
  m_run.store(true);
  m_thread = std::thread(&RemoteControlServer::Loop, this);
  return true;
}

void RemoteControlServer::Stop() {
  // Notify ends the current poll early. After the join no other thread uses m_conns, so
  // EndRemoteSide can run here without a lock. Without a thread this block is skipped, so Stop may
  // be called before any Start or twice.
  if (m_thread.joinable()) {
    m_run.store(false);
    m_wake.Notify();
    m_thread.join();
  }
  EndRemoteSide();
  platform::CloseSocket(m_debugListener);
  std::lock_guard<std::mutex> lock(m_mu);
  for (auto& s : m_debugPeers) platform::CloseSocket(s);
  m_debugPeers.clear();
  m_debugOut.clear();
}

// Runs on the loop thread for a shutdown message and on the caller's thread in Stop, after the
// join. It destroys every Conn, also the one whose message is being handled, so callers must not
// touch their reference afterwards.
void RemoteControlServer::EndRemoteSide() {
  // Listener and flag first: a tool that sees its connection close finds the
  // side gone already.
  platform::CloseSocket(m_listener);
  m_remoteRunning.store(false);
  for (Conn& c : m_conns) platform::CloseSocket(c.s);
  m_conns.clear();
}

std::vector<RemoteEvent> RemoteControlServer::Events() const {
  std::lock_guard<std::mutex> lock(m_mu);
  return m_events;
}

size_t RemoteControlServer::EventCount() const {
  std::lock_guard<std::mutex> lock(m_mu);
  return m_events.size();
}

// n is the total recorded so far, not a number of new events: after seven, waiting for one more
// means asking for 8.
bool RemoteControlServer::WaitForEvents(size_t n, uint32_t boundMs) const {
  uint32_t start = platform::GetTickCount();
  while (EventCount() < n) {
    if (platform::TickElapsed(platform::GetTickCount(), start, boundMs)) return false;
    platform::Sleep(1);
  }
  return true;
}

size_t RemoteControlServer::DebugPeerCount() const {
  std::lock_guard<std::mutex> lock(m_mu);
  return m_debugPeers.size();
}

bool RemoteControlServer::WaitForDebugPeers(size_t n, uint32_t boundMs) const {
  uint32_t start = platform::GetTickCount();
  while (DebugPeerCount() < n) {
    if (platform::TickElapsed(platform::GetTickCount(), start, boundMs)) return false;
    platform::Sleep(1);
  }
  return true;
}

// Only leaves a request. The loop thread, which polls these sockets, closes them on its next pass,
// so they may still be open when this returns.
void RemoteControlServer::DropDebugPeers() {
  m_dropDebug.store(true);
  m_wake.Notify();
}

void RemoteControlServer::EngineLine(const std::string& line) {
  {
    std::lock_guard<std::mutex> lock(m_mu);
    // Lines are not kept for later: a viewer sees only what the engine says after it was accepted.
    if (m_debugPeers.empty()) return;
    // The 1 is for the line end. A line that does not fit is dropped whole, never cut.
    if (m_debugOut.size() + line.size() + 1 > kDebugOutCap) return;  // peers that do not read lose lines
    m_debugOut += line;
    m_debugOut += '\n';
  }
  m_wake.Notify();
}

void RemoteControlServer::Record(RemoteEvent e, const std::string& logLine) {
  {
    std::lock_guard<std::mutex> lock(m_mu);
    // Stored before it is logged, so a log callback that looks at Events() finds the event there.
    m_events.push_back(std::move(e));
  }
  Log(logLine);
}

void RemoteControlServer::RunScenario(const std::string& action) {
  // The stand-in's engine: each ';'-separated part of an action is one step.
  int run;
  {
    std::lock_guard<std::mutex> lock(m_mu);
    run = ++m_actionsRun;
  }
  EngineLine("[scenario " + std::to_string(run) + "] start: " + action);
  size_t start = 0;
  int step = 0;
  // With <= an action ending in ';' makes one last pass with an empty part, which is skipped.
  // Empty parts take no step number: "a;;b" gives step 1 "a" and step 2 "b".
  while (start <= action.size()) {
    size_t end = action.find(';', start);
    if (end == std::string::npos) end = action.size();
    std::string part = action.substr(start, end - start);
    if (!part.empty())
      EngineLine("[scenario " + std::to_string(run) + "] step " + std::to_string(++step) + ": " + part);
    start = end + 1;
  }
  EngineLine("[scenario " + std::to_string(run) + "] end");
}

void RemoteControlServer::Loop() {
  uint32_t lastBeat = platform::GetTickCount();
  while (m_run.load()) {
    // exchange reads and clears the request in one step, so a request made during the closing
    // below is kept for the next pass.
    if (m_dropDebug.exchange(false)) {
      std::lock_guard<std::mutex> lock(m_mu);
      for (auto& s : m_debugPeers) platform::CloseSocket(s);
      m_debugPeers.clear();
      m_debugOut.clear();
    }
    long beat;
    {
      std::lock_guard<std::mutex> lock(m_mu);
      beat = m_options.heartbeatMs;
    }
    // The first beat comes one full interval after the thread started. The interval then counts
    // from the beat just given, so a late beat is not followed by catch-up beats.
    if (beat > 0 && platform::TickElapsed(platform::GetTickCount(), lastBeat, static_cast<uint32_t>(beat))) {
      lastBeat = platform::GetTickCount();
      int run;
      {
        std::lock_guard<std::mutex> lock(m_mu);
        run = m_actionsRun;
      }
      EngineLine("[scenario] idle, " + std::to_string(run) + " actions run");
    }
    // Sent before the wait, so that lines queued by the last pass do not sit through another poll.
    FlushDebug();

    platform::PollSet ps;
    ps.Add(m_wake.Fd(), platform::PollSet::kRead);
    if (m_listener != platform::kNoSocket) ps.Add(m_listener, platform::PollSet::kRead);
    if (m_debugListener != platform::kNoSocket) ps.Add(m_debugListener, platform::PollSet::kRead);
    for (const Conn& c : m_conns) ps.Add(c.s, platform::PollSet::kRead);
    {
      std::lock_guard<std::mutex> lock(m_mu);
      // Another thread may have queued a line since the flush. Watching for write room then ends
      // the wait as soon as a viewer can take it.
      for (auto s : m_debugPeers) ps.Add(s, m_debugOut.empty() ? platform::PollSet::kRead : platform::PollSet::kWrite);
    }
    // A timeout starts a new pass too, which keeps the heartbeat and the drop request working
    // without traffic.
    if (ps.Wait(kLoopMs) <= 0) continue;
    // Left undrained, the wake descriptor would stay readable and each later wait would return at
    // once.
    if (ps.Ready(m_wake.Fd())) m_wake.Drain();
    if (m_listener != platform::kNoSocket && ps.Ready(m_listener)) AcceptRemote();
    if (m_debugListener != platform::kNoSocket && ps.Ready(m_debugListener)) AcceptDebug();
    {
      // A debug peer that closes or sends anything is read (and dropped on close).
      std::lock_guard<std::mutex> lock(m_mu);
      for (size_t i = 0; i < m_debugPeers.size();) {
        platform::SocketHandle s = m_debugPeers[i];
        if (ps.Readable(s) || ps.Failed(s)) {
          char buf[256];
          int n = platform::Recv(s, buf, sizeof buf);
          // Would-block only means there is nothing to read, so the viewer stays. Bytes a viewer
          // sends are read and thrown away.
          if (n == 0 || (n < 0 && platform::LastSocketError() != platform::kWsaEwouldblock)) {
            platform::CloseSocket(m_debugPeers[i]);
            m_debugPeers.erase(m_debugPeers.begin() + static_cast<long>(i));
            // The next viewer has moved into slot i, so i must not advance.
            continue;
          }
        }
        ++i;
      }
    }
    for (size_t i = 0; i < m_conns.size();) {
      Conn& c = m_conns[i];
      if ((ps.Readable(c.s) || ps.Failed(c.s)) && !ReadRemote(c)) {
        // This test has to come before c.s is used, because c then refers to a destroyed entry.
        if (!m_remoteRunning.load()) break;  // a shutdown emptied the list
        platform::CloseSocket(c.s);
        m_conns.erase(m_conns.begin() + static_cast<long>(i));
        continue;
      }
      if (!m_remoteRunning.load()) break;
      ++i;
    }
  }
}

void RemoteControlServer::AcceptRemote() {
  // One ready signal may stand for several waiting tools, so it accepts until none is left. The
  // listener is non-blocking, which lets the last call return.
  for (;;) {
    platform::SocketHandle s = platform::TcpAccept(m_listener);
    if (s == platform::kNoSocket) return;
    platform::SetNonBlocking(s, true);
    int id = m_nextConn++;
    m_conns.push_back(Conn{s, id, false, {}});
    Log("remote control: connection " + std::to_string(id) + " accepted");
  }
}

void RemoteControlServer::AcceptDebug() {
  for (;;) {
    platform::SocketHandle s = platform::TcpAccept(m_debugListener);
    if (s == platform::kNoSocket) return;
    platform::SetNonBlocking(s, true);
    {
      std::lock_guard<std::mutex> lock(m_mu);
      m_debugPeers.push_back(s);
    }
    Log("debug output: a viewer connected");
  }
}

void RemoteControlServer::FlushDebug() {
  // Held over all sends, so no line can be added between measuring the text and erasing it. The
  // viewers' sockets are non-blocking, so a slow one does not hold the lock.
  std::lock_guard<std::mutex> lock(m_mu);
  if (m_debugOut.empty()) return;
  size_t sentAll = m_debugOut.size();
  // Every peer gets the same text; one that cannot take it now loses it.
  for (size_t i = 0; i < m_debugPeers.size();) {
    size_t off = 0;
    bool dead = false;
    while (off < m_debugOut.size()) {
      int n = platform::Send(m_debugPeers[i], m_debugOut.data() + off, static_cast<int>(m_debugOut.size() - off));
      if (n > 0) {
        off += static_cast<size_t>(n);
        continue;
      }
      // The viewer stays but misses the rest: one that took 100 of 300 bytes goes on with the next
      // text.
      if (n < 0 && platform::LastSocketError() == platform::kWsaEwouldblock) break;
      dead = true;
      break;
    }
    if (dead) {
      platform::CloseSocket(m_debugPeers[i]);
      m_debugPeers.erase(m_debugPeers.begin() + static_cast<long>(i));
      continue;
    }
    ++i;
  }
  m_debugOut.erase(0, sentAll);
}

bool RemoteControlServer::ReadRemote(Conn& c) {
  uint8_t buf[4096];
  int n = platform::Recv(c.s, buf, sizeof buf);
  if (n == 0) {
    Log("remote control: connection " + std::to_string(c.id) + " closed by the tool");
    return false;
  }
  // Would-block keeps the connection; other errors make Loop close it.
  if (n < 0) return platform::LastSocketError() == platform::kWsaEwouldblock;
  c.in.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(n));
  size_t pos = 0;
  while (pos < c.in.size()) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(c.in.data()) + pos;
    size_t size = MessageSize(p[0]);
    if (size == 0) {
      RemoteEvent e{RemoteEvent::kUnknown, c.id, c.loggedIn, {}, {}, 0, {p[0]}};
      Record(std::move(e), "remote control: unknown type " + std::to_string(p[0]) + " on connection " +
                               std::to_string(c.id) + ", connection closed");
      return false;
    }
    // A part of a message waits in c.in for the rest: with 20 bytes of a login there, 11 more must
    // come.
    if (c.in.size() - pos < size) break;
    if (!Handle(c, p, size)) return false;
    if (!m_remoteRunning.load()) return false;
    pos += size;
  }
  // Erased once at the end, because p points into c.in during the loop.
  c.in.erase(0, pos);
  return true;
}

bool RemoteControlServer::Handle(Conn& c, const uint8_t* p, size_t size) {
  // loggedIn is taken before the message acts, so the event of a first successful login still says
  // false.
  RemoteEvent e{RemoteEvent::kUnknown, c.id, c.loggedIn, {}, {}, 0, std::vector<uint8_t>(p, p + size)};
  const std::string who = "connection " + std::to_string(c.id) + (c.loggedIn ? "" : " (not logged in)");
  switch (p[0]) {
    case 3: {
      // Account in bytes 1 to 15, password in bytes 16 to 30.
      std::string account = FieldAt(p + 1, 15);
      std::string password = FieldAt(p + 16, 15);
      RemoteOptions::Fault fault;
      bool ok;
      {
        std::lock_guard<std::mutex> lock(m_mu);
        fault = m_options.fault;
        // An empty list admits everyone. Otherwise one entry must match both name and password
        // exactly.
        ok = m_options.accounts.empty();
        for (const RemoteAccount& a : m_options.accounts) ok |= a.name == account && a.password == password;
      }
      if (fault == RemoteOptions::kRefuseLogin) ok = false;
      e.account = account;
      // The raw copy would keep the password.
      std::memset(e.raw.data() + 16, 0, 15);
      uint8_t reply[2] = {5, static_cast<uint8_t>(ok ? 0 : 1)};
      if (!ok) {
        e.kind = RemoteEvent::kLoginRefused;
        // Recorded before the reply goes out, so a tool that has its answer can count on the event
        // being there.
        Record(std::move(e), "remote control: login of " + platform::Cp949ToUtf8(account) + " refused on " + who);
        platform::Send(c.s, reply, 2);
        // A refusal leaves the connection open, and the tool may try again on it.
        return true;
      }
      c.loggedIn = true;
      e.kind = RemoteEvent::kLogin;
      Record(std::move(e),
             "remote control: " + platform::Cp949ToUtf8(account) + " logged in on connection " + std::to_string(c.id));
      if (fault == RemoteOptions::kCloseMidMessage) {
        platform::Send(c.s, reply, 1);
        Log("remote control: connection " + std::to_string(c.id) + " closed in the middle of the reply");
        // false makes Loop close the connection, so the tool gets the type byte 5 and then the end
        // of the stream.
        return false;
      }
      platform::Send(c.s, reply, 2);
      if (fault == RemoteOptions::kUnknownType) {
        uint8_t odd = 99;
        platform::Send(c.s, &odd, 1);
        Log("remote control: sent a message of unknown type 99 on connection " + std::to_string(c.id));
      }
      return true;
    }
    case 2:
      e.kind = RemoteEvent::kMent;
      e.text = FieldAt(p + 1, 90);
      Record(e, "remote control: notice \"" + platform::Cp949ToUtf8(e.text) + "\" on " + who);
      return true;
    case 16:
      e.kind = RemoteEvent::kPkMode;
      // Copied because p + 1 need not be aligned for an int32_t. Only four of the eight body bytes
      // are read; the others are kept in raw.
      std::memcpy(&e.mode, p + 1, 4);
      Record(e, std::string("remote control: PK ") + (e.mode ? "allowed" : "disallowed") + " on " + who);
      return true;
    case 33:
      e.kind = RemoteEvent::kScenario;
      e.text = FieldAt(p + 1, 256);
      // Record gets a copy, since e.text is still needed for the engine.
      Record(e, "remote control: scenario action \"" + platform::Cp949ToUtf8(e.text) + "\" on " + who);
      // Before a login the action is recorded but does not run, and the tool gets no answer that
      // says so.
      if (c.loggedIn) RunScenario(e.text);
      return true;
    case 7:
      e.kind = RemoteEvent::kListen;
      Record(e, "remote control: listen on " + who);
      if (c.loggedIn) EngineLine("[scenario] listening");
      return true;
    case 1:
      e.kind = RemoteEvent::kShutdown;
      Record(e, "remote control: shutdown on " + who);
      if (!c.loggedIn) return true;
      Log("remote control: the remote-control side ends; the rest of the server goes on");
      EndRemoteSide();
      // c and p are gone after EndRemoteSide, so nothing may follow but the return.
      return false;
    // Not reached from ReadRemote, which passes on only types with a known size, and each of those
    // has its case above.
    default: return true;
  }
}

}  // namespace testpeers

#include "testpeers/remote/RemoteControlServer.h"

#include <cstring>

#include "platform/Text.h"
#include "platform/Time.h"

namespace testpeers {
namespace {

// The server's own view of the sizes: the tool's sends, by type byte.
size_t MessageSize(uint8_t type) {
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

std::string FieldAt(const uint8_t* p, size_t size) {
  size_t n = 0;
  while (n < size && p[n]) ++n;
  return std::string(reinterpret_cast<const char*>(p), n);
}

constexpr size_t kDebugOutCap = 256 * 1024;  // engine text kept for slow debug peers
constexpr int kLoopMs = 50;

}  // namespace

void RemoteControlServer::SetLog(LogFn log) {
  std::lock_guard<std::mutex> lock(mu_);
  log_ = std::move(log);
}

void RemoteControlServer::Log(const std::string& line) {
  LogFn log;
  {
    std::lock_guard<std::mutex> lock(mu_);
    log = log_;
  }
  if (log) log(line);
}

void RemoteControlServer::SetFault(RemoteOptions::Fault fault) {
  std::lock_guard<std::mutex> lock(mu_);
  options_.fault = fault;
}

bool RemoteControlServer::Start(const RemoteOptions& options, std::string* error) {
  Stop();
  uint32_t addr = platform::InetAddr(options.address.c_str());
  if (addr == platform::kInaddrNone || (addr & 0xFFu) != 127u) {
    if (error) *error = "not a loopback address: " + options.address;
    return false;
  }
  {
    std::lock_guard<std::mutex> lock(mu_);
    options_ = options;
  }
  if (options.port >= 0) {
    listener_ = platform::TcpListen(addr, static_cast<uint16_t>(options.port), 16);
    if (listener_ == platform::kNoSocket) {
      if (error) *error = "cannot listen on " + options.address + ":" + std::to_string(options.port);
      return false;
    }
    platform::SetNonBlocking(listener_, true);
    port_ = platform::LocalPort(listener_);
  }
  if (options.debugPort >= 0) {
    debugListener_ = platform::TcpListen(addr, static_cast<uint16_t>(options.debugPort), 16);
    if (debugListener_ == platform::kNoSocket) {
      if (error) *error = "cannot listen on " + options.address + ":" + std::to_string(options.debugPort);
      platform::CloseSocket(listener_);
      return false;
    }
    platform::SetNonBlocking(debugListener_, true);
    debugPort_ = platform::LocalPort(debugListener_);
  }
  remoteRunning_.store(listener_ != platform::kNoSocket);
  run_.store(true);
  thread_ = std::thread(&RemoteControlServer::Loop, this);
  return true;
}

void RemoteControlServer::Stop() {
  if (thread_.joinable()) {
    run_.store(false);
    wake_.Notify();
    thread_.join();
  }
  EndRemoteSide();
  platform::CloseSocket(debugListener_);
  std::lock_guard<std::mutex> lock(mu_);
  for (auto& s : debugPeers_) platform::CloseSocket(s);
  debugPeers_.clear();
  debugOut_.clear();
}

void RemoteControlServer::EndRemoteSide() {
  // Listener and flag first: a tool that sees its connection close finds the
  // side gone already.
  platform::CloseSocket(listener_);
  remoteRunning_.store(false);
  for (Conn& c : conns_) platform::CloseSocket(c.s);
  conns_.clear();
}

std::vector<RemoteEvent> RemoteControlServer::Events() const {
  std::lock_guard<std::mutex> lock(mu_);
  return events_;
}

size_t RemoteControlServer::EventCount() const {
  std::lock_guard<std::mutex> lock(mu_);
  return events_.size();
}

bool RemoteControlServer::WaitForEvents(size_t n, uint32_t boundMs) const {
  uint32_t start = platform::GetTickCount();
  while (EventCount() < n) {
    if (platform::TickElapsed(platform::GetTickCount(), start, boundMs)) return false;
    platform::Sleep(1);
  }
  return true;
}

size_t RemoteControlServer::DebugPeerCount() const {
  std::lock_guard<std::mutex> lock(mu_);
  return debugPeers_.size();
}

bool RemoteControlServer::WaitForDebugPeers(size_t n, uint32_t boundMs) const {
  uint32_t start = platform::GetTickCount();
  while (DebugPeerCount() < n) {
    if (platform::TickElapsed(platform::GetTickCount(), start, boundMs)) return false;
    platform::Sleep(1);
  }
  return true;
}

void RemoteControlServer::DropDebugPeers() {
  dropDebug_.store(true);
  wake_.Notify();
}

void RemoteControlServer::EngineLine(const std::string& line) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (debugPeers_.empty()) return;
    if (debugOut_.size() + line.size() + 1 > kDebugOutCap) return;  // peers that do not read lose lines
    debugOut_ += line;
    debugOut_ += '\n';
  }
  wake_.Notify();
}

void RemoteControlServer::Record(RemoteEvent e, const std::string& logLine) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    events_.push_back(std::move(e));
  }
  Log(logLine);
}

void RemoteControlServer::RunScenario(const std::string& action) {
  // The stand-in's engine: each ';'-separated part of an action is one step.
  int run;
  {
    std::lock_guard<std::mutex> lock(mu_);
    run = ++actionsRun_;
  }
  EngineLine("[scenario " + std::to_string(run) + "] start: " + action);
  size_t start = 0;
  int step = 0;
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
  while (run_.load()) {
    if (dropDebug_.exchange(false)) {
      std::lock_guard<std::mutex> lock(mu_);
      for (auto& s : debugPeers_) platform::CloseSocket(s);
      debugPeers_.clear();
      debugOut_.clear();
    }
    long beat;
    {
      std::lock_guard<std::mutex> lock(mu_);
      beat = options_.heartbeatMs;
    }
    if (beat > 0 && platform::TickElapsed(platform::GetTickCount(), lastBeat, static_cast<uint32_t>(beat))) {
      lastBeat = platform::GetTickCount();
      int run;
      {
        std::lock_guard<std::mutex> lock(mu_);
        run = actionsRun_;
      }
      EngineLine("[scenario] idle, " + std::to_string(run) + " actions run");
    }
    FlushDebug();

    platform::PollSet ps;
    ps.Add(wake_.Fd(), platform::PollSet::kRead);
    if (listener_ != platform::kNoSocket) ps.Add(listener_, platform::PollSet::kRead);
    if (debugListener_ != platform::kNoSocket) ps.Add(debugListener_, platform::PollSet::kRead);
    for (const Conn& c : conns_) ps.Add(c.s, platform::PollSet::kRead);
    {
      std::lock_guard<std::mutex> lock(mu_);
      for (auto s : debugPeers_) ps.Add(s, debugOut_.empty() ? platform::PollSet::kRead : platform::PollSet::kWrite);
    }
    if (ps.Wait(kLoopMs) <= 0) continue;
    if (ps.Ready(wake_.Fd())) wake_.Drain();
    if (listener_ != platform::kNoSocket && ps.Ready(listener_)) AcceptRemote();
    if (debugListener_ != platform::kNoSocket && ps.Ready(debugListener_)) AcceptDebug();
    {
      // A debug peer that closes or sends anything is read (and dropped on close).
      std::lock_guard<std::mutex> lock(mu_);
      for (size_t i = 0; i < debugPeers_.size();) {
        platform::SocketHandle s = debugPeers_[i];
        if (ps.Readable(s) || ps.Failed(s)) {
          char buf[256];
          int n = platform::Recv(s, buf, sizeof buf);
          if (n == 0 || (n < 0 && platform::LastSocketError() != platform::kWsaEwouldblock)) {
            platform::CloseSocket(debugPeers_[i]);
            debugPeers_.erase(debugPeers_.begin() + static_cast<long>(i));
            continue;
          }
        }
        ++i;
      }
    }
    for (size_t i = 0; i < conns_.size();) {
      Conn& c = conns_[i];
      if ((ps.Readable(c.s) || ps.Failed(c.s)) && !ReadRemote(c)) {
        if (!remoteRunning_.load()) break;  // a shutdown emptied the list
        platform::CloseSocket(c.s);
        conns_.erase(conns_.begin() + static_cast<long>(i));
        continue;
      }
      if (!remoteRunning_.load()) break;
      ++i;
    }
  }
}

void RemoteControlServer::AcceptRemote() {
  for (;;) {
    platform::SocketHandle s = platform::TcpAccept(listener_);
    if (s == platform::kNoSocket) return;
    platform::SetNonBlocking(s, true);
    int id = nextConn_++;
    conns_.push_back(Conn{s, id, false, {}});
    Log("remote control: connection " + std::to_string(id) + " accepted");
  }
}

void RemoteControlServer::AcceptDebug() {
  for (;;) {
    platform::SocketHandle s = platform::TcpAccept(debugListener_);
    if (s == platform::kNoSocket) return;
    platform::SetNonBlocking(s, true);
    {
      std::lock_guard<std::mutex> lock(mu_);
      debugPeers_.push_back(s);
    }
    Log("debug output: a viewer connected");
  }
}

void RemoteControlServer::FlushDebug() {
  std::lock_guard<std::mutex> lock(mu_);
  if (debugOut_.empty()) return;
  size_t sentAll = debugOut_.size();
  // Every peer gets the same text; one that cannot take it now loses it.
  for (size_t i = 0; i < debugPeers_.size();) {
    size_t off = 0;
    bool dead = false;
    while (off < debugOut_.size()) {
      int n = platform::Send(debugPeers_[i], debugOut_.data() + off, static_cast<int>(debugOut_.size() - off));
      if (n > 0) {
        off += static_cast<size_t>(n);
        continue;
      }
      if (n < 0 && platform::LastSocketError() == platform::kWsaEwouldblock) break;
      dead = true;
      break;
    }
    if (dead) {
      platform::CloseSocket(debugPeers_[i]);
      debugPeers_.erase(debugPeers_.begin() + static_cast<long>(i));
      continue;
    }
    ++i;
  }
  debugOut_.erase(0, sentAll);
}

bool RemoteControlServer::ReadRemote(Conn& c) {
  uint8_t buf[4096];
  int n = platform::Recv(c.s, buf, sizeof buf);
  if (n == 0) {
    Log("remote control: connection " + std::to_string(c.id) + " closed by the tool");
    return false;
  }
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
    if (c.in.size() - pos < size) break;
    if (!Handle(c, p, size)) return false;
    if (!remoteRunning_.load()) return false;
    pos += size;
  }
  c.in.erase(0, pos);
  return true;
}

bool RemoteControlServer::Handle(Conn& c, const uint8_t* p, size_t size) {
  RemoteEvent e{RemoteEvent::kUnknown, c.id, c.loggedIn, {}, {}, 0, std::vector<uint8_t>(p, p + size)};
  const std::string who = "connection " + std::to_string(c.id) + (c.loggedIn ? "" : " (not logged in)");
  switch (p[0]) {
    case 3: {
      std::string account = FieldAt(p + 1, 15);
      std::string password = FieldAt(p + 16, 15);
      RemoteOptions::Fault fault;
      bool ok;
      {
        std::lock_guard<std::mutex> lock(mu_);
        fault = options_.fault;
        ok = options_.accounts.empty();
        for (const RemoteAccount& a : options_.accounts) ok |= a.name == account && a.password == password;
      }
      if (fault == RemoteOptions::kRefuseLogin) ok = false;
      e.account = account;
      // The raw copy would keep the password.
      std::memset(e.raw.data() + 16, 0, 15);
      uint8_t reply[2] = {5, static_cast<uint8_t>(ok ? 0 : 1)};
      if (!ok) {
        e.kind = RemoteEvent::kLoginRefused;
        Record(std::move(e), "remote control: login of " + platform::Cp949ToUtf8(account) + " refused on " + who);
        platform::Send(c.s, reply, 2);
        return true;
      }
      c.loggedIn = true;
      e.kind = RemoteEvent::kLogin;
      Record(std::move(e),
             "remote control: " + platform::Cp949ToUtf8(account) + " logged in on connection " + std::to_string(c.id));
      if (fault == RemoteOptions::kCloseMidMessage) {
        platform::Send(c.s, reply, 1);
        Log("remote control: connection " + std::to_string(c.id) + " closed in the middle of the reply");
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
      std::memcpy(&e.mode, p + 1, 4);
      Record(e, std::string("remote control: PK ") + (e.mode ? "allowed" : "disallowed") + " on " + who);
      return true;
    case 33:
      e.kind = RemoteEvent::kScenario;
      e.text = FieldAt(p + 1, 256);
      Record(e, "remote control: scenario action \"" + platform::Cp949ToUtf8(e.text) + "\" on " + who);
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
      return false;
    default: return true;
  }
}

}  // namespace testpeers

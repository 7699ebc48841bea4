#include "LoadGenerator.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <ostream>
#include <random>
#include <thread>
#include <unordered_map>

#include "CertifyWire.h"

namespace bench {
namespace {

using Clock = std::chrono::steady_clock;
// Nanoseconds on the monotonic clock. Due times, deadlines and latencies all use it, so a change
// of the wall clock can't bend a measurement.
int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}
int64_t SecondsNs(double s) { return static_cast<int64_t>(s * 1e9); }

// Lies outside the range of the real operations, so it must not index the per-operation arrays;
// Answer returns before it would.
constexpr uint8_t kOpFillCheck = 255;  // the check that closes one re-sync batch
constexpr size_t kReadChunk = 256 * 1024;
constexpr size_t kOutLimit = 1 << 20;  // stop issuing while this much waits unsent
constexpr int kMaxConnections = 2048;  // keys carry the connection in their top 11 bits

// One test account as its connection sees it. The busy flag limits it to one unanswered request,
// which lets Answer tell what state the account should be in when the reply comes.
struct Account {
  std::string name, password;
  uint32_t sessionKey = 0;
  bool loggedIn = false;
  bool busy = false;     // a request of this account is in flight
  bool kickDue = false;  // a re-login was sent; the old session's kick must come first
  // Key of the session that the re-login replaces, kept apart because sessionKey is overwritten
  // once the login is accepted.
  uint32_t kickKey = 0;
};

// What Answer needs to judge and time a reply, stored under the request's key. A logoff gets no
// entry, since no reply to it is awaited.
struct Pending {
  uint8_t op;
  int account;
  int64_t t0;      // when it was due (paced) or issued
  int64_t issued;  // when it was put in the connection's output
};

// State of one connection, used by a single Worker while a phase runs. The Conn must stay at its
// address, as epoll events carry a pointer to it; RunLoad therefore holds each in a unique_ptr.
struct Conn {
  int index = 0;
  int fd = -1;
  bool open = false;
  bool wantOut = false;
  std::vector<uint8_t> in;
  // Only the first inLen bytes of the buffer hold received data; its size is the room already set
  // aside.
  size_t inLen = 0;
  std::vector<uint8_t> out;
  // Bytes before outOff are sent already; those from there to the end still wait.
  size_t outOff = 0;
  std::unordered_map<uint32_t, Pending> pending;
  std::unordered_map<uint32_t, int> kickKeys;  // session key -> account whose kick is due
  std::vector<Account> accounts;
  uint32_t keySeq = 0;
  // When the next paced request is due. It moves on only after a request was issued, so a held-up
  // request keeps its original due time.
  int64_t nextSend = 0;
  std::mt19937 rng;
  // Re-sync fill: sessions [fillNext, fillEnd) still to send.
  int fillNext = 0, fillEnd = 0;
  bool fillWaiting = false;

  // Makes a key that is unique across connections: the index in the top 11 bits, a 21-bit counter
  // below. Connection 3 starts with 3 << 21 | 1 = 6291457. The counter wraps after 2,097,151 keys
  // and skips 0, so no key is ever zero.
  uint32_t NextKey() {
    keySeq = (keySeq + 1) & 0x1FFFFF;
    if (keySeq == 0) keySeq = 1;
    return static_cast<uint32_t>(index) << 21 | keySeq;
  }
  size_t Unsent() const { return out.size() - outOff; }
};

// Counters of one Worker, written by its thread without locks and added up by RunLoad after the
// join. They run on through both phases.
struct Stats {
  uint64_t sent[kOpCount] = {}, answered[kOpCount] = {}, wrongCode[kOpCount] = {};
  uint64_t busy = 0, kicksExpected = 0, kicksReceived = 0, protocolErrors = 0, closedByPeer = 0, fillSent = 0;
  CHistogram latency[kOpCount];
  // Paced: how late requests were put out, and logins timed from then
  // instead of from when they were due (the generator's own delays apart).
  CHistogram late, loginFromIssue;
  std::string firstError;
};

// The fill ends when every open connection has sent its share and had its last check answered; the
// load ends by the clock.
enum class Phase { kFill, kLoad };

// Borders of the load phase on the NowNs clock: requests start before measureEnd, and replies are
// awaited until drainEnd at the latest.
struct Times {
  int64_t measureStart = 0, measureEnd = 0, drainEnd = 0;
};

class Worker {
 public:
  // Connections that failed to open stay in the list but are not watched; the loops skip them by
  // their open flag. The configuration is held by reference and must outlive the Worker.
  Worker(const LoadConfig& cfg, std::vector<Conn*> conns) : m_cfg(cfg), m_conns(std::move(conns)) {
    m_epfd = epoll_create1(EPOLL_CLOEXEC);
    for (Conn* c : m_conns)
      if (c->open) Watch(*c, EPOLL_CTL_ADD);
  }
  ~Worker() {
    // Closes the epoll descriptor only; RunLoad closes the sockets that are still open.
    if (m_epfd >= 0) close(m_epfd);
  }
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  void Run(Phase phase, const Times& t);
  Stats& stats() { return m_st; }

 private:
  void Watch(Conn& c, int op) {
    epoll_event ev{};
    // Output readiness is asked for only while bytes wait. The events are level-triggered, so a
    // socket with room would otherwise wake the loop without end.
    ev.events = EPOLLIN | (c.wantOut ? uint32_t(EPOLLOUT) : 0u);
    ev.data.ptr = &c;
    epoll_ctl(m_epfd, op, c.fd, &ev);
  }
  // Counts every problem but keeps the text of the first, as later ones are often only its
  // consequences.
  void Error(const std::string& what) {
    ++m_st.protocolErrors;
    if (m_st.firstError.empty()) m_st.firstError = what;
  }
  // Closes the connection after an end of stream, a socket error or a reply that can't be framed;
  // all of them count in closedByPeer. Pending entries stay, so RunLoad reports them as
  // unanswered.
  void Drop(Conn& c) {
    if (!c.open) return;
    epoll_ctl(m_epfd, EPOLL_CTL_DEL, c.fd, nullptr);
    close(c.fd);
    c.fd = -1;
    c.open = false;
    ++m_st.closedByPeer;
  }
  void Flush(Conn& c);
  void ReadAll(Conn& c, int64_t now);
  bool Parse(Conn& c, int64_t now);  // false: the stream can no longer be framed
  bool Issue(Conn& c, int64_t t0);
  void FillStep(Conn& c);
  void Answer(Conn& c, uint32_t key, uint8_t replyType, uint8_t code, const uint8_t* p, int64_t now);
  // The window limits the unanswered requests of one connection, and kOutLimit the bytes waiting
  // when the service reads slowly.
  bool Room(const Conn& c) const {
    return c.open && static_cast<int>(c.pending.size()) < m_cfg.window && c.Unsent() < kOutLimit;
  }

  const LoadConfig& m_cfg;
  std::vector<Conn*> m_conns;
  int m_epfd = -1;
  Stats m_st;
  Times m_times;
  Phase m_phase = Phase::kLoad;
  bool m_issuing = false;
};

// Sends until the output is empty or the socket is full, then sets the epoll interest to match.
// May drop the connection, so callers must look at the open flag afterwards.
void Worker::Flush(Conn& c) {
  while (c.open && c.Unsent() > 0) {
    // Without MSG_NOSIGNAL, writing to a connection that the peer has closed would raise SIGPIPE
    // and by default end the whole process.
    ssize_t n = send(c.fd, c.out.data() + c.outOff, c.Unsent(), MSG_NOSIGNAL);
    if (n > 0) {
      c.outOff += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    Drop(c);
    return;
  }
  if (!c.open) return;
  if (c.Unsent() == 0) {
    c.out.clear();
    c.outOff = 0;
  } else if (c.outOff > (1u << 16)) {
    // The sent part is cut off only once it exceeds 64 KiB, so that small partial sends don't move
    // the remaining bytes each time.
    c.out.erase(c.out.begin(), c.out.begin() + static_cast<long>(c.outOff));
    c.outOff = 0;
  }
  bool want = c.Unsent() > 0;
  // Saves the system call when the interest in output is unchanged, which is the usual case.
  if (want != c.wantOut) {
    c.wantOut = want;
    Watch(c, EPOLL_CTL_MOD);
  }
}

// Reads until the socket is empty and parses after every chunk. All replies of one wake-up get the
// same time, now, so the time spent parsing them is not added to their latency.
void Worker::ReadAll(Conn& c, int64_t now) {
  for (;;) {
    // Keeps at least 128 KiB free behind the data. A resize may move the buffer, so no pointer
    // into it may be kept across passes.
    if (c.in.size() - c.inLen < kReadChunk / 2) c.in.resize(c.inLen + kReadChunk);
    ssize_t n = recv(c.fd, c.in.data() + c.inLen, c.in.size() - c.inLen, 0);
    if (n > 0) {
      c.inLen += static_cast<size_t>(n);
      if (!Parse(c, now)) {
        Drop(c);
        return;
      }
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    Drop(c);  // closed by the service, or reset
    return;
  }
}

// Takes whole replies off the front of the input and leaves a partial one for the next read. False
// means the length of a reply can't be known, after which no later byte could be placed; ReadAll
// then drops the connection.
bool Worker::Parse(Conn& c, int64_t now) {
  size_t pos = 0;
  bool ok = true;
  while (pos < c.inLen) {
    const uint8_t* p = c.in.data() + pos;
    size_t avail = c.inLen - pos;
    uint8_t type = p[0];
    size_t need = 0;
    switch (type) {
      case kReplyLogin: {
        // The key at offset 16 and the code at offset 20 must be there before the length can be
        // chosen.
        if (avail < kLoginReplyLen) goto incomplete;
        uint32_t key = GetU32(p + 16);
        auto it = c.pending.find(key);
        // Logins and mail queries are answered with the same type but their own lengths, so the
        // request decides how long the reply is. Without a request the next reply can't be found,
        // unlike a check reply, whose length is fixed.
        if (it == c.pending.end()) {
          Error("reply 2 with a key that no request carries");
          ok = false;
          goto done;
        }
        // Must be read before Answer runs, because that erases the entry the iterator points to.
        need = it->second.op == kOpMail ? kMailReplyLen : kLoginReplyLen;
        if (avail < need) goto incomplete;
        Answer(c, key, type, p[20], p, now);
        break;
      }
      case kReplyCheck: {
        need = kCheckReplyLen;
        if (avail < need) goto incomplete;
        Answer(c, GetU32(p + 16), type, p[20], p, now);
        break;
      }
      case kReplyKick: {
        need = kKickLen;
        if (avail < need) goto incomplete;
        uint32_t key = GetU32(p + 16);
        auto it = c.kickKeys.find(key);
        // The kick carries the key of the ended session, which Issue entered when it sent the
        // re-login. A wrong name is reported, but the kick still counts as received.
        if (it != c.kickKeys.end()) {
          Account& a = c.accounts[it->second];
          if (GetText(p + 1, kAccountLen) != a.name) Error("kick names another account than the session it ends");
          a.kickDue = false;
          c.kickKeys.erase(it);
          ++m_st.kicksReceived;
        } else if (!m_cfg.lenient) {
          Error("kick for a session that this game server does not hold");
        }
        break;
      }
      case kReplyBlockRefusal: {
        need = kBlockLen;
        if (avail < need) goto incomplete;
        // Answers a pending request with a type that no operation expects, so Answer counts it as
        // wrong, in lenient runs too.
        Answer(c, GetU32(p + 16), type, 0, p, now);
        break;
      }
      case kReplyServerList: {
        if (avail < 5) goto incomplete;
        uint32_t n = GetU32(p + 1);
        // Bounds the length before it is used: a garbled count would otherwise make the parser
        // wait for gigabytes that never come. With 3 entries the reply takes 5 + 4 * 3 = 17 bytes.
        if (n > 1000) {
          Error("server list longer than 1,000 entries");
          ok = false;
          goto done;
        }
        need = 5 + 4 * size_t(n);
        if (avail < need) goto incomplete;
        break;
      }
      case kReplyBlockSet:
      case kReplyBlockNotSet:
      case kReplyBlockFound:
      case kReplyBlockNotFound:
        // These replies belong to no request of the generator; only their length matters, to reach
        // the next reply.
        need = kBlockLen;
        if (avail < need) goto incomplete;
        break;
      default: {
        char buf[80];
        std::snprintf(buf, sizeof buf, "reply of unknown type %u", type);
        Error(buf);
        ok = false;
        goto done;
      }
    }
    pos += need;
  }
incomplete:
done:
  // Moves the unfinished rest to the front, so the next read appends to it and parsing starts
  // again at its type byte.
  if (pos > 0) {
    std::memmove(c.in.data(), c.in.data() + pos, c.inLen - pos);
    c.inLen -= pos;
  }
  return ok;
}

void Worker::Answer(Conn& c, uint32_t key, uint8_t replyType, uint8_t code, const uint8_t* p, int64_t now) {
  auto it = c.pending.find(key);
  if (it == c.pending.end()) {
    Error("reply with a key that no request carries");
    return;
  }
  Pending pend = it->second;
  c.pending.erase(it);
  if (pend.op == kOpFillCheck) {
    c.fillWaiting = false;
    return;
  }
  Account& a = c.accounts[pend.account];
  a.busy = false;
  if (GetText(p + 1, kAccountLen) != a.name) Error("reply names another account than its request");
  uint8_t expectType = pend.op == kOpCheck ? kReplyCheck : kReplyLogin;
  uint8_t expectCode = pend.op == kOpWrongPassword ? 1 : 0;
  bool good = m_cfg.lenient ? replyType == expectType : (replyType == expectType && code == expectCode);
  if (pend.op == kOpLogin) {
    if (a.kickDue) {
      if (!m_cfg.lenient) Error("login accepted before the older session was kicked");
      c.kickKeys.erase(a.kickKey);
      a.kickDue = false;
    }
    if (replyType == kReplyLogin && (code == 0 || m_cfg.lenient)) {
      a.loggedIn = true;
      a.sessionKey = key;
    }
    if (replyType == kReplyLogin && code == 101) ++m_st.busy;
  }
  bool inWindow = now >= m_times.measureStart && now < m_times.measureEnd;
  if (good) {
    if (inWindow) ++m_st.answered[pend.op];
    if (pend.t0 >= m_times.measureStart && pend.t0 < m_times.measureEnd) {
      m_st.latency[pend.op].Record(static_cast<uint64_t>(now - pend.t0));
      if (m_cfg.rate > 0 && pend.op == kOpLogin) m_st.loginFromIssue.Record(static_cast<uint64_t>(now - pend.issued));
    }
  } else {
    ++m_st.wrongCode[pend.op];
    if (m_st.firstError.empty()) {
      char buf[160];
      std::snprintf(buf, sizeof buf, "%s of %s answered with type %u code %u", LoadOpName(pend.op), a.name.c_str(),
                    replyType, code);
      m_st.firstError = buf;
    }
  }
}

bool Worker::Issue(Conn& c, int64_t t0) {
  if (c.accounts.empty()) return false;
  int total = 0;
  for (int w : m_cfg.weight) total += std::max(w, 0);
  if (total <= 0) return false;
  int r = static_cast<int>(c.rng() % static_cast<uint32_t>(total));
  int op = 0;
  while (op < kOpCount - 1 && r >= std::max(m_cfg.weight[op], 0)) r -= std::max(m_cfg.weight[op++], 0);
  int ai = -1;
  for (int tries = 0; tries < 8 && ai < 0; ++tries) {
    int cand = static_cast<int>(c.rng() % c.accounts.size());
    if (!c.accounts[cand].busy) ai = cand;
  }
  if (ai < 0) return false;
  Account& a = c.accounts[ai];
  if (op == kOpLogoff && !a.loggedIn) op = kOpLogin;
  size_t at = c.out.size();
  if (op == kOpLogoff) {
    c.out.resize(at + kLogoffLen);
    BuildLogoff(c.out.data() + at, a.name, a.sessionKey);
    a.loggedIn = false;
    ++m_st.sent[op];
    return true;
  }
  uint32_t key = c.NextKey();
  switch (op) {
    case kOpLogin:
      c.out.resize(at + kLoginLen);
      BuildLogin(c.out.data() + at, kLogin, a.name, key, a.password, static_cast<uint32_t>(ai));
      if (a.loggedIn) {
        // The service ends the older session with a kick before it queues this login.
        a.kickDue = true;
        a.kickKey = a.sessionKey;
        a.loggedIn = false;
        if (!m_cfg.lenient) {
          c.kickKeys[a.sessionKey] = ai;
          ++m_st.kicksExpected;
        }
      }
      break;
    case kOpWrongPassword:
      c.out.resize(at + kLoginLen);
      BuildLogin(c.out.data() + at, kLogin, a.name, key, m_cfg.wrongPassword, static_cast<uint32_t>(ai));
      break;
    case kOpCheck:
      c.out.resize(at + kCheckLen);
      BuildCheck(c.out.data() + at, a.name, key, a.password);
      break;
    case kOpMail:
      c.out.resize(at + kLoginLen);
      BuildLogin(c.out.data() + at, kQueryMail, a.name, key, a.password, static_cast<uint32_t>(ai));
      break;
  }
  const bool paced = m_cfg.rate > 0;
  int64_t issued = paced ? NowNs() : t0;
  c.pending[key] = Pending{static_cast<uint8_t>(op), ai, t0, issued};
  if (paced && t0 >= m_times.measureStart && t0 < m_times.measureEnd)
    m_st.late.Record(static_cast<uint64_t>(issued - t0));
  a.busy = true;
  ++m_st.sent[op];
  return true;
}

// Queues the next batch of this connection's share, and nothing while the check of the previous
// batch is unanswered.
void Worker::FillStep(Conn& c) {
  if (!c.open || c.fillWaiting || c.fillNext >= c.fillEnd) return;
  // One batch that fits the service's receive buffer, then a password check:
  // the service parses left-over records only when the connection delivers
  // more bytes, and the check's answer tells that the batch was handled.
  size_t n = std::min<size_t>(static_cast<size_t>(c.fillEnd - c.fillNext), std::min<size_t>(kMaxReSyncPerBatch, 4000));
  size_t at = c.out.size();
  // Sized once for header, records and check together, so p stays valid through all the writes
  // below.
  c.out.resize(at + kReSyncHeaderLen + n * kReSyncRecordLen + kCheckLen);
  uint8_t* p = c.out.data() + at;
  BuildReSyncHeader(p, static_cast<uint32_t>(n));
  p += kReSyncHeaderLen;
  for (size_t i = 0; i < n; ++i, p += kReSyncRecordLen) {
    int number = c.fillNext++;
    BuildReSyncRecord(p, FormatName(m_cfg.fillFormat, number), c.NextKey(), static_cast<uint32_t>(number));
  }
  uint32_t key = c.NextKey();
  BuildCheck(p, "fill-check", key, "x");
  int64_t t0 = NowNs();
  // Entered like a request, so the check's reply finds its way through Answer, which clears
  // fillWaiting.
  c.pending[key] = Pending{kOpFillCheck, -1, t0, t0};
  c.fillWaiting = true;
  m_st.fillSent += n;
}

void Worker::Run(Phase phase, const Times& t) {
  m_phase = phase;
  m_times = t;
  std::vector<epoll_event> events(256);
  const bool paced = m_cfg.rate > 0 && phase == Phase::kLoad;
  const int64_t interval = paced ? static_cast<int64_t>(1e9 * m_cfg.connections / m_cfg.rate) : 0;
  if (paced)
    for (Conn* c : m_conns)
      c->nextSend = t.measureStart - SecondsNs(m_cfg.warmup) + interval * c->index / m_cfg.connections;
  for (;;) {
    int64_t now = NowNs();
    bool stopping = phase == Phase::kLoad ? now >= t.measureEnd : false;
    int64_t wakeAt = now + 100'000'000;
    size_t inFlight = 0;
    bool fillLeft = false;
    for (Conn* c : m_conns) {
      if (!c->open) continue;
      if (phase == Phase::kFill) {
        FillStep(*c);
        fillLeft = fillLeft || c->fillWaiting || c->fillNext < c->fillEnd;
      } else if (!stopping) {
        if (paced) {
          while (Room(*c) && c->nextSend <= now) {
            if (!Issue(*c, c->nextSend)) break;
            c->nextSend += interval;
          }
          if (Room(*c)) wakeAt = std::min(wakeAt, c->nextSend);
        } else {
          for (int budget = m_cfg.window; budget > 0 && Room(*c); --budget)
            if (!Issue(*c, now)) break;
        }
      }
      Flush(*c);
      inFlight += c->pending.size();
    }
    if (phase == Phase::kFill && !fillLeft) break;
    if (phase == Phase::kLoad) {
      if (stopping && (inFlight == 0 || now >= t.drainEnd)) break;
      wakeAt = std::min(wakeAt, stopping ? t.drainEnd : t.measureEnd);
    }
    int64_t waitNs = m_cfg.spin ? 0 : std::max<int64_t>(wakeAt - now, 0);
    timespec ts{static_cast<time_t>(waitNs / 1'000'000'000), static_cast<long>(waitNs % 1'000'000'000)};
    int n = epoll_pwait2(m_epfd, events.data(), static_cast<int>(events.size()), &ts, nullptr);
    if (n < 0 && errno != EINTR) break;
    now = NowNs();
    for (int i = 0; i < n; ++i) {
      Conn& c = *static_cast<Conn*>(events[i].data.ptr);
      if (!c.open) continue;
      if (events[i].events & (EPOLLIN | EPOLLERR | EPOLLHUP)) ReadAll(c, now);
      if (c.open && (events[i].events & EPOLLOUT)) Flush(c);
    }
  }
}

bool ConnectOne(const LoadConfig& cfg, Conn& c) {
  int fd = ConnectFrom(SourceAddress(cfg, c.index), cfg.target, cfg.port, static_cast<int>(cfg.connectTimeout));
  if (fd < 0) return false;
  c.fd = fd;
  c.open = true;
  return true;
}

// Raises the soft limit as far as the hard limit allows and never lowers it. Failure is not
// reported; sockets beyond the limit then fail one by one.
void RaiseFileLimit(int wanted) {
  rlimit rl{};
  if (getrlimit(RLIMIT_NOFILE, &rl) != 0) return;
  rlim_t want = static_cast<rlim_t>(wanted);
  if (rl.rlim_cur >= want) return;
  rl.rlim_cur = std::min(want, rl.rlim_max);
  setrlimit(RLIMIT_NOFILE, &rl);
}

// User and system time of the whole process, all threads together.
double SelfCpuSeconds() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

void SleepUntil(int64_t t) {
  int64_t now = NowNs();
  if (t > now) std::this_thread::sleep_for(std::chrono::nanoseconds(t - now));
}

}  // namespace

const char* LoadOpName(int op) {
  static const char* const names[kOpCount] = {"login", "wrong-password", "logoff", "check", "mail"};
  return op >= 0 && op < kOpCount ? names[op] : "fill";
}

uint32_t SourceAddress(const LoadConfig& cfg, int i) {
  int third = cfg.sourceThird + i / 250;
  int last = 2 + i % 250;
  uint32_t host = 127u << 24 | static_cast<uint32_t>(cfg.sourceSecond & 255) << 16 |
                  static_cast<uint32_t>(third & 255) << 8 | static_cast<uint32_t>(last);
  return htonl(host);
}

int ConnectFrom(uint32_t source, uint32_t target, uint16_t port, int sendTimeoutSeconds, int recvBuffer) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  // Asked before the connect, so the window the service sees is small from
  // the first byte.
  if (recvBuffer > 0) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &recvBuffer, sizeof recvBuffer);
  timeval tv{static_cast<time_t>(sendTimeoutSeconds), 0};
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  sockaddr_in src{};
  src.sin_family = AF_INET;
  src.sin_addr.s_addr = source;
  sockaddr_in dst{};
  dst.sin_family = AF_INET;
  dst.sin_addr.s_addr = target;
  dst.sin_port = htons(port);
  if (bind(fd, reinterpret_cast<sockaddr*>(&src), sizeof src) != 0 ||
      connect(fd, reinterpret_cast<sockaddr*>(&dst), sizeof dst) != 0) {
    close(fd);
    return -1;
  }
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  return fd;
}

// Accepts a format that takes exactly one int, since FormatName hands it to snprintf with one; any
// other conversion would read an argument that isn't there. "user%04d" passes, while "%s",
// "%123d", two conversions or a lone % at the end do not. "%%" is plain text.
bool IsSafeIntFormat(const std::string& f) {
  int conversions = 0;
  for (size_t i = 0; i < f.size(); ++i) {
    if (f[i] != '%') continue;
    if (i + 1 < f.size() && f[i + 1] == '%') {
      ++i;
      continue;
    }
    size_t j = i + 1;
    while (j < f.size() && f[j] >= '0' && f[j] <= '9') ++j;
    if (j >= f.size() || f[j] != 'd' || j - i > 3) return false;
    ++conversions;
    i = j;
  }
  return conversions == 1;
}

// The format must have passed IsSafeIntFormat. Names are cut to 63 characters.
std::string FormatName(const std::string& format, int n) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format.c_str(), n);
  return buf;
}

// Runs connect, fill, load and summary in this order. False means that the settings were refused
// or no connection could be opened; otherwise problems show up in the result's counters.
bool RunLoad(const LoadConfig& cfg, LoadResult& res, std::ostream& log) {
  res = LoadResult();
  if (!IsLoopback(cfg.target)) {
    log << "refused: the target must lie in 127.0.0.0/8\n";
    return false;
  }
  if (cfg.connections < 1 || cfg.connections > kMaxConnections || cfg.threads < 1 || cfg.window < 1 ||
      cfg.duration <= 0 || cfg.duration > 3600 || cfg.accounts < cfg.connections ||
      !IsSafeIntFormat(cfg.accountFormat) || !IsSafeIntFormat(cfg.passwordFormat) || !IsSafeIntFormat(cfg.fillFormat) ||
      cfg.fillUsers < 0) {
    log << "refused: connections 1.." << kMaxConnections
        << ", threads and window at least 1, duration up to 3600 s, at least one account per connection, "
           "name formats with one %d\n";
    return false;
  }
  // The 64 spare descriptors leave room for the epoll sets and whatever the process already has
  // open.
  RaiseFileLimit(cfg.connections + 64);

  std::vector<std::unique_ptr<Conn>> conns;
  const int64_t connectStart = NowNs();
  for (int i = 0; i < cfg.connections; ++i) {
    if (i > 0 && cfg.connectGapUs > 0) std::this_thread::sleep_for(std::chrono::microseconds(cfg.connectGapUs));
    auto c = std::make_unique<Conn>();
    c->index = i;
    // Each connection gets its own random sequence, which is the same again for the same seed.
    c->rng.seed(cfg.seed * 7919u + static_cast<uint32_t>(i));
    // Deals the accounts out in turn: with 4 connections and 10 accounts, connection 1 gets 1, 5
    // and 9. No account is shared, so its login state can be followed without looking at other
    // connections.
    for (int n = i; n < cfg.accounts; n += cfg.connections) {
      Account a;
      a.name = FormatName(cfg.accountFormat, cfg.accountBase + n);
      a.password = FormatName(cfg.passwordFormat, cfg.accountBase + n);
      c->accounts.push_back(std::move(a));
    }
    int64_t per = cfg.fillUsers / cfg.connections, extra = cfg.fillUsers % cfg.connections;
    // Splits the fill into adjoining ranges that differ by at most one. For 10 users on 4
    // connections they are 0..2, 3..5, 6..7 and 8..9.
    c->fillNext = static_cast<int>(per * i + std::min<int64_t>(i, extra));
    c->fillEnd = c->fillNext + static_cast<int>(per + (i < extra ? 1 : 0));
    if (ConnectOne(cfg, *c))
      ++res.connected;
    else
      ++res.connectFailed;
    // Kept even when the connect failed, so that a position in the list stays equal to the
    // connection's index.
    conns.push_back(std::move(c));
  }
  res.connectSeconds = double(NowNs() - connectStart) / 1e9;
  log << "connected " << res.connected << " of " << cfg.connections << " game-server connections in "
      << res.connectSeconds << " s\n";
  if (res.connected == 0) return false;

  // More threads than connections would leave Workers with nothing to do.
  int threads = std::min(cfg.threads, cfg.connections);
  std::vector<std::unique_ptr<Worker>> workers;
  for (int t = 0; t < threads; ++t) {
    std::vector<Conn*> mine;
    for (int i = t; i < cfg.connections; i += threads) mine.push_back(conns[i].get());
    workers.push_back(std::make_unique<Worker>(cfg, std::move(mine)));
  }
  auto runPhase = [&](Phase phase, const Times& t) {
    std::vector<std::thread> th;
    // The times are captured by value: the threads outlive the call of runPhase, so a reference to
    // its parameter would dangle.
    for (auto& w : workers) th.emplace_back([&w, phase, t] { w->Run(phase, t); });
    return th;
  };

  if (cfg.fillUsers > 0) {
    int64_t start = NowNs();
    auto th = runPhase(Phase::kFill, Times{});
    for (auto& x : th) x.join();
    res.fillSeconds = double(NowNs() - start) / 1e9;
    for (auto& w : workers) res.fillSent += w->stats().fillSent;
    log << "held " << res.fillSent << " sessions through re-syncs in " << res.fillSeconds << " s\n";
    if (cfg.servicePid > 0) {
      // Let the billing worker's confirmations of the re-syncs settle first.
      std::this_thread::sleep_for(std::chrono::seconds(2));
      res.serviceRssAfterFillKiB = SampleProcess(cfg.servicePid).rssKiB;
    }
  }

  Times t;
  // Set only after the fill, so that its duration doesn't eat into the warm-up or the measurement.
  t.measureStart = NowNs() + SecondsNs(cfg.warmup);
  t.measureEnd = t.measureStart + SecondsNs(cfg.duration);
  t.drainEnd = t.measureEnd + SecondsNs(cfg.drain);
  auto th = runPhase(Phase::kLoad, t);
  ProcSample before, after;
  // This thread sleeps beside the running Workers and samples at both borders of the window, so
  // warm-up and drain stay out of the CPU figures.
  SleepUntil(t.measureStart);
  if (cfg.servicePid > 0) before = SampleProcess(cfg.servicePid);
  double selfBefore = SelfCpuSeconds();
  SleepUntil(t.measureEnd);
  if (cfg.servicePid > 0) after = SampleProcess(cfg.servicePid);
  double selfAfter = SelfCpuSeconds();
  for (auto& x : th) x.join();
  // Averaged over the threads: 15 CPU seconds in a 10 s window with 2 threads give 75 %. Near 100
  // % the generator itself may be what limits the result.
  res.generatorCpuPercent = 100.0 * (selfAfter - selfBefore) / (cfg.duration * threads);

  res.seconds = cfg.duration;
  for (auto& w : workers) {
    Stats& s = w->stats();
    for (int op = 0; op < kOpCount; ++op) {
      res.sent[op] += s.sent[op];
      res.answered[op] += s.answered[op];
      res.wrongCode[op] += s.wrongCode[op];
      res.latency[op].Merge(s.latency[op]);
      if (op != kOpLogoff) res.all.Merge(s.latency[op]);
    }
    res.late.Merge(s.late);
    res.loginFromIssue.Merge(s.loginFromIssue);
    res.busy += s.busy;
    res.kicksExpected += s.kicksExpected;
    res.kicksReceived += s.kicksReceived;
    res.protocolErrors += s.protocolErrors;
    res.closedByPeer += static_cast<int>(s.closedByPeer);
    // The first problem of the first Worker that had one, not necessarily the earliest in time.
    if (res.firstError.empty()) res.firstError = s.firstError;
  }
  for (auto& c : conns) {
    // Requests still without a reply after the drain, including those lost with a dropped
    // connection.
    res.unanswered += c->pending.size();
    if (c->fd >= 0) close(c->fd);
  }
  uint64_t replies = 0;
  for (int op = 0; op < kOpCount; ++op)
    if (op != kOpLogoff) replies += res.answered[op];
  res.loginsPerSecond = double(res.answered[kOpLogin]) / res.seconds;
  res.repliesPerSecond = double(replies) / res.seconds;
  // A difference needs both samples, so a service that could be sampled only once gets no CPU
  // figures.
  if (before.ok && after.ok) {
    res.serviceSampled = true;
    res.serviceCpuSeconds = after.cpuSeconds - before.cpuSeconds;
    res.serviceRssKiB = after.rssKiB;
    res.servicePeakRssKiB = after.peakRssKiB;
    res.serviceThreads = ThreadDelta(before, after);
  }
  return true;
}

// Writes a readable summary first, then result.name=value lines for scripts, whose names should
// therefore stay as they are.
void PrintReport(const LoadConfig& cfg, const LoadResult& r, std::ostream& out) {
  char line[256];
  auto us = [](uint64_t ns) { return double(ns) / 1000.0; };
  std::snprintf(line, sizeof line, "connections %d (failed %d, closed by the service %d), %.1f s measured%s\n",
                r.connected, r.connectFailed, r.closedByPeer, r.seconds, cfg.rate > 0 ? ", paced" : ", closed loop");
  out << line;
  std::snprintf(line, sizeof line, "accepted logins %.0f/s, all replies %.0f/s; generator threads %.0f %% busy\n",
                r.loginsPerSecond, r.repliesPerSecond, r.generatorCpuPercent);
  out << line;
  for (int op = 0; op < kOpCount; ++op) {
    const CHistogram& h = r.latency[op];
    std::snprintf(
        line, sizeof line, "  %-15s sent %9llu  right %9llu  wrong %6llu  p50 %8.1f us  p99 %8.1f us  p999 %8.1f us\n",
        LoadOpName(op), (unsigned long long)r.sent[op], (unsigned long long)r.answered[op],
        (unsigned long long)r.wrongCode[op], us(h.Percentile(0.5)), us(h.Percentile(0.99)), us(h.Percentile(0.999)));
    out << line;
  }
  std::snprintf(line, sizeof line, "kicks %llu of %llu, busy refusals %llu, protocol errors %llu, unanswered %llu\n",
                (unsigned long long)r.kicksReceived, (unsigned long long)r.kicksExpected, (unsigned long long)r.busy,
                (unsigned long long)r.protocolErrors, (unsigned long long)r.unanswered);
  out << line;
  if (cfg.rate > 0) {
    std::snprintf(line, sizeof line,
                  "requests put out late by p50 %.1f us, p99 %.1f us; logins from then to their reply p50 %.1f us, "
                  "p99 %.1f us\n",
                  us(r.late.Percentile(0.5)), us(r.late.Percentile(0.99)), us(r.loginFromIssue.Percentile(0.5)),
                  us(r.loginFromIssue.Percentile(0.99)));
    out << line;
  }
  if (!r.firstError.empty()) out << "first problem: " << r.firstError << "\n";
  if (r.serviceSampled) {
    std::snprintf(line, sizeof line,
                  "service CPU %.2f s in %.1f s (%.0f %% of one core), resident %.1f MiB (peak %.1f MiB)\n",
                  r.serviceCpuSeconds, r.seconds, 100.0 * r.serviceCpuSeconds / r.seconds, r.serviceRssKiB / 1024.0,
                  r.servicePeakRssKiB / 1024.0);
    out << line;
    for (auto& t : r.serviceThreads) {
      std::snprintf(line, sizeof line, "  thread %d %-16s %.2f s\n", t.tid, t.name.c_str(), t.seconds);
      out << line;
    }
    if (r.serviceRssAfterFillKiB) {
      std::snprintf(line, sizeof line, "service resident after the re-sync fill: %.1f MiB\n",
                    r.serviceRssAfterFillKiB / 1024.0);
      out << line;
    }
  }
  // Figures for scripts.
  out << "result.connected=" << r.connected << "\n";
  out << "result.closed_by_peer=" << r.closedByPeer << "\n";
  out << "result.connect_s=" << r.connectSeconds << "\n";
  out << "result.logins_per_s=" << r.loginsPerSecond << "\n";
  out << "result.generator_cpu_percent=" << r.generatorCpuPercent << "\n";
  out << "result.replies_per_s=" << r.repliesPerSecond << "\n";
  out << "result.login_p50_us=" << us(r.latency[kOpLogin].Percentile(0.5)) << "\n";
  out << "result.login_p99_us=" << us(r.latency[kOpLogin].Percentile(0.99)) << "\n";
  out << "result.login_p999_us=" << us(r.latency[kOpLogin].Percentile(0.999)) << "\n";
  out << "result.late_p99_us=" << us(r.late.Percentile(0.99)) << "\n";
  out << "result.login_from_issue_p99_us=" << us(r.loginFromIssue.Percentile(0.99)) << "\n";
  out << "result.all_p50_us=" << us(r.all.Percentile(0.5)) << "\n";
  out << "result.all_p99_us=" << us(r.all.Percentile(0.99)) << "\n";
  out << "result.all_p999_us=" << us(r.all.Percentile(0.999)) << "\n";
  uint64_t wrong = 0;
  for (auto w : r.wrongCode) wrong += w;
  out << "result.wrong_replies=" << wrong << "\n";
  out << "result.protocol_errors=" << r.protocolErrors << "\n";
  out << "result.unanswered=" << r.unanswered << "\n";
  // The subtraction is unsigned, so the received kicks are capped at the expected ones; a surplus
  // gives 0 instead of wrapping round.
  out << "result.kicks_missing=" << (r.kicksExpected - std::min(r.kicksExpected, r.kicksReceived)) << "\n";
  if (r.fillSent) {
    out << "result.fill_sessions=" << r.fillSent << "\n";
    out << "result.fill_seconds=" << r.fillSeconds << "\n";
    out << "result.rss_after_fill_kib=" << r.serviceRssAfterFillKiB << "\n";
  }
  if (r.serviceSampled) {
    out << "result.service_cpu_s=" << r.serviceCpuSeconds << "\n";
    out << "result.service_cpu_percent=" << 100.0 * r.serviceCpuSeconds / r.seconds << "\n";
    out << "result.service_rss_kib=" << r.serviceRssKiB << "\n";
    // Threads of one name (the reply senders) are summed: the figure is the
    // share of one core that the name's work took.
    std::map<std::string, double> byName;
    for (auto& t : r.serviceThreads) byName[t.name] += t.seconds;
    for (auto& [name, seconds] : byName)
      out << "result.thread_percent." << name << "=" << 100.0 * seconds / r.seconds << "\n";
  }
}

// Measures how the service copes with many connects at once: each connection sends one login as
// soon as it is up. Ends when every started connection is answered or the duration is over.
// Returns true even if some were not; the counters tell.
bool RunStorm(const LoadConfig& cfg, StormResult& res, std::ostream& log) {
  res = StormResult();
  if (!IsLoopback(cfg.target)) {
    log << "refused: the target must lie in 127.0.0.0/8\n";
    return false;
  }
  if (cfg.connections < 1 || cfg.connections > kMaxConnections || cfg.accounts < cfg.connections || cfg.duration <= 0 ||
      cfg.duration > 600 || !IsSafeIntFormat(cfg.accountFormat) || !IsSafeIntFormat(cfg.passwordFormat)) {
    log << "refused: connections 1.." << kMaxConnections << ", one account each, duration up to 600 s\n";
    return false;
  }
  RaiseFileLimit(cfg.connections + 64);
  struct StormConn {
    int fd = -1;
    bool connected = false, answered = false;
    std::vector<uint8_t> in;
  };
  std::vector<StormConn> conns(static_cast<size_t>(cfg.connections));
  int ep = epoll_create1(EPOLL_CLOEXEC);
  if (ep < 0) return false;
  sockaddr_in dst{};
  dst.sin_family = AF_INET;
  dst.sin_addr.s_addr = cfg.target;
  dst.sin_port = htons(cfg.port);
  // Everything that takes time before the first connect is done first.
  for (int i = 0; i < cfg.connections; ++i) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) continue;
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in src{};
    src.sin_family = AF_INET;
    src.sin_addr.s_addr = SourceAddress(cfg, i);
    if (bind(fd, reinterpret_cast<sockaddr*>(&src), sizeof src) != 0) {
      close(fd);
      continue;
    }
    // A connection whose socket or bind failed keeps fd -1, and the later loops pass over it.
    conns[static_cast<size_t>(i)].fd = fd;
  }
  const int64_t start = NowNs();
  for (int i = 0; i < cfg.connections; ++i) {
    StormConn& c = conns[static_cast<size_t>(i)];
    if (c.fd < 0) continue;
    // A non-blocking connect normally reports EINPROGRESS and finishes in the background, so one
    // slow connect doesn't delay the next.
    if (connect(c.fd, reinterpret_cast<sockaddr*>(&dst), sizeof dst) != 0 && errno != EINPROGRESS) {
      close(c.fd);
      c.fd = -1;
      continue;
    }
    ++res.started;
    epoll_event ev{};
    // The socket turns writable when the connect has finished, whether it succeeded or failed.
    ev.events = EPOLLOUT;
    ev.data.u32 = static_cast<uint32_t>(i);
    epoll_ctl(ep, EPOLL_CTL_ADD, c.fd, &ev);
  }
  const int64_t end = start + SecondsNs(cfg.duration);
  std::vector<epoll_event> events(1024);
  int64_t lastConnect = start, lastAnswer = start;
  while (res.answered < res.started && NowNs() < end) {
    // Rounded up to 1 ms, as the last fraction of a millisecond would become 0 and make the loop
    // spin.
    int waitMs = static_cast<int>(std::max<int64_t>((end - NowNs()) / 1'000'000, 1));
    int n = epoll_wait(ep, events.data(), static_cast<int>(events.size()), std::min(waitMs, 100));
    if (n < 0 && errno != EINTR) break;
    int64_t now = NowNs();
    for (int k = 0; k < n; ++k) {
      int i = static_cast<int>(events[k].data.u32);
      StormConn& c = conns[static_cast<size_t>(i)];
      if (c.fd < 0 || c.answered) continue;
      if (!c.connected) {
        int err = 0;
        socklen_t len = sizeof err;
        // Writability doesn't tell success from failure; the pending socket error does.
        getsockopt(c.fd, SOL_SOCKET, SO_ERROR, &err, &len);
        if (err != 0) {
          epoll_ctl(ep, EPOLL_CTL_DEL, c.fd, nullptr);
          close(c.fd);
          c.fd = -1;
          --res.started;  // refused: it can never be answered
          continue;
        }
        c.connected = true;
        ++res.connected;
        lastConnect = now;
        uint8_t req[kLoginLen];
        // The key is i + 1, so that the first connection doesn't send key 0.
        BuildLogin(req, kLogin, FormatName(cfg.accountFormat, cfg.accountBase + i), static_cast<uint32_t>(i + 1),
                   FormatName(cfg.passwordFormat, cfg.accountBase + i), static_cast<uint32_t>(i));
        send(c.fd, req, sizeof req, MSG_NOSIGNAL);
        epoll_event ev{};
        // From here only the reply matters; an idle socket would keep reporting itself writable.
        ev.events = EPOLLIN;
        ev.data.u32 = static_cast<uint32_t>(i);
        epoll_ctl(ep, EPOLL_CTL_MOD, c.fd, &ev);
        continue;
      }
      uint8_t buf[256];
      ssize_t got = recv(c.fd, buf, sizeof buf, 0);
      if (got <= 0) {
        if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        epoll_ctl(ep, EPOLL_CTL_DEL, c.fd, nullptr);
        close(c.fd);
        c.fd = -1;
        // Unlike a refused connect, this one stays in started, so the storm then runs to its time
        // limit.
        continue;
      }
      c.in.insert(c.in.end(), buf, buf + got);
      // The reply may come in pieces, so the bytes are collected. An answer is recognised by its
      // length alone, whatever code it carries.
      if (c.in.size() >= kLoginReplyLen) {
        c.answered = true;
        ++res.answered;
        lastAnswer = now;
      }
    }
  }
  close(ep);
  for (StormConn& c : conns)
    if (c.fd >= 0) close(c.fd);
  res.lastConnectSeconds = double(lastConnect - start) / 1e9;
  // Compared with the connections asked for, not those started: a single one that failed leaves 0,
  // which PrintStormReport takes as not all answered.
  res.allAnsweredSeconds = res.answered == cfg.connections ? double(lastAnswer - start) / 1e9 : 0;
  log << "storm: " << res.started << " connects started, " << res.connected << " connected, " << res.answered
      << " answered\n";
  return true;
}

void PrintStormReport(const StormResult& r, std::ostream& out) {
  out << "storm: " << r.started << " connects started at once, " << r.connected << " connected (the last after "
      << r.lastConnectSeconds << " s), " << r.answered << " logins answered";
  if (r.allAnsweredSeconds > 0) out << ", all within " << r.allAnsweredSeconds << " s";
  out << "\n";
  out << "result.storm_started=" << r.started << "\n";
  out << "result.storm_connected=" << r.connected << "\n";
  out << "result.storm_answered=" << r.answered << "\n";
  out << "result.storm_last_connect_s=" << r.lastConnectSeconds << "\n";
  out << "result.storm_all_answered_s=" << r.allAnsweredSeconds << "\n";
}

}  // namespace bench

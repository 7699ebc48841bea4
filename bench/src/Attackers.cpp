#include "Attackers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ostream>
#include <vector>

#include "CertifyWire.h"
#include "LoadGenerator.h"

namespace bench {
namespace {

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

struct Attacker {
  int index = 0;
  int fd = -1;
  std::string logins;  // its accounts' logins twice over, so any slice of one round is contiguous
  size_t round = 0;    // the length of one round
  size_t at = 0;       // where the next byte comes from, within the first round
  double owed = 0;     // paced: bytes due and not yet sent
  int64_t stoppedNs = 0;
  int lastQueued = 0;
};

int Connect(const AttackConfig& cfg, int index) {
  LoadConfig where;
  where.sourceSecond = cfg.sourceSecond;
  where.sourceThird = cfg.sourceThird;
  return ConnectFrom(SourceAddress(where, index), cfg.target, cfg.port, 5,
                     cfg.kind == AttackConfig::kNonReader ? cfg.recvBuffer : 0);
}

// Sends what is owed (everything the socket takes when unpaced); false when
// the connection failed.
bool SendOwed(Attacker& a, bool paced, uint64_t& sentBytes) {
  for (;;) {
    size_t want = a.round;
    if (paced) {
      if (a.owed < 1) return true;
      want = std::min(want, static_cast<size_t>(a.owed));
    }
    ssize_t n = send(a.fd, a.logins.data() + a.at, want, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    if (n == 0) return true;
    a.at = (a.at + static_cast<size_t>(n)) % a.round;
    if (paced) a.owed -= static_cast<double>(n);
    sentBytes += static_cast<uint64_t>(n);
  }
}

}  // namespace

bool RunAttack(const AttackConfig& cfg, AttackResult& res, std::ostream& log) {
  res = AttackResult();
  if (!IsLoopback(cfg.target)) {
    log << "refused: the target must lie in 127.0.0.0/8\n";
    return false;
  }
  if (cfg.connections < 1 || cfg.connections > 250 || cfg.duration <= 0 || cfg.duration > 600 || cfg.accountsEach < 1 ||
      cfg.rate < 0 || !IsSafeIntFormat(cfg.accountFormat) || !IsSafeIntFormat(cfg.passwordFormat)) {
    log << "refused: 1..250 connections, up to 600 s, name formats with one %d\n";
    return false;
  }
  const bool reads = cfg.kind == AttackConfig::kFlooder;
  const bool paced = cfg.rate > 0;
  const double bytesPerNsEach = paced ? cfg.rate * double(kLoginLen) / cfg.connections / 1e9 : 0;
  std::vector<Attacker> all(static_cast<size_t>(cfg.connections));
  for (int i = 0; i < cfg.connections; ++i) {
    Attacker& a = all[static_cast<size_t>(i)];
    a.index = i;
    std::string round;
    for (int k = 0; k < cfg.accountsEach; ++k) {
      int n = cfg.accountBase + i * cfg.accountsEach + k;
      uint8_t req[kLoginLen];
      BuildLogin(req, 1, FormatName(cfg.accountFormat, n), 0x40000000u + static_cast<uint32_t>(i << 16 | k),
                 FormatName(cfg.passwordFormat, n), 0);
      round.append(reinterpret_cast<const char*>(req), kLoginLen);
    }
    // A round of at least 32 KiB, so an unpaced send fills a socket at once.
    std::string block;
    while (block.size() < 32768) block += round;
    a.round = block.size();
    a.logins = block + block;
  }
  const int64_t start = NowNs();
  const int64_t end = start + static_cast<int64_t>(cfg.duration * 1e9);
  uint64_t sentBytes = 0;
  auto open = [&](Attacker& a, int64_t now) {
    a.fd = Connect(cfg, a.index);
    if (a.fd < 0) {
      ++res.connectFailed;
      return;
    }
    ++res.connects;
    a.at = 0;
    a.owed = 0;
    a.stoppedNs = NowNs();
    a.lastQueued = 0;
    (void)now;
  };
  for (Attacker& a : all) open(a, start);
  std::vector<pollfd> fds(all.size());
  std::vector<char> sink(65536);
  int64_t last = NowNs();
  for (int64_t now = last; now < end; now = NowNs()) {
    for (size_t k = 0; k < all.size(); ++k) {
      Attacker& a = all[k];
      if (a.fd < 0) {
        open(a, now);  // reconnects at once after a drop, as a faulty game server does
        if (a.fd < 0) continue;
      }
      if (paced) a.owed = std::min(a.owed + bytesPerNsEach * double(now - last), double(a.round));
      fds[k] = pollfd{a.fd, static_cast<short>(POLLRDHUP | POLLOUT | (reads ? POLLIN : 0)), 0};
    }
    last = now;
    std::vector<pollfd> live;
    std::vector<size_t> which;
    for (size_t k = 0; k < all.size(); ++k)
      if (all[k].fd >= 0) {
        // A paced sender with nothing owed waits only for the end.
        if (paced && all[k].owed < 1) fds[k].events &= static_cast<short>(~POLLOUT);
        live.push_back(fds[k]);
        which.push_back(k);
      }
    if (live.empty()) {
      usleep(10000);
      continue;
    }
    poll(live.data(), live.size(), 1);
    int64_t t = NowNs();
    for (size_t j = 0; j < live.size(); ++j) {
      Attacker& a = all[which[j]];
      short ev = live[j].revents;
      bool dropped = (ev & (POLLERR | POLLHUP)) != 0;
      if (reads && (ev & POLLIN)) {
        for (;;) {
          ssize_t n = recv(a.fd, sink.data(), sink.size(), MSG_DONTWAIT);
          if (n > 0) {
            res.bytesReceived += static_cast<uint64_t>(n);
            continue;
          }
          if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) dropped = true;
          break;
        }
      }
      if (!reads) {
        // The service ends the connection with a reset or an end of stream
        // behind replies that are never read: either shows here.
        if (ev & POLLRDHUP) dropped = true;
        int queued = 0;
        if (!dropped && ioctl(a.fd, FIONREAD, &queued) == 0 && queued > a.lastQueued) {
          a.lastQueued = queued;
          a.stoppedNs = t;  // still taking bytes
        }
      }
      if (!dropped && !SendOwed(a, paced, sentBytes)) dropped = true;
      if (!dropped) continue;
      ++res.drops;
      if (!reads) {
        double s = double(t - a.stoppedNs) / 1e9;
        res.worstDropSeconds = std::max(res.worstDropSeconds, s);
        res.sumDropSeconds += s;
      }
      close(a.fd);
      a.fd = -1;
    }
  }
  int64_t finish = NowNs();
  for (Attacker& a : all) {
    if (a.fd < 0) continue;
    ++res.open;
    if (!reads) res.worstOpenSeconds = std::max(res.worstOpenSeconds, double(finish - a.stoppedNs) / 1e9);
    close(a.fd);
    a.fd = -1;
  }
  res.requestsSent = sentBytes / kLoginLen;
  res.seconds = double(finish - start) / 1e9;
  return true;
}

void PrintAttackReport(const AttackConfig& cfg, const AttackResult& r, std::ostream& out) {
  char line[320];
  const bool reads = cfg.kind == AttackConfig::kFlooder;
  std::snprintf(line, sizeof line,
                "%s: %d connections over %.1f s, %d connects (%d failed), %d dropped by the service, %.0f logins/s "
                "sent, %.0f reply bytes/s read\n",
                reads ? "flooders" : "non-readers", cfg.connections, r.seconds, r.connects, r.connectFailed, r.drops,
                r.seconds > 0 ? double(r.requestsSent) / r.seconds : 0.0,
                r.seconds > 0 ? double(r.bytesReceived) / r.seconds : 0.0);
  out << line;
  if (!reads) {
    std::snprintf(line, sizeof line,
                  "  from a socket's last byte taken to its drop: worst %.2f s, mean %.2f s; open at the end %d, "
                  "stopped for up to %.2f s\n",
                  r.worstDropSeconds, r.drops ? r.sumDropSeconds / r.drops : 0.0, r.open, r.worstOpenSeconds);
    out << line;
  }
  out << "result.attack_connects=" << r.connects << "\n";
  out << "result.attack_drops=" << r.drops << "\n";
  out << "result.attack_worst_drop_s=" << r.worstDropSeconds << "\n";
  out << "result.attack_mean_drop_s=" << (r.drops ? r.sumDropSeconds / r.drops : 0.0) << "\n";
  out << "result.attack_open=" << r.open << "\n";
  out << "result.attack_worst_open_s=" << r.worstOpenSeconds << "\n";
  out << "result.attack_logins_per_s=" << (r.seconds > 0 ? double(r.requestsSent) / r.seconds : 0.0) << "\n";
}

}  // namespace bench

/*
 * Serves the certification framing from epoll loops, building replies from the request bytes
 * alone. Start opens the listener and one epoll per thread before any thread runs; the first
 * thread accepts and hands each new peer to one epoll, whose thread then does all its reading and
 * writing. There Serve receives into the peer's buffer, Answer turns complete requests into queued
 * replies, and FlushPeer sends them. Stop clears m_run, joins the threads and only then frees what
 * they used.
 */
#include "ReferenceServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "CertifyWire.h"

namespace bench {

// The first inLen bytes of `in` are received but not yet consumed; the bytes of `out` before
// outOff are already sent. wantOut mirrors whether EPOLLOUT is registered, so epoll_ctl is called
// only on a change.
struct CReferenceServer::Peer {
  int fd = -1;
  std::vector<uint8_t> in;
  size_t inLen = 0;
  std::vector<uint8_t> out;
  size_t outOff = 0;
  bool wantOut = false;
};

namespace {
using Peer = CReferenceServer::Peer;

// Answers every complete request in the buffer; false on a framing error.
bool Answer(Peer& p, uint64_t& count) {
  size_t pos = 0;
  bool ok = true;
  while (pos < p.inLen) {
    const uint8_t* r = p.in.data() + pos;
    size_t avail = p.inLen - pos;
    size_t len = RequestLength(r[0]);
    if (len == 0) {
      ok = false;
      break;
    }
    if (r[0] == kReSync) {
      if (avail < kReSyncHeaderLen) break;
      int32_t n = static_cast<int32_t>(GetU32(r + 1));
      // The count comes from the wire, so it is checked before it enters the length: -1 cast to
      // size_t would be huge. A count of 0 is valid and leaves just the header.
      if (n < 0 || static_cast<uint64_t>(n) > kMaxReSyncPerBatch) {
        ok = false;
        break;
      }
      len = kReSyncHeaderLen + static_cast<size_t>(n) * kReSyncRecordLen;
    }
    if (avail < len) break;
    size_t at = p.out.size();
    switch (r[0]) {
      case kLogin:
      case kCheckPassword:
      case kQueryMail: {
        // Login and mail replies share a type byte but differ in length, so a client needs the
        // echoed key to tell which one it is reading.
        size_t replyLen = r[0] == kQueryMail ? kMailReplyLen : kLoginReplyLen;
        p.out.resize(at + replyLen, 0);
        uint8_t* o = p.out.data() + at;
        o[0] = r[0] == kCheckPassword ? kReplyCheck : kReplyLogin;
        std::memcpy(o + 1, r + 1, kAccountLen + 4);  // account and key
        o[20] = 0;
        break;
      }
      case kServerList:
        p.out.resize(at + 5, 0);
        p.out[at] = kReplyServerList;
        break;
      case kBlockSet:
      case kBlockFind:
        p.out.resize(at + kBlockLen, 0);
        p.out[at] = r[0] == kBlockSet ? kReplyBlockNotSet : kReplyBlockNotFound;
        break;
      default: break;  // logoffs, re-syncs and the ignored types get no reply
    }
    ++count;
    pos += len;
  }
  if (pos) {
    std::memmove(p.in.data(), p.in.data() + pos, p.inLen - pos);
    p.inLen -= pos;
  }
  return ok;
}

// True also when the socket is full and bytes remain; the caller sees that from outOff and waits
// for EPOLLOUT. False means the connection is lost.
bool FlushPeer(Peer& p) {
  while (p.outOff < p.out.size()) {
    ssize_t n = send(p.fd, p.out.data() + p.outOff, p.out.size() - p.outOff, MSG_NOSIGNAL);
    if (n > 0) {
      p.outOff += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    return false;
  }
  p.out.clear();
  p.outOff = 0;
  return true;
}

}  // namespace

CReferenceServer::CReferenceServer() = default;
CReferenceServer::~CReferenceServer() { Stop(); }

bool CReferenceServer::Start(uint16_t port, int threads) {
  if (m_run) return false;
  m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (m_listener < 0) return false;
  int one = 1;
  setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  socklen_t len = sizeof a;
  if (bind(m_listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(m_listener, 1024) != 0 ||
      getsockname(m_listener, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    close(m_listener);
    m_listener = -1;
    return false;
  }
  // With port 0 the kernel chose the port, so the number is read back from the bound socket.
  m_port = ntohs(a.sin_port);
  if (threads < 1) threads = 1;
  for (int i = 0; i < threads; ++i) m_epolls.push_back(epoll_create1(EPOLL_CLOEXEC));
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.ptr = nullptr;  // the listener
  epoll_ctl(m_epolls[0], EPOLL_CTL_ADD, m_listener, &ev);
  m_run = true;
  for (int i = 0; i < threads; ++i) m_threads.emplace_back([this, i] { Serve(i); });
  return true;
}

void CReferenceServer::Stop() {
  // The exchange lets only one call do the teardown, so the destructor may follow an explicit
  // Stop. An idle thread notices the flag when its 50 ms epoll_wait runs out.
  if (!m_run.exchange(false)) return;
  for (auto& t : m_threads) t.join();
  m_threads.clear();
  for (auto& p : m_peers)
    if (p->fd >= 0) close(p->fd);
  m_peers.clear();
  for (int e : m_epolls) close(e);
  m_epolls.clear();
  if (m_listener >= 0) close(m_listener);
  m_listener = -1;
}

void CReferenceServer::Serve(int index) {
  int ep = m_epolls[index];
  // The accepting thread spreads new peers over the threads' epolls; a peer
  // is then served only by the thread whose epoll holds it.
  epoll_event events[256];
  uint64_t count = 0;
  size_t next = 0;
  while (m_run.load(std::memory_order_relaxed)) {
    int n = epoll_wait(ep, events, 256, 50);
    for (int i = 0; i < n; ++i) {
      Peer* p = static_cast<Peer*>(events[i].data.ptr);
      if (!p) {
        for (;;) {
          int fd = accept4(m_listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
          if (fd < 0) break;
          int one = 1;
          setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
          auto owned = std::make_unique<Peer>();
          Peer* peer = owned.get();
          peer->fd = fd;
          {
            std::lock_guard<std::mutex> lock(m_peersLock);
            m_peers.push_back(std::move(owned));
          }
          // Must come before the epoll add: another thread may serve the peer at once, and a
          // buffer of size 0 would count as full and close the connection.
          peer->in.resize(kServiceRecvBuffer);
          epoll_event pev{};
          pev.events = EPOLLIN;
          pev.data.ptr = peer;
          size_t target = next++ % m_epolls.size();
          epoll_ctl(m_epolls[target], EPOLL_CTL_ADD, fd, &pev);
        }
        continue;
      }
      bool alive = true;
      if (events[i].events & (EPOLLIN | EPOLLERR | EPOLLHUP)) {
        for (;;) {
          if (p->inLen == p->in.size()) {
            alive = false;  // a request longer than the buffer never completes
            break;
          }
          ssize_t got = recv(p->fd, p->in.data() + p->inLen, p->in.size() - p->inLen, 0);
          if (got > 0) {
            p->inLen += static_cast<size_t>(got);
            if (!Answer(*p, count)) {
              alive = false;
              break;
            }
            continue;
          }
          if (got < 0 && errno == EINTR) continue;
          if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
          alive = false;
          break;
        }
      }
      if (alive) alive = FlushPeer(*p);
      if (alive) {
        // EPOLLOUT is asked for only while bytes are left; epoll is level-triggered here and would
        // otherwise keep reporting a writable socket.
        bool want = p->outOff < p->out.size();
        if (want != p->wantOut) {
          p->wantOut = want;
          epoll_event pev{};
          pev.events = EPOLLIN | (want ? uint32_t(EPOLLOUT) : 0u);
          pev.data.ptr = p;
          epoll_ctl(ep, EPOLL_CTL_MOD, p->fd, &pev);
        }
      } else {
        epoll_ctl(ep, EPOLL_CTL_DEL, p->fd, nullptr);
        close(p->fd);
        // The record stays in m_peers until Stop; -1 keeps Stop from closing a descriptor number
        // that may by then belong to another connection.
        p->fd = -1;
      }
    }
    // Added once per round to keep the shared counter out of the request path, so Requests() can
    // lag behind replies already sent.
    m_requests.fetch_add(count, std::memory_order_relaxed);
    count = 0;
  }
}

}  // namespace bench

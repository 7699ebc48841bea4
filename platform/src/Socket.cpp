/*
 * Carries IPv4 TCP over Linux sockets while reporting errors as Winsock codes. Failing calls
 * mostly pass through Fail, which turns errno into a code kept per thread for LastSocketError; a
 * few setters and queries tell failure by their return value alone. Addresses stay in network byte
 * order throughout, while ports are in host order and are swapped only at the system call. For
 * waiting, PollSet is refilled and polled, EventSet keeps its sockets registered in epoll, and
 * EventFd supplies a descriptor that one thread can signal to wake another.
 */
#include "platform/Socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace platform {
namespace {
// One code per thread, so threads cannot overwrite each other's. Success does not clear it, so it
// means something only right after a failure.
thread_local int lastError = 0;

// Must run before any other call that may change errno. Returning -1 lets callers write "return
// Fail()".
int Fail() {
  lastError = WinsockFromErrno(errno);
  return -1;
}

sockaddr_in MakeAddr(uint32_t addrNet, uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = addrNet;
  a.sin_port = htons(port);
  return a;
}
}  // namespace

// Several errno values can share one code: EPIPE, from sending after the connection is gone, reads
// as a reset just like ECONNRESET. A value without a case comes back unchanged as the raw errno.
int WinsockFromErrno(int err) {
  switch (err) {
    case 0: return 0;
    case EINTR: return kWsaEintr;
    case EBADF: return kWsaEnotsock;
    case EACCES:
    case EPERM: return kWsaEacces;
    case EFAULT: return kWsaEfault;
    case EINVAL: return kWsaEinval;
    case EMFILE:
    case ENFILE: return kWsaEmfile;
#if EAGAIN != EWOULDBLOCK
    // Compiled only where the two values differ; on Linux they are equal, and a second case label
    // with the same value would not compile.
    case EAGAIN:
#endif
    case EWOULDBLOCK: return kWsaEwouldblock;
    case EINPROGRESS: return kWsaEwouldblock;  // Winsock reports a pending connect as would-block
    case EALREADY: return kWsaEalready;
    case ENOTSOCK: return kWsaEnotsock;
    case EDESTADDRREQ: return kWsaEdestaddrreq;
    case EMSGSIZE: return kWsaEmsgsize;
    case EPROTOTYPE: return kWsaEprototype;
    case ENOPROTOOPT: return kWsaEnoprotoopt;
    case EPROTONOSUPPORT: return kWsaEprotonosupport;
    case ESOCKTNOSUPPORT: return kWsaEsocktnosupport;
    case EOPNOTSUPP: return kWsaEopnotsupp;
    case EPFNOSUPPORT: return kWsaEpfnosupport;
    case EAFNOSUPPORT: return kWsaEafnosupport;
    case EADDRINUSE: return kWsaEaddrinuse;
    case EADDRNOTAVAIL: return kWsaEaddrnotavail;
    case ENETDOWN: return kWsaEnetdown;
    case ENETUNREACH: return kWsaEnetunreach;
    case ENETRESET: return kWsaEnetreset;
    case ECONNABORTED: return kWsaEconnaborted;
    case ECONNRESET:
    case EPIPE: return kWsaEconnreset;
    case ENOBUFS:
    case ENOMEM: return kWsaEnobufs;
    case EISCONN: return kWsaEisconn;
    case ENOTCONN: return kWsaEnotconn;
    case ESHUTDOWN: return kWsaEshutdown;
    case ETOOMANYREFS: return kWsaEtoomanyrefs;
    case ETIMEDOUT: return kWsaEtimedout;
    case ECONNREFUSED: return kWsaEconnrefused;
    case ELOOP: return kWsaEloop;
    case ENAMETOOLONG: return kWsaEnametoolong;
    case EHOSTDOWN: return kWsaEhostdown;
    case EHOSTUNREACH: return kWsaEhostunreach;
    default: return err;
  }
}

int LastSocketError() { return lastError; }
void SetLastSocketError(int code) { lastError = code; }

// inet_pton takes only the full four-part decimal form, so a host name or "10.1" gives
// kInaddrNone.
uint32_t InetAddr(const char* dotted) {
  if (!dotted) return kInaddrNone;
  in_addr a{};
  if (inet_pton(AF_INET, dotted, &a) != 1) return kInaddrNone;
  return a.s_addr;
}

std::string InetNtoa(uint32_t addrNet) {
  in_addr a{};
  a.s_addr = addrNet;
  char buf[INET_ADDRSTRLEN];
  inet_ntop(AF_INET, &a, buf, sizeof buf);
  return buf;
}

SocketHandle TcpSocket() {
  int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) Fail();
  return s < 0 ? kNoSocket : s;
}

SocketHandle TcpListen(uint32_t addrNet, uint16_t port, int backlog) {
  SocketHandle s = TcpSocket();
  if (s == kNoSocket) return kNoSocket;
  // Lets a restarted server bind its port again while old connections on it still linger in
  // TIME_WAIT.
  int one = 1;
  ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a = MakeAddr(addrNet, port);
  if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(s, backlog) != 0) {
    // The error is taken before close, which may overwrite errno.
    Fail();
    int keep = lastError;
    ::close(s);
    lastError = keep;
    return kNoSocket;
  }
  return s;
}

// Tells which port the kernel picked after a bind to port 0; 0 also stands for failure.
uint16_t LocalPort(SocketHandle s) {
  sockaddr_in a{};
  socklen_t len = sizeof a;
  if (::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0) return 0;
  return ntohs(a.sin_port);
}

// Either output pointer may be null. On Linux the new socket does not inherit the listener's
// non-blocking mode, so a caller that needs it must set it again.
SocketHandle TcpAccept(SocketHandle listener, uint32_t* peerAddrNet, uint16_t* peerPort) {
  sockaddr_in a{};
  socklen_t len = sizeof a;
  int s;
  do {
    s = ::accept4(listener, reinterpret_cast<sockaddr*>(&a), &len, SOCK_CLOEXEC);
  } while (s < 0 && errno == EINTR);
  if (s < 0) {
    Fail();
    return kNoSocket;
  }
  if (peerAddrNet) *peerAddrNet = a.sin_addr.s_addr;
  if (peerPort) *peerPort = ntohs(a.sin_port);
  return s;
}

// On a non-blocking socket a connect still under way returns -1 with kWsaEwouldblock; wait until
// the socket is writable, then ask ConnectResult.
int TcpConnect(SocketHandle s, uint32_t addrNet, uint16_t port) {
  sockaddr_in a = MakeAddr(addrNet, port);
  int r;
  do {
    r = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  } while (r != 0 && errno == EINTR);
  return r == 0 ? 0 : Fail();
}

// Returns the code instead of storing it in lastError. Reading SO_ERROR also clears it, so a
// second call can report 0 after a failed connect.
int ConnectResult(SocketHandle s) {
  int err = 0;
  socklen_t len = sizeof err;
  if (::getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &len) != 0) return WinsockFromErrno(errno);
  return WinsockFromErrno(err);
}

// May take fewer bytes than given, so the caller must go on from the returned count. MSG_NOSIGNAL
// turns a broken connection into an error return instead of SIGPIPE.
int Send(SocketHandle s, const void* data, int len) {
  if (len < 0) {
    lastError = kWsaEinval;
    return -1;
  }
  ssize_t r;
  do {
    r = ::send(s, data, static_cast<size_t>(len), MSG_NOSIGNAL);
  } while (r < 0 && errno == EINTR);
  return r < 0 ? Fail() : static_cast<int>(r);
}

// Returns the bytes handed to the kernel, never -1: a count below len means failure, with the
// reason in lastError. With ms 0 there is no deadline here, and the socket's own mode and send
// timeout decide how long each Send waits.
int SendWithin(SocketHandle s, const void* data, int len, uint32_t ms) {
  if (len < 0) {
    lastError = kWsaEinval;
    return 0;
  }
  if (ms == 0) {
    const char* p = static_cast<const char*>(data);
    int sent = 0;
    while (sent < len) {
      int n = Send(s, p + sent, len - sent);
      if (n <= 0) {
        if (n == 0) lastError = kWsaEconnreset;
        break;
      }
      sent += n;
    }
    return sent;
  }
  // One deadline covers the whole buffer, so a peer that drains a few bytes at a time cannot
  // extend it. The steady clock keeps changes of the system time out of it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  const char* p = static_cast<const char*>(data);
  int sent = 0;
  while (sent < len) {
    // Never blocking in send itself: the wait for room is the poll below,
    // bounded by what is left of the one deadline.
    ssize_t r = ::send(s, p + sent, static_cast<size_t>(len - sent), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (r > 0) {
      sent += static_cast<int>(r);
      continue;
    }
    if (r == 0) {
      lastError = kWsaEconnreset;
      break;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      Fail();
      break;
    }
    // The cast drops fractions: 5.7 ms left becomes 5 and poll waits up to 6, so it does not wake
    // just short of the deadline. Less than 1 ms left counts as timed out.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      lastError = kWsaEtimedout;
      break;
    }
    pollfd pfd{s, POLLOUT, 0};
    int pr = ::poll(&pfd, 1, static_cast<int>(left.count()) + 1);
    if (pr < 0 && errno != EINTR) {
      Fail();
      break;
    }
    // A ready or failed socket is sent to again: the send tells which.
  }
  return sent;
}

// MSG_DONTWAIT affects this call only and leaves the socket's mode alone. A full send buffer gives
// -1 with kWsaEwouldblock, a nearly full one a short count.
int SendNoWait(SocketHandle s, const void* data, int len) {
  if (len < 0) {
    lastError = kWsaEinval;
    return -1;
  }
  ssize_t r;
  do {
    r = ::send(s, data, static_cast<size_t>(len), MSG_NOSIGNAL | MSG_DONTWAIT);
  } while (r < 0 && errno == EINTR);
  return r < 0 ? Fail() : static_cast<int>(r);
}

// For a nonzero len, 0 means the peer has closed its sending side. With peek the bytes stay queued
// and the next Recv sees them again.
int Recv(SocketHandle s, void* data, int len, bool peek) {
  if (len < 0) {
    lastError = kWsaEinval;
    return -1;
  }
  ssize_t r;
  do {
    r = ::recv(s, data, static_cast<size_t>(len), peek ? MSG_PEEK : 0);
  } while (r < 0 && errno == EINTR);
  return r < 0 ? Fail() : static_cast<int>(r);
}

bool SetNonBlocking(SocketHandle s, bool on) {
  // The current flags are read first so that only O_NONBLOCK changes.
  int fl = ::fcntl(s, F_GETFL, 0);
  if (fl < 0) return Fail(), false;
  fl = on ? (fl | O_NONBLOCK) : (fl & ~O_NONBLOCK);
  return ::fcntl(s, F_SETFL, fl) == 0 ? true : (Fail(), false);
}

bool SetNoDelay(SocketHandle s, bool on) {
  int v = on ? 1 : 0;
  return ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &v, sizeof v) == 0;
}

// Splits the milliseconds: 2500 becomes 2 s and 500000 us. 0 means no timeout, so calls may block
// without limit.
static bool SetTimeout(SocketHandle s, int opt, uint32_t ms) {
  timeval tv{};
  tv.tv_sec = ms / 1000;
  tv.tv_usec = (ms % 1000) * 1000;
  return ::setsockopt(s, SOL_SOCKET, opt, &tv, sizeof tv) == 0;
}
bool SetSendTimeout(SocketHandle s, uint32_t ms) { return SetTimeout(s, SO_SNDTIMEO, ms); }
bool SetRecvTimeout(SocketHandle s, uint32_t ms) { return SetTimeout(s, SO_RCVTIMEO, ms); }

bool SetRecvBufferSize(SocketHandle s, int bytes) {
  return ::setsockopt(s, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes) == 0 ? true : (Fail(), false);
}

uint32_t NetToHost32(uint32_t net) { return ntohl(net); }

// Limits how long sent data may stay unacknowledged before the kernel drops the connection; 0
// restores the system default.
bool SetUserTimeout(SocketHandle s, uint32_t ms) {
  unsigned int v = ms;
  return ::setsockopt(s, IPPROTO_TCP, TCP_USER_TIMEOUT, &v, sizeof v) == 0 ? true : (Fail(), false);
}

// Fixes the source address of an outgoing connection, so it belongs before TcpConnect; port 0
// leaves the port to the kernel.
bool BindLocal(SocketHandle s, uint32_t addrNet, uint16_t port) {
  sockaddr_in a = MakeAddr(addrNet, port);
  return ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 ? true : (Fail(), false);
}

int PendingBytes(SocketHandle s) {
  int n = 0;
  if (::ioctl(s, FIONREAD, &n) != 0) return Fail();
  return n;
}

// SIOCOUTQ counts bytes not yet sent as well as those sent but not acknowledged; 0 means the
// peer's TCP has everything, not that its program has read it.
int UnacknowledgedBytes(SocketHandle s) {
  int n = 0;
  if (::ioctl(s, SIOCOUTQ, &n) != 0) return Fail();
  return n;
}

// The caller's handle is reset, so a repeated call does nothing instead of closing a descriptor
// number that has since been reused.
void CloseSocket(SocketHandle& s) {
  if (s == kNoSocket) return;
  ::close(s);
  s = kNoSocket;
}

// Lingering for zero seconds makes close discard unsent data and send a reset instead of the
// normal shutdown, which also leaves no TIME_WAIT behind.
void CloseSocketReset(SocketHandle& s) {
  if (s == kNoSocket) return;
  linger l{};
  l.l_onoff = 1;
  l.l_linger = 0;
  ::setsockopt(s, SOL_SOCKET, SO_LINGER, &l, sizeof l);
  ::close(s);
  s = kNoSocket;
}

void PrepareProcessForSockets() {
  // Fills closed standard descriptors with /dev/null; otherwise a later socket could get number 1
  // or 2 and receive whatever the program prints. This must run before the first socket is opened.
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      int n = ::open("/dev/null", O_RDWR);
      if (n >= 0 && n != fd) {
        ::dup2(n, fd);
        ::close(n);
      }
    }
  }
  ::signal(SIGPIPE, SIG_IGN);
}

// Resets only the index entries in use, so the cost follows the number of sockets and not the
// highest descriptor. The entries must go before m_fds, which names them.
void PollSet::Clear() {
  for (auto& f : m_fds)
    if (f.fd >= 0 && static_cast<size_t>(f.fd) < m_index.size()) m_index[static_cast<size_t>(f.fd)] = 0;
  m_fds.clear();
}

// m_index maps a descriptor to its slot number plus one, with 0 for absent. Adding descriptor 7 to
// a new set grows the index to 71 entries and stores 1 at [7]; adding it again merges the events
// into that slot.
void PollSet::Add(SocketHandle s, short events) {
  if (s < 0) return;
  size_t fd = static_cast<size_t>(s);
  if (fd >= m_index.size()) m_index.resize(fd + 64, 0);
  if (int at = m_index[fd]) {
    m_fds[static_cast<size_t>(at - 1)].events |= events;
    return;
  }
  m_fds.push_back(Slot{s, events, 0});
  m_index[fd] = static_cast<int>(m_fds.size());
}

int PollSet::Wait(int timeoutMs) {
  // pollfd is laid out like Slot's first fields, but keep them apart for clarity.
  static thread_local std::vector<pollfd> pfds;
  // The array is kept per thread, so repeated waits reuse its memory. Slot i and pfds[i] stay
  // paired, which the copy back of the results relies on.
  pfds.resize(m_fds.size());
  for (size_t i = 0; i < m_fds.size(); ++i) {
    short ev = 0;
    if (m_fds[i].events & kRead) ev |= POLLIN;
    if (m_fds[i].events & kWrite) ev |= POLLOUT;
    pfds[i] = pollfd{m_fds[i].fd, ev, 0};
  }
  int r;
  do {
    r = ::poll(pfds.data(), pfds.size(), timeoutMs);
  } while (r < 0 && errno == EINTR);
  if (r < 0) return Fail();
  for (size_t i = 0; i < m_fds.size(); ++i) m_fds[i].revents = pfds[i].revents;
  return r;
}

short PollSet::Revents(SocketHandle s) const {
  if (s < 0 || static_cast<size_t>(s) >= m_index.size()) return 0;
  int at = m_index[static_cast<size_t>(s)];
  return at ? m_fds[static_cast<size_t>(at - 1)].revents : 0;
}

// Hang-up and error count as readable, so a caller that only reads still calls Recv and learns of
// the end.
bool PollSet::Readable(SocketHandle s) const { return Revents(s) & (POLLIN | POLLHUP | POLLERR); }
bool PollSet::Writable(SocketHandle s) const { return Revents(s) & (POLLOUT | POLLERR); }
bool PollSet::Failed(SocketHandle s) const { return Revents(s) & (POLLERR | POLLHUP | POLLNVAL); }
bool PollSet::Ready(SocketHandle s) const { return Revents(s) != 0; }

EventSet::EventSet() : m_fd(::epoll_create1(EPOLL_CLOEXEC)) {}

EventSet::~EventSet() {
  if (m_fd >= 0) ::close(m_fd);
}

// Unlike PollSet::Add, a second Add of the same socket fails instead of merging events.
bool EventSet::Add(SocketHandle s, short events) {
  epoll_event ev{};
  ev.events = ((events & kRead) ? uint32_t(EPOLLIN) : 0u) | ((events & kWrite) ? uint32_t(EPOLLOUT) : 0u);
  ev.data.fd = s;
  if (::epoll_ctl(m_fd, EPOLL_CTL_ADD, s, &ev) != 0) return Fail(), false;
  ++m_watched;
  return true;
}

// Call this before closing the socket: afterwards the call fails and m_watched stays too high,
// which only enlarges the buffer in Wait.
void EventSet::Remove(SocketHandle s) {
  if (::epoll_ctl(m_fd, EPOLL_CTL_DEL, s, nullptr) == 0 && m_watched > 0) --m_watched;
}

int EventSet::Wait(int timeoutMs) {
  m_ready.clear();
  // Room for every watched socket, and at least 16, lets one call report all that are ready.
  // epoll_wait also refuses a count of 0, which an empty set would otherwise pass.
  size_t room = m_watched < 16 ? 16 : m_watched;
  if (m_events.size() < room * sizeof(epoll_event)) m_events.resize(room * sizeof(epoll_event));
  epoll_event* evs = reinterpret_cast<epoll_event*>(m_events.data());
  int r;
  do {
    r = ::epoll_wait(m_fd, evs, static_cast<int>(room), timeoutMs);
  } while (r < 0 && errno == EINTR);
  if (r < 0) return Fail();
  for (int i = 0; i < r; ++i) {
    uint32_t e = evs[i].events;
    // epoll reports errors and hang-ups even when not asked for. Both mark the socket readable,
    // but only an error marks it writable.
    bool failed = (e & (EPOLLERR | EPOLLHUP)) != 0;
    m_ready.push_back(
        Ready{evs[i].data.fd, (e & EPOLLIN) != 0 || failed, (e & EPOLLOUT) != 0 || (e & EPOLLERR) != 0, failed});
  }
  return r;
}

EventFd::EventFd() : m_fd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
EventFd::~EventFd() {
  if (m_fd >= 0) ::close(m_fd);
}
// Notifications add up in the kernel's counter, so several before a Drain cause one wake-up. A
// write can find the counter full, but then the descriptor is readable anyway.
void EventFd::Notify() {
  uint64_t one = 1;
  ssize_t r = ::write(m_fd, &one, sizeof one);
  (void)r;
}
// One read takes the whole count and resets it to zero; with nothing pending it returns at once,
// because the descriptor is non-blocking.
void EventFd::Drain() {
  uint64_t v;
  ssize_t r = ::read(m_fd, &v, sizeof v);
  (void)r;
}

}  // namespace platform

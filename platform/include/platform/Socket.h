// TCP sockets over POSIX with the Winsock behaviour the programs were written
// against: error codes are reported as Winsock numbers (10035 would block,
// 10048 address in use, 10054 reset, ...), sends never raise SIGPIPE,
// listeners reuse their address, and readiness is asked of poll over every
// descriptor of a set, so descriptors above 1023 work. Addresses are IPv4 in
// network byte order, as in_addr carries them. A SocketHandle of kNoSocket
// means "no socket"; descriptor 0 is a valid socket here.
// Stateless functions, safe from any thread; the last error is per thread.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

using SocketHandle = int;
constexpr SocketHandle kNoSocket = -1;
constexpr uint32_t kInaddrNone = 0xFFFFFFFFu;

enum WinsockError : int {
  kWsaEintr = 10004,
  kWsaEbadf = 10009,
  kWsaEacces = 10013,
  kWsaEfault = 10014,
  kWsaEinval = 10022,
  kWsaEmfile = 10024,
  kWsaEwouldblock = 10035,
  kWsaEinprogress = 10036,
  kWsaEalready = 10037,
  kWsaEnotsock = 10038,
  kWsaEdestaddrreq = 10039,
  kWsaEmsgsize = 10040,
  kWsaEprototype = 10041,
  kWsaEnoprotoopt = 10042,
  kWsaEprotonosupport = 10043,
  kWsaEsocktnosupport = 10044,
  kWsaEopnotsupp = 10045,
  kWsaEpfnosupport = 10046,
  kWsaEafnosupport = 10047,
  kWsaEaddrinuse = 10048,
  kWsaEaddrnotavail = 10049,
  kWsaEnetdown = 10050,
  kWsaEnetunreach = 10051,
  kWsaEnetreset = 10052,
  kWsaEconnaborted = 10053,
  kWsaEconnreset = 10054,
  kWsaEnobufs = 10055,
  kWsaEisconn = 10056,
  kWsaEnotconn = 10057,
  kWsaEshutdown = 10058,
  kWsaEtoomanyrefs = 10059,
  kWsaEtimedout = 10060,
  kWsaEconnrefused = 10061,
  kWsaEloop = 10062,
  kWsaEnametoolong = 10063,
  kWsaEhostdown = 10064,
  kWsaEhostunreach = 10065,
  kWsaEproclim = 10067,
  kWsaSysnotready = 10091,
  kWsaVernotsupported = 10092,
  kWsaNotinitialised = 10093,
  kWsaEdiscon = 10101,
  kWsaHostNotFound = 11001,
  kWsaTryAgain = 11002,
  kWsaNoRecovery = 11003,
  kWsaNoData = 11004,
};

// errno → Winsock code (unknown values pass through unchanged).
int WinsockFromErrno(int err);
// The Winsock code of the last failed call of this thread (WSAGetLastError).
int LastSocketError();
void SetLastSocketError(int winsockCode);

// Dotted quad → network-order address; kInaddrNone when not a valid address.
uint32_t InetAddr(const char* dotted);
std::string InetNtoa(uint32_t addrNet);
// A network-order word in host order (ntohl).
uint32_t NetToHost32(uint32_t net);

// The longest accept queue the system allows: the kernel cuts any backlog
// down to its own limit (net.core.somaxconn).
constexpr int kSystemMaxBacklog = 0x7FFFFFFF;

// A listening socket bound to addrNet:port (0 = any), SO_REUSEADDR set.
// kNoSocket on failure, LastSocketError() telling why (10048 when taken).
SocketHandle TcpListen(uint32_t addrNet, uint16_t port, int backlog);
// The bound port of a socket (for listeners on port 0); 0 on failure.
uint16_t LocalPort(SocketHandle s);
// kNoSocket when nothing waits (10035) or on failure. The new socket is blocking.
SocketHandle TcpAccept(SocketHandle listener, uint32_t* peerAddrNet = nullptr, uint16_t* peerPort = nullptr);
SocketHandle TcpSocket();
// 0 when connected; -1 otherwise: 10035 for a non-blocking connect under way.
int TcpConnect(SocketHandle s, uint32_t addrNet, uint16_t port);
// The outcome of a non-blocking connect once poll reports the socket
// writable: 0 connected, else the Winsock code (10061 refused...). Linux shows
// a failed connect as writable too, so this must be asked, never assumed.
int ConnectResult(SocketHandle s);
// Like send/recv; -1 with LastSocketError() on failure. Send never signals.
int Send(SocketHandle s, const void* data, int len);
// Sends all `len` bytes within `ms` milliseconds from the call, however the
// peer reads: the bytes sent, `len` when all went; fewer when the time ran
// out (LastSocketError() 10060) or the connection failed. One time limit for
// the whole buffer, never a fresh one per piece. 0 ms waits without limit.
int SendWithin(SocketHandle s, const void* data, int len, uint32_t ms);
// One send that never waits, whatever the socket's mode: the bytes the
// socket took now (maybe fewer than `len`), or -1 with LastSocketError(),
// 10035 when it takes nothing now.
int SendNoWait(SocketHandle s, const void* data, int len);
int Recv(SocketHandle s, void* data, int len, bool peek = false);
bool SetNonBlocking(SocketHandle s, bool on);
bool SetNoDelay(SocketHandle s, bool on);
// A bound on a blocking send or receive; 0 turns it off.
bool SetSendTimeout(SocketHandle s, uint32_t ms);
bool SetRecvTimeout(SocketHandle s, uint32_t ms);
// How long sent bytes may stay unacknowledged, or wait for a window that
// stays shut, before the kernel ends the connection (TCP_USER_TIMEOUT); the
// socket then reports 10060. Bounds replies that already left our buffer,
// which no send time-out sees. 0 restores the system's default.
bool SetUserTimeout(SocketHandle s, uint32_t ms);
// The size of the kernel's receive buffer (SO_RCVBUF).
bool SetRecvBufferSize(SocketHandle s, int bytes);
bool BindLocal(SocketHandle s, uint32_t addrNet, uint16_t port);
// Bytes ready to read without blocking (ioctlsocket FIONREAD).
int PendingBytes(SocketHandle s);
// Bytes the socket took that its peer has not acknowledged yet, sent or
// not (SIOCOUTQ); -1 with LastSocketError() on failure.
int UnacknowledgedBytes(SocketHandle s);
// Closes and sets the handle to kNoSocket; a kNoSocket handle is left alone.
void CloseSocket(SocketHandle& s);
// The same with a reset (zero linger): the peer is told at once, and bytes
// still queued for it are dropped instead of being sent behind the close.
void CloseSocketReset(SocketHandle& s);
// Opens /dev/null on 0..2 where they are closed, so no socket ever gets them
// by accident of a daemon start; also ignores SIGPIPE process-wide.
void PrepareProcessForSockets();

// Readiness of a set of sockets, kept in the order they were added.
class PollSet {
 public:
  enum : short { kRead = 1, kWrite = 2 };
  void Clear();
  // Adds a socket (or any descriptor); adding one twice merges the events.
  void Add(SocketHandle s, short events);
  size_t Size() const { return m_fds.size(); }
  // poll with a time-out in ms (0 = look only, -1 = wait); the number of
  // ready descriptors, or -1 with LastSocketError().
  int Wait(int timeoutMs);
  bool Readable(SocketHandle s) const;
  bool Writable(SocketHandle s) const;
  // Error, hang-up or an invalid descriptor.
  bool Failed(SocketHandle s) const;
  // True when any of the three above holds.
  bool Ready(SocketHandle s) const;

 private:
  short Revents(SocketHandle s) const;
  struct Slot {
    int fd;
    short events;
    short revents;
  };
  std::vector<Slot> m_fds;
  std::vector<int> m_index;  // descriptor → position in m_fds + 1 (0: absent)
};

// Readiness of a set of sockets kept by the kernel (epoll): a socket is
// added once and removed once, and a wait costs what is ready, not what is
// in the set, so a thousand quiet connections cost nothing per wait. The
// ready list comes in no particular order. Level-triggered: a socket stays
// ready until it is read (or accepted from). One thread uses an instance.
class EventSet {
 public:
  enum : short { kRead = 1, kWrite = 2 };
  struct Ready {
    SocketHandle fd;
    bool readable;  // data, an end of stream, an error or a hang-up
    bool writable;
    bool failed;  // error or hang-up
  };
  EventSet();
  ~EventSet();
  EventSet(const EventSet&) = delete;
  EventSet& operator=(const EventSet&) = delete;
  // False when the kernel gave no epoll descriptor.
  bool Valid() const { return m_fd >= 0; }
  // The set's own descriptor: readable while a socket of the set is ready,
  // so another set (or poll) can watch this one.
  int Fd() const { return m_fd; }
  // False (LastSocketError) when the socket cannot be watched.
  bool Add(SocketHandle s, short events);
  // Forgets a socket; call it before closing one.
  void Remove(SocketHandle s);
  // Waits up to `timeoutMs` (0 = look only, -1 = no limit); the number of
  // ready sockets, listed in ReadyList(), or -1 with LastSocketError().
  int Wait(int timeoutMs);
  const std::vector<Ready>& ReadyList() const { return m_ready; }

 private:
  int m_fd;
  std::vector<Ready> m_ready;
  std::vector<char> m_events;  // room for the kernel's event records
  size_t m_watched = 0;
};

// A wake-up descriptor (eventfd): one thread Notify()s, another polls it
// readable and Drain()s it. Lets an idle loop sleep in poll instead of spinning.
class EventFd {
 public:
  EventFd();
  ~EventFd();
  EventFd(const EventFd&) = delete;
  EventFd& operator=(const EventFd&) = delete;
  int Fd() const { return m_fd; }
  void Notify();
  void Drain();

 private:
  int m_fd;
};

}  // namespace platform

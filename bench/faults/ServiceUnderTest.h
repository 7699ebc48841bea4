// The real certification service as the fault tests drive it: a private
// root directory (admitted-address list for 127.0.0.0/8, settings with a free
// port, a SQLite account database behind a private ODBC configuration), the
// program as a child process with its log in a file, and blocking clients of
// the certification protocol bound to chosen loopback source addresses.
// Every wait polls with a generous bound; nothing here asserts on time.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace faults {

// mkdtemp below $TMPDIR or /tmp; removed with its content.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

bool WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);
bool FileExists(const std::string& path);

class ServiceRoot {
 public:
  // Prepares the root with `accounts` accounts "user%06d" / "pass%06d".
  explicit ServiceRoot(int accounts = 50);
  bool Ok() const { return ok_; }
  const std::string& Error() const { return error_; }
  std::string Path() const { return dir_.Path(); }
  std::string File(const std::string& relative) const { return dir_.Path() + "/" + relative; }

 private:
  TempDir dir_;
  bool ok_ = false;
  std::string error_;
};

class ServiceProcess {
 public:
  ~ServiceProcess();
  // Starts the program in the root; `fileLimit` > 0 sets its descriptor limit.
  bool Start(const ServiceRoot& root, int fileLimit = 0);
  // The port once "Listening on TCP port N" is logged; 0 when the program
  // ended or did not listen within the bound.
  uint16_t WaitForPort(int timeoutMs = 30000);
  bool Running();
  void Kill(int sig);
  // Waits for the end; the exit status, -1 when still running after the bound.
  int Wait(int timeoutMs = 30000);
  std::string Log() const;
  bool WaitForLog(const std::string& text, int timeoutMs = 30000) const;
  pid_t Pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  std::string log_;
};

// The program under test; empty when it was not built.
std::string ProgramPath();

// 127.0.<third>.<last>, network order.
uint32_t Loopback(int third, int last);

// One game-server connection, blocking, with a receive bound.
class Peer {
 public:
  ~Peer();
  Peer() = default;
  Peer(Peer&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;
  // Closes this connection and takes over the other.
  Peer& operator=(Peer&& o) noexcept;
  bool Connect(uint16_t port, uint32_t source);
  bool Send(const std::string& bytes);
  // Exactly `len` bytes, or what came before the bound / the close.
  std::string Receive(size_t len, int timeoutMs = 30000);
  // True once the service closed the connection (end of stream or reset),
  // without reading what the service sent before: poll only.
  bool ClosedByPeer(int timeoutMs);
  // Reads until end of stream or reset within the bound: true when closed.
  bool WaitClosed(int timeoutMs);
  int Fd() const { return fd_; }
  void SetNonBlocking();

 private:
  int fd_ = -1;
};

// Request builders.
std::string CheckRequest(const std::string& account, uint32_t key, const std::string& password);
std::string LoginRequest(const std::string& account, uint32_t key, const std::string& password);
std::string BlockRequest(uint8_t type, const std::string& account, uint8_t timed, uint32_t endTime, int32_t code);
uint32_t KeyOf(const std::string& reply);  // bytes 16-19

}  // namespace faults

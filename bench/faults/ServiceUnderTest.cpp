/*
 * Builds a throwaway service installation, runs the real program in it and talks to it over
 * loopback sockets. A ServiceRoot must be Ok before ServiceProcess::Start uses its path;
 * WaitForPort then reads the chosen port from the log file, and Peer connects to it. The log is
 * the one channel by which the port and other events get back to the tests. ServiceProcess owns
 * the child: whichever of Running, Wait or the destructor reaps it first consumes its exit status.
 * The root must outlive the process, since its directory is deleted on destruction.
 */
#include "ServiceUnderTest.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "CertifyWire.h"

namespace faults {
namespace {

// Deletes depth first, because rmdir takes only empty directories. Errors are ignored, so a path
// that is already gone does no harm.
void RemoveTree(const std::string& path) {
  if (DIR* d = opendir(path.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      std::string p = path + "/" + name;
      struct stat st {};
      // lstat does not follow links, so a symbolic link to a directory is unlinked itself and what
      // it points to stays.
      if (lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        RemoveTree(p);
      else
        unlink(p.c_str());
    }
    closedir(d);
  }
  rmdir(path.c_str());
}

// Steady clock, so deadlines built from it do not move when the system time is set.
int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Runs argv to its end with stdin from /dev/null; its exit status or -1.
int Run(const std::vector<std::string>& argv, const std::string& input, const std::vector<std::string>& env) {
  // This pipe becomes the child's stdin and carries input; an empty input gives the child an
  // immediate end of file.
  int pipefd[2];
  if (pipe(pipefd) != 0) return -1;
  pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    dup2(pipefd[0], 0);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);  // the tools' chatter stays out of the test output
    close(pipefd[0]);
    // The child must drop its own copy of the write end, or it would never see end of file on its
    // stdin.
    close(pipefd[1]);
    for (auto& e : env) putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // Reached only when execvp fails. _exit skips the exit handlers and stdio buffers copied from
    // the parent, and 127 is the shell's code for a command not found.
    _exit(127);
  }
  close(pipefd[0]);
  size_t off = 0;
  while (off < input.size()) {
    ssize_t n = write(pipefd[1], input.data() + off, input.size() - off);
    if (n <= 0) break;
    off += static_cast<size_t>(n);
  }
  // Closing the last write end tells the child that its input is complete. It has to come before
  // waitpid, or both sides would wait for each other.
  close(pipefd[1]);
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The first readable candidate wins; an empty string means none was found, which ServiceRoot
// reports as an error.
std::string FindSqliteDriver() {
  const char* dirs[] = {"/usr/lib/x86_64-linux-gnu/odbc", "/usr/lib/aarch64-linux-gnu/odbc", "/usr/lib/odbc",
                        "/usr/lib64/odbc", "/usr/local/lib/odbc", "/usr/lib/x86_64-linux-gnu", "/usr/lib64"};
  for (const char* d : dirs) {
    std::string p = std::string(d) + "/libsqlite3odbc.so";
    if (access(p.c_str(), R_OK) == 0) return p;
  }
  return "";
}

// Points the program at the private root and unixODBC at the private driver and data source files,
// so the machine's own configuration is not used. Registration and the service itself must both
// run with it.
std::vector<std::string> Environment(const std::string& root) {
  return {"GATRION_ROOT=" + root, "ODBCSYSINI=" + root + "/odbc", "ODBCINI=" + root + "/odbc/odbc.ini"};
}

}  // namespace

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string t = std::string(base && *base ? base : "/tmp") + "/gatrion-faults.XXXXXX";
  // mkdtemp replaces the X's in place, so t holds the real name afterwards. On failure path_ stays
  // empty, which ServiceRoot checks and the destructor skips.
  if (mkdtemp(t.data())) path_ = t;
}
TempDir::~TempDir() {
  if (!path_.empty()) RemoveTree(path_);
}

bool WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Tells whether the stream is still good after the write. The file is not closed yet, so an
  // error in the last flush does not show here.
  return static_cast<bool>(out);
}
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}
bool FileExists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

std::string ProgramPath() {
#ifdef GATRION_PROGRAM
  // A program that was configured but is missing or not executable counts as not built.
  return access(GATRION_PROGRAM, X_OK) == 0 ? GATRION_PROGRAM : "";
#else
  return "";
#endif
}

uint32_t Loopback(int third, int last) {
  return htonl(127u << 24 | static_cast<uint32_t>(third & 255) << 8 | static_cast<uint32_t>(last & 255));
}

// Works in order of dependence: directories, configuration, database, then registration, which
// runs the program against all of them. The first failure leaves its reason in error_ and ok_
// false.
ServiceRoot::ServiceRoot(int accounts) {
  std::string root = dir_.Path();
  if (root.empty()) {
    error_ = "no temporary directory";
    return;
  }
  std::string driver = FindSqliteDriver();
  if (driver.empty()) {
    error_ = "the SQLite ODBC driver (libsqliteodbc) is not installed";
    return;
  }
  mkdir((root + "/gameserver").c_str(), 0755);
  mkdir((root + "/odbc").c_str(), 0755);
  mkdir((root + "/units").c_str(), 0755);
  WriteFile(root + "/gameserver/ServerList.ini",
            "[Faults]\r\nServerCount=1\r\nIP1=127.0.0.0\r\nSubnetMask1=255.0.0.0\r\n");
  WriteFile(root + "/odbc/odbcinst.ini", "[SQLite3]\nDescription=SQLite3 ODBC Driver\nDriver=" + driver + "\n");
  WriteFile(root + "/odbc/odbc.ini",
            "[vardune]\nDriver=SQLite3\nDatabase=" + root + "/accounts.db\nTimeout=2000\n");
  // The port is 0 so that parallel tests do not collide; the real one is learned from the log.
  // Systemctl is /bin/true, so a call to it succeeds without touching the machine's units.
  std::string settings = "[Database]\nConnectionString=dsn=vardune;\nUser=vardune\nPassword=kfx3851\n"
                         "[Service]\nPort=0\nUnitDirectory=" + root + "/units\nSystemctl=/bin/true\n";
  WriteFile(root + "/gatrion.ini", settings);
  chmod((root + "/gatrion.ini").c_str(), 0600);
  // The rows are added in the same script as the schema. The recursion counts from 0 to accounts -
  // 1, so 50 accounts run from user000000 to user000049; the starting row is there even for a
  // count of 0.
  std::string sql = ReadFile(std::string(GATRION_SQL_DIR) + "/sqlite.sql");
  sql += "INSERT INTO DB_Battle_Event (id, passwd) WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n "
         "WHERE i < " + std::to_string(accounts - 1) + ") SELECT printf('user%06d', i), printf('pass%06d', i) FROM n;\n";
  if (Run({"sqlite3", "-batch", root + "/accounts.db"}, sql, {}) != 0) {
    error_ = "sqlite3 could not create the account database (package sqlite3)";
    return;
  }
  std::string program = ProgramPath();
  if (program.empty()) {
    error_ = "the program gatrion is not built";
    return;
  }
  if (Run({program, "-RegServer"}, "", Environment(root)) != 0) {
    error_ = "gatrion -RegServer failed";
    return;
  }
  ok_ = true;
}

ServiceProcess::~ServiceProcess() {
  // SIGKILL cannot be caught, so the blocking waitpid after it ends, and it leaves no zombie
  // behind.
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

// Refuses while an earlier child has not been reaped. True means only that the fork worked: a
// failed exec shows later, as exit status 127 and as 0 from WaitForPort.
bool ServiceProcess::Start(const ServiceRoot& root, int fileLimit) {
  std::string program = ProgramPath();
  if (program.empty() || pid_ > 0) return false;
  // The time in the name keeps the log of a restart apart from that of the run before, so
  // WaitForPort does not find the old port line.
  log_ = root.File("service-" + std::to_string(NowMs()) + ".log");
  std::vector<std::string> env = Environment(root.Path());
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    // A test that dies (a failed assertion in a thread, a signal) takes its
    // service with it instead of leaving it listening.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    int fd = open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int null = open("/dev/null", O_RDONLY);
    dup2(null, 0);
    dup2(fd, 1);
    dup2(fd, 2);
    // These are set by systemd. If the tests run inside a unit, the service must not take that
    // unit's identity or notify socket for its own.
    unsetenv("INVOCATION_ID");
    unsetenv("NOTIFY_SOCKET");
    for (auto& e : env) putenv(const_cast<char*>(e.c_str()));
    if (fileLimit > 0) {
      rlimit rl{};
      getrlimit(RLIMIT_NOFILE, &rl);
      rl.rlim_cur = static_cast<rlim_t>(fileLimit);
      // Asking for more than the hard limit would make an unprivileged setrlimit fail, so the
      // request is cut to it.
      if (rl.rlim_max < rl.rlim_cur) rl.rlim_cur = rl.rlim_max;
      // The hard limit too: the service raises its soft limit as far as the
      // hard one allows.
      rl.rlim_max = rl.rlim_cur;
      setrlimit(RLIMIT_NOFILE, &rl);
    }
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  pid_ = pid;
  return true;
}

uint16_t ServiceProcess::WaitForPort(int timeoutMs) {
  int64_t end = NowMs() + timeoutMs;
  while (NowMs() < end) {
    std::string log = Log();
    size_t at = log.find("Listening on TCP port ");
    // 22 is the length of the searched text, so atoi starts at the first digit.
    if (at != std::string::npos) return static_cast<uint16_t>(std::atoi(log.c_str() + at + 22));
    // A program that has ended will not log a port any more, so there is no need to sit out the
    // timeout.
    if (!Running()) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return 0;
}

// Reaps the child when it has ended and drops its exit status, so a later Wait returns -1. Use
// Wait where the status matters.
bool ServiceProcess::Running() {
  if (pid_ <= 0) return false;
  int status = 0;
  pid_t r = waitpid(pid_, &status, WNOHANG);
  if (r == pid_) {
    pid_ = -1;
    return false;
  }
  return true;
}

void ServiceProcess::Kill(int sig) {
  // The test matters: pid_ is -1 when nothing runs, and kill(-1, sig) would signal every process
  // the user may signal.
  if (pid_ > 0) kill(pid_, sig);
}

int ServiceProcess::Wait(int timeoutMs) {
  int64_t end = NowMs() + timeoutMs;
  while (pid_ > 0) {
    int status = 0;
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      pid_ = -1;
      if (WIFEXITED(status)) return WEXITSTATUS(status);
      // The shell's convention for death by signal: SIGKILL, number 9, gives 137.
      return 128 + WTERMSIG(status);
    }
    // Tested after waitpid, so even a timeout of 0 looks at the child once.
    if (NowMs() >= end) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return -1;
}

std::string ServiceProcess::Log() const { return ReadFile(log_); }

// Searches the whole log from its start each time, so text logged before the call counts too. It
// looks at least once, whatever the timeout.
bool ServiceProcess::WaitForLog(const std::string& text, int timeoutMs) const {
  int64_t end = NowMs() + timeoutMs;
  do {
    if (Log().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (NowMs() < end);
  return false;
}

Peer::~Peer() {
  if (fd_ >= 0) close(fd_);
}

// The moved-from peer is left with -1, so only one destructor closes the descriptor. Moving a peer
// onto itself must not close it, hence the test.
Peer& Peer::operator=(Peer&& o) noexcept {
  if (this != &o) {
    if (fd_ >= 0) close(fd_);
    fd_ = o.fd_;
    o.fd_ = -1;
  }
  return *this;
}

bool Peer::Connect(uint16_t port, uint32_t source) {
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return false;
  int one = 1;
  setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  // On Linux the send timeout bounds connect as well as send, so neither blocks for more than
  // about 10 seconds at a stretch.
  timeval tv{10, 0};
  setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  sockaddr_in src{};
  src.sin_family = AF_INET;
  src.sin_addr.s_addr = source;
  sockaddr_in dst{};
  dst.sin_family = AF_INET;
  dst.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  dst.sin_port = htons(port);
  // Binding before connecting fixes the source address the service sees. The source port stays 0,
  // so the kernel picks one.
  return bind(fd_, reinterpret_cast<sockaddr*>(&src), sizeof src) == 0 &&
         connect(fd_, reinterpret_cast<sockaddr*>(&dst), sizeof dst) == 0;
}

void Peer::SetNonBlocking() { fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK); }

// Loops because send may take only part of the bytes. On a non-blocking peer a full socket buffer
// returns false, possibly after part of the request has gone out.
bool Peer::Send(const std::string& bytes) {
  size_t off = 0;
  while (off < bytes.size()) {
    ssize_t n = send(fd_, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    off += static_cast<size_t>(n);
  }
  return true;
}

std::string Peer::Receive(size_t len, int timeoutMs) {
  std::string out;
  int64_t end = NowMs() + timeoutMs;
  while (out.size() < len) {
    int64_t left = end - NowMs();
    if (left <= 0) break;
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0) break;
    char buf[65536];
    // Never asks for more than is still missing, so the bytes of a following reply stay in the
    // socket for the next call.
    ssize_t n = recv(fd_, buf, std::min(sizeof buf, len - out.size()), 0);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

bool Peer::ClosedByPeer(int timeoutMs) {
  // POLLIN is left out on purpose: unread data would wake the poll at once and hide whether the
  // stream has ended.
  pollfd p{fd_, POLLRDHUP, 0};
  return poll(&p, 1, timeoutMs) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR));
}

// Throws away whatever arrives on the way to the end of the stream. False means the time ran out
// with the connection still open.
bool Peer::WaitClosed(int timeoutMs) {
  int64_t end = NowMs() + timeoutMs;
  for (;;) {
    int64_t left = end - NowMs();
    if (left <= 0) return false;
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0) return false;
    char buf[4096];
    ssize_t n = recv(fd_, buf, sizeof buf, 0);
    if (n == 0) return true;
    if (n < 0 && errno != EINTR && errno != EAGAIN) return true;
  }
}

std::string CheckRequest(const std::string& account, uint32_t key, const std::string& password) {
  std::string b(bench::kCheckLen, '\0');
  bench::BuildCheck(reinterpret_cast<uint8_t*>(b.data()), account, key, password);
  return b;
}
std::string LoginRequest(const std::string& account, uint32_t key, const std::string& password) {
  std::string b(bench::kLoginLen, '\0');
  bench::BuildLogin(reinterpret_cast<uint8_t*>(b.data()), bench::kLogin, account, key, password, 1);
  return b;
}
std::string BlockRequest(uint8_t type, const std::string& account, uint8_t timed, uint32_t endTime, int32_t code) {
  std::string b(bench::kBlockLen, '\0');
  // The string starts out zeroed, so bytes 16 to 19, which nothing here writes, go out as 0. The
  // last field fills bytes 29 to 32, the end of the 33-byte request.
  uint8_t* p = reinterpret_cast<uint8_t*>(b.data());
  p[0] = type;
  bench::PutText(p + 1, bench::kAccountLen, account);
  p[20] = timed;
  bench::PutU32(p + 21, 1000);
  bench::PutU32(p + 25, endTime);
  bench::PutU32(p + 29, static_cast<uint32_t>(code));
  return b;
}
// A reply too short to hold the key gives 0, so a timed-out Receive can be passed straight in.
uint32_t KeyOf(const std::string& reply) {
  return reply.size() >= 20 ? bench::GetU32(reinterpret_cast<const uint8_t*>(reply.data()) + 16) : 0;
}

}  // namespace faults

// What the service's tests share: private temporary directories, the ODBC
// driver libraries of this machine, a root directory prepared for the real
// program, the program run as a child process with its log in a file, a
// client of the certification protocol, and a private PostgreSQL server.
#pragma once
#include <sys/types.h>
#include <unistd.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace gatrion::service::test {

// A directory made with mkdtemp and removed with its content at the end.
class TempDir {
 public:
  // Below $TMPDIR (else /tmp), or below `base` when given.
  explicit TempDir(const std::string& base = "");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

bool WriteFile(const std::string& path, const std::string& text);
std::string ReadFile(const std::string& path);

// The absolute path of an ODBC driver library ("libsqlite3odbc.so",
// "psqlodbcw.so"): as the system's driver list names it, else found in the
// usual driver directories of any architecture. Empty when absent.
std::string FindOdbcDriver(const std::string& library);

// Runs statements on a SQLite file through the SQLite ODBC driver, on a
// connection of its own (as an operator's tool would). False, with the
// driver's message on standard error, at the first that fails.
bool SqliteExec(const std::string& dbFile, const std::vector<std::string>& statements);
// The repository's SQLite schema and the accounts "Alice"/"secret1" and "Bob"/"hunter2".
bool CreateDemoAccounts(const std::string& dbFile);

// Runs a program and waits; its exit status, -1 when it could not run.
// `asUser` (non-empty) runs it under that account when we are root.
int RunProgram(const std::vector<std::string>& argv, const std::string& outputFile = "",
               const std::map<std::string, std::string>& env = {}, const std::string& asUser = "");

// A service root directory for the real program: "gameserver/ServerList.ini"
// admitting 127.0.0.1, a settings file, and a private ODBC configuration
// (odbcinst.ini and odbc.ini) handed to the program through ODBCSYSINI and
// ODBCINI, so nothing of the machine's configuration is used or changed.
class ServiceRoot {
 public:
  ServiceRoot();
  const std::string& Path() const { return dir_.Path(); }
  std::string File(const std::string& name) const { return dir_.File(name); }
  // Settings of the [Database] and [Service] sections, written at once.
  void WriteSettings(const std::map<std::string, std::string>& database,
                     const std::map<std::string, std::string>& service);
  // The data source "vardune" on a SQLite file; false when the driver is missing.
  bool UseSqlite(const std::string& dbFile);
  // The data source "vardune" on a PostgreSQL server; false when the driver is missing.
  bool UsePostgres(uint16_t port, const std::string& database);
  std::map<std::string, std::string> Environment() const;

 private:
  TempDir dir_;
};

// The program as a child process. Its standard output and error go to a file
// in the root directory; the environment is ours less anything that would
// make it believe systemd started it, plus the root's own.
class GatrionProcess {
 public:
  ~GatrionProcess();
  bool Start(const ServiceRoot& root, const std::vector<std::string>& args = {},
             const std::map<std::string, std::string>& extraEnv = {});
  // Waits for the exit; its status, or -1 after `timeoutMs` (the child is then killed).
  int Wait(int timeoutMs = 60000);
  void Signal(int sig);
  bool Running();
  std::string Log() const;
  // Polls the log until it contains `text`; false after `timeoutMs`.
  bool WaitForLog(const std::string& text, int timeoutMs = 60000) const;
  // The port from "Listening on TCP port N"; 0 until the service listens.
  uint16_t WaitForPort(int timeoutMs = 60000) const;
  // Start, then WaitForPort: the port once the service listens, 0 when it
  // could not be started or did not come to listen.
  uint16_t StartListening(const ServiceRoot& root, const std::vector<std::string>& args = {});

 private:
  pid_t pid_ = -1;
  std::string logFile_;
};

// Runs the program with switches to its end; the exit status, with the
// output in `output`. `cwd` (non-empty) is the child's working directory.
int RunGatrion(const ServiceRoot& root, const std::vector<std::string>& args, std::string* output = nullptr,
               const std::map<std::string, std::string>& extraEnv = {}, const std::string& cwd = "");

// One connection to the certification service on 127.0.0.1.
class CertifyClient {
 public:
  ~CertifyClient();
  bool Connect(uint16_t port);
  bool Send(const void* data, size_t len);
  // Reads exactly `len` bytes; empty on time-out or close.
  std::string Receive(size_t len, int timeoutMs = 30000);
  // Sends a login (type 1) and returns the 21-byte reply's code, -1 when none
  // came. Kicks that arrive first (this connection held the account) are read past.
  int Login(const std::string& account, const std::string& password, int32_t key = 7);
  // Password check (9); the 21-byte reply's code, -1 when none came.
  int CheckPassword(const std::string& account, const std::string& password);
  // Block set (201) and look-up (202); the reply's type byte, -1 when none came.
  int SetBlock(const std::string& account, int32_t blockCode);
  int FindBlock(const std::string& account);

 private:
  int fd_ = -1;
};

// A PostgreSQL server of its own in a temporary directory, on a free port
// of 127.0.0.1, run by an unprivileged account when the tests run as root.
// The superuser is "vardune" with the password `password`; the database
// "vardune" holds the repository's schema.
class PostgresServer {
 public:
  ~PostgresServer();
  // The server binaries' directory; empty when PostgreSQL is not installed.
  static std::string BinDir();
  // initdb, start, create the database and the table. False with `error` set.
  bool Create(const std::string& password, std::string& error);
  bool Start();
  bool Stop();
  // Runs SQL in the database "vardune" through psql.
  bool Sql(const std::string& sql);
  uint16_t Port() const { return port_; }

 private:
  std::string Pg(const std::string& program) const;
  // Below /tmp when we are root: the unprivileged server account must reach
  // it, which a private $TMPDIR may not allow.
  TempDir dir_{::geteuid() == 0 ? "/tmp" : ""};
  std::string bin_, data_, password_, user_;
  uint16_t port_ = 0;
  bool running_ = false;
};

}  // namespace gatrion::service::test

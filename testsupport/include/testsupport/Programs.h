// Our servers as tests start them: the certification service on a root of
// its own with a private ODBC configuration (SQLite or PostgreSQL account
// database), a private PostgreSQL server, the operators' server and the
// stand-in game server.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "testsupport/Process.h"
#include "testsupport/TempDir.h"

namespace testsupport {

// The repository's account schema and the accounts "Alice"/"secret1" and "Bob"/"hunter2".
bool CreateDemoAccounts(const std::string& dbFile);
// The schema and `count` accounts "user000000"/"pass000000", ...
bool CreateNumberedAccounts(const std::string& dbFile, int count);
// A file of the source tree ("gatrion/sql/sqlite.sql").
std::string SourcePath(const std::string& relative);

// A root folder for the certification service: "gameserver/ServerList.ini"
// admitting 127.0.0.1, a settings file, and a private ODBC configuration
// handed over through ODBCSYSINI and ODBCINI, so nothing of the machine's
// configuration is used or changed.
class GatrionRoot {
 public:
  GatrionRoot();
  const std::string& Path() const { return m_dir.Path(); }
  std::string File(const std::string& name) const { return m_dir.File(name); }
  // Admits all of 127.0.0.0/8 (peers bound to chosen loopback sources).
  void AdmitLoopbackNetwork();
  // The [Database] and [Service] sections, written at once, readable by the owner only.
  void WriteSettings(const std::map<std::string, std::string>& database,
                     const std::map<std::string, std::string>& service);
  // The data source "vardune" on a SQLite file; false when the driver is missing.
  bool UseSqlite(const std::string& dbFile);
  // The data source "vardune" on a PostgreSQL server; false when the driver is missing.
  bool UsePostgres(uint16_t port, const std::string& database);
  std::map<std::string, std::string> Environment() const;

 private:
  TempDir m_dir{"gatrion"};
};

// The service program as a child, its output in a log file of the root.
class GatrionProcess {
 public:
  bool Start(const GatrionRoot& root, const std::vector<std::string>& args = {},
             const std::map<std::string, std::string>& extraEnv = {}, int fileLimit = 0);
  int Wait(int boundMs = 60000) { return m_process.Wait(boundMs); }
  void Signal(int signal) { m_process.Signal(signal); }
  bool Running() { return m_process.Running(); }
  pid_t Pid() const { return m_process.Pid(); }
  std::string Log() const { return ReadFile(m_logFile); }
  bool WaitForLog(const std::string& text, uint32_t boundMs = 60000) const;
  // The port of "Listening on TCP port N"; 0 when the service did not come to listen.
  uint16_t WaitForPort(uint32_t boundMs = 60000) const;
  // Start, then WaitForPort.
  uint16_t StartListening(const GatrionRoot& root, const std::vector<std::string>& args = {});

 private:
  ChildProcess m_process;
  std::string m_logFile;
};

// Runs the program with switches to its end; the exit status, with its
// output in `output`. `cwd` (non-empty) is the child's working folder.
int RunGatrion(const GatrionRoot& root, const std::vector<std::string>& args, std::string* output = nullptr,
               const std::map<std::string, std::string>& extraEnv = {}, const std::string& cwd = "");

// A PostgreSQL server of its own on a free port of 127.0.0.1, run by an
// unprivileged account when the tests run as root. The superuser is
// "vardune" with the password given; the database "vardune" holds the
// repository's schema.
class PostgresServer {
 public:
  ~PostgresServer();
  // The server programs' folder; empty when PostgreSQL is not installed.
  static std::string BinDir();
  // initdb, start, create the database and its table. False with `error` set.
  bool Create(const std::string& password, std::string& error);
  bool Start();
  bool Stop();
  // Runs SQL in the database "vardune" (CREATE DATABASE in "postgres") through psql.
  bool Sql(const std::string& sql);
  uint16_t Port() const { return m_port; }

 private:
  std::string Pg(const std::string& program) const;
  TempDir m_dir = TempDir::SystemWide("postgres");
  std::string m_bin, m_data, m_password, m_user;
  uint16_t m_port = 0;
  bool m_running = false;
};

// Starts the operators' server in `workDir` (its files and day logs live
// there), without a display.
bool StartPellory(ChildProcess& process, const std::string& workDir, const std::vector<std::string>& args = {});

// The stand-in game server, started as run.sh starts it, its ports read from
// what it prints.
class StandinGame {
 public:
  // Starts standin-game with `args` ("--data-port 0" and the like) and waits
  // until it names both of its data ports.
  bool Start(const std::vector<std::string>& args, const ProcessOptions& options = {});
  uint16_t DataPort() const { return m_dataPort; }
  uint16_t BackupPort() const { return m_backupPort; }
  ChildProcess& Process() { return m_process; }

 private:
  ChildProcess m_process;
  uint16_t m_dataPort = 0, m_backupPort = 0;
};

}  // namespace testsupport

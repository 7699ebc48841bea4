#include "TestSupport.h"

#include <fcntl.h>
#include <glob.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sql.h>
#include <sqlext.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "gatrion/BlockEntry.h"
#include "gatrion/CertifyPacket.h"
#include "platform/Profile.h"
#include "platform/Socket.h"
#include "platform/Text.h"
#include "platform/Time.h"

extern char** environ;

namespace gatrion::service::test {
namespace {

bool Exists(const std::string& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0;
}

// The environment of a child: ours, less the variables that tell a program
// that systemd started it, with `env` set on top.
std::vector<std::string> ChildEnvironment(const std::map<std::string, std::string>& env) {
  std::vector<std::string> out;
  for (char** e = environ; *e; ++e) {
    std::string kv(*e);
    std::string name = kv.substr(0, kv.find('='));
    if (name == "NOTIFY_SOCKET" || name == "INVOCATION_ID" || env.count(name)) continue;
    out.push_back(kv);
  }
  for (const auto& [k, v] : env) out.push_back(k + "=" + v);
  return out;
}

// fork and exec with everything prepared before the fork, so the child only
// makes system calls.
pid_t Spawn(const std::vector<std::string>& argv, const std::string& outputFile,
            const std::map<std::string, std::string>& env, const std::string& asUser, const std::string& cwd = "") {
  std::vector<std::string> envStrings = ChildEnvironment(env);
  std::vector<char*> envp, args;
  for (std::string& s : envStrings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> argStrings = argv;
  for (std::string& s : argStrings) args.push_back(s.data());
  args.push_back(nullptr);
  uid_t uid = 0;
  gid_t gid = 0;
  bool switchUser = false;
  if (!asUser.empty() && ::geteuid() == 0) {
    passwd* pw = ::getpwnam(asUser.c_str());
    if (!pw) return -1;
    uid = pw->pw_uid;
    gid = pw->pw_gid;
    switchUser = true;
  }
  pid_t pid = ::fork();
  if (pid != 0) return pid;
  if (!outputFile.empty()) {
    int fd = ::open(outputFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd >= 0) {
      ::dup2(fd, 1);
      ::dup2(fd, 2);
      ::close(fd);
    }
  }
  int devnull = ::open("/dev/null", O_RDONLY);
  if (devnull >= 0) ::dup2(devnull, 0);
  if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(125);
  if (switchUser && (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)) ::_exit(126);
  ::execve(args[0], args.data(), envp.data());
  ::_exit(127);
}

int WaitChild(pid_t pid, int timeoutMs) {
  for (int waited = 0;; waited += 10) {
    int status = 0;
    pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (r < 0) return -1;
    if (timeoutMs >= 0 && waited >= timeoutMs) return -1;
    platform::Sleep(10);
  }
}

uint16_t FreeLoopbackPort() {
  platform::SocketHandle s = platform::TcpListen(platform::InetAddr("127.0.0.1"), 0, 1);
  uint16_t port = platform::LocalPort(s);
  platform::CloseSocket(s);
  return port;
}

}  // namespace

TempDir::TempDir(const std::string& base) {
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = !base.empty() ? base : (tmp && *tmp ? tmp : "/tmp");
  std::string tmpl = dir + "/gatrion-svcXXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (::mkdtemp(buf.data())) path_ = buf.data();
}

TempDir::~TempDir() {
  std::error_code ec;
  if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

bool WriteFile(const std::string& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << text;
  return static_cast<bool>(f);
}

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

std::string FindOdbcDriver(const std::string& library) {
  platform::CProfile ini;
  if (ini.Load("/etc/odbcinst.ini")) {
    for (const auto& section : ini.Sections()) {
      for (const auto& e : section.entries) {
        if (platform::CompareNoCase(e.key, "Driver") != 0 || e.value.empty()) continue;
        const std::string& v = e.value;
        if (v[0] == '/' && v.size() >= library.size() && v.compare(v.size() - library.size(), library.size(), library) == 0 &&
            Exists(v))
          return v;
      }
    }
  }
  const char* patterns[] = {"/usr/lib/*/odbc/", "/usr/lib/odbc/", "/usr/lib64/odbc/", "/usr/local/lib/odbc/",
                            "/usr/lib/*/", "/usr/lib64/", "/usr/local/lib/"};
  for (const char* p : patterns) {
    glob_t g{};
    std::string pattern = std::string(p) + library;
    if (::glob(pattern.c_str(), 0, nullptr, &g) == 0 && g.gl_pathc > 0) {
      std::string found = g.gl_pathv[0];
      ::globfree(&g);
      return found;
    }
    ::globfree(&g);
  }
  return {};
}

// Runs statements on a SQLite file through the driver, as an operator's
// tool would: a connection of its own, not the store's.
bool SqliteExec(const std::string& dbFile, const std::vector<std::string>& statements) {
  std::string driver = FindOdbcDriver("libsqlite3odbc.so");
  if (driver.empty()) return false;
  SQLHENV env;
  SQLHDBC dbc;
  SQLHSTMT stmt;
  SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
  std::string conn = "Driver=" + driver + ";Database=" + dbFile + ";";
  bool ok = SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(conn.data()), SQL_NTS, nullptr, 0,
                                           nullptr, SQL_DRIVER_NOPROMPT));
  if (ok) {
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    // The driver runs one statement per call: a script is cut at its ";" line ends.
    std::vector<std::string> pieces;
    for (const std::string& script : statements) {
      size_t pos = 0;
      for (size_t end; (end = script.find(";\n", pos)) != std::string::npos; pos = end + 2)
        pieces.push_back(script.substr(pos, end - pos));
      pieces.push_back(script.substr(pos));
    }
    for (const std::string& s : pieces) {
      if (!ok) break;
      bool onlyComments = true;
      for (size_t pos = 0; pos < s.size() && onlyComments;) {
        size_t end = s.find('\n', pos);
        std::string line = s.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        size_t first = line.find_first_not_of(" \t\r");
        if (first != std::string::npos && line.compare(first, 2, "--") != 0) onlyComments = false;
        pos = end == std::string::npos ? s.size() : end + 1;
      }
      if (onlyComments) continue;
      SQLRETURN rc = SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(s.c_str())), SQL_NTS);
      ok = SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA;  // a statement that touches no row
      if (!ok) {
        SQLCHAR state[6] = {}, text[512] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT len = 0;
        SQLGetDiagRec(SQL_HANDLE_STMT, stmt, 1, state, &native, text, sizeof text, &len);
        std::fprintf(stderr, "%s: %s\n", s.c_str(), reinterpret_cast<char*>(text));
      }
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    SQLDisconnect(dbc);
  }
  SQLFreeHandle(SQL_HANDLE_DBC, dbc);
  SQLFreeHandle(SQL_HANDLE_ENV, env);
  return ok;
}

bool CreateDemoAccounts(const std::string& dbFile) {
  return SqliteExec(dbFile, {ReadFile(std::string(GATRION_SQL_DIR) + "/sqlite.sql"),
                             "INSERT INTO DB_Battle_Event VALUES ('Alice', 'secret1')",
                             "INSERT INTO DB_Battle_Event VALUES ('Bob', 'hunter2')"});
}

int RunProgram(const std::vector<std::string>& argv, const std::string& outputFile,
               const std::map<std::string, std::string>& env, const std::string& asUser) {
  pid_t pid = Spawn(argv, outputFile, env, asUser);
  if (pid < 0) return -1;
  return WaitChild(pid, -1);
}

ServiceRoot::ServiceRoot() {
  std::filesystem::create_directories(dir_.File("gameserver"));
  WriteFile(dir_.File("gameserver/ServerList.ini"), "[Local]\r\nServerCount=1\r\nIP1=127.0.0.1\r\nSubnetMask1=255.255.255.255\r\n");
}

void ServiceRoot::WriteSettings(const std::map<std::string, std::string>& database,
                                const std::map<std::string, std::string>& service) {
  std::string text = "[Database]\n";
  for (const auto& [k, v] : database) text += k + "=" + v + "\n";
  text += "[Service]\n";
  for (const auto& [k, v] : service) text += k + "=" + v + "\n";
  WriteFile(dir_.File("gatrion.ini"), text);
  ::chmod(dir_.File("gatrion.ini").c_str(), 0600);
}

bool ServiceRoot::UseSqlite(const std::string& dbFile) {
  std::string driver = FindOdbcDriver("libsqlite3odbc.so");
  if (driver.empty()) return false;
  WriteFile(dir_.File("odbcinst.ini"), "[SQLite3]\nDriver=" + driver + "\n");
  WriteFile(dir_.File("odbc.ini"), "[vardune]\nDriver=SQLite3\nDatabase=" + dbFile + "\nTimeout=2000\n");
  return true;
}

bool ServiceRoot::UsePostgres(uint16_t port, const std::string& database) {
  std::string driver = FindOdbcDriver("psqlodbcw.so");
  if (driver.empty()) return false;
  WriteFile(dir_.File("odbcinst.ini"), "[PostgreSQL Unicode]\nDriver=" + driver + "\n");
  // The driver announces UTF8 unless told otherwise, and the server then
  // refuses the bytes of a name in code page 949.
  WriteFile(dir_.File("odbc.ini"), "[vardune]\nDriver=PostgreSQL Unicode\nServername=127.0.0.1\nPort=" +
                                       std::to_string(port) + "\nDatabase=" + database +
                                       "\nSSLmode=disable\nConnSettings=SET client_encoding TO 'SQL_ASCII'\n");
  return true;
}

std::map<std::string, std::string> ServiceRoot::Environment() const {
  return {{"GATRION_ROOT", Path()}, {"ODBCSYSINI", Path()}, {"ODBCINI", dir_.File("odbc.ini")}};
}

GatrionProcess::~GatrionProcess() {
  if (pid_ > 0 && Running()) {
    ::kill(pid_, SIGKILL);
    WaitChild(pid_, -1);
  }
}

bool GatrionProcess::Start(const ServiceRoot& root, const std::vector<std::string>& args,
                           const std::map<std::string, std::string>& extraEnv) {
  std::vector<std::string> argv{GATRION_PROGRAM};
  argv.insert(argv.end(), args.begin(), args.end());
  std::map<std::string, std::string> env = root.Environment();
  for (const auto& [k, v] : extraEnv) env[k] = v;
  logFile_ = root.File("gatrion.log");
  WriteFile(logFile_, "");
  pid_ = Spawn(argv, logFile_, env, "");
  return pid_ > 0;
}

int GatrionProcess::Wait(int timeoutMs) {
  if (pid_ <= 0) return -1;
  int rc = WaitChild(pid_, timeoutMs);
  if (rc == -1) {
    ::kill(pid_, SIGKILL);
    WaitChild(pid_, -1);
  }
  pid_ = -1;
  return rc;
}

void GatrionProcess::Signal(int sig) {
  if (pid_ > 0) ::kill(pid_, sig);
}

bool GatrionProcess::Running() {
  if (pid_ <= 0) return false;
  int status = 0;
  pid_t r = ::waitpid(pid_, &status, WNOHANG);
  if (r == 0) return true;
  pid_ = -1;
  return false;
}

std::string GatrionProcess::Log() const { return ReadFile(logFile_); }

bool GatrionProcess::WaitForLog(const std::string& text, int timeoutMs) const {
  for (int waited = 0; waited <= timeoutMs; waited += 20) {
    if (Log().find(text) != std::string::npos) return true;
    platform::Sleep(20);
  }
  return false;
}

uint16_t GatrionProcess::WaitForPort(int timeoutMs) const {
  const std::string mark = "Listening on TCP port ";
  if (!WaitForLog(mark, timeoutMs)) return 0;
  std::string log = Log();
  return static_cast<uint16_t>(std::atoi(log.c_str() + log.find(mark) + mark.size()));
}

uint16_t GatrionProcess::StartListening(const ServiceRoot& root, const std::vector<std::string>& args) {
  return Start(root, args) ? WaitForPort() : 0;
}

int RunGatrion(const ServiceRoot& root, const std::vector<std::string>& args, std::string* output,
               const std::map<std::string, std::string>& extraEnv, const std::string& cwd) {
  std::vector<std::string> argv{GATRION_PROGRAM};
  argv.insert(argv.end(), args.begin(), args.end());
  std::map<std::string, std::string> env = root.Environment();
  for (const auto& [k, v] : extraEnv) env[k] = v;
  std::string out = root.File("switch-output.txt");
  WriteFile(out, "");
  pid_t pid = Spawn(argv, out, env, "", cwd);
  int rc = pid < 0 ? -1 : WaitChild(pid, -1);
  if (output) *output = ReadFile(out);
  return rc;
}

CertifyClient::~CertifyClient() { platform::CloseSocket(fd_); }

bool CertifyClient::Connect(uint16_t port) {
  platform::CloseSocket(fd_);
  fd_ = platform::TcpSocket();
  if (fd_ == platform::kNoSocket) return false;
  if (platform::TcpConnect(fd_, platform::InetAddr("127.0.0.1"), port) != 0) {
    platform::CloseSocket(fd_);
    return false;
  }
  return true;
}

bool CertifyClient::Send(const void* data, size_t len) {
  return platform::Send(fd_, data, static_cast<int>(len)) == static_cast<int>(len);
}

std::string CertifyClient::Receive(size_t len, int timeoutMs) {
  std::string out;
  platform::SetRecvTimeout(fd_, static_cast<uint32_t>(timeoutMs));
  char buf[512];
  while (out.size() < len) {
    int n = platform::Recv(fd_, buf, static_cast<int>(std::min(sizeof buf, len - out.size())));
    if (n <= 0) return {};
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

int CertifyClient::Login(const std::string& account, const std::string& password, int32_t key) {
  LOGIN_REQUEST r{};
  r.type = kTypeLogin;
  platform::CopyField(r.account, sizeof r.account, account);
  r.key = key;
  platform::CopyField(r.password, sizeof r.password, password);
  if (!Send(&r, sizeof r)) return -1;
  for (;;) {
    std::string type = Receive(1);
    if (type.empty()) return -1;
    if (static_cast<uint8_t>(type[0]) == kTypeKick) {  // an older session of the account, held by this connection
      if (Receive(sizeof(KICK_PACKET) - 1).empty()) return -1;
      continue;
    }
    std::string rest = Receive(sizeof(CONFIRM_PACKET) - 1);
    if (rest.empty()) return -1;
    return static_cast<uint8_t>(rest[19]);
  }
}

int CertifyClient::CheckPassword(const std::string& account, const std::string& password) {
  CHECK_REQUEST r{};
  r.type = kTypeCheckPassword;
  platform::CopyField(r.account, sizeof r.account, account);
  r.key = 9;
  platform::CopyField(r.password, sizeof r.password, password);
  if (!Send(&r, sizeof r)) return -1;
  std::string reply = Receive(sizeof(CONFIRM_PACKET));
  if (reply.empty() || static_cast<uint8_t>(reply[0]) != kTypeCheckResult) return -1;
  return static_cast<uint8_t>(reply[20]);
}

int CertifyClient::SetBlock(const std::string& account, int32_t blockCode) {
  BLOCK_ENTRY e{};
  e.type = kTypeBlockSet;
  platform::CopyField(e.account, sizeof e.account, account);
  e.blockCode = blockCode;
  if (!Send(&e, sizeof e)) return -1;
  std::string reply = Receive(sizeof(BLOCK_ENTRY));
  return reply.empty() ? -1 : static_cast<uint8_t>(reply[0]);
}

int CertifyClient::FindBlock(const std::string& account) {
  BLOCK_ENTRY e{};
  e.type = kTypeBlockFind;
  platform::CopyField(e.account, sizeof e.account, account);
  if (!Send(&e, sizeof e)) return -1;
  std::string reply = Receive(sizeof(BLOCK_ENTRY));
  return reply.empty() ? -1 : static_cast<uint8_t>(reply[0]);
}

PostgresServer::~PostgresServer() { Stop(); }

std::string PostgresServer::BinDir() {
  glob_t g{};
  std::string best;
  if (::glob("/usr/lib/postgresql/*/bin/initdb", 0, nullptr, &g) == 0) {
    // The highest version: glob sorts, so "15" follows "14"; versions of
    // one digit ("9.6") sort before two-digit ones only by luck, so compare numbers.
    int bestVersion = -1;
    for (size_t i = 0; i < g.gl_pathc; ++i) {
      std::string p = g.gl_pathv[i];
      int v = std::atoi(p.c_str() + std::strlen("/usr/lib/postgresql/"));
      if (v > bestVersion) {
        bestVersion = v;
        best = p.substr(0, p.size() - std::strlen("/initdb"));
      }
    }
  }
  ::globfree(&g);
  if (best.empty()) {
    for (const char* dir : {"/usr/lib/postgresql/bin", "/usr/local/pgsql/bin", "/usr/bin"})
      if (Exists(std::string(dir) + "/initdb") && Exists(std::string(dir) + "/pg_ctl")) return dir;
  }
  return best;
}

std::string PostgresServer::Pg(const std::string& program) const { return bin_ + "/" + program; }

bool PostgresServer::Create(const std::string& password, std::string& error) {
  bin_ = BinDir();
  password_ = password;
  if (bin_.empty()) {
    error = "no PostgreSQL server binaries";
    return false;
  }
  // The server refuses to run as root; it runs as "nobody" then, in a
  // directory that account owns.
  if (::geteuid() == 0) {
    user_ = "nobody";
    passwd* pw = ::getpwnam(user_.c_str());
    if (!pw || ::chown(dir_.Path().c_str(), pw->pw_uid, pw->pw_gid) != 0) {
      error = "cannot hand the data directory to nobody";
      return false;
    }
  }
  ::chmod(dir_.Path().c_str(), 0700);
  data_ = dir_.File("data");
  std::string pwFile = dir_.File("pw");
  WriteFile(pwFile, password + "\n");
  if (!user_.empty()) {
    passwd* pw = ::getpwnam(user_.c_str());
    if (::chown(pwFile.c_str(), pw->pw_uid, pw->pw_gid) != 0) {
      error = "cannot hand the password file to nobody";
      return false;
    }
  }
  std::string log = dir_.File("initdb.log");
  if (RunProgram({Pg("initdb"), "-D", data_, "-U", "vardune", "--pwfile=" + pwFile, "--auth=scram-sha-256",
                  "-E", "SQL_ASCII", "--locale=C"},
                 log, {}, user_) != 0) {
    error = "initdb failed: " + ReadFile(log);
    return false;
  }
  if (!Start()) {
    error = "the server did not start: " + ReadFile(dir_.File("server.log"));
    return false;
  }
  std::string schema = ReadFile(std::string(GATRION_SQL_DIR) + "/postgresql.sql");
  if (!Sql("CREATE DATABASE vardune ENCODING 'SQL_ASCII' LC_COLLATE 'C' LC_CTYPE 'C' TEMPLATE template0")) {
    error = "CREATE DATABASE failed";
    return false;
  }
  if (schema.empty() || !Sql(schema)) {
    error = "the schema could not be loaded";
    return false;
  }
  return true;
}

bool PostgresServer::Start() {
  if (running_) return true;
  // The port is chosen free at the start; another program may take it in
  // between, so a failed start tries a few others.
  for (int attempt = 0; attempt < 5; ++attempt) {
    if (port_ == 0 || attempt > 0) port_ = FreeLoopbackPort();
    std::string options = "-p " + std::to_string(port_) + " -k " + dir_.Path() + " -c listen_addresses=127.0.0.1";
    if (RunProgram({Pg("pg_ctl"), "-D", data_, "-o", options, "-l", dir_.File("server.log"), "-w", "-t", "60",
                    "start"},
                   dir_.File("pg_ctl.log"), {}, user_) == 0) {
      running_ = true;
      return true;
    }
  }
  return false;
}

bool PostgresServer::Stop() {
  if (!running_) return true;
  running_ = false;
  return RunProgram({Pg("pg_ctl"), "-D", data_, "-m", "fast", "-w", "-t", "60", "stop"}, dir_.File("pg_ctl.log"),
                    {}, user_) == 0;
}

bool PostgresServer::Sql(const std::string& sql) {
  std::string file = dir_.File("query.sql");
  WriteFile(file, sql);
  ::chmod(file.c_str(), 0644);
  std::string database = sql.rfind("CREATE DATABASE", 0) == 0 ? "postgres" : "vardune";
  return RunProgram({Pg("psql"), "-X", "-q", "-v", "ON_ERROR_STOP=1", "-h", "127.0.0.1", "-p", std::to_string(port_),
                     "-U", "vardune", "-d", database, "-f", file},
                    dir_.File("psql.log"), {{"PGPASSWORD", password_}}, user_) == 0;
}

}  // namespace gatrion::service::test

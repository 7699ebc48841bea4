#include "testsupport/Programs.h"

#include <glob.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/Socket.h"
#include "testsupport/Odbc.h"
#include "testsupport/Wait.h"

namespace testsupport {

std::string SourcePath(const std::string& relative) { return std::string(OBE_SOURCE_DIR) + "/" + relative; }

// A schema file that cannot be read gives empty text, which SqliteExec skips; on a new database
// the first INSERT is then what fails.
bool CreateDemoAccounts(const std::string& dbFile) {
  return SqliteExec(dbFile, {ReadFile(SourcePath("gatrion/sql/sqlite.sql")),
                             "INSERT INTO DB_Battle_Event VALUES ('Alice', 'secret1')",
                             "INSERT INTO DB_Battle_Event VALUES ('Bob', 'hunter2')"});
}

// One INSERT makes all the rows, with i running from 0 to count - 1: a count of 3 gives user000000
// to user000002, with pass000000 to pass000002.
bool CreateNumberedAccounts(const std::string& dbFile, int count) {
  return SqliteExec(dbFile,
                    {ReadFile(SourcePath("gatrion/sql/sqlite.sql")),
                     "INSERT INTO DB_Battle_Event (id, passwd) WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL "
                     "SELECT i + 1 FROM n WHERE i < " +
                         std::to_string(count - 1) + ") SELECT printf('user%06d', i), printf('pass%06d', i) FROM n"});
}

GatrionRoot::GatrionRoot() {
  std::filesystem::create_directories(m_dir.File("gameserver"));
  WriteFile(m_dir.File("gameserver/ServerList.ini"),
            "[Local]\r\nServerCount=1\r\nIP1=127.0.0.1\r\nSubnetMask1=255.255.255.255\r\n");
}

void GatrionRoot::AdmitLoopbackNetwork() {
  WriteFile(m_dir.File("gameserver/ServerList.ini"),
            "[Local]\r\nServerCount=1\r\nIP1=127.0.0.0\r\nSubnetMask1=255.0.0.0\r\n");
}

// Each call writes the whole file anew, so both sections must be given in full. Only the owner may
// read it, as a connection string can hold a password.
void GatrionRoot::WriteSettings(const std::map<std::string, std::string>& database,
                                const std::map<std::string, std::string>& service) {
  std::string text = "[Database]\n";
  for (const auto& [k, v] : database) text += k + "=" + v + "\n";
  text += "[Service]\n";
  for (const auto& [k, v] : service) text += k + "=" + v + "\n";
  WriteFile(m_dir.File("gatrion.ini"), text);
  ::chmod(m_dir.File("gatrion.ini").c_str(), 0600);
}

// Writes the ini files only; the database is neither made nor opened here. UsePostgres writes the
// same two files and the same "vardune" source, so the later of the two calls decides. Without a
// driver nothing is written and the result is false.
bool GatrionRoot::UseSqlite(const std::string& dbFile) {
  std::string driver = FindOdbcDriver(kSqliteOdbcDriver);
  if (driver.empty()) return false;
  WriteFile(m_dir.File("odbcinst.ini"), "[SQLite3]\nDriver=" + driver + "\n");
  WriteFile(m_dir.File("odbc.ini"), "[vardune]\nDriver=SQLite3\nDatabase=" + dbFile + "\nTimeout=2000\n");
  return true;
}

bool GatrionRoot::UsePostgres(uint16_t port, const std::string& database) {
  std::string driver = FindOdbcDriver(kPostgresOdbcDriver);
  if (driver.empty()) return false;
  WriteFile(m_dir.File("odbcinst.ini"), "[PostgreSQL Unicode]\nDriver=" + driver + "\n");
  // The driver announces UTF8 unless told otherwise, and the server then
  // refuses the bytes of a name in code page 949.
  WriteFile(m_dir.File("odbc.ini"),
            "[vardune]\nDriver=PostgreSQL Unicode\nServername=127.0.0.1\nPort=" + std::to_string(port) +
                "\nDatabase=" + database + "\nSSLmode=disable\nConnSettings=SET client_encoding TO 'SQL_ASCII'\n");
  return true;
}

// unixODBC looks for odbcinst.ini in the ODBCSYSINI folder and takes ODBCINI as the user's source
// file, so the drivers and sources written above are found without touching the machine's own
// setup.
std::map<std::string, std::string> GatrionRoot::Environment() const {
  return {{"GATRION_ROOT", Path()}, {"ODBCSYSINI", Path()}, {"ODBCINI", m_dir.File("odbc.ini")}};
}

bool GatrionProcess::Start(const GatrionRoot& root, const std::vector<std::string>& args,
                           const std::map<std::string, std::string>& extraEnv, int fileLimit) {
  std::vector<std::string> argv{BuildProgramPath(kGatrionProgram)};
  argv.insert(argv.end(), args.begin(), args.end());
  ProcessOptions options;
  options.env = root.Environment();
  // Assigned last, so a test can override even the variables that lead to the root.
  for (const auto& [k, v] : extraEnv) options.env[k] = v;
  // A log of its own for each start, so a restarted service is read afresh.
  for (int n = 0;; ++n) {
    // The names run gatrion.log, gatrion-1.log, gatrion-2.log, and the first one not yet there is
    // taken.
    m_logFile = root.File("gatrion" + (n ? "-" + std::to_string(n) : std::string()) + ".log");
    if (!FileExists(m_logFile)) break;
  }
  // Making the file now also takes its name, so the next start under this root moves on to
  // another.
  WriteFile(m_logFile, "");
  options.outputFile = m_logFile;
  options.fileLimit = fileLimit;
  return m_process.Start(argv, options);
}

// The log is fetched anew at every poll. A service that dies early is not noticed here: the wait
// then lasts until the bound.
bool GatrionProcess::WaitForLog(const std::string& text, uint32_t boundMs) const {
  return WaitUntil([&] { return Log().find(text) != std::string::npos; }, boundMs);
}

uint16_t GatrionProcess::WaitForPort(uint32_t boundMs) const {
  const std::string mark = "Listening on TCP port ";
  if (!WaitForLog(mark, boundMs)) return 0;
  std::string log = Log();
  // atoi stops at the first character that is no digit, so "Listening on TCP port 5000" gives
  // 5000. The first such line in the log counts.
  return static_cast<uint16_t>(std::atoi(log.c_str() + log.find(mark) + mark.size()));
}

// A result of 0 stands for both failures: the process did not start, or it named no port in time.
uint16_t GatrionProcess::StartListening(const GatrionRoot& root, const std::vector<std::string>& args) {
  return Start(root, args) ? WaitForPort() : 0;
}

int RunGatrion(const GatrionRoot& root, const std::vector<std::string>& args, std::string* output,
               const std::map<std::string, std::string>& extraEnv, const std::string& cwd) {
  std::vector<std::string> argv{BuildProgramPath(kGatrionProgram)};
  argv.insert(argv.end(), args.begin(), args.end());
  ProcessOptions options;
  options.env = root.Environment();
  for (const auto& [k, v] : extraEnv) options.env[k] = v;
  options.cwd = cwd;
  ChildProcess child;
  if (!child.Start(argv, options)) return -1;
  int rc = child.Wait(-1);
  // Wait has already drained the pipe into the child's text, so the output is complete here.
  if (output) *output = child.Output();
  return rc;
}

namespace {

// Port 0 lets the system choose. The socket is closed again before the caller uses the number, so
// the port is not reserved.
uint16_t FreeLoopbackPort() {
  platform::SocketHandle s = platform::TcpListen(platform::InetAddr("127.0.0.1"), 0, 1);
  uint16_t port = platform::LocalPort(s);
  platform::CloseSocket(s);
  return port;
}

}  // namespace

// The destructor's body runs before the members are destroyed, so the stop happens while m_dir
// still exists.
PostgresServer::~PostgresServer() { Stop(); }

std::string PostgresServer::BinDir() {
  glob_t g{};
  std::string best;
  if (::glob("/usr/lib/postgresql/*/bin/initdb", 0, nullptr, &g) == 0) {
    // The highest version, compared as numbers ("9.6" sorts after "15" as text).
    int bestVersion = -1;
    for (size_t i = 0; i < g.gl_pathc; ++i) {
      std::string p = g.gl_pathv[i];
      // For "/usr/lib/postgresql/15/bin/initdb" the number starts behind the prefix and ends at
      // the slash, giving 15; "9.6" counts as 9.
      int v = std::atoi(p.c_str() + std::strlen("/usr/lib/postgresql/"));
      if (v > bestVersion) {
        bestVersion = v;
        best = p.substr(0, p.size() - std::strlen("/initdb"));
      }
    }
  }
  ::globfree(&g);
  // These folders carry no version and are tried only when no versioned one was found. Both
  // programs must be there, since the later steps need pg_ctl too.
  if (best.empty()) {
    for (const char* dir : {"/usr/lib/postgresql/bin", "/usr/local/pgsql/bin", "/usr/bin"})
      if (FileExists(std::string(dir) + "/initdb") && FileExists(std::string(dir) + "/pg_ctl")) return dir;
  }
  return best;
}

std::string PostgresServer::Pg(const std::string& program) const { return m_bin + "/" + program; }

// The steps build on each other: binaries, a folder the server's account owns, the cluster, a
// running server, the database and then the schema. Each return of false sets error first. A
// failure after the start leaves the server running until Stop or the destructor.
bool PostgresServer::Create(const std::string& password, std::string& error) {
  m_bin = BinDir();
  m_password = password;
  if (m_bin.empty()) {
    error = "no PostgreSQL server binaries";
    return false;
  }
  if (m_dir.Path().empty()) {
    error = "no temporary folder";
    return false;
  }
  // The server refuses to run as root; it runs as "nobody" then, in a
  // folder that account owns.
  passwd* pw = nullptr;
  if (::geteuid() == 0) {
    m_user = "nobody";
    pw = ::getpwnam(m_user.c_str());
    if (!pw || ::chown(m_dir.Path().c_str(), pw->pw_uid, pw->pw_gid) != 0) {
      error = "cannot hand the data folder to nobody";
      return false;
    }
  }
  ::chmod(m_dir.Path().c_str(), 0700);
  m_data = m_dir.File("data");
  std::string pwFile = m_dir.File("pw");
  // initdb reads the password from a file, so it does not appear in the command line. When run as
  // nobody, initdb must be able to open the file, hence the change of owner.
  WriteFile(pwFile, password + "\n");
  if (pw && ::chown(pwFile.c_str(), pw->pw_uid, pw->pw_gid) != 0) {
    error = "cannot hand the password file to nobody";
    return false;
  }
  ProcessOptions options;
  options.outputFile = m_dir.File("initdb.log");
  options.asUser = m_user;
  // SQL_ASCII with the C locale makes the server store bytes as they come, without conversion.
  // Under scram-sha-256 every connection needs the password, which is why Sql passes it on.
  if (RunProgram({Pg("initdb"), "-D", m_data, "-U", "vardune", "--pwfile=" + pwFile, "--auth=scram-sha-256", "-E",
                  "SQL_ASCII", "--locale=C"},
                 options) != 0) {
    error = "initdb failed: " + ReadFile(options.outputFile);
    return false;
  }
  if (!Start()) {
    error = "the server did not start: " + ReadFile(m_dir.File("server.log"));
    return false;
  }
  // template0 is the template from which PostgreSQL lets a new database choose its encoding and
  // locale freely.
  if (!Sql("CREATE DATABASE vardune ENCODING 'SQL_ASCII' LC_COLLATE 'C' LC_CTYPE 'C' TEMPLATE template0")) {
    error = "CREATE DATABASE failed";
    return false;
  }
  std::string schema = ReadFile(SourcePath("gatrion/sql/postgresql.sql"));
  // An empty file would run without an error, so a schema that could not be read has to be caught
  // here.
  if (schema.empty() || !Sql(schema)) {
    error = "the schema could not be loaded";
    return false;
  }
  return true;
}

// Calling this on a running server does nothing and counts as success.
bool PostgresServer::Start() {
  if (m_running) return true;
  ProcessOptions options;
  options.outputFile = m_dir.File("pg_ctl.log");
  options.asUser = m_user;
  // The port is chosen free at the start; another program may take it in
  // between, so a failed start tries a few others.
  for (int attempt = 0; attempt < 5; ++attempt) {
    // A restart tries its earlier port first, so odbc.ini files that name the port stay valid.
    // Only a failed attempt moves to a new one.
    if (m_port == 0 || attempt > 0) m_port = FreeLoopbackPort();
    // The -k option puts the Unix socket into the server's own folder, so the system's socket
    // folder is not needed.
    std::string settings = "-p " + std::to_string(m_port) + " -k " + m_dir.Path() + " -c listen_addresses=127.0.0.1";
    // With -w, pg_ctl returns only when the server is ready or 60 seconds are over, so a status of
    // 0 means that clients can connect.
    if (RunProgram(
            {Pg("pg_ctl"), "-D", m_data, "-o", settings, "-l", m_dir.File("server.log"), "-w", "-t", "60", "start"},
            options) == 0) {
      m_running = true;
      return true;
    }
  }
  return false;
}

bool PostgresServer::Stop() {
  if (!m_running) return true;
  // Cleared before the result is known: a failed stop is reported once and not tried again by the
  // destructor.
  m_running = false;
  ProcessOptions options;
  options.outputFile = m_dir.File("pg_ctl.log");
  options.asUser = m_user;
  // The "fast" mode ends open sessions instead of waiting for clients to leave.
  return RunProgram({Pg("pg_ctl"), "-D", m_data, "-m", "fast", "-w", "-t", "60", "stop"}, options) == 0;
}

// Every call uses the same file names, so calls on one server must not overlap.
bool PostgresServer::Sql(const std::string& sql) {
  std::string file = m_dir.File("query.sql");
  // The caller writes the file but psql may run as nobody, so it is made readable for all.
  WriteFile(file, sql);
  ::chmod(file.c_str(), 0644);
  // "vardune" does not exist until CREATE DATABASE has run, so that statement goes to "postgres",
  // which initdb makes. The text must begin with exactly these words to be sent there.
  std::string database = sql.rfind("CREATE DATABASE", 0) == 0 ? "postgres" : "vardune";
  ProcessOptions options;
  options.outputFile = m_dir.File("psql.log");
  options.asUser = m_user;
  options.env = {{"PGPASSWORD", m_password}};
  // Without ON_ERROR_STOP psql would go on after a failed statement and still exit with 0. The -X
  // option keeps a user's psqlrc out of it.
  return RunProgram({Pg("psql"), "-X", "-q", "-v", "ON_ERROR_STOP=1", "-h", "127.0.0.1", "-p", std::to_string(m_port),
                     "-U", "vardune", "-d", database, "-f", file},
                    options) == 0;
}

// Qt's offscreen platform lets the program run on a machine without a display.
bool StartPellory(ChildProcess& process, const std::string& workDir, const std::vector<std::string>& args) {
  std::vector<std::string> argv{BuildProgramPath(kPelloryProgram)};
  argv.insert(argv.end(), args.begin(), args.end());
  ProcessOptions options;
  options.cwd = workDir;
  options.env = {{"QT_QPA_PLATFORM", "offscreen"}};
  return process.Start(argv, options);
}

// On false the child may still be running; it ends when m_process is destroyed.
bool StandinGame::Start(const std::vector<std::string>& args, const ProcessOptions& options) {
  std::vector<std::string> argv{BuildProgramPath(kStandinGameProgram)};
  argv.insert(argv.end(), args.begin(), args.end());
  if (!m_process.Start(argv, options)) return false;
  std::string line;
  // WaitForLine only moves forward, so the data line has to be printed before the backup line.
  if (!m_process.WaitForLine("game server data port 127.0.0.1:", &line)) return false;
  m_dataPort = PortOfLine(line);
  bool backup = true;
  // A single "--no-backup" among the arguments turns this off; waiting for a backup line would
  // then be in vain.
  for (const std::string& a : args) backup &= a != "--no-backup";
  if (backup) {
    if (!m_process.WaitForLine("backup server port 127.0.0.1:", &line)) return false;
    m_backupPort = PortOfLine(line);
  }
  return m_dataPort != 0 && (!backup || m_backupPort != 0);
}

}  // namespace testsupport

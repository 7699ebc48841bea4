// The real program over TCP: registration, logins answered from SQLite and
// PostgreSQL through their ODBC drivers, the block file across a restart,
// the stop signals, a taken port and the systemd status reports.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "ServiceModule.h"
#include "TestSupport.h"
#include "platform/Registry.h"
#include "platform/Socket.h"
#include "platform/Text.h"
#include "testsupport/Require.h"

using namespace gatrion::service;
using namespace gatrion::service::test;

namespace {

// Only a data source name is given here. The database file behind it is handed to UseSqlite in
// SetUp, so logins go through the same kind of string that the settings use by default.
const std::map<std::string, std::string> kSqliteDatabase = {{"ConnectionString", "dsn=vardune;"}};

// A root with the demo accounts in SQLite, settings for a free port, a unit
// directory of its own and a systemctl that records its calls.
class SqliteRoot : public ::testing::Test {
 protected:
  // The steps build on one another: WriteSettings records the path in m_systemctl, so the script's
  // path has to be set before it runs. A test that needs another port or unit directory calls
  // WriteSettings again afterwards.
  void SetUp() override {
    TESTSUPPORT_NEED(!FindOdbcDriver("libsqlite3odbc.so").empty(), "the SQLite ODBC driver");
    ASSERT_TRUE(m_root.UseSqlite(m_root.File("accounts.db")));
    ASSERT_TRUE(CreateDemoAccounts(m_root.File("accounts.db")));
    std::filesystem::create_directories(m_root.File("units"));
    m_systemctl = m_root.File("fake-systemctl");
    // "$0" is the script's own path, so each call appends its arguments as one line to
    // "fake-systemctl.calls". The file grows over a whole test, which lets SystemctlCalls show
    // both which calls were made and their order.
    WriteFile(m_systemctl, "#!/bin/sh\necho \"$@\" >> \"$0.calls\"\n");
    ::chmod(m_systemctl.c_str(), 0755);
    // Port 0 lets the system pick a free port, so tests running side by side do not collide. A
    // test learns the real number from StartListening.
    WriteSettings(0);
  }
  // An empty unitDirectory stands for the fixture's own "units" directory. A test passes another
  // one to make the registration fail.
  void WriteSettings(uint16_t port, const std::string& unitDirectory = "") {
    m_root.WriteSettings(kSqliteDatabase,
                         {{"Port", std::to_string(port)},
                          {"UnitDirectory", unitDirectory.empty() ? m_root.File("units") : unitDirectory},
                          {"Systemctl", m_systemctl}});
  }
  // Builds a new store on the registry file at each call, because the program under test changes
  // that file from another process between the checks.
  platform::CRegistryStore Registry() const { return platform::CRegistryStore(m_root.File(kRegistryFileName)); }
  std::string Value(const char* key, const char* name) const {
    std::string v;
    return Registry().QueryString(key, name, v) == platform::kErrorSuccess ? v : std::string("<none>");
  }
  std::string UnitFile() const { return m_root.File("units/gatrion.service"); }
  std::string SystemctlCalls() const { return ReadFile(m_systemctl + ".calls"); }

  ServiceRoot m_root;
  std::string m_systemctl;
};

}  // namespace

TEST_F(SqliteRoot, RegistrationSwitchesWriteAndRemoveTheEntries) {
  std::string out;
  EXPECT_EQ(RunGatrion(m_root, {}, &out), 2) << out;  // no AppID entries: nothing runs
  EXPECT_EQ(out.find("Service started"), std::string::npos);

  ASSERT_EQ(RunGatrion(m_root, {"-RegServer"}, &out), 0) << out;
  EXPECT_EQ(Value(kAppIdKey, ""), "Gatrion");
  EXPECT_EQ(Value(kExeKey, "AppID"), kAppId);
  // LocalService is the value that tells a service registration from a plain server's, so it has
  // to be absent after "-RegServer".
  EXPECT_EQ(Value(kAppIdKey, "LocalService"), "<none>");
  EXPECT_FALSE(std::filesystem::exists(UnitFile()));

  ASSERT_EQ(RunGatrion(m_root, {"/service"}, &out), 0) << out;
  EXPECT_EQ(Value(kAppIdKey, "LocalService"), "Gatrion");
  EXPECT_EQ(Value(kAppIdKey, "ServiceParameters"), "-Service");
  std::string unit = ReadFile(UnitFile());
  // The unit carries the program's own absolute path, while GATRION_PROGRAM may go through links
  // or dots. Both sides have to be in canonical form to compare equal.
  EXPECT_NE(unit.find("ExecStart=\"" + std::filesystem::canonical(GATRION_PROGRAM).string() + "\"\n"),
            std::string::npos)
      << unit;
  EXPECT_NE(unit.find("GATRION_ROOT=" + m_root.Path()), std::string::npos) << unit;
  // One reload and nothing else: registering neither enables nor starts the unit. The first
  // "-RegServer" left no call behind either.
  EXPECT_EQ(SystemctlCalls(), "daemon-reload\n");

  // Registering again as a plain server takes the service out first.
  ASSERT_EQ(RunGatrion(m_root, {"-RegServer"}, &out), 0) << out;
  EXPECT_EQ(Value(kAppIdKey, "LocalService"), "<none>");
  EXPECT_FALSE(std::filesystem::exists(UnitFile()));
  // The first line is still the one from "/service". Taking the service out adds the other two:
  // the unit is stopped, and systemd reloads once its file is gone.
  EXPECT_EQ(SystemctlCalls(), "daemon-reload\nstop gatrion.service\ndaemon-reload\n");

  // The service is registered once more so that the unregistration has a unit file to remove as
  // well as registry keys.
  ASSERT_EQ(RunGatrion(m_root, {"-Service"}, &out), 0) << out;
  ASSERT_EQ(RunGatrion(m_root, {"-UNREGSERVER"}, &out), 0) << out;
  EXPECT_EQ(Registry().OpenKey(kAppIdKey), platform::kErrorFileNotFound);
  EXPECT_EQ(Registry().OpenKey(kExeKey), platform::kErrorFileNotFound);
  EXPECT_EQ(Registry().OpenKey(kAppIdRoot), platform::kErrorSuccess);  // "AppID" itself stays
  EXPECT_FALSE(std::filesystem::exists(UnitFile()));
  EXPECT_EQ(RunGatrion(m_root, {}, &out), 2) << out;
}

TEST_F(SqliteRoot, WithoutGatrionRootTheWorkingDirectoryIsTheRoot) {
  std::string out;
  // The working directory is passed with a ".." in it. The unit must hold the resolved path, so
  // the check below compares against the canonical form of the root.
  ASSERT_EQ(RunGatrion(m_root, {"-Service"}, &out, {{"GATRION_ROOT", ""}}, m_root.Path() + "/gameserver/.."), 0) << out;
  EXPECT_EQ(Value(kAppIdKey, "LocalService"), "Gatrion");
  // The unit names the root as an absolute path of its own.
  EXPECT_NE(ReadFile(UnitFile()).find("WorkingDirectory=" + std::filesystem::canonical(m_root.Path()).string() + "\n"),
            std::string::npos)
      << ReadFile(UnitFile());
}

TEST_F(SqliteRoot, RegistrationFailuresAreReportedOnStandardError) {
  std::string out;
  // With the unit directory missing the unit file cannot be created, which is reported as a
  // service manager that cannot be opened.
  WriteSettings(0, m_root.File("no-such-dir"));
  EXPECT_NE(RunGatrion(m_root, {"-Service"}, &out), 0);
  EXPECT_NE(out.find("Gatrion: Couldn't open service manager"), std::string::npos) << out;

  // A unit that cannot be removed: the directory is fine, the file is not ours to delete.
  WriteSettings(0);
  ASSERT_EQ(RunGatrion(m_root, {"-Service"}, &out), 0) << out;
  // Deleting a file takes write permission on its directory, not on the file, so mode 0555 on
  // "units" blocks the removal while the unit stays readable. The mode is put back afterwards so
  // that the directory can be cleaned up.
  if (::geteuid() != 0) {  // root may delete anything
    ::chmod(m_root.File("units").c_str(), 0555);
    EXPECT_EQ(RunGatrion(m_root, {"-UnregServer"}, &out), 1);  // the unit is still there
    EXPECT_NE(out.find("Gatrion: Couldn't open service manager"), std::string::npos) << out;
    ::chmod(m_root.File("units").c_str(), 0755);
  }
}

TEST_F(SqliteRoot, EveryRegistrationFailureHasItsTextAndAFailedExit) {
  // A root whose name holds a line end cannot be written into a unit file.
  std::string oddRoot = m_root.File("odd\nroot");
  // GATRION_ROOT will point at this directory, and the program reads its settings from its root.
  // It therefore needs a copy of gatrion.ini, which still names the fixture's unit directory and
  // systemctl.
  std::filesystem::create_directories(oddRoot);
  std::filesystem::copy_file(m_root.File("gatrion.ini"), oddRoot + "/gatrion.ini");
  // A unit path that is a directory cannot be deleted, not even by root.
  auto unitIsADirectory = [this] { std::filesystem::create_directories(UnitFile() + "/keep"); };
  // The unit exists but cannot be opened, which has to give a different text from a unit that
  // opens and cannot be deleted.
  auto unitIsUnreadable = [this] {
    WriteFile(UnitFile(), "[Unit]\n");
    ::chmod(UnitFile().c_str(), 0);
  };
  // One failing registration: prepare sets up the obstacle, args is the command line, and text is
  // what must appear in the output. An empty root keeps the fixture's own root.
  struct Case {
    const char* what;
    std::function<void()> prepare;
    std::vector<std::string> args;
    std::string root;
    const char* text;
    // True when the failure also happens to root, so the case can run under any user. False skips
    // it for root, whom file modes do not stop.
    bool rootMayDoIt;
  } cases[] = {
      {"unit text", [] {}, {"-Service"}, oddRoot, "Gatrion: Couldn't create service", true},
      {"unit removal", unitIsADirectory, {"-UnregServer"}, "", "Gatrion: Service could not be deleted", true},
      {"removal before a new registration",
       unitIsADirectory,
       {"-RegServer"},
       "",
       "Gatrion: Service could not be deleted",
       true},
      {"unit unreadable", unitIsUnreadable, {"-UnregServer"}, "", "Gatrion: Couldn't open service", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.rootMayDoIt && ::geteuid() == 0) continue;  // root reads any file
    // Each case starts without a unit. remove_all is needed because the case before may have left
    // a directory with "keep" inside, where a plain remove would fail and the next WriteFile could
    // not create its file.
    std::filesystem::remove_all(UnitFile());
    c.prepare();
    std::string out;
    std::map<std::string, std::string> env;
    if (!c.root.empty()) env["GATRION_ROOT"] = c.root;
    EXPECT_EQ(RunGatrion(m_root, c.args, &out, env), 1) << out;
    EXPECT_NE(out.find(c.text), std::string::npos) << out;
    std::filesystem::remove_all(UnitFile());
  }
}

TEST_F(SqliteRoot, ASwitchWithTextBehindItStartsTheProgramInstead) {
  std::string out;
  ASSERT_EQ(RunGatrion(m_root, {"-Service"}, &out), 0) << out;  // registered as a service
  // The arguments are joined with a space before they are scanned, so the line reads "-UnregServer
  // now". Text behind the switch means that it does not count, and the program goes on to start as
  // registered.
  GatrionProcess p;
  // Not started by systemd: the service falls back to a plain process and logs to standard error.
  ASSERT_NE(p.StartListening(m_root, {"-UnregServer", "now"}), 0) << p.Log();
  p.Signal(SIGTERM);
  EXPECT_EQ(p.Wait(), 0) << p.Log();
  EXPECT_EQ(Value(kAppIdKey, "LocalService"), "Gatrion");  // the unregistration never ran
  EXPECT_TRUE(std::filesystem::exists(UnitFile()));
}

TEST_F(SqliteRoot, LoginsAreAnsweredFromTheSqliteDatabase) {
  ASSERT_EQ(RunGatrion(m_root, {"-RegServer"}), 0);
  GatrionProcess p;
  uint16_t port = p.StartListening(m_root);
  ASSERT_NE(port, 0) << p.Log();
  EXPECT_NE(p.Log().find("Service started"), std::string::npos);

  CertifyClient gameServer;
  ASSERT_TRUE(gameServer.Connect(port));
  // code is the answer to the login: 0 accepts it and 1 refuses it. A wrong password and an
  // unknown account get the same 1, so the client cannot tell them apart.
  struct Case {
    const char* account;
    const char* password;
    int code;
  } cases[] = {
      {"Alice", "secret1", 0},  {"bob", "hunter2", 0},  // the name matches without regard to case
      {"Alice", "Secret1", 1},                          // the password does not
      {"Carol", "x", 1},                                // no row
      {"Bob'--", "hunter2", 1},
  };
  // All the logins travel over one connection, so a refused login must not end it: the password
  // checks below still use it.
  for (const Case& c : cases) EXPECT_EQ(gameServer.Login(c.account, c.password), c.code) << c.account;
  // Password checks read the same rows.
  EXPECT_EQ(gameServer.CheckPassword("ALICE", "secret1"), 0);
  // "secret" is the stored "secret1" without its last character; a match on the leading part alone
  // would wrongly accept it.
  EXPECT_EQ(gameServer.CheckPassword("Alice", "secret"), 1);
  EXPECT_EQ(gameServer.CheckPassword("Nobody", "secret1"), 1);

  p.Signal(SIGTERM);
  EXPECT_EQ(p.Wait(), 0) << p.Log();
}

TEST_F(SqliteRoot, StopSignalsEndTheServiceCleanlyAndTheBlockFileSurvivesARestart) {
  ASSERT_EQ(RunGatrion(m_root, {"-RegServer"}), 0);
  for (int sig : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(sig);
    // Removes the file left by the pass for the signal before. Otherwise a block found after the
    // restart could come from SIGTERM's pass and hide a SIGINT that saved nothing.
    std::filesystem::remove(m_root.File("BlockList.dat"));
    GatrionProcess p;
    uint16_t port = p.StartListening(m_root);
    ASSERT_NE(port, 0) << p.Log();
    {
      // The inner block closes both clients before the signal is sent, so the stop is tried
      // without open connections from this test.
      CertifyClient tool;
      ASSERT_TRUE(tool.Connect(port));
      EXPECT_EQ(tool.SetBlock("Alice", 5), 203);
      CertifyClient gameServer;
      ASSERT_TRUE(gameServer.Connect(port));
      // The password is right, yet the answer is the 5 set by the other client: a block applies to
      // all connections at once and its own code is what the login returns.
      EXPECT_EQ(gameServer.Login("Alice", "secret1"), 5);
    }
    p.Signal(sig);
    EXPECT_EQ(p.Wait(), 0) << p.Log();

    GatrionProcess again;
    // The port is read again because Port 0 may give the second process a different one.
    port = again.StartListening(m_root);
    ASSERT_NE(port, 0) << again.Log();
    CertifyClient tool;
    ASSERT_TRUE(tool.Connect(port));
    // The block was set for "Alice" and is found as "ALICE", so the names in the reloaded list
    // also match without regard to case.
    EXPECT_EQ(tool.FindBlock("ALICE"), 205);
    CertifyClient gameServer;
    ASSERT_TRUE(gameServer.Connect(port));
    EXPECT_EQ(gameServer.Login("Alice", "secret1"), 5);
    // Bob shows that the reloaded list blocks the named account only, and that the restarted
    // service still reaches its database.
    EXPECT_EQ(gameServer.Login("Bob", "hunter2"), 0);
    again.Signal(SIGTERM);
    EXPECT_EQ(again.Wait(), 0) << again.Log();
  }
}

TEST_F(SqliteRoot, ATakenPortEndsTheStartWithErrorOccor) {
  // This socket stays open until the program has ended. Closing it sooner would free the port and
  // let the start succeed.
  platform::SocketHandle taken = platform::TcpListen(0, 0, 5);
  ASSERT_NE(taken, platform::kNoSocket);
  WriteSettings(platform::LocalPort(taken));
  // Without a registration the program would end with 2 before it tried the port, and the test
  // would not reach the case it is about.
  ASSERT_EQ(RunGatrion(m_root, {"-RegServer"}), 0);
  GatrionProcess p;
  ASSERT_TRUE(p.Start(m_root));
  EXPECT_NE(p.Wait(), 0);
  std::string log = p.Log();
  EXPECT_NE(log.find("Error Occor"), std::string::npos) << log;
  EXPECT_EQ(log.find("Service started"), std::string::npos) << log;
  platform::CloseSocket(taken);
}

TEST_F(SqliteRoot, StartedBySystemdItReportsReadyAndStopping) {
  ASSERT_EQ(RunGatrion(m_root, {"-Service"}), 0);
  std::string path = m_root.File("notify");
  // Datagrams keep their boundaries, so one recv returns exactly one report, even when several are
  // already waiting.
  int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // sun_path is a short fixed array. Without this check snprintf would cut a long temporary path
  // and the socket would be bound under another name than the one given to the program.
  ASSERT_LT(path.size(), sizeof addr.sun_path);
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // A report that does not come within 60 seconds makes recv fail. next() then returns an empty
  // string and the comparison fails, where the test would otherwise hang.
  timeval tv{60, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  auto next = [fd]() {
    char buf[512];
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
  };

  GatrionProcess p;
  // The socket is bound before the program starts, since the first report is sent early and would
  // be lost without a receiver.
  ASSERT_TRUE(p.Start(m_root, {}, {{"NOTIFY_SOCKET", path}}));
  EXPECT_EQ(next(), "STATUS=Starting");
  std::string ready = next();
  ASSERT_EQ(ready.rfind("READY=1\nSTATUS=Listening on TCP port ", 0), 0u) << ready;
  // The port is the text behind the last space: a report ending in "TCP port 40123" gives 40123.
  // The check above has already made sure that the report has this form.
  uint16_t port = static_cast<uint16_t>(std::stoi(ready.substr(ready.rfind(' ') + 1)));
  CertifyClient gameServer;
  ASSERT_TRUE(gameServer.Connect(port));
  EXPECT_EQ(gameServer.Login("Alice", "secret1"), 0);
  // As a service its log goes to the system log, not to standard error.
  EXPECT_EQ(p.Log().find("Service started"), std::string::npos);

  p.Signal(SIGTERM);
  // Only the beginning is compared, so the report may carry further lines after STOPPING=1.
  EXPECT_EQ(next().rfind("STOPPING=1", 0), 0u);
  EXPECT_EQ(next(), "STATUS=Stopped");
  EXPECT_EQ(p.Wait(), 0) << p.Log();
  ::close(fd);
}

TEST(PostgresEndToEnd, LoginsFromPostgresAndRecoveryAfterTheDatabaseWasStopped) {
  TESTSUPPORT_NEED(!PostgresServer::BinDir().empty(), "the PostgreSQL server binaries");
  ASSERT_FALSE(FindOdbcDriver("psqlodbcw.so").empty()) << "odbc-postgresql is missing";
  // The semicolon would end the value in a connection string, so this password works only if it is
  // braced there. It also has to come through the settings file in quotes.
  const std::string password = "Pg-test;pass";
  PostgresServer db;
  std::string error;
  ASSERT_TRUE(db.Create(password, error)) << error;
  // The third name is "김철수" in code page 949.
  ASSERT_TRUE(
      db.Sql("INSERT INTO DB_Battle_Event VALUES ('Alice', 'secret1'), ('Bob', 'hunter2'), "
             "(E'\\xB1\\xE8\\xC3\\xB6\\xBC\\xF6', 'pw949')"));

  ServiceRoot root;
  ASSERT_TRUE(root.UsePostgres(db.Port(), "vardune"));
  root.WriteSettings({{"ConnectionString", "dsn=vardune;"}, {"User", "vardune"}, {"Password", "\"" + password + "\""}},
                     {{"Port", "0"}});
  ASSERT_EQ(RunGatrion(root, {"-RegServer"}), 0);
  // The driver keeps the client encoding it reads from ConnSettings and never
  // frees it: ten bytes a connection, not ours to mend.
  std::string suppressions = root.File("lsan.supp");
  ASSERT_TRUE(WriteFile(suppressions, "leak:psqlodbcw.so\n"));
  GatrionProcess p;
  ASSERT_TRUE(p.Start(root, {}, {{"LSAN_OPTIONS", "suppressions=" + suppressions + ":print_suppressions=0"}}));
  // The environment has to be passed in, so Start and WaitForPort are called one after the other
  // here in place of StartListening.
  uint16_t port = p.WaitForPort();
  ASSERT_NE(port, 0) << p.Log();
  CertifyClient gameServer;
  ASSERT_TRUE(gameServer.Connect(port));
  EXPECT_EQ(gameServer.Login("Alice", "secret1"), 0);
  EXPECT_EQ(gameServer.Login("BOB", "hunter2"), 0);
  EXPECT_EQ(gameServer.Login("Carol", "secret1"), 1);
  // The name is sent as code page 949 bytes, the same six that the INSERT wrote: B1 E8 C3 B6 BC
  // F6. It matches only if neither the driver nor the service converts them on the way.
  EXPECT_EQ(gameServer.Login(platform::Utf8ToCp949("김철수"), "pw949"), 0) << p.Log();
  // Keeps the log up to this point. Cutting its length off the later log leaves just the text
  // written while the database was down.
  std::string before = p.Log();

  ASSERT_TRUE(db.Stop());
  // The client gets the same 1 as for a wrong password; that the database is down shows in the log
  // alone.
  EXPECT_EQ(gameServer.Login("Alice", "secret1"), 1);
  std::string during = p.Log().substr(before.size());
  EXPECT_NE(during.find("Connection refused\n"), std::string::npos) << during;  // the provider's description

  ASSERT_TRUE(db.Start());
  // The first login after the restart must succeed in the same process and on the same client
  // connection, so the service has to reconnect by itself.
  EXPECT_EQ(gameServer.Login("Alice", "secret1"), 0) << p.Log();

  p.Signal(SIGTERM);
  EXPECT_EQ(p.Wait(), 0) << p.Log();
  // This looks at the whole log, including the connection errors from the outage, whose text comes
  // from the driver and could quote the connection string.
  EXPECT_EQ(p.Log().find(password), std::string::npos);
}

// Our programs as the other folders' tests start them: the certification
// service on a SQLite account database, a private PostgreSQL, the stand-in
// game server.
#include <gtest/gtest.h>
#include <signal.h>

#include "platform/Socket.h"
#include "testsupport/Odbc.h"
#include "testsupport/Programs.h"
#include "testsupport/Require.h"

namespace {

using namespace testsupport;

TEST(Programs, TheServiceListensOnASqliteDatabaseAndStopsOnSigterm) {
  TESTSUPPORT_NEED(!FindOdbcDriver(kSqliteOdbcDriver).empty(), "the SQLite ODBC driver");
  GatrionRoot root;
  root.AdmitLoopbackNetwork();
  // The data source and the accounts below must name the same file, as only that path links them.
  ASSERT_TRUE(root.UseSqlite(root.File("accounts.db")));
  ASSERT_TRUE(CreateNumberedAccounts(root.File("accounts.db"), 3));
  // Port 0 leaves the choice to the system, so parallel runs do not collide, and StartListening
  // reads the real number from the log. /bin/true takes the place of systemctl: it succeeds and
  // changes nothing on the machine.
  root.WriteSettings({{"ConnectionString", "dsn=vardune;"}},
                     {{"Port", "0"}, {"UnitDirectory", root.Path()}, {"Systemctl", "/bin/true"}});
  std::string out;
  ASSERT_EQ(RunGatrion(root, {"-RegServer"}, &out), 0) << out;
  GatrionProcess service;
  uint16_t port = service.StartListening(root);
  ASSERT_NE(port, 0) << service.Log();
  platform::SocketHandle s = platform::TcpSocket();
  EXPECT_EQ(platform::TcpConnect(s, platform::InetAddr("127.0.0.1"), port), 0);
  platform::CloseSocket(s);
  service.Signal(SIGTERM);
  // A process that SIGTERM simply kills would give 128 + 15 = 143, so 0 shows an orderly end.
  EXPECT_EQ(service.Wait(), 0) << service.Log();
}

TEST(Programs, APrivatePostgresServerTakesTheSchemaAndStops) {
  TESTSUPPORT_NEED(!PostgresServer::BinDir().empty(), "the PostgreSQL server");
  PostgresServer pg;
  std::string error;
  ASSERT_TRUE(pg.Create("pw-of-the-test", error)) << error;
  EXPECT_NE(pg.Port(), 0);
  EXPECT_TRUE(pg.Sql("INSERT INTO DB_Battle_Event VALUES ('Alice', 'secret1')"));
  // A statement that the server refuses must come back as false, not just land in psql's log.
  EXPECT_FALSE(pg.Sql("INSERT INTO no_such_table VALUES (1)"));
  // Stopped by hand because the destructor drops the result.
  EXPECT_TRUE(pg.Stop());
}

TEST(Programs, TheStandInNamesItsPorts) {
  StandinGame game;
  // Without "--no-backup", Start waits for both port lines, so both numbers are known afterwards.
  ASSERT_TRUE(game.Start({"--data-port", "0", "--backup-port", "0", "--keepalive", "0"}));
  EXPECT_NE(game.DataPort(), 0);
  EXPECT_NE(game.BackupPort(), 0);
  EXPECT_EQ(game.Process().Terminate(), 0);
}

}  // namespace

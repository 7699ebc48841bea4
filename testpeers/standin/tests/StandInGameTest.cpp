// The combined stand-in program as run.sh starts it, before the operators'
// server is up and with no console: both protocols answer, and it keeps
// serving after the end of its standard input until SIGTERM.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "FakeOpsServer.h"
#include "testpeers/standin/AskDataServer.h"
#include "testsupport/Programs.h"

using testpeers::OpsPacket;
using testpeers::test::FakeOpsServer;
using testsupport::ChildProcess;
using testsupport::StandinGame;

namespace {
int32_t IntAt(const std::vector<uint8_t>& h, size_t at) {
  int32_t v;
  std::memcpy(&v, h.data() + at, 4);
  return v;
}
}  // namespace

TEST(StandInGame, AnswersBothProtocolsUntilTerminated) {
  FakeOpsServer ops;  // bound, not listening yet: connects are refused
  StandinGame game;
  ASSERT_TRUE(game.Start({"--data-port", "0", "--backup-port", "0", "--keepalive", "0", "--ops-port",
                          std::to_string(ops.Port()), "--ops-retry", "50"}));
  ChildProcess& child = game.Process();
  uint16_t dataPort = game.DataPort();
  uint16_t backupPort = game.BackupPort();
  ASSERT_TRUE(child.WaitForLine("demo world: accounts tester01"));
  ASSERT_TRUE(child.WaitForLine("is not up"));

  // Data side: a live record from the game server, a list from the backup server.
  std::vector<uint8_t> h = testpeers::AskDataServer(dataPort, 111, "Knight01");
  ASSERT_EQ(h.size(), 64u);
  EXPECT_EQ(h[0], 111);
  EXPECT_EQ(IntAt(h, 33), 0);
  EXPECT_EQ(IntAt(h, 21), 10240);
  h = testpeers::AskDataServer(backupPort, 105, "tester01");
  ASSERT_EQ(h.size(), 64u);
  EXPECT_EQ(h[0], 105);
  EXPECT_EQ(IntAt(h, 21), -2) << "no path given: nothing archived under it";

  // Operators' side, once its server is up: hello, a reboot answered with the
  // status, a pushed file's open answered with its handle.
  ops.Listen();
  ASSERT_TRUE(ops.Accept());
  OpsPacket p;
  ASSERT_TRUE(ops.Receive(p));
  EXPECT_EQ(p.code, 1);
  ASSERT_TRUE(child.WaitForLine("connected to the operators' server"));

  OpsPacket reboot;
  reboot.code = 3;
  reboot.account = "REBOOTWORD";
  ASSERT_TRUE(ops.Send(reboot));
  ASSERT_TRUE(ops.Receive(p));
  EXPECT_EQ(p.code, 3);
  EXPECT_EQ(p.result, 1) << "rebooting";

  OpsPacket open;
  open.code = 8;
  open.body = testpeers::Field("c:\\game\\data\\notice.txt", 517);
  testpeers::PutU32(open.body, 517, 0);
  testpeers::PutU32(open.body, 521, 5);
  ASSERT_TRUE(ops.Send(open));
  ASSERT_TRUE(ops.Receive(p));
  EXPECT_EQ(p.code, 8);
  EXPECT_EQ(p.result, 0);
  EXPECT_FALSE(p.account.empty()) << "the transfer handle";
  EXPECT_TRUE(child.WaitForLine("open c:\\game\\data\\notice.txt"));

  // Still serving data after all that.
  EXPECT_EQ(testpeers::AskDataServer(dataPort, 110, "tester01").size(), 64u);

  EXPECT_EQ(child.Terminate(), 0) << "a clean exit";
  bool stopped = false;
  for (const auto& l : child.Lines()) stopped |= l == "stopped";
  EXPECT_TRUE(stopped);
}

// Without --ops-port it is the data side alone: nothing is tried towards an
// operators' server, and console lines say so.
TEST(StandInGame, ServesTheDemoWorldAloneUntilTerminated) {
  StandinGame game;
  ASSERT_TRUE(game.Start({"--data-port", "0", "--no-backup", "--keepalive", "0"}));
  ChildProcess& child = game.Process();
  uint16_t port = game.DataPort();

  std::vector<uint8_t> h = testpeers::AskDataServer(port, 110, "tester01");
  ASSERT_EQ(h.size(), 64u);
  EXPECT_EQ(h[0], 110);
  EXPECT_EQ(IntAt(h, 33), 0);
  EXPECT_EQ(IntAt(h, 21), 3495);

  EXPECT_EQ(child.Terminate(), 0) << "a clean exit";
  for (const auto& l : child.Lines()) {
    EXPECT_EQ(l.find("backup server"), std::string::npos) << l;
    EXPECT_EQ(l.find("operators' server"), std::string::npos) << l;
  }
}

TEST(StandInGame, RefusesBadOptionsAndOtherMachines) {
  struct Row {
    std::vector<std::string> args;
  } rows[] = {{{"--ops-host", "10.0.0.1", "--ops-port", "5000"}}, {{"--data-address", "0.0.0.0"}}, {{"--bogus"}}};
  for (const auto& r : rows) {
    ChildProcess child;
    std::vector<std::string> argv{testsupport::BuildProgramPath(testsupport::kStandinGameProgram)};
    argv.insert(argv.end(), r.args.begin(), r.args.end());
    testsupport::ProcessOptions options;
    options.withErrors = false;  // the usage text names the port options
    ASSERT_TRUE(child.Start(argv, options));
    EXPECT_FALSE(child.WaitForLine("port")) << r.args[0] << ": nothing is served";
    EXPECT_EQ(child.Terminate(), 2) << r.args[0] << ": exited by itself with 2";
  }
}

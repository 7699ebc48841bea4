#include "testpeers/standin/OpsLink.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "FakeOpsServer.h"
#include "testsupport/Wait.h"

using testpeers::COpsLink;
using testpeers::OpsLinkOptions;
using testpeers::OpsPacket;
using testpeers::test::FakeOpsServer;

namespace {

using testsupport::WaitUntil;

struct Told {
  std::mutex mu;
  std::vector<std::string> lines;
  void operator()(const std::string& s) {
    std::lock_guard<std::mutex> lock(mu);
    lines.push_back(s);
  }
  int Count(const std::string& text) {
    std::lock_guard<std::mutex> lock(mu);
    int n = 0;
    for (const auto& l : lines) n += l.find(text) != std::string::npos;
    return n;
  }
};

// A link towards a listening fake server, configured but not yet connected;
// the hello is left out so the first packet the server reads is the test's.
struct LinkToServer {
  FakeOpsServer server;
  COpsLink link;
  explicit LinkToServer(const std::string& rebootWord = "") {
    server.Listen();
    OpsLinkOptions o;
    o.port = server.Port();
    o.hello = false;
    o.answers.rebootWord = rebootWord;
    link.Configure(o);
  }
};

}  // namespace

TEST(OpsLink, OptionsAreTakenOrRefused) {
  struct Row {
    std::vector<std::string> args;
    int result;
  } rows[] = {
      {{"--ops-port", "5000"}, 1},
      {{"--ops-port", "0"}, -1},
      {{"--ops-port", "65536"}, -1},
      {{"--ops-port"}, -1},
      {{"--ops-host", "127.0.0.2"}, 1},
      {{"--ops-host", "192.168.1.1"}, -1},
      {{"--ops-host", "0.0.0.0"}, -1},
      {{"--ops-local", "127.0.0.9"}, 1},
      {{"--ops-local", "10.1.1.1"}, -1},
      {{"--ops-retry", "100"}, 1},
      {{"--ops-retry", "0"}, -1},
      {{"--open", "-3"}, 1},
      {{"--data", "1"}, 1},
      {{"--end", "x"}, -1},
      {{"--no-hello"}, 1},
      {{"--no-report-reboot"}, 1},
      {{"--report-reboot"}, 1},
      {{"--data-port", "6100"}, 0},
      {{"--reboot-word", "W0RD"}, 1},
      {{"--reboot-word", ""}, -1},
      {{"--reboot-word", "sixteen-letters!"}, -1},
  };
  for (const auto& r : rows) {
    std::vector<char*> argv{const_cast<char*>("prog")};
    for (const auto& a : r.args) argv.push_back(const_cast<char*>(a.c_str()));
    OpsLinkOptions o;
    int i = 1;
    EXPECT_EQ(testpeers::ParseOpsOption(static_cast<int>(argv.size()), argv.data(), i, o), r.result) << r.args[0];
    if (r.result == 1) {
      EXPECT_EQ(static_cast<size_t>(i), r.args.size()) << r.args[0] << ": the value was taken too";
    }
  }
  OpsLinkOptions defaults;
  EXPECT_TRUE(defaults.answers.reportReboot) << "a reboot command is answered with the status by default";
  EXPECT_TRUE(defaults.hello);
  EXPECT_EQ(defaults.port, 0) << "no operators' side unless a port is given";
}

// Started before the operators' server: it keeps trying (and says so once),
// connects with its hello when the server listens, and after the server
// dropped it, connects and says hello again.
TEST(OpsLink, TriesUntilTheServerListensAndAgainAfterADrop) {
  FakeOpsServer server;
  Told told;
  COpsLink link([&](const std::string& s) { told(s); });
  OpsLinkOptions o;
  o.port = server.Port();
  o.retryMs = 20;
  link.Configure(o);

  EXPECT_FALSE(link.Tick());
  ASSERT_TRUE(WaitUntil([&] { return !link.Tick() && link.Attempts() >= 3; }));
  EXPECT_EQ(link.Connects(), 0);
  EXPECT_EQ(told.Count("is not up"), 1) << "the failure is told once, not at every try";

  server.Listen();
  ASSERT_TRUE(WaitUntil([&] { return link.Tick(); }));
  ASSERT_TRUE(server.Accept());
  OpsPacket p;
  ASSERT_TRUE(server.Receive(p));
  EXPECT_EQ(p.code, 1) << "hello";

  server.Drop();
  ASSERT_TRUE(WaitUntil([&] { return link.Tick() && link.Connects() == 2; }));
  EXPECT_EQ(told.Count("went away"), 1);
  ASSERT_TRUE(server.Accept());
  ASSERT_TRUE(server.Receive(p));
  EXPECT_EQ(p.code, 1) << "hello again";

  OpsLinkOptions off;
  COpsLink none;
  none.Configure(off);
  EXPECT_FALSE(none.Tick());
  EXPECT_EQ(none.Attempts(), 0) << "port 0: nothing is tried";
}

// A reboot command with another word than the expected one is ignored; the
// abort and the command with the right word are answered.
TEST(OpsLink, OnlyTheExpectedRebootWordIsObeyed) {
  LinkToServer t("W0RD");
  FakeOpsServer& server = t.server;
  COpsLink& link = t.link;
  ASSERT_TRUE(link.Tick());
  ASSERT_TRUE(server.Accept());

  // Wrong word, then an abort, then the right word: the statuses must come
  // as 0 (the abort) and 1, with nothing for the first command.
  OpsPacket reboot, abort;
  reboot.code = 3;
  reboot.account = "WRONG";
  abort.code = 7;
  ASSERT_TRUE(server.Send(reboot));
  ASSERT_TRUE(server.Send(abort));
  reboot.account = "W0RD";
  ASSERT_TRUE(server.Send(reboot));
  OpsPacket p;
  ASSERT_TRUE(server.Receive(p));
  EXPECT_EQ(p.code, 3);
  EXPECT_EQ(p.result, 0) << "the abort's status comes first";
  ASSERT_TRUE(server.Receive(p));
  EXPECT_EQ(p.code, 3);
  EXPECT_EQ(p.result, 1);
  auto got = link.Ops().Snapshot().rebootWords;
  EXPECT_EQ(got, (std::vector<std::string>{"WRONG", "W0RD"})) << "both are recorded";
}

// The console lines go out as the operators' protocol; a question waits for
// its answer and shows it.
TEST(OpsLink, ConsoleCommandsReachTheOperatorsServer) {
  LinkToServer t;
  FakeOpsServer& server = t.server;
  COpsLink& link = t.link;

  EXPECT_EQ(testpeers::RunOpsCommand(link.Ops(), "rebooting 1"), "rebooting: not connected");
  ASSERT_TRUE(link.Tick());
  ASSERT_TRUE(server.Accept());

  EXPECT_EQ(testpeers::RunOpsCommand(link.Ops(), ""), "");
  EXPECT_NE(testpeers::RunOpsCommand(link.Ops(), "reboot now").find("unknown command"), std::string::npos);
  EXPECT_EQ(testpeers::RunOpsCommand(link.Ops(), "rebooting 1"), "rebooting: sent 1");
  OpsPacket p;
  ASSERT_TRUE(server.Receive(p));
  EXPECT_EQ(p.code, 3);
  EXPECT_EQ(p.result, 1);

  auto asked =
      std::async(std::launch::async, [&] { return testpeers::RunOpsCommand(link.Ops(), "session gm01 127.0.0.5"); });
  ASSERT_TRUE(server.Receive(p));
  EXPECT_EQ(p.code, 131);
  EXPECT_EQ(p.account, "gm01");
  EXPECT_EQ(testpeers::FieldText(p.body, 0, 16), "127.0.0.5");
  OpsPacket answer;
  answer.code = 131;
  answer.sequence = p.sequence;
  answer.parameter = 4;
  ASSERT_TRUE(server.Send(answer));
  EXPECT_EQ(asked.get(), "session: reply result 0 level 4");

  asked =
      std::async(std::launch::async, [&] { return testpeers::RunOpsCommand(link.Ops(), "action 112 gm01 127.0.0.5"); });
  ASSERT_TRUE(server.Receive(p));
  EXPECT_EQ(p.code, 132);
  ASSERT_GE(p.body.size(), 1u);
  EXPECT_EQ(static_cast<uint8_t>(p.body[0]), 112);
  answer.code = 132;
  answer.sequence = p.sequence;
  answer.result = 3;
  ASSERT_TRUE(server.Send(answer));
  EXPECT_EQ(asked.get(), "action: reply result 3");
}

// Shared fixture of the core tests: a private working directory (the server
// reads and writes its files and day logs there), a server on a free
// loopback port, a sink that records the window events, and polling waits.
#pragma once
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "pellory/ServerSelect.h"
#include "platform/Socket.h"
#include "platform/Text.h"
#include "platform/Time.h"
#include "testpeers/gameserver/GameServerOps.h"
#include "testpeers/opsclient/OpsClient.h"
#include "testsupport/TempDir.h"
#include "testsupport/Wait.h"

namespace pellory_test {

using pellory::CServerSelect;
using testpeers::COpsClient;
using testpeers::OpsPacket;

using testsupport::WaitUntil;

// Collects what the server reports so that a test can check it later. Callbacks may arrive while
// the test thread is reading, so the counters are atomic and the two vectors are guarded by mu.
class RecordingSink : public pellory::IServerEvents {
 public:
  void OnOperatorChanged() override { ++operatorChanged; }
  void OnServerChanged() override { ++serverChanged; }
  void OnTransferProgress(const pellory::TransferProgress& p) override {
    std::lock_guard<std::mutex> lk(mu);
    progress.push_back(p);
  }
  void OnLogLine(int, const std::string& line) override {
    std::lock_guard<std::mutex> lk(mu);
    lines.push_back(line);
  }
  // Returns a copy made under the lock, so the caller can go through it while further events are
  // added.
  std::vector<pellory::TransferProgress> Progress() {
    std::lock_guard<std::mutex> lk(mu);
    return progress;
  }
  std::vector<std::string> Lines() {
    std::lock_guard<std::mutex> lk(mu);
    return lines;
  }
  std::atomic<int> operatorChanged{0}, serverChanged{0};
  std::mutex mu;
  std::vector<pellory::TransferProgress> progress;
  std::vector<std::string> lines;
};

// Bytes of a "UD" table file, written by the tests themselves.
inline std::string TableRecord(int type, const std::string& data) {
  // A record is one type byte, a 16-bit length with the low byte first, then the data. For 300
  // bytes (0x012C) the length is written as 2C 01. Data must stay below 65,536 bytes to fit.
  std::string r(1, static_cast<char>(type));
  uint16_t len = static_cast<uint16_t>(data.size());
  r += static_cast<char>(len & 0xFF);
  r += static_cast<char>(len >> 8);
  return r + data;
}

// Encodes the record with the test peers' own type instead of the server's struct, so the expected
// layout is stated independently of the code under test.
inline std::string OperatorBytes(const std::string& account, const std::string& password, int level,
                                 const std::string& name = "") {
  testpeers::OperatorRecord r;
  r.account = account;
  r.password = password;
  r.name = name.empty() ? account + "-name" : name;
  r.level = level;
  r.descriptor = "desc of " + account;
  return r.Encode();
}

class ServerTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp makes googletest skip the test body, so no test runs without its
  // private folder.
  void SetUp() override {
    ASSERT_FALSE(m_dir.empty()) << "no temporary folder";
    platform::PrepareProcessForSockets();
  }
  // Runs before the fixture's members are destroyed, so the sink and the clock still exist while
  // the server shuts down. The pointer is null if a test never called StartServer.
  void TearDown() override {
    if (server) server->TerminateServer();
    server.reset();
  }

  void WriteFile(const std::string& name, const std::string& bytes) { std::ofstream(name, std::ios::binary) << bytes; }
  // A file that cannot be opened reads as an empty string.
  std::string ReadFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // The name list the transfer tests report against.
  void WriteServerInfo() {
    WriteFile("ServerInfo.ini",
              "[ServerInfo]\nName:Ops\nCount:1\nPort:5000\n[NameList]\nName:127.0.0.1\nData:Test_Server\n");
  }

  void StartServer() {
    server = std::make_unique<CServerSelect>();
    // The tick source goes in before InitializeServer, so a test has to set fakeClock before it
    // calls StartServer.
    if (fakeClock) server->SetTickSource([this] { return clock.load(); });
    pellory::ServerSettings s;
    // Port 0 lets the system choose a free port, which is read back below; tests running side by
    // side do not collide.
    s.port = 0;
    ASSERT_EQ(server->InitializeServer(&sink, s), 1);
    port = static_cast<uint16_t>(server->GetPort());
    ASSERT_NE(port, 0);
  }

  // A console insert, as the option dialog makes it.
  void AddOperator(const std::string& account, const std::string& password, int level) {
    pellory::OPERATORINFO info;
    // Zeroes the times and every other field that is not set below.
    std::memset(&info, 0, sizeof info);
    platform::CopyField(info.account, sizeof info.account, account);
    platform::CopyField(info.name, sizeof info.name, account + "-name");
    info.level = level;
    ASSERT_EQ(server->InsertOperator(info, password), 1);
  }

  // Local is the source address to connect from. Tests use other 127.x addresses to appear as
  // different peers on one machine.
  std::unique_ptr<COpsClient> Client(const std::string& local = "") {
    auto c = std::make_unique<COpsClient>();
    EXPECT_TRUE(c->Connect("127.0.0.1", port, local));
    return c;
  }
  std::unique_ptr<COpsClient> LoggedIn(const std::string& account, const std::string& password,
                                       const std::string& local = "") {
    auto c = Client(local);
    OpsPacket r;
    EXPECT_TRUE(c->Login(account, password, 40212, r));
    EXPECT_EQ(r.result, 0) << account;
    // Later requests from this client name the account in their header. The rights come from the
    // login, not from this field.
    c->account = account;
    return c;
  }

  bool LogHas(const std::string& text) { return server->GetLog().find(text) != std::string::npos; }
  // For lines that the server may write only after its reply has reached the client.
  bool WaitLog(const std::string& text) {
    return WaitUntil([&] { return LogHas(text); });
  }

  // Must be declared before m_dir, which is initialised from it; members are constructed in the
  // order of declaration.
  testsupport::TempWorkDir m_work{"pellory-core"};
  std::string m_dir = m_work.Path();
  RecordingSink sink;
  std::unique_ptr<CServerSelect> server;
  uint16_t port = 0;
  bool fakeClock = false;
  std::atomic<uint32_t> clock{100000};
};

}  // namespace pellory_test

// Seeded random and malformed traffic from several connections at once
// against a running server, while a game server takes a file: the server
// must neither crash nor hang, and must still serve a well-behaved tool and
// finish the transfer afterwards. Bounded by the number of packets, never by
// time; under the sanitizer build it also shows memory faults on these paths.
#include <random>

#include "CoreTestUtil.h"
#include "pellory/Crc32.h"

namespace pellory_test {
namespace {

// One raw connection of the fuzzer: blocking sends with a bound, replies
// read and thrown away (unless `reads` is false: a peer that never reads
// lets the server's send buffer fill).
class RawPeer {
 public:
  RawPeer(uint16_t port, std::string local, bool reads) : m_port(port), m_local(std::move(local)), m_reads(reads) {}
  ~RawPeer() { platform::CloseSocket(m_sock); }

  bool Open() {
    platform::CloseSocket(m_sock);
    m_sock = platform::TcpSocket();
    if (m_sock == platform::kNoSocket) return false;
    if (!platform::BindLocal(m_sock, platform::InetAddr(m_local.c_str()), 0) ||
        platform::TcpConnect(m_sock, platform::InetAddr("127.0.0.1"), m_port) != 0) {
      platform::CloseSocket(m_sock);
      return false;
    }
    platform::SetSendTimeout(m_sock, 2000);
    return true;
  }
  // False when the server closed the connection (or the send timed out).
  bool Send(const std::string& bytes) {
    if (m_sock == platform::kNoSocket && !Open()) return false;
    size_t done = 0;
    while (done < bytes.size()) {
      int n = platform::Send(m_sock, bytes.data() + done, static_cast<int>(bytes.size() - done));
      if (n <= 0) {
        platform::CloseSocket(m_sock);
        return false;
      }
      done += static_cast<size_t>(n);
    }
    if (m_reads) Drain();
    return true;
  }
  void Drain() {
    char buf[65536];
    while (m_sock != platform::kNoSocket && platform::PendingBytes(m_sock) > 0)
      if (platform::Recv(m_sock, buf, sizeof buf) <= 0) platform::CloseSocket(m_sock);
  }
  void Close() { platform::CloseSocket(m_sock); }

 private:
  uint16_t m_port;
  std::string m_local;
  bool m_reads;
  platform::SocketHandle m_sock = platform::kNoSocket;
};

class Fuzzer {
 public:
  explicit Fuzzer(uint32_t seed) : m_rng(seed) {}

  uint32_t U(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(m_rng); }
  std::string Bytes(size_t n) {
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(U(256));
    return s;
  }
  // Texts the handlers look up: known accounts and addresses now and then,
  // never the final check's account nor the admitted 127.0.0.0.
  std::string Text16() {
    static const char* known[] = {"boss", "ed", "look", "BOSS", "127.0.0.1", "127.0.0.2", "10.0.0.0", "%s%n%x", ""};
    switch (U(3)) {
      case 0: return testpeers::Field(known[U(sizeof known / sizeof *known)], 16);
      case 1: return Bytes(16);
      default: return testpeers::Field(Bytes(U(17)), 16);
    }
  }
  std::string Body(uint8_t code) {
    switch (U(6)) {
      case 0: return {};
      case 1: return Bytes(U(64));
      case 2: return Bytes(U(kChunkBig));
      case 3: return std::string(1, static_cast<char>(U(256))) + Text16() + Text16();  // 132-shaped
      case 4: {                                                                        // operator-record-shaped
        std::string r = Text16() + Text16() + Text16() + Bytes(8);
        testpeers::PutU32(r, 56, U(8));
        return r + testpeers::Field(Bytes(U(128)), 128);
      }
      default: return code == 139 ? Bytes(44) : (U(30) == 0 ? Bytes(pellory::kMaxBody) : Text16());
    }
  }
  std::string Packet() {
    static const uint8_t codes[] = {0,   1,   2,   3,   4,   5,   6,   7,   8,   9,   130,
                                    131, 132, 133, 134, 135, 136, 137, 138, 139, 140, 255};
    testpeers::OpsPacket p;
    p.code = U(4) == 0 ? static_cast<uint8_t>(U(256)) : codes[U(sizeof codes)];
    p.account = testpeers::FieldText(Text16(), 0, 16);
    p.sequence = U(0xFFFFFFFFu);
    p.check = U(0xFFFFFFFFu);
    p.result = static_cast<int32_t>(U(8)) - 1;
    p.parameter = U(3) == 0 ? 40212 : static_cast<int32_t>(U(0xFFFFFFFFu));
    // The password of a known account now and then, so that real sessions
    // come and go under the noise (its hash check costs a few ms).
    if (p.code == 130 && U(8) == 0) {
      p.account = "ed";
      p.body = "ed-pw";
    } else if (p.code == 130 && U(2) == 0) {
      p.account = testpeers::FieldText(Bytes(12), 0, 12) + "#";  // an unknown account, cheap to refuse
      p.body = Bytes(U(20));
    } else {
      p.body = Body(p.code);
    }
    if (U(80) == 0) {  // a length out of range closes the connection
      p.overrideLength = true;
      p.length = U(2) ? -static_cast<int32_t>(U(100000)) - 1 : 16385 + static_cast<int32_t>(U(100000));
    }
    return testpeers::EncodeOps(p);
  }

 private:
  static constexpr uint32_t kChunkBig = 3000;
  std::mt19937 m_rng;
};

}  // namespace

class RandomTrafficTest : public ServerTest {};

TEST_F(RandomTrafficTest, ServerSurvivesAndStillServes) {
  WriteServerInfo();
  StartServer();
  AddOperator("boss", "boss-pw", 4);
  AddOperator("ed", "ed-pw", 3);
  AddOperator("look", "look-pw", 1);
  {
    // Director requests of the noise then land on a real session; keep the
    // loopback block admitted whatever the noise adds to the list.
    auto director = LoggedIn("boss", "boss-pw");
    OpsPacket r;
    ASSERT_TRUE(director->AddAddress("127.0.0.0", r));
    ASSERT_EQ(r.result, 0);
  }

  // A game server takes a file meanwhile; noise from its own address and from
  // others must not disturb the job.
  std::string bytes(20000, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 13);
  WriteFile("noise.bin", bytes);
  testpeers::CGameServerOps gs;
  ASSERT_TRUE(gs.Start("127.0.0.1", port));
  ASSERT_TRUE(WaitUntil([&] { return !server->FindGameServer(platform::InetAddr("127.0.0.1")).empty(); }));
  pellory::TRANSFER_JOB job;
  std::memset(&job, 0, sizeof job);
  pellory::CCrc32 crc;
  uint32_t size = 0;
  job.crc = crc.ComputeFile("noise.bin", size);
  job.size = size;
  job.target = platform::InetAddr("127.0.0.1");
  platform::CopyField(job.source, sizeof job.source, "noise.bin");
  platform::CopyField(job.destination, sizeof job.destination, "D:\\noise.bin");

  for (uint32_t seed : {1u, 2u, 3u}) {
    Fuzzer f(seed);
    std::vector<std::unique_ptr<RawPeer>> peers;
    // Many connections and a bounded number of packets: a peer whose packets
    // end its turn is served one packet a pass, so the noise is spread wide
    // rather than queued deep.
    for (int i = 0; i < 16; ++i)
      peers.push_back(
          std::make_unique<RawPeer>(port, i % 2 ? "127.0.0.1" : "127.0.0." + std::to_string(10 + i), i != 0));
    ASSERT_EQ(server->PushTransferJob(job), 1);
    // One connection of the noise holds a Director's session for a while.
    testpeers::OpsPacket login;
    login.code = 130;
    login.account = "boss";
    login.parameter = 40212;
    login.body = "boss-pw";
    peers[1]->Send(testpeers::EncodeOps(login));
    for (int n = 0; n < 700; ++n) {
      RawPeer& peer = *peers[f.U(peers.size())];
      switch (f.U(40)) {
        case 0: peer.Close(); break;
        case 1: {  // a packet split at a random point, or several merged
          std::string p = f.Packet() + f.Packet() + f.Packet();
          size_t cut = f.U(static_cast<uint32_t>(p.size()));
          peer.Send(p.substr(0, cut));
          peer.Send(p.substr(cut));
          break;
        }
        case 2:
          peer.Send(f.Bytes(1 + f.U(200)));  // garbage framing
          break;
        default: peer.Send(f.Packet()); break;
      }
    }
    for (auto& p : peers) p->Close();
  }

  // Still serving: a fresh tool logs in, draws a serial, and a game server's
  // question about it is answered.
  AddOperator("final-check", "fc-pw", 3);
  auto tool = LoggedIn("final-check", "fc-pw", "127.0.0.50");
  ASSERT_TRUE(tool->IsOpen());
  uint32_t serial = 0, t = 0;
  OpsPacket r;
  ASSERT_TRUE(tool->ItemSerial("acc", "chr", 1, serial, t, r));
  EXPECT_EQ(r.result, 0);
  EXPECT_GE(serial, 0xFF000000u);
  ASSERT_TRUE(gs.CheckSession("final-check", "127.0.0.50", r));
  EXPECT_EQ(r.result, 0);
  EXPECT_EQ(r.parameter, 3);
  // The three pushed copies of the file reached the game server whole.
  ASSERT_TRUE(WaitUntil(
      [&] {
        return server->GetTransferState() == pellory::CTransferModule::STATE_IDLE &&
               server->GetQueuedTransferJobs() == 0;
      },
      60000));
  auto files = gs.Snapshot().files;
  ASSERT_EQ(files.size(), 3u);
  for (const auto& file : files) {
    EXPECT_TRUE(file.ended);
    EXPECT_EQ(file.data, bytes);
  }
  EXPECT_LE(server->Sessions().size(), 20u);
}

}  // namespace pellory_test

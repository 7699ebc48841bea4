// Records, CRC, permission table, password hashes and the per-peer buffers,
// without a running server.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "CoreTestUtil.h"
#include "pellory/Crc32.h"
#include "pellory/Descriptor.h"
#include "pellory/PasswordHash.h"
#include "pellory/Protocol.h"

namespace pellory_test {
using namespace pellory;

// These are the standard CRC-32 results, so another CRC variant or a wrong table would show here.
// The last row is one zero byte: the length counts, not a terminator. A null pointer and a zero
// length both give 0.
TEST(Crc32, KnownValuesOfBuffers) {
  struct Row {
    std::string bytes;
    uint32_t crc;
  } rows[] = {
      {"123456789", 0xCBF43926u},
      {"a", 0xE8B7BE43u},
      {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
      {std::string(1, '\0'), 0xD202EF8Du},
  };
  CCrc32 crc;
  crc.BuildTable();
  for (const Row& r : rows) EXPECT_EQ(crc.Compute(r.bytes.data(), static_cast<int>(r.bytes.size())), r.crc) << r.bytes;
  EXPECT_EQ(crc.Compute(nullptr, 5), 0u);
  EXPECT_EQ(crc.Compute("x", 0), 0u);
}

TEST(Crc32, FilesAcrossBlockBoundaries) {
  testsupport::TempDir temp("pellory-crc");
  const std::string dir = temp.Path();
  CCrc32 crc;
  crc.BuildTable();
  // Sizes around the 4,096-byte read blocks; the file's CRC equals the buffer's.
  for (size_t size : {1u, 4095u, 4096u, 4097u, 10000u}) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + 3) & 0xFF);
    const std::string path = dir + "/f" + std::to_string(size);
    std::ofstream(path, std::ios::binary) << bytes;
    uint32_t got = 0;
    EXPECT_EQ(crc.ComputeFile(path, got), crc.Compute(bytes.data(), static_cast<int>(size))) << size;
    EXPECT_EQ(got, size);
  }
  // Starts at 99 so that a size left unwritten would show. An empty file and a missing one both
  // give CRC 0 and size 0, so these results do not tell them apart.
  uint32_t size = 99;
  std::ofstream(dir + "/empty", std::ios::binary);
  EXPECT_EQ(crc.ComputeFile(dir + "/empty", size), 0u);
  EXPECT_EQ(size, 0u);
  size = 99;
  EXPECT_EQ(crc.ComputeFile(dir + "/missing", size), 0u);
  EXPECT_EQ(size, 0u);
}

// Level 0 and levels outside 1 to 4, such as -1, 5 and 9, are treated alike: 101 and 110 pass, 111
// does not. A higher level does not simply inherit: 101 is open to level 0 yet refused to 1, 3 and
// 4, and 132 is refused even to 4.
TEST(Permission, TableOfLevelsAndCodes) {
  struct Row {
    int level;
    int action;
    int allowed;
  } rows[] = {
      {0, 101, 1},
      {0, 102, 1},
      {0, 103, 0},
      {0, 104, 1},
      {0, 107, 1},
      {0, 108, 0},
      {0, 110, 1},
      {0, 111, 0},
      {9, 101, 1},
      {-1, 110, 1},
      {5, 111, 0},
      {1, 111, 1},
      {1, 122, 1},
      {1, 112, 0},
      {1, 101, 0},
      {1, 139, 0},
      {2, 111, 1},
      {2, 139, 0},
      {2, 133, 0},
      {3, 112, 1},
      {3, 115, 1},
      {3, 116, 0},
      {3, 121, 0},
      {3, 139, 1},
      {3, 133, 0},
      {3, 101, 0},
      {4, 121, 1},
      {4, 133, 1},
      {4, 138, 1},
      {4, 139, 1},
      {4, 140, 0},
      {4, 132, 0},
      {4, 101, 0},
      // The action travels as a byte: 256 + 111 is 111.
      {1, 256 + 111, 1},
  };
  for (const Row& r : rows) EXPECT_EQ(CheckPermission(r.action, r.level), r.allowed) << r.level << "/" << r.action;
  EXPECT_STREQ(LevelName(1), "Lookie");
  EXPECT_STREQ(LevelName(4), "Director");
  EXPECT_STREQ(LevelName(7), "None");
}

// HashPassword returns 1 on success and fills a buffer of kHashTextSize bytes. An empty hash does
// not match even the empty password, so a missing hash is no blank password.
TEST(PasswordHash, VerifiesOnlyTheRightPassword) {
  char hash[kHashTextSize];
  ASSERT_EQ(HashPassword("s3cret", hash), 1);
  EXPECT_EQ(std::string(hash).find("s3cret"), std::string::npos);
  EXPECT_EQ(VerifyPassword("s3cret", hash), 1);
  EXPECT_EQ(VerifyPassword("S3cret", hash), 0);
  EXPECT_EQ(VerifyPassword("", hash), 0);
  char again[kHashTextSize];
  ASSERT_EQ(HashPassword("s3cret", again), 1);
  EXPECT_STRNE(hash, again) << "salted: two hashes of one password differ";
  char empty[kHashTextSize] = {};
  EXPECT_EQ(VerifyPassword("", empty), 0);
  char unterminated[kHashTextSize];
  // Fills the whole array and leaves no terminator: VerifyPassword has to stay within
  // kHashTextSize bytes and answer 0.
  std::memset(unterminated, 'x', sizeof unterminated);
  EXPECT_EQ(VerifyPassword("x", unterminated), 0);
}

// A connected pair of sockets, the descriptor holding one end.
struct PeerPair {
  // Uses EXPECT because the ASSERT macros return from the function and do not compile in a
  // constructor.
  PeerPair() {
    int sv[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    far = sv[1];
    d.Attach(sv[0], "127.0.0.1", platform::InetAddr("127.0.0.1"));
  }
  ~PeerPair() { ::close(far); }
  // One thread both writes and reads, and this end blocks, so a write larger than the kernel's
  // socket buffer would hang the test.
  void Write(const std::string& bytes) { ASSERT_EQ(::write(far, bytes.data(), bytes.size()), (ssize_t)bytes.size()); }
  CDescriptor d;
  int far;
};

std::string Packet(uint8_t code, int32_t length, const std::string& body = "") {
  OpsPacket p;
  p.code = code;
  p.overrideLength = true;
  p.length = length;
  p.body = body;
  return testpeers::EncodeOps(p);
}

TEST(Descriptor, QueueSendRefusesWhatDoesNotFit) {
  PeerPair pp;
  // Leaves 10 bytes free: 11 are refused whole, not queued in part, and the next 10 still fit and
  // fill the buffer exactly.
  std::string full(CDescriptor::kBufferSize - 10, 'a');
  EXPECT_EQ(pp.d.QueueSend(full.data(), static_cast<uint32_t>(full.size())), 1);
  EXPECT_EQ(pp.d.QueueSend("0123456789A", 11), 0);
  EXPECT_EQ(pp.d.GetPendingSend(), full.size()) << "a refused reply queues nothing";
  EXPECT_EQ(pp.d.QueueSend("0123456789", 10), 1);
  EXPECT_EQ(pp.d.GetPendingSend(), CDescriptor::kBufferSize);
  // A whole-size packet fits an empty buffer.
  PeerPair other;
  std::string whole(kPacketSize, 'b');
  EXPECT_EQ(other.d.QueueSend(whole.data(), kPacketSize), 1);
}

// A packet with a one-byte body takes 38 bytes, so the header takes 37. The cut at 20 falls inside
// the header; 90 bytes hold the header and 53 of 100 body bytes, so nothing is queued yet. A
// length out of range makes Receive return 0.
TEST(Descriptor, FramingCutsWholePacketsOnly) {
  struct Row {
    const char* what;
    std::vector<std::string> writes;
    int packets;
    int receiveResult;
  } rows[] = {
      {"two packets in one segment", {Packet(200, 3, "abc") + Packet(201, 0)}, 2, 1},
      {"split header", {Packet(200, 2, "xy").substr(0, 20), Packet(200, 2, "xy").substr(20)}, 1, 1},
      {"split body waits", {Packet(200, 100, std::string(100, 'z')).substr(0, 90)}, 0, 1},
      {"largest body", {Packet(200, kMaxBody, std::string(kMaxBody, 'q'))}, 1, 1},
      {"body one too long", {Packet(200, kMaxBody + 1)}, 0, 0},
      {"negative length", {Packet(200, -1)}, 0, 0},
  };
  for (const Row& r : rows) {
    PeerPair pp;
    int result = 1;
    for (const std::string& w : r.writes) {
      pp.Write(w);
      // The whole largest packet may need more than one read.
      for (int i = 0; i < 20 && result; ++i) {
        result = pp.d.Receive(nullptr);
        if (platform::PendingBytes(pp.d.GetSocket()) <= 0) break;
      }
    }
    EXPECT_EQ(result, r.receiveResult) << r.what;
    EXPECT_EQ(pp.d.GetQueuedPackets(), r.packets) << r.what;
  }
}

// The ten packets, 380 bytes, arrive in one read. The ring takes nine; the tenth stays as 38 raw
// bytes until PullPacket frees a slot and CutPackets runs. Codes 200 to 209 still come out in the
// order sent.
TEST(Descriptor, FullRingKeepsBytesForLaterCuts) {
  PeerPair pp;
  std::string ten;
  for (int i = 0; i < 10; ++i) ten += Packet(static_cast<uint8_t>(200 + i), 1, "x");
  pp.Write(ten);
  ASSERT_EQ(pp.d.Receive(nullptr), 1);
  EXPECT_EQ(pp.d.GetQueuedPackets(), 9);
  EXPECT_EQ(pp.d.GetBuffered(), 38u);
  uint8_t area[kPacketSize];
  ASSERT_EQ(pp.d.PullPacket(area), 1);
  EXPECT_EQ(area[0], 200);
  // No new bytes arrive; the held packet is cut all the same.
  ASSERT_EQ(pp.d.CutPackets(), 1);
  EXPECT_EQ(pp.d.GetQueuedPackets(), 9);
  EXPECT_EQ(pp.d.GetBuffered(), 0u);
  for (int i = 1; i < 10; ++i) {
    ASSERT_EQ(pp.d.PullPacket(area), 1);
    EXPECT_EQ(area[0], 200 + i);
  }
  EXPECT_EQ(pp.d.PullPacket(area), 0);
}

TEST(Descriptor, PeerCloseAndCloseResets) {
  PeerPair pp;
  pp.d.SetKind(PEER_GAMESERVER);
  pp.d.QueueSend("abc", 3);
  ::shutdown(pp.far, SHUT_WR);
  // The read meets the end of the stream, which Receive reports with the same 0 as a bad length.
  // Close must then drop the queued bytes and the kind, or the descriptor would carry them over to
  // its next peer.
  EXPECT_EQ(pp.d.Receive(nullptr), 0);
  pp.d.Close();
  EXPECT_EQ(pp.d.GetSocket(), platform::kNoSocket);
  EXPECT_EQ(pp.d.GetKind(), PEER_UNKNOWN);
  EXPECT_EQ(pp.d.GetPendingSend(), 0u);
}

TEST(Admission, AddressPatternsAndTheLoopbackDefault) {
  testsupport::TempDir temp("pellory-adm");
  const std::string path = temp.File("UserTable.dat");
  COperatorTable table;
  table.Open(path);
  struct Row {
    const char* peer;
    int admitted;
  } none[] = {{"127.0.0.1", 1}, {"127.9.8.7", 1}, {"10.1.2.77", 0}, {"192.168.0.1", 0}};
  for (const Row& r : none) EXPECT_EQ(AdmitPeer(table, platform::InetAddr(r.peer)), r.admitted) << r.peer;
  ASSERT_EQ(table.AddAddress("10.1.2.0"), 1);
  Row listed[] = {{"10.1.2.77", 1}, {"10.1.2.1", 1}, {"10.1.3.77", 0}, {"127.0.0.1", 0}};
  for (const Row& r : listed) EXPECT_EQ(AdmitPeer(table, platform::InetAddr(r.peer)), r.admitted) << r.peer;
}

// The first argument tells whether the file was found, the second is the port read from it. A port
// of 0 or above 65535 gives 5000.
TEST(ServerInfo, PortFallsBackTo5000) {
  EXPECT_EQ(ServerInfoPort(0, 6000), 5000) << "no file";
  EXPECT_EQ(ServerInfoPort(1, 0), 5000) << "no [ServerInfo] block";
  EXPECT_EQ(ServerInfoPort(1, 70000), 5000);
  EXPECT_EQ(ServerInfoPort(1, 6000), 6000);
}

}  // namespace pellory_test

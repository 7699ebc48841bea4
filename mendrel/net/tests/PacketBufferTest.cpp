/*
 * Checks the buffer that holds one packet, header and payload in a single block. Create sets the
 * payload room, Fill and SetPacket store a whole packet or refuse it without a trace, and the
 * getters answer from the stored header. The rule behind the tests is that the length in the
 * header decides how much payload is copied, so it has to be checked against the room first.
 */
#include "mendrel/net/PacketBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace mendrel;

TEST(PacketBuffer, CreateGivesAZeroedBufferOfHeaderAndRoom) {
  CPacketBuffer p(100);
  ASSERT_NE(p.GetHeader(), nullptr);
  EXPECT_EQ(p.GetCapacity(), 164u);
  EXPECT_EQ(p.GetPayloadRoom(), 100u);
  EXPECT_EQ(p.GetPayload(), p.GetBuffer() + 64);
  for (uint32_t i = 0; i < p.GetCapacity(); ++i) ASSERT_EQ(p.GetBuffer()[i], 0);
  // After Free the getters must still answer, with null or 0, and a store must be refused instead
  // of writing through a null buffer.
  p.Free();
  EXPECT_EQ(p.GetPayload(), nullptr);
  EXPECT_EQ(p.GetCapacity(), 0u);
  EXPECT_EQ(p.GetLength(), 0);
  GAME_PACKET_HEADER h{};
  EXPECT_EQ(p.SetPacket(&h, nullptr), 0) << "no buffer, nothing stored";
}

TEST(PacketBuffer, FillPutsEveryValueAtItsOffset) {
  CPacketBuffer p(20000);
  GAME_KEY key = MakeNameKey("tester01");
  std::vector<uint8_t> payload(3495);
  for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>(i * 7);
  // The distinct small numbers reveal swapped fields, because Fill's argument order is not the
  // wire order: 22 is parameter 1 at byte 37, 33 the result at 33, 44 parameter 2 at 41, and 55
  // the checksum at 29.
  ASSERT_EQ(p.Fill(kGameSetAccount, &key, 3495, payload.data(), 11, 22, 33, 44, 55), 1);
  const uint8_t* b = p.GetBuffer();
  auto word = [&](size_t at) {
    uint32_t v;
    std::memcpy(&v, b + at, 4);
    return v;
  };
  EXPECT_EQ(b[0], kGameSetAccount);
  EXPECT_EQ(std::memcmp(b + 1, key.bytes, 20), 0);
  EXPECT_EQ(word(21), 3495u);
  EXPECT_EQ(word(25), 11u);
  EXPECT_EQ(word(29), 55u);
  EXPECT_EQ(word(33), 33u);
  EXPECT_EQ(word(37), 22u);
  EXPECT_EQ(word(41), 44u);
  for (int i = 45; i < 64; ++i) EXPECT_EQ(b[i], 0);
  EXPECT_EQ(std::memcmp(p.GetPayload(), payload.data(), payload.size()), 0);
  EXPECT_EQ(p.GetLength(), 3495);
  EXPECT_EQ(p.GetTotalSize(), 3495 + 64);
}

// A packet that does not fit is refused whole; the buffer keeps the packet
// it held before. A negative length stores the header alone.
TEST(PacketBuffer, SetPacketRefusesWhatDoesNotFitAndStoresHeadersAlone) {
  CPacketBuffer p(84);
  std::vector<uint8_t> old(84, 0xAB), big(85, 0xCD);
  GAME_KEY key = MakeGrowthKey(1, 2);
  ASSERT_EQ(p.Fill(kGameSetGrowthItem, &key, 84, old.data()), 1);
  std::vector<uint8_t> before(p.GetBuffer(), p.GetBuffer() + p.GetCapacity());

  struct Row {
    const char* what;
    int32_t length;
    int stored;
  } rows[] = {
      {"one byte above the room", 85, 0},
      {"far above the room", 65537, 0},
  };
  for (const auto& r : rows) {
    GAME_PACKET_HEADER h = MakeGameRequestHeader(kGameGetGuild, nullptr, r.length);
    EXPECT_EQ(p.SetPacket(&h, big.data()), r.stored) << r.what;
    EXPECT_EQ(std::vector<uint8_t>(p.GetBuffer(), p.GetBuffer() + p.GetCapacity()), before) << r.what;
  }

  // Not found: result 0 with length -2 replaces the header, the payload bytes stay.
  GAME_PACKET_HEADER nf{};
  nf.command = kGameGetGrowthItem;
  nf.length = kGameLengthNotFound;
  // With length -2 the payload pointer is not used, although one is passed.
  EXPECT_EQ(p.SetPacket(&nf, big.data()), 1);
  EXPECT_EQ(std::memcmp(p.GetHeader(), &nf, 64), 0);
  EXPECT_EQ(p.GetLength(), -2);
  EXPECT_EQ(std::memcmp(p.GetPayload(), old.data(), 84), 0);

  // Exactly the room fits.
  GAME_PACKET_HEADER full = MakeGameRequestHeader(kGameSetGrowthItem, &key, 84);
  EXPECT_EQ(p.SetPacket(&full, big.data()), 1);
  EXPECT_EQ(std::memcmp(p.GetPayload(), big.data(), 84), 0);
}

TEST(PacketBuffer, CreateAgainReplacesTheBuffer) {
  CPacketBuffer p(10);
  GAME_PACKET_HEADER h = MakeGameRequestHeader(kGameGetCastle, nullptr, 0);
  ASSERT_EQ(p.SetPacket(&h, nullptr), 1);
  // The command stored above must be gone, not carried over into the larger buffer.
  ASSERT_EQ(p.Create(2065), 1);
  EXPECT_EQ(p.GetCapacity(), 2065u + 64);
  EXPECT_EQ(p.GetHeader()->command, 0) << "a fresh buffer is zeroed";
}

// Bytes from game servers into the login server, with the in-memory account
// store and the billing worker on the same thread. The input is a script of
// chunks, each delivered to one of four connections:
//   byte 0: bits 0-1 the connection, bit 7 "hang up and reconnect first",
//           bit 6 "deliver the result ring before this chunk"
//   byte 1: chunk length n, then n bytes as received on that connection.
// Four connections from three addresses let kicks, re-syncs and late
// confirmations cross between game servers. The state of the login server
// is reset after every input (connections closed, blocks released), so one
// input replays alike in a fresh process.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "gatrion/BlockEntry.h"
#include "gatrion/CertifyHarness.h"
#include "gatrion/Log.h"

namespace {

void Quiet(void*, const char*) {}

uint32_t Addr(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  return uint32_t(a) | uint32_t(b) << 8 | uint32_t(c) << 16 | uint32_t(d) << 24;
}

gatrion::CCertifyHarness& Harness() {
  static std::unique_ptr<gatrion::CCertifyHarness> h = [] {
    gatrion::SetLogSink(Quiet);
    gatrion::SetDebugSink(Quiet);
    auto p = std::make_unique<gatrion::CCertifyHarness>("example.com");
    auto& acc = p->Accounts();
    acc.Add("alice", "secret", "alice@example.com");
    acc.Add("Bob", "pw", "bob@elsewhere.org");
    acc.Add("carol", "0123456789abcde");     // exactly 15 bytes
    acc.Add("dave", "0123456789abcdefXYZ");  // longer than the field: never matches
    acc.Add("\xB0\xA1\xB0\xA2", "k");        // a CP949 name
    return p;
  }();
  return *h;
}

void ReleaseAllBlocks(gatrion::CLoginServer& server) {
  gatrion::CBlockList& blocks = server.Blocks();
  for (int slot = 0; slot < gatrion::kMaxBlocks && blocks.Held() > 0; ++slot) {
    gatrion::BLOCK_ENTRY e = blocks.Slot(slot);
    if (e.type == 0) continue;
    e.type = 201;
    e.timed = 1;
    e.endTime = 1;  // long over: a release
    blocks.SetBlock(e);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  gatrion::CCertifyHarness& h = Harness();
  if (!h.Valid()) std::abort();
  const uint32_t addresses[4] = {Addr(127, 0, 0, 2), Addr(127, 0, 0, 3), Addr(127, 0, 0, 2), Addr(127, 0, 0, 4)};
  int conn[4];
  for (int i = 0; i < 4; ++i) conn[i] = h.Connect(addresses[i]);
  size_t pos = 0;
  while (pos + 2 <= size) {
    uint8_t ctl = data[pos];
    size_t n = data[pos + 1];
    pos += 2;
    if (n > size - pos) n = size - pos;
    int c = ctl & 3;
    if ((ctl & 0x80) || conn[c] < 0) {
      if (conn[c] >= 0) h.Disconnect(conn[c]);
      conn[c] = h.Connect(addresses[c]);
    }
    if (ctl & 0x40) h.Server().DeliverResults();
    if (conn[c] >= 0 && !h.Feed(conn[c], std::string_view(reinterpret_cast<const char*>(data + pos), n)))
      conn[c] = -1;  // the server closed it
    pos += n;
    if (conn[c] >= 0) (void)h.TakeOutput(conn[c]);
  }
  for (int i = 0; i < 4; ++i)
    if (conn[i] >= 0) {
      (void)h.TakeOutput(conn[i]);
      h.Disconnect(conn[i]);
    }
  h.Server().DeliverResults();
  ReleaseAllBlocks(h.Server());
  return 0;
}

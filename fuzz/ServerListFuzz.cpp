// The admitted-address list on arbitrary "ServerList.ini" contents: loading
// ends, holds at most 10,000 entries, each entry's network lies inside its
// mask, and Find answers the first entry that admits an address.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzScratch.h"
#include "gatrion/ServerList.h"
#include "platform/File.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = fuzz::ScratchFile("serverlistfuzz", "ServerList.ini");
  FUZZ_CHECK(platform::ReplaceFile(path, std::string(reinterpret_cast<const char*>(data), size)));
  gatrion::CServerList list;
  int n = list.LoadFile(path);
  FUZZ_CHECK(n == list.Count());
  FUZZ_CHECK(n >= 0 && n <= gatrion::kMaxServerListEntries);
  for (int i = 0; i < n; ++i) {
    const gatrion::IP_ENTRY& e = list.Entry(i);
    FUZZ_CHECK((e.network & e.mask) == e.network);
    // The entry's own network is admitted, by it or by an earlier entry.
    int found = list.Find(e.network);
    FUZZ_CHECK(found >= 0 && found <= i);
  }
  const uint32_t probes[] = {0x0100007Fu, 0x0200007Fu, 0u, 0xFFFFFFFFu, 0x0101A8C0u};
  for (uint32_t a : probes) {
    int found = list.Find(a);
    FUZZ_CHECK(found >= -1 && found < n);
    if (found >= 0) FUZZ_CHECK((a & list.Entry(found).mask) == list.Entry(found).network);
  }
  return 0;
}

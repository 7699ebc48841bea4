// The block-file loader on arbitrary file contents. The first input byte
// chooses the form: even bytes write the rest as the whole file; odd bytes
// write a correct count in front of the rest, so that the records themselves
// are explored rather than the count check. After loading, every held name
// must be found again, and the file that the list saves must load to the
// same entries.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "FuzzScratch.h"
#include "gatrion/BlockList.h"
#include "platform/File.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string file;
  if (size > 0 && (data[0] & 1)) {
    uint32_t count = static_cast<uint32_t>((size - 1) / 33);
    file.append(reinterpret_cast<const char*>(&count), 4);
  }
  if (size > 0) file.append(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string& path = fuzz::ScratchFile("blockfuzz", "BlockList.dat");
  FUZZ_CHECK(platform::ReplaceFile(path, file));
  int held = 0, nearExpiry = 0;
  const uint32_t now = static_cast<uint32_t>(time(nullptr));
  {
    gatrion::CBlockList blocks(path);
    held = blocks.Held();
    FUZZ_CHECK(held >= 0 && held <= gatrion::kMaxBlocks);
    int used = 0;
    for (int slot = 0; slot < gatrion::kMaxBlocks && used < held; ++slot) {
      const gatrion::BLOCK_ENTRY& e = blocks.Slot(slot);
      if (e.type == 0) continue;
      std::string name(e.account, strnlen(e.account, sizeof e.account));
      FUZZ_CHECK(blocks.Find(name) != nullptr);
      if (e.timed && e.endTime <= now + 5) ++nearExpiry;
      ++used;
    }
  }
  // The destructor saved the list: loading that file holds the same entries,
  // less those whose timed block ran out in between.
  {
    gatrion::CBlockList reloaded(path);
    FUZZ_CHECK(reloaded.Held() <= held);
    FUZZ_CHECK(reloaded.Held() >= held - nearExpiry);
  }
  return 0;
}

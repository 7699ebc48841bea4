// What the certification service's file fuzz targets share: a check that
// aborts (libFuzzer reports it as a crash), silent log sinks, and one scratch
// file per target in a private folder, removed when the fuzzer exits.
#pragma once
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "gatrion/Log.h"

#define FUZZ_CHECK(cond)       \
  do {                         \
    if (!(cond)) std::abort(); \
  } while (0)

namespace fuzz {

inline void Quiet(void*, const char*) {}

// The path of `name` in a folder made for this process (tmpfs when there is one).
inline const std::string& ScratchFile(const char* tag, const char* name) {
  static const std::string file = [tag, name] {
    gatrion::SetLogSink(Quiet);
    gatrion::SetDebugSink(Quiet);
    const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string dir = std::string(base) + "/" + tag + "XXXXXX";
    if (!mkdtemp(dir.data())) std::abort();
    static std::string removeFile, removeDir;
    removeDir = dir;
    removeFile = dir + "/" + name;
    std::atexit([] {
      unlink(removeFile.c_str());
      rmdir(removeDir.c_str());
    });
    return removeFile;
  }();
  return file;
}

}  // namespace fuzz

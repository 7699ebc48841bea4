// What the certification service's file fuzz targets share: a check that
// aborts (libFuzzer reports it as a crash), silent log sinks, and one scratch
// file per target in a private folder, removed when the fuzzer exits.
#pragma once
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "gatrion/Log.h"

#define FUZZ_CHECK(cond)       \
  do {                         \
    if (!(cond)) std::abort(); \
  } while (0)

namespace fuzz {

inline void Quiet(void*, const char*) {}

// The folder the scratch folders go below: $TMPDIR when it is set, as for
// every other temporary folder of the tree; else tmpfs when there is one
// (a fuzzer rewrites its file on every input), else the system's folder.
inline std::string ScratchBase() {
  std::error_code ec;
  const char* tmpdir = std::getenv("TMPDIR");
  if ((!tmpdir || !*tmpdir) && access("/dev/shm", W_OK) == 0) return "/dev/shm";
  std::string dir = std::filesystem::temp_directory_path(ec).string();
  if (dir.empty()) std::abort();
  return dir;
}

// The path of `name` in a folder made for this process below ScratchBase().
inline const std::string& ScratchFile(const char* tag, const char* name) {
  static const std::string file = [tag, name] {
    gatrion::SetLogSink(Quiet);
    gatrion::SetDebugSink(Quiet);
    std::string dir = ScratchBase() + "/" + tag + "XXXXXX";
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

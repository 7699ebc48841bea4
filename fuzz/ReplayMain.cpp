// Replays every file of the directories named on the command line (or single
// files) through a fuzz target's entry point, so that each input that once
// crashed a fuzzer stays a test of the normal build. Exit 0 when all ran.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

static bool RunFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", p.c_str());
    return false;
  }
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  std::printf("ran %s (%zu bytes)\n", p.c_str(), bytes.size());
  return true;
}

int main(int argc, char** argv) {
  int ran = 0;
  bool ok = true;
  for (int i = 1; i < argc; ++i) {
    std::filesystem::path arg(argv[i]);
    std::error_code ec;
    if (!std::filesystem::exists(arg, ec)) continue;  // a target without regressions yet
    if (std::filesystem::is_directory(arg, ec)) {
      std::vector<std::filesystem::path> files;
      for (const auto& e : std::filesystem::directory_iterator(arg))
        if (e.is_regular_file() && e.path().filename().string()[0] != '.') files.push_back(e.path());
      std::sort(files.begin(), files.end());
      for (const auto& f : files) ok = RunFile(f) && ok, ++ran;
    } else {
      ok = RunFile(arg) && ok;
      ++ran;
    }
  }
  // Also the edge inputs that every target must take.
  LLVMFuzzerTestOneInput(nullptr, 0);
  const uint8_t one = 0;
  LLVMFuzzerTestOneInput(&one, 1);
  std::printf("%d inputs replayed\n", ran);
  return ok ? 0 : 1;
}

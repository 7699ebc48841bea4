// What the kernel tells about another process: its CPU time (user + system,
// whole process and per thread) and its resident memory, read from /proc.
// Used to charge the service, not the load generator, for the work done.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace bench {

struct ThreadCpu {
  int tid = 0;
  std::string name;
  double seconds = 0;  // user + system
};

struct ProcSample {
  bool ok = false;
  double cpuSeconds = 0;    // user + system of all threads
  uint64_t rssKiB = 0;      // VmRSS
  uint64_t peakRssKiB = 0;  // VmHWM
  std::vector<ThreadCpu> threads;
};

// Parses one /proc/<pid>/stat line; false when it is not one. The command
// name may hold spaces and parentheses, so fields are counted from the last ')'.
bool ParseStatLine(const std::string& line, std::string& name, double& cpuSeconds);
// A sample of process `pid`; ok false when it does not exist.
ProcSample SampleProcess(int pid);
// CPU seconds per thread id between two samples of one process, by thread name.
std::vector<ThreadCpu> ThreadDelta(const ProcSample& before, const ProcSample& after);

}  // namespace bench

/*
 * Turns the text files under /proc into CPU and memory figures for one process. SampleProcess
 * reads the process's stat and status files and then the stat file of each thread; both kinds of
 * stat line go through ParseStatLine. ThreadDelta subtracts an earlier sample from a later one, so
 * a caller takes one sample at each end of the span it measures.
 */
#include "ProcStat.h"

#include <dirent.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>

namespace bench {

bool ParseStatLine(const std::string& line, std::string& name, double& cpuSeconds) {
  size_t open = line.find('(');
  size_t close = line.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return false;
  name = line.substr(open + 1, close - open - 1);
  std::istringstream rest(line.substr(close + 1));
  // Fields after the name start with field 3 (state); utime and stime are 14 and 15.
  std::string field;
  unsigned long long utime = 0, stime = 0;
  for (int i = 3; i <= 15; ++i) {
    if (!(rest >> field)) return false;
    if (i == 14 || i == 15) {
      char* end = nullptr;
      unsigned long long v = std::strtoull(field.c_str(), &end, 10);
      if (!end || *end) return false;
      (i == 14 ? utime : stime) = v;
    }
  }
  // Kernel times are in clock ticks: 250 + 50 ticks at 100 per second give 3 seconds.
  static const long ticks = sysconf(_SC_CLK_TCK);
  cpuSeconds = double(utime + stime) / double(ticks > 0 ? ticks : 100);
  return true;
}

static bool ReadLine(const std::string& path, std::string& line) {
  std::ifstream in(path);
  return static_cast<bool>(std::getline(in, line));
}

ProcSample SampleProcess(int pid) {
  ProcSample s;
  std::string base = "/proc/" + std::to_string(pid);
  std::string line, name;
  if (pid <= 0 || !ReadLine(base + "/stat", line) || !ParseStatLine(line, name, s.cpuSeconds)) return s;
  std::ifstream status(base + "/status");
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) s.rssKiB = std::strtoull(line.c_str() + 6, nullptr, 10);
    if (line.rfind("VmHWM:", 0) == 0) s.peakRssKiB = std::strtoull(line.c_str() + 6, nullptr, 10);
  }
  if (DIR* d = opendir((base + "/task").c_str())) {
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
      ThreadCpu t;
      t.tid = std::atoi(e->d_name);
      // A thread may end between the listing and this read; it is then left out and the sample
      // still counts.
      if (ReadLine(base + "/task/" + e->d_name + "/stat", line) && ParseStatLine(line, t.name, t.seconds))
        s.threads.push_back(t);
    }
    closedir(d);
  }
  s.ok = true;
  return s;
}

// Threads are matched by tid. One at 2.0 s before and 3.5 s after gives 1.5 s; one that is new in
// `after` keeps its whole time, and one that has ended is not reported.
std::vector<ThreadCpu> ThreadDelta(const ProcSample& before, const ProcSample& after) {
  std::map<int, double> start;
  for (auto& t : before.threads) start[t.tid] = t.seconds;
  std::vector<ThreadCpu> out;
  for (auto& t : after.threads) {
    ThreadCpu d = t;
    auto it = start.find(t.tid);
    if (it != start.end()) d.seconds -= it->second;
    out.push_back(d);
  }
  return out;
}

}  // namespace bench

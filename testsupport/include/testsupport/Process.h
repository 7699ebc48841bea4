// Our programs as child processes of a test: started with everything
// prepared before the fork, their output on a pipe or in a file, read line by
// line; killed and waited for when the test lets go of them.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace testsupport {

// Programs of the build tree, relative to it.
constexpr const char* kGatrionProgram = "gatrion/service/gatrion";
constexpr const char* kPelloryProgram = "pellory/window/pellory";
constexpr const char* kPelloryOperatorTool = "pellory/tools/pellory-operator";
constexpr const char* kStandinGameProgram = "testpeers/standin/standin-game";

// `relative` below the build tree: $OBE_BINARY_DIR (set by CTest), else the
// tree this library was built in.
std::string BuildProgramPath(const std::string& relative);

// The port at the end of a line "... A:P"; 0 when there is none.
uint16_t PortOfLine(const std::string& line);

struct ProcessOptions {
  // Set on top of our environment, from which the variables that tell a
  // program that systemd started it are always taken out.
  std::map<std::string, std::string> env;
  // Standard output and error appended to this file; empty: a pipe this
  // object reads. Standard input is /dev/null.
  std::string outputFile;
  // False: standard error stays the test's own, only standard output is taken.
  bool withErrors = true;
  std::string cwd;
  // Run under this account when we are root (ignored otherwise).
  std::string asUser;
  // > 0: the child's soft and hard descriptor limit.
  int fileLimit = 0;
};

class ChildProcess {
 public:
  ChildProcess() = default;
  // A child still running is killed and waited for.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // argv[0] is the program's path. False when it cannot be started.
  bool Start(const std::vector<std::string>& argv, const ProcessOptions& options = {});

  // Reads output until a line containing `text` came (true, the line in
  // *line) or the output ended or the bound passed (false). Each call goes
  // on after the line the previous one found.
  bool WaitForLine(const std::string& text, std::string* line = nullptr, uint32_t boundMs = 20000);
  // Every whole line read so far.
  const std::vector<std::string>& Lines() const { return m_lines; }
  // Everything the program wrote so far.
  std::string Output();

  // Waits for the end: the exit code, 128 + the signal, or -1 after the
  // bound (the child is then killed). A negative bound waits for ever.
  int Wait(int boundMs = 60000);
  // SIGTERM, then Wait.
  int Terminate(int boundMs = 60000);
  void Signal(int signal);
  bool Running();
  pid_t Pid() const { return m_pid; }

 private:
  // Takes what the output holds: 1 bytes read, 0 nothing yet, -1 end of output.
  int ReadSome();

  // Reaps the child when it has ended; true while it runs.
  bool Reap(bool block);

  pid_t m_pid = -1;
  int m_status = -1;  // as Wait gives it, once reaped
  int m_out = -1;
  bool m_pipe = false;
  std::string m_outputFile;
  size_t m_scanned = 0;
  std::string m_text, m_partial;
  std::vector<std::string> m_lines;
};

// Runs a program to its end; its exit status as Wait gives it, -1 when it could not run.
int RunProgram(const std::vector<std::string>& argv, const ProcessOptions& options = {});

}  // namespace testsupport

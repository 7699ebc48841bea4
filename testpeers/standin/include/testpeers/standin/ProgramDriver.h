// For tests that start a stand-in program as run.sh does: the child with its
// standard output on a pipe and standard input on /dev/null, its output read
// line by line with a generous bound, SIGTERM at the end; and a one-shot
// question to a data server. Owned by one test thread.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace testpeers {

// A program of the build tree: OBE_BINARY_DIR (or ".") followed by relative.
std::string BuildProgramPath(const std::string& relative);
// The port at the end of a line "... A:P"; 0 when there is none.
uint16_t PortOfLine(const std::string& line);
// Connects to 127.0.0.1:port, logs in as "gm01" and sends one request without
// payload keyed by the name; the 64-byte header of the reply to that request
// (the login's answer skipped), empty when it did not come.
std::vector<uint8_t> AskDataServer(uint16_t port, uint8_t command, const char* key);

class ChildProgram {
 public:
  ChildProgram() = default;
  // A child still running is killed and waited for.
  ~ChildProgram();
  ChildProgram(const ChildProgram&) = delete;
  ChildProgram& operator=(const ChildProgram&) = delete;

  // Starts path with args (argv[0] is path). False when it cannot be started.
  bool Start(const std::string& path, const std::vector<std::string>& args);
  // Reads output until a line containing text came (true, the line in *line)
  // or the output ended or boundMs passed (false).
  bool WaitForLine(const std::string& text, std::string* line = nullptr, uint32_t boundMs = 15000);
  // Every whole line read so far.
  const std::vector<std::string>& Lines() const { return lines_; }
  // Sends SIGTERM and waits; the status as waitpid gives it, -1 without a child.
  int Terminate();

 private:
  // Takes what the pipe holds: 1 bytes read, 0 nothing yet, -1 end of output.
  int ReadSome();

  pid_t pid_ = -1;
  int out_ = -1;
  size_t scanned_ = 0;
  std::string partial_;
  std::vector<std::string> lines_;
};

}  // namespace testpeers

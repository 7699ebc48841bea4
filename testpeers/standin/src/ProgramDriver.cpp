/*
 * Runs a program as a child and turns its standard output into lines a test can wait for. Start
 * sets up the pipe and the process, WaitForLine polls the pipe through ReadSome, and Terminate
 * ends the child and collects its last output. The position of the search is kept between waits,
 * so successive waits follow the output in order.
 */
#include "testpeers/standin/ProgramDriver.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/Socket.h"
#include "platform/Time.h"

extern char** environ;

namespace testpeers {

std::string BuildProgramPath(const std::string& relative) {
  const char* bin = std::getenv("OBE_BINARY_DIR");
  return std::string(bin ? bin : ".") + "/" + relative;
}

uint16_t PortOfLine(const std::string& line) {
  size_t colon = line.rfind(':');
  return colon == std::string::npos ? 0 : static_cast<uint16_t>(std::atoi(line.c_str() + colon + 1));
}

std::vector<uint8_t> AskDataServer(uint16_t port, uint8_t command, const char* key) {
  platform::SocketHandle s = platform::TcpSocket();
  std::vector<uint8_t> out;
  if (platform::TcpConnect(s, platform::InetAddr("127.0.0.1"), port) != 0) {
    platform::CloseSocket(s);
    return out;
  }
  platform::SetRecvTimeout(s, 10000);
  uint8_t req[128] = {};
  req[0] = 100;
  std::memcpy(req + 1, "gm01", 4);
  req[64] = command;
  std::memcpy(req + 65, key, std::min<size_t>(std::strlen(key), 19));
  platform::Send(s, req, sizeof req);
  std::vector<uint8_t> got;
  uint8_t buf[4096];
  // The login's answer (64 bytes), then the reply header.
  while (got.size() < 128) {
    // The stream may arrive in pieces of any size, so reads are joined until both 64-byte blocks
    // are there.
    int n = platform::Recv(s, buf, sizeof buf);
    if (n <= 0) break;
    got.insert(got.end(), buf, buf + n);
  }
  platform::CloseSocket(s);
  if (got.size() >= 128) out.assign(got.begin() + 64, got.begin() + 128);
  return out;
}

ChildProgram::~ChildProgram() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (out_ >= 0) close(out_);
}

bool ChildProgram::Start(const std::string& path, const std::vector<std::string>& args) {
  platform::PrepareProcessForSockets();
  int fds[2];
  if (pipe(fds) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // The child carries these out in the order added: the pipe must become its standard output
  // before both original descriptors are closed.
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addclose(&actions, fds[1]);
  std::vector<std::string> all{path};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers lead into the strings of all, which must not change until the spawn is done.
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent gives up its write end; otherwise read would never report the end of output after
  // the child exits.
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return false;
  }
  pid_ = pid;
  out_ = fds[0];
  // Without this, a read from a silent child would block and WaitForLine could not keep its bound.
  fcntl(out_, F_SETFL, O_NONBLOCK);
  return true;
}

int ChildProgram::ReadSome() {
  char buf[512];
  ssize_t n = read(out_, buf, sizeof buf);
  if (n <= 0) return n == 0 ? -1 : 0;
  for (ssize_t i = 0; i < n; ++i) {
    if (buf[i] == '\n') {
      // A line split over two reads is joined in partial_; a last line without a newline stays
      // there and is never listed.
      lines_.push_back(partial_);
      partial_.clear();
    } else {
      partial_ += buf[i];
    }
  }
  return 1;
}

bool ChildProgram::WaitForLine(const std::string& text, std::string* line, uint32_t boundMs) {
  const uint32_t start = platform::GetTickCount();
  for (;;) {
    // Lines passed over here are not looked at again, so a later wait cannot find text that came
    // before an earlier match.
    for (; scanned_ < lines_.size(); ++scanned_) {
      if (lines_[scanned_].find(text) != std::string::npos) {
        if (line) *line = lines_[scanned_];
        ++scanned_;
        return true;
      }
    }
    if (out_ < 0 || platform::TickElapsed(platform::GetTickCount(), start, boundMs)) return false;
    int got = ReadSome();
    if (got < 0) return false;
    if (got == 0) platform::Sleep(2);
  }
}

int ChildProgram::Terminate() {
  if (pid_ <= 0) return -1;
  kill(pid_, SIGTERM);
  int status = 0;
  pid_t got = waitpid(pid_, &status, 0);
  // The child is reaped, so the destructor must not signal this number, which the system may
  // reuse.
  pid_ = -1;
  // What it printed on the way out is all in the pipe by now.
  while (out_ >= 0 && ReadSome() > 0) {
  }
  return got < 0 ? -1 : status;
}

}  // namespace testpeers

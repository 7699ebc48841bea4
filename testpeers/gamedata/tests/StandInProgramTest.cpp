// The stand-in program as run.sh starts it: it prints its ports, serves the
// demo world and ends on SIGTERM.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/Socket.h"
#include "platform/Time.h"

extern char** environ;

namespace {

std::string ProgramPath() {
  const char* bin = std::getenv("OBE_BINARY_DIR");
  return std::string(bin ? bin : ".") + "/testpeers/gamedata/standin-gamedata";
}

// Reads lines from the child's output until `count` lines came or the bound passed.
std::vector<std::string> ReadLines(int fd, size_t count) {
  std::vector<std::string> lines;
  std::string cur;
  uint32_t start = platform::GetTickCount();
  fcntl(fd, F_SETFL, O_NONBLOCK);
  while (lines.size() < count && !platform::TickElapsed(platform::GetTickCount(), start, 15000)) {
    char c;
    ssize_t n = read(fd, &c, 1);
    if (n == 0) break;
    if (n < 0) {
      platform::Sleep(2);
      continue;
    }
    if (c == '\n') {
      lines.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  return lines;
}

uint16_t PortOf(const std::string& line) {
  size_t colon = line.rfind(':');
  return colon == std::string::npos ? 0 : static_cast<uint16_t>(std::atoi(line.c_str() + colon + 1));
}

// Sends a login and one request, returns the reply header (64 bytes) of the request.
std::vector<uint8_t> Ask(uint16_t port, uint8_t command, const char* key) {
  platform::SocketHandle s = platform::TcpSocket();
  std::vector<uint8_t> out;
  if (platform::TcpConnect(s, platform::InetAddr("127.0.0.1"), port) != 0) return out;
  platform::SetRecvTimeout(s, 10000);
  uint8_t req[128] = {};
  req[0] = 100;
  std::memcpy(req + 1, "gm01", 4);
  req[64] = command;
  std::memcpy(req + 65, key, std::strlen(key));
  platform::Send(s, req, sizeof req);
  std::vector<uint8_t> got;
  uint8_t buf[4096];
  // Login answer (64 bytes), then the reply header.
  while (got.size() < 128) {
    int n = platform::Recv(s, buf, sizeof buf);
    if (n <= 0) break;
    got.insert(got.end(), buf, buf + n);
  }
  platform::CloseSocket(s);
  if (got.size() >= 128) out.assign(got.begin() + 64, got.begin() + 128);
  return out;
}

}  // namespace

TEST(StandInProgram, ServesTheDemoWorldUntilTerminated) {
  platform::PrepareProcessForSockets();
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  std::string path = ProgramPath();
  std::vector<std::string> args = {path, "--data-port", "0", "--backup-port", "0", "--keepalive", "0"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ), 0) << path;
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[1]);

  std::vector<std::string> lines = ReadLines(pipeFds[0], 1);
  ASSERT_EQ(lines.size(), 1u);
  uint16_t port = PortOf(lines[0]);
  ASSERT_NE(port, 0) << lines[0];

  std::vector<uint8_t> h = Ask(port, 110, "tester01");
  ASSERT_EQ(h.size(), 64u);
  int32_t result, length;
  std::memcpy(&length, h.data() + 21, 4);
  std::memcpy(&result, h.data() + 33, 4);
  EXPECT_EQ(h[0], 110);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(length, 3495);

  kill(pid, SIGTERM);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  close(pipeFds[0]);
}

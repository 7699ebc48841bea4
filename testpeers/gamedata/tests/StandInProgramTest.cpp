// The stand-in program as run.sh starts it: it prints its ports, serves the
// demo world and ends on SIGTERM.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "testpeers/gamedata/ProgramDriver.h"

using testpeers::ChildProgram;

// Runs the program as a child process, reads the port it got from its output, and sends one
// request to check the reply. The port is known only once its line has been printed, and
// terminating the child last yields the exit status to check.
TEST(StandInProgram, ServesTheDemoWorldUntilTerminated) {
  ChildProgram child;
  ASSERT_TRUE(child.Start(testpeers::BuildProgramPath("testpeers/gamedata/standin-gamedata"),
                          {"--data-port", "0", "--backup-port", "0", "--keepalive", "0"}));
  std::string line;
  ASSERT_TRUE(child.WaitForLine("game server data port", &line));
  uint16_t port = testpeers::PortOfLine(line);
  ASSERT_NE(port, 0) << line;

  std::vector<uint8_t> h = testpeers::AskDataServer(port, 110, "tester01");
  ASSERT_EQ(h.size(), 64u);
  int32_t result, length;
  // Copied bytewise, as offsets 21 and 33 are not aligned for a 4-byte integer.
  std::memcpy(&length, h.data() + 21, 4);
  std::memcpy(&result, h.data() + 33, 4);
  EXPECT_EQ(h[0], 110);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(length, 3495);

  int status = child.Terminate();
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

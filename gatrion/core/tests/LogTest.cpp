// The log writer: lines of one source are written a few times a pass and
// counted beyond that; everything else is written as it comes.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "gatrion/Log.h"
#include "platform/Socket.h"

namespace gatrion::test {
namespace {

TEST(Log, ARepeatedLineOfOneSourceIsWrittenAFewTimesAPassThenCounted) {
  LogCapture log;
  constexpr int kMany = 1000;
  {
    LogSource seven(LogSourceKind::kSocket, 7);
    for (int i = 0; i < kMany; ++i) LogEvent("Insert Failed %s\n", i % 2 ? "odd" : "even");  // one form
    LogEvent("Not Defined %d\n", 2);  // another form of the same source
    {
      LogSource eight(LogSourceKind::kSocket, 8);
      for (int i = 0; i < 5; ++i) LogEvent("Insert Failed %s\n", "x");
    }
    for (int i = 0; i < 5; ++i) DebugOutput("Invalid Socket \n");  // the debug output counts apart
  }
  for (int i = 0; i < 5; ++i) LogEvent("Insert Failed %s\n", "nobody's");  // no source: written as it comes
  EXPECT_EQ(log.Lines().size(), 3u + 1 + 3 + 5);
  EndLogPass();
  std::vector<std::string> lines = log.Lines();
  ASSERT_EQ(lines.size(), 3u + 1 + 3 + 5 + 2);
  EXPECT_EQ(lines[0], "Insert Failed even\n");
  EXPECT_EQ(lines[2], "Insert Failed even\n");
  EXPECT_EQ(lines[3], "Not Defined 2\n");
  // One count per source and form, in the order they were first logged,
  // quoting the last line written.
  EXPECT_EQ(lines[12], "Left out 997 more like \"Insert Failed even\" from socket 7\n");
  EXPECT_EQ(lines[13], "Left out 2 more like \"Insert Failed x\" from socket 8\n");
  std::vector<std::string> debug = log.DebugLines();
  ASSERT_EQ(debug.size(), 3u + 1);
  EXPECT_EQ(debug[3], "Left out 2 more like \"Invalid Socket\" from socket 7\n");

  // The next pass counts afresh; a game server is named by its address.
  log.Clear();
  {
    LogSource server(LogSourceKind::kAddress, platform::InetAddr("10.0.0.9"));
    for (int i = 0; i < 4; ++i) DebugOutput("허가되지 않은 IP에서 데이터가 오다니... %d\n", i);
    LogSource seven(LogSourceKind::kSocket, 7);
    for (int i = 0; i < 3; ++i) LogEvent("Insert Failed %s\n", "again");
  }
  EndLogPass();
  EXPECT_EQ(log.Lines().size(), 3u) << "three lines are no repetition yet";
  debug = log.DebugLines();
  ASSERT_EQ(debug.size(), 3u + 1);
  EXPECT_EQ(debug[3], "Left out 1 more like \"허가되지 않은 IP에서 데이터가 오다니... 2\" from 10.0.0.9\n");
  log.Clear();
  EndLogPass();
  EXPECT_TRUE(log.Lines().empty());
}

}  // namespace
}  // namespace gatrion::test

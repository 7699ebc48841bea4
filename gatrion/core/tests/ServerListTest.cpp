// The admitted-address list read from "ServerList.ini".
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "gatrion/ServerList.h"
#include "platform/Path.h"
#include "platform/Socket.h"

namespace gatrion {
namespace {

TEST(ServerList, MasksSectionsGapsAndMissingMasks) {
  test::TempDir dir;
  ASSERT_TRUE(test::WriteFile(dir.File("ServerList.ini"),
                              "[GameServers]\n"
                              "ServerCount=3\n"
                              "IP1=192.168.1.10\nSubnetMask1=255.255.255.255\n"
                              "IP2=\n"
                              "IP3=10.20.0.0\nSubnetMask3=255.255.255.0\n"
                              "[tools]\n"
                              "servercount=2\n"
                              "ip1=192.168.1.0\nsubnetmask1=255.255.255.0\n"
                              "IP2=172.16.5.5\n"
                              "IP9=172.16.9.9\n"
                              "[Huge]\nServerCount=2000000000\nIP7=8.8.4.4\nSubnetMask7=255.255.255.255\n"
                              "[Bad]\nServerCount=1\nIP1=999.1.1.1\n"));
  test::LogCapture log;
  CServerList list;
  EXPECT_EQ(list.LoadFile(dir.File("ServerList.ini")), 6);
  EXPECT_TRUE(log.Logged("ServerList.ini: [Bad] IP1=999.1.1.1 is not an IPv4 address\n"));
  EXPECT_EQ(log.Lines().size(), 1u);
  struct Row {
    const char* address;
    int index;
  } rows[] = {
      {"192.168.1.10", 0},  // the first entry that admits it, though the tools network does too
      {"192.168.1.11", 2},  // only the network entry of the second section
      {"10.20.0.0", 1},    {"10.20.0.255", 1}, {"10.20.1.0", -1},
      {"172.16.5.5", 3},                                                // no mask: exactly that address
      {"172.16.5.6", -1},  {"172.16.9.9", -1},                          // beyond ServerCount
      {"8.8.4.4", 4},      {"127.0.0.1", -1},  {"255.255.255.255", 5},  // what a bad address turns into
  };
  for (const Row& r : rows) EXPECT_EQ(list.Find(platform::InetAddr(r.address)), r.index) << r.address;
}

TEST(ServerList, AMissingFileAdmitsNobodyAndLoadMapsTheWindowsDirectory) {
  test::TempDir dir;
  CServerList list;
  EXPECT_EQ(list.LoadFile(dir.File("nothing.ini")), 0);
  EXPECT_EQ(list.Find(platform::InetAddr("127.0.0.1")), -1);
  ASSERT_TRUE(platform::MakeDirectories(dir.File("GameServer")));
  ASSERT_TRUE(test::WriteFile(dir.File("GameServer/serverlist.ini"), "[a]\nServerCount=1\nIP1=127.0.0.1\n"));
  platform::SetRootDirectory(dir.Path());
  EXPECT_EQ(list.Load("c:\\gameserver\\"), 1);  // found without regard to the case of the names
  EXPECT_EQ(list.Find(platform::InetAddr("127.0.0.1")), 0);
}

}  // namespace
}  // namespace gatrion

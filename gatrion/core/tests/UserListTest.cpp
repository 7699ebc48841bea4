// The list of logged-in users.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "gatrion/BillingQueue.h"
#include "gatrion/UserList.h"
#include "platform/Socket.h"

namespace gatrion {
namespace {

// The value is derived from the key, so key 10 gives value 20. Names are cut at 15 bytes, and the
// zeroed entry leaves NUL bytes after a shorter one.
USERLIST_ENTRY User(std::string_view name, int host, int32_t key = 0) {
  USERLIST_ENTRY e{};
  std::memcpy(e.account, name.data(), name.size() < 15 ? name.size() : 15);
  e.key = key;
  e.value = key * 2;
  e.hostIndex = host;
  return e;
}

TEST(UserList, InsertRemoveAndReuseOfTheFreedEntry) {
  test::LogCapture log;
  CUserList users;
  ASSERT_EQ(users.Insert(User("first", 0)), 0);
  USERLIST_ENTRY* first = users.Find("first");
  ASSERT_NE(first, nullptr);
  // The upper-case spelling also shows that names are matched without regard to case.
  ASSERT_EQ(users.Remove(User("FIRST", 7)), 0);  // by name, whatever else the reference holds
  // The pointer taken before the removal is still read here: removal marks the entry free with
  // host -1 and leaves it in place for reuse.
  EXPECT_EQ(first->hostIndex, -1);
  ASSERT_EQ(users.Insert(User("second", 1)), 0);
  ASSERT_EQ(users.Insert(User("third", 2)), 0);
  EXPECT_EQ(users.Find("second"), first);  // the freed entry, not a new one
  EXPECT_EQ(users.Count(), 2);

  // A name already in the list is refused even from another host and in other case, and the entry
  // keeps its first host, 1.
  EXPECT_EQ(users.Insert(User("SECOND", 3)), -2);
  EXPECT_TRUE(log.Logged("Insert Failed SECOND\n"));
  EXPECT_EQ(users.Find("second")->hostIndex, 1);
  EXPECT_EQ(users.Remove(User("ghost", 0)), -1);
  EXPECT_TRUE(log.Logged("not found ghost\n"));
  EXPECT_EQ(users.Remove(User("", 0)), -1);
  EXPECT_EQ(users.Insert(User("", 0)), -2);  // an empty name could never be removed again
}

TEST(UserList, A15ByteNameIsReadToTheEndOfItsField) {
  test::LogCapture log;
  CUserList users;
  // 15 characters fill the name completely, so reading must stop at the field's size and not rely
  // on finding a NUL.
  ASSERT_EQ(users.Insert(User("abcdefghijklmno", 0)), 0);
  EXPECT_NE(users.Find("ABCDEFGHIJKLMNO"), nullptr);
  EXPECT_EQ(users.Insert(User("abcdefghijklmno", 1)), -2);
  EXPECT_TRUE(log.Logged("Insert Failed abcdefghijklmno\n"));
}

TEST(UserList, NamesFromTheWireCarryNoControlCharacterIntoTheLog) {
  test::LogCapture log;
  CUserList users;
  // A game server could otherwise start a log line of its own making.
  const std::string forged = std::string("a\r\nFri Dec") + std::string(1, 0) + "x";
  // The name is 12 bytes long, so User copies it whole, including the NUL at index 10 and the "x"
  // behind it.
  ASSERT_EQ(users.Insert(User(forged, 0)), 0);
  EXPECT_EQ(users.Insert(User(forged, 1)), -2);
  EXPECT_EQ(users.Remove(User("b\x1b[2J\x7f", 0)), -1);
  // Carriage return and line feed come out as visible escapes, and the name ends at its NUL, so
  // the "x" is not logged.
  EXPECT_TRUE(log.Logged("Insert Failed a\\x0D\\x0AFri Dec\n")) << log.Lines().back();
  EXPECT_TRUE(log.Logged("not found b\\x1B[2J\\x7F\n"));
  // The last character of a line is left out of the check, because a line may end in its own line
  // feed.
  for (const std::string& line : log.Lines())
    for (size_t i = 0; i + 1 < line.size(); ++i) EXPECT_GE(static_cast<unsigned char>(line[i]), 0x20) << line;
}

TEST(UserList, HostClosingLogsOffThatHostsUsersOnly) {
  CBillingQueue queue(16);
  CUserList users;
  users.SetBillingQueue(&queue);
  // Three of the four users sit on host 4 and are mixed with one on host 5, so removal has to pass
  // over an entry in between.
  ASSERT_EQ(users.Insert(User("a1", 4, 10)), 0);
  ASSERT_EQ(users.Insert(User("b1", 5, 20)), 0);
  ASSERT_EQ(users.Insert(User("a2", 4, 30)), 0);
  ASSERT_EQ(users.Insert(User("a3", 4, 40)), 0);
  uint32_t address = platform::InetAddr("10.1.2.3");
  users.HostClosing(4, address);
  // 4 - 3 = 1 user stays, the one of host 5.
  EXPECT_EQ(users.Held(), 1);
  EXPECT_NE(users.Find("b1"), nullptr);
  std::vector<std::pair<std::string, int32_t>> logoffs;
  BILLING_RECORD r;
  uint32_t a;
  // Drains the queue: each removed user must have left one logoff that carries the closing host's
  // index and address.
  while (queue.PopRequest(r, a)) {
    EXPECT_EQ(r.Type(), kTypeLogoff);
    EXPECT_EQ(r.hostIndex, 4);
    EXPECT_EQ(a, address);
    logoffs.emplace_back(r.Account(), r.Key());
  }
  // The logoffs come out in the order in which the users were inserted.
  EXPECT_EQ(logoffs, (std::vector<std::pair<std::string, int32_t>>{{"a1", 10}, {"a2", 30}, {"a3", 40}}));
}

// A game server may hold more sessions than the billing ring: the logoffs
// that do not fit wait, in order, ahead of anything queued after them, and
// the close is logged once with their number.
TEST(UserList, HostClosingWithAFullBillingRingKeepsEveryLogoffInOrder) {
  test::LogCapture log;
  CBillingQueue queue(3);  // holds two records
  CUserList users;
  users.SetBillingQueue(&queue);
  for (const char* name : {"a1", "a2", "a3", "a4", "a5"}) ASSERT_EQ(users.Insert(User(name, 4)), 0);
  uint32_t address = platform::InetAddr("10.1.2.3");
  users.HostClosing(4, address);
  EXPECT_EQ(users.Held(), 0);
  EXPECT_EQ(log.Lines(), std::vector<std::string>{"Logoff Push Delayed in HostClosing 4, 3 users\n"});
  EXPECT_EQ(queue.WaitingLogoffs(), 3u);

  BILLING_RECORD login{};
  login.request[0] = kTypeLogin;
  std::memcpy(login.Account(), "a4", 2);
  std::vector<std::string> seen;
  BILLING_RECORD r;
  uint32_t a;
  // A later request of any account goes behind the waiting logoffs; while
  // they do not all fit, it finds the ring full, as it would without them.
  EXPECT_FALSE(queue.PushRequest(login, address));
  while (queue.PopRequest(r, a)) {
    EXPECT_EQ(a, address);
    seen.push_back(std::string(1, static_cast<char>(r.Type())) + r.Account());
    if (seen.size() == 4) {
      EXPECT_TRUE(queue.PushRequest(login, address));
    }
    queue.PushWaitingLogoffs();  // worker A's next pass
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"\x03"
                                            "a1",
                                            "\x03"
                                            "a2",
                                            "\x03"
                                            "a3",
                                            "\x03"
                                            "a4",
                                            "\x03"
                                            "a5",
                                            "\x01"
                                            "a4"}));
  EXPECT_EQ(queue.WaitingLogoffs(), 0u);
}

}  // namespace
}  // namespace gatrion

// Macro runs against the stand-in game server: the gold of each listed
// character raised and stored, read back from the server.
#include "mendrel/pages/Macro.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "DemoWorldFixture.h"
#include "mendrel/records/CharData.h"

namespace mendrel::pages {
namespace {

using testpeers::GameDataServer;

class MacroTest : public DemoServerTest {
 protected:
  // Returns -1 for a record that is absent or not of full size, which no expected value here
  // equals. The bytes are copied out because the buffer need not be aligned for an int32_t.
  int32_t Gold(const char* name) {
    std::vector<uint8_t> r = game.Get(GameDataServer::kCharacter, name);
    if (r.size() != kCharDataSize) return -1;
    int32_t g;
    std::memcpy(&g, r.data() + offsetof(CHARDATA, gold), 4);
    return g;
  }
  // Changes the gold alone and puts the rest of the record back as it was. The named character
  // must exist.
  void SetGold(const char* name, int32_t gold) {
    std::vector<uint8_t> r = game.Get(GameDataServer::kCharacter, name);
    std::memcpy(r.data() + offsetof(CHARDATA, gold), &gold, 4);
    ASSERT_TRUE(game.Put(GameDataServer::kCharacter, name, r));
  }
  void Run(CMacro& m, const std::string& list) {
    prompt.files.push_back(WriteList("macro.txt", list));
    m.LoadList();
    ASSERT_TRUE(m.Start());
    // The limit of 100 steps turns a run that never ends into a failure instead of a hang.
    int steps = 0;
    while (m.Step()) ASSERT_LT(++steps, 100);
  }
};

TEST_F(MacroTest, RaisesTheGoldOfEachListedCharacterAndStoresItBack) {
  // Only 10 below the largest value, so adding 1000000 would overflow if the sum were not capped.
  SetGold("Valkyr02", INT32_MAX - 10);
  CMacro m(state);
  std::vector<bool> button;
  m.runButton = [&](bool on) { button.push_back(on); };
  Run(m,
      "Server01 tester01 Knight01 1\n"
      "Server01 tester02 Mage03 2\n"  // on the field: the store is refused
      "Server01 tester01 Ghost 3\n"   // no such character
      "Server01 tester01 ..\\x 4\n"   // not a plain name: passed over
      "Server01 tester01 Valkyr02 5\n");
  EXPECT_EQ(Gold("Knight01"), 125000 + 1000000);
  EXPECT_EQ(Gold("Mage03"), 990000);
  EXPECT_EQ(Gold("Valkyr02"), INT32_MAX) << "the gold stops at the field's largest value";
  EXPECT_EQ(m.Stored(), 2);
  // All five lines count as done, including the refused, the unknown and the passed over one.
  EXPECT_EQ(m.Done(), 5);
  EXPECT_EQ(m.Skipped(), 1);
  EXPECT_EQ(m.StatusLine(), "Stored 2 of 5 characters, skipped lines: 1");
  // The run button goes off once when the run starts and on once when it ends.
  EXPECT_EQ(button, (std::vector<bool>{false, true}));

  std::vector<std::string> texts;
  for (const auto& msg : prompt.messages) texts.push_back(msg.text);
  // The line count is told first, before the messages about single characters. The passed over
  // line gives no message, only a count.
  EXPECT_EQ(texts, (std::vector<std::string>{"Completed! line: 5", "Mage03 is playing on the field; not changed.",
                                             "Not found character."}));
  // Stores went only to the characters read whole.
  int stores = 0;
  for (const auto& r : game.Requests())
    if (r.Command() == kGameSetCharacter) {
      ++stores;
      EXPECT_EQ(r.Length(), static_cast<int32_t>(kCharDataSize));
    }
  // Three stores were sent but only two counted: the one for Mage03 was sent and then refused by
  // the server.
  EXPECT_EQ(stores, 3);
}

TEST_F(MacroTest, AReadThatIsNotAWholeRecordStoresNothing) {
  GameDataServer::Misbehaviour m;
  m.replyLength = 5000;  // every reply announces and carries 5,000 bytes
  game.SetMisbehaviour(m);
  CMacro macro(state);
  Run(macro, "Server01 tester01 Knight01 1\n");
  for (const auto& r : game.Requests()) EXPECT_NE(r.Command(), kGameSetCharacter);
  game.SetMisbehaviour({});
  EXPECT_EQ(Gold("Knight01"), 125000);
  EXPECT_EQ(macro.Stored(), 0);
}

// A read answered with length 0 (a server without its database folder) is
// said, stores nothing and lets the run go on to the next line.
TEST_F(MacroTest, AReadOfLengthZeroIsNoFolderAndTheRunGoesOn) {
  GameDataServer::Misbehaviour m;
  m.lengthFaultCommand = kGameGetCharacter;
  m.lengthFault = 0;
  game.SetMisbehaviour(m);
  CMacro macro(state);
  Run(macro, "Server01 tester01 Knight01 1\nServer01 tester01 Valkyr02 2\n");
  game.SetMisbehaviour({});
  std::vector<std::string> texts;
  for (const auto& msg : prompt.messages) texts.push_back(msg.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"Completed! line: 2", "Not found dababase folder of server.",
                                             "Not found dababase folder of server."}));
  EXPECT_EQ(prompt.messages.back().caption, "");
  EXPECT_EQ(macro.Done(), 2) << "each line is passed, the run is not ended";
  EXPECT_EQ(macro.Stored(), 0);
  for (const auto& r : game.Requests()) EXPECT_NE(r.Command(), kGameSetCharacter);
  EXPECT_EQ(Gold("Knight01"), 125000);
  EXPECT_EQ(Gold("Valkyr02"), 64000);
}

TEST_F(MacroTest, AccessDeniedAndAnUnknownServerEndTheRun) {
  game.DenyCommand(kGameGetCharacter);
  CMacro m(state);
  // The second line names a valid character, yet nothing counts as done, because the denial ends
  // the run at the first.
  Run(m, "Server01 tester01 Knight01 1\nServer01 tester01 Valkyr02 1\n");
  EXPECT_EQ(prompt.LastMessage(), "Access denied.");
  EXPECT_EQ(m.Done(), 0);
  game.DenyCommand(kGameGetCharacter, false);

  CMacro n(state);
  Run(n, "Elsewhere tester01 Knight01 1\n");
  EXPECT_EQ(prompt.LastStatus(), "Can not get server info.");
  EXPECT_EQ(Gold("Knight01"), 125000);
}

TEST(MacroGold, Saturates) {
  EXPECT_EQ(CMacro::RaisedGold(0), 1000000);
  // The exact edge: this sum is just INT32_MAX, and the next case would pass it by one.
  EXPECT_EQ(CMacro::RaisedGold(INT32_MAX - 1000000), INT32_MAX);
  EXPECT_EQ(CMacro::RaisedGold(INT32_MAX - 999999), INT32_MAX);
  EXPECT_EQ(CMacro::RaisedGold(-1500000), -500000);
}

}  // namespace
}  // namespace mendrel::pages

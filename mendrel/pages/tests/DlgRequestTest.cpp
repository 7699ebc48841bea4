// The record transfer dialog against the stand-in game and backup servers:
// every text it shows for each way a transfer can end, the login that every
// connection begins with, and backup lists in date order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>

#include "ScriptedPrompt.h"
#include "ServersForTests.h"
#include "mendrel/pages/DlgRequest.h"
#include "mendrel/pages/ToolState.h"
#include "testpeers/gamedata/GameDataServer.h"

using namespace mendrel;
using namespace mendrel::pages;
using testpeers::GameDataServer;

namespace {

// Sends requests through CDlgRequest over local connections and checks what the user is told as
// well as what is left in the packet and the socket. SetUp starts both servers, seeds one
// character with three backups, and writes the two ports into an Option.ini that the tool state's
// data list reads, so Connect can find a server by its name. The scripted prompt takes the user's
// place: it records boxes, waiting dialogs and status texts, and can cancel a wait. Tests with
// several steps clear it in between, so that its last texts belong to the step being checked.
class DlgRequestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(game.Start());
    ASSERT_TRUE(backup.Start());
    // With all bytes 7, a single payload byte is enough to tell this record from the backups,
    // whose bytes are all 1.
    ASSERT_TRUE(game.Put(GameDataServer::kCharacter, "Knight01", std::vector<uint8_t>(kCharDataSize, 7)));
    std::vector<uint8_t> chr(kCharDataSize, 1);
    for (const char* date : {"2026-01-05", "2026-03-01", "2025-12-31"})
      ASSERT_FALSE(backup.AddBackup(GameDataServer::kCharacter, "Lanos", "Knight01", date, chr).empty());
    // The ports are taken from the running servers, so both must have started. The stream is a
    // temporary that ends with this statement, which closes the file before OpenDataFile reads it.
    std::ofstream("Option.ini") << "[ServerList]\nName:Lanos\nIP:127.0.0.1\nPort:" << game.Port()
                                << "\nName:!Backup\nIP:127.0.0.1\nPort:" << backup.Port() << "\n";
    ASSERT_EQ(state.DataList().OpenDataFile("Option.ini", 0), 1);
    state.SetOperatorName("opname");
    state.SetPrompt(&prompt);
  }
  // One character request on a fresh dialog; its result.
  int FetchCharacter(const char* name, uint32_t expected, int quiet, uint32_t room = 20000) {
    CDlgRequest dlg(state);
    // The file spells the name "Lanos", so each fetch also depends on the lookup ignoring case. A
    // failed connect gives -1, which cannot be mistaken for the 0 or 1 of Transfer.
    if (!dlg.Connect("lanos", [this](bool on) { buttonStates.push_back(on); })) return -1;
    CPacketBuffer packet(room);
    GAME_KEY key = MakeNameKey(name);
    packet.Fill(kGameGetCharacter, &key, 0, nullptr);
    int r = dlg.Transfer(packet, expected, quiet);
    // A failed transfer leaves payloadByte as an earlier fetch set it, so the value means
    // something only after a success.
    if (r) payloadByte = packet.GetPayload()[10];
    dlg.Close();
    return r;
  }

  mendrel::testing::CTestWorkDir dir;
  GameDataServer game;
  GameDataServer backup{GameDataServer::kBackup};
  CToolState state;
  mendrel::pages::testing::ScriptedPrompt prompt;
  std::vector<bool> buttonStates;
  int payloadByte = -1;
};

}  // namespace

// Each row is one fetch on a fresh dialog, but all rows share the servers and the prompt. Fault
// and denial are therefore set anew for every row, even to their plain values, or one row's fault
// would carry over into the next.
TEST_F(DlgRequestTest, EachOutcomeOfATransferShowsItsText) {
  struct Case {
    const char* what;
    const char* name;
    uint32_t expected;
    int quiet;
    GameDataServer::Misbehaviour m;
    bool deny;
    int result;
    const char* box;  // "" for none
  };
  GameDataServer::Misbehaviour plain, asResult, tooLong, closeMid, keepAlive;
  asResult.notFoundAsResult = true;
  // More than the 20000 bytes of room FetchCharacter gives its packet. The row passes 0 as the
  // expected size, so it is the room and not a record size that refuses the reply.
  tooLong.replyLength = 65537;
  closeMid.closeMidReply = true;
  keepAlive.keepAliveBeforeReply = true;
  Case cases[] = {
      {"found", "Knight01", kCharDataSize, 0, plain, false, 1, ""},
      {"any length when none is expected", "Knight01", 0, 0, plain, false, 1, ""},
      {"a keep-alive before the reply", "Knight01", kCharDataSize, 0, keepAlive, false, 1, ""},
      {"not found (length -2)", "Nobody", kCharDataSize, 0, plain, false, 0, "Not found file."},
      {"not found, quiet", "Nobody", kCharDataSize, 1, plain, false, 0, ""},
      {"not found (result 2)", "Nobody", kCharDataSize, 0, asResult, false, 0, "Not found file."},
      {"another size than expected", "Knight01", 999, 0, plain, false, 0, "Datasize error."},
      {"longer than the packet", "Knight01", 0, 0, tooLong, false, 0, "Datasize error."},
      {"access denied, even quiet", "Knight01", kCharDataSize, 1, plain, true, 0, "Access denied."},
      {"a close in the middle of the reply", "Knight01", kCharDataSize, 0, closeMid, false, 0, "Disconected."},
  };
  for (const Case& c : cases) {
    prompt.Clear();
    game.SetMisbehaviour(c.m);
    game.DenyCommand(kGameGetCharacter, c.deny);
    EXPECT_EQ(FetchCharacter(c.name, c.expected, c.quiet), c.result) << c.what;
    EXPECT_EQ(prompt.LastMessage(), c.box) << c.what;
    if (*c.box) {
      EXPECT_EQ(prompt.messages.back().caption, "Error") << c.what;
    }
    ASSERT_FALSE(prompt.modals.empty());
    EXPECT_EQ(prompt.modals[0].caption, "Processing");
    EXPECT_EQ(prompt.modals[0].text, "Please wait...");
    if (c.result) {
      EXPECT_EQ(payloadByte, 7) << c.what;
    }
    // The status text comes with every reply whose result word is 0.
    bool resultZero = !c.deny && !c.m.notFoundAsResult && !c.m.closeMidReply;
    // A reply can be refused and still show this status: "Nobody" answered with length -2 has
    // result 0, so the row ends with both the status text and the "Not found file." box.
    EXPECT_EQ(prompt.LastStatus(), resultZero ? "Get direct data completed." : "") << c.what;
  }
  // The list runs over all rows. Its last entry comes from the reply that was cut off, so the
  // button is switched on again after a failure too.
  EXPECT_EQ(buttonStates.front(), false);
  EXPECT_EQ(buttonStates.back(), true);
}

TEST_F(DlgRequestTest, TwoTransfersShareOneLoginAndTheConnectionOutlivesARefusal) {
  CDlgRequest dlg(state);
  ASSERT_EQ(dlg.Connect("LANOS"), 1);
  CPacketBuffer packet(20000);
  GAME_KEY nobody = MakeNameKey("Nobody"), knight = MakeNameKey("Knight01");
  packet.Fill(kGameGetCharacter, &nobody, 0, nullptr);
  EXPECT_EQ(dlg.Transfer(packet, kCharDataSize, 1), 0);
  // Transfer puts the reply into the packet that carried the request, so the next request has to
  // be filled in afresh.
  packet.Fill(kGameGetCharacter, &knight, 0, nullptr);
  EXPECT_EQ(dlg.Transfer(packet, kCharDataSize, 0), 1);
  dlg.Close();
  auto requests = game.Requests();
  // One login and two transfers. A reconnect after the refusal would bring a second login and
  // raise the count.
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].Command(), kGameLogin);
  EXPECT_EQ(requests[0].KeyText(), "opname");
  for (const auto& r : requests) EXPECT_EQ(r.connection, 1);
  EXPECT_EQ(game.AcceptedCount(), 1);
}

TEST_F(DlgRequestTest, CancelOrADeadServerEndsTheWaitAsDisconnected) {
  GameDataServer::Misbehaviour silent;
  silent.noReply = true;
  game.SetMisbehaviour(silent);
  prompt.cancelAfterTicks.push_back(20);
  EXPECT_EQ(FetchCharacter("Knight01", kCharDataSize, 0), 0);
  EXPECT_EQ(prompt.LastMessage(), "Disconected.");
  EXPECT_EQ(buttonStates.back(), true);

  // The server goes away during the wait: nothing to cancel, the dialog ends.
  prompt.Clear();
  CDlgRequest dlg(state);
  ASSERT_EQ(dlg.Connect("Lanos"), 1);
  CPacketBuffer packet(20000);
  GAME_KEY knight = MakeNameKey("Knight01");
  packet.Fill(kGameGetCharacter, &knight, 0, nullptr);
  // The stop comes after Connect and before Transfer, so the dialog begins its wait believing in a
  // connection whose other end is gone.
  game.Stop();
  prompt.maxTicks = 100000;
  EXPECT_EQ(dlg.Transfer(packet, kCharDataSize, 0), 0);
  EXPECT_EQ(prompt.LastMessage(), "Disconected.");
  EXPECT_EQ(dlg.Client().GetState(), CClientSocket::STATE_CLOSED);
  EXPECT_EQ(dlg.Connect("Nowhere"), 0) << "a name the data list does not hold";
}

TEST_F(DlgRequestTest, BackupListsComeSortedByDateAndAnEmptyOneSaysSo) {
  CDlgRequest dlg(state);
  ASSERT_EQ(dlg.Connect("!backup"), 1);
  CPacketBuffer packet(65536);
  GAME_KEY knight = MakeNameKey("Knight01");
  // The key names the character and the payload the game server it belongs to; 5 is the length of
  // "Lanos" without its terminating zero.
  packet.Fill(kBackupCharacterList, &knight, 5, "Lanos");
  CLinkedList list;
  list.Initialize();
  ASSERT_EQ(dlg.GetList(packet, list), 1);
  ASSERT_EQ(list.GetCurrentCount(), 3);
  std::vector<std::string> dates;
  LISTPOS pos = list.GetFirstItem();
  while (auto* item = static_cast<REQUEST_LIST_ITEM*>(list.GetNextItem(pos))) dates.push_back(item->name);
  // Newest first. SetUp adds January 2026, March 2026, December 2025, so neither that order nor
  // its reverse would pass.
  EXPECT_EQ(dates, (std::vector<std::string>{"2026-03-01", "2026-01-05", "2025-12-31"}));

  // A list reply with a negative length completes at once and is judged by
  // its result: an empty list.
  GameDataServer::Misbehaviour negative;
  negative.replyLength = -5;
  backup.SetMisbehaviour(negative);
  prompt.Clear();
  packet.Fill(kBackupCharacterList, &knight, 5, "Lanos");
  EXPECT_EQ(dlg.GetList(packet, list), 0);
  EXPECT_EQ(prompt.LastMessage(), "Not found data.");
  // An empty list leaves the socket closed, so another request needs a new Connect. A record
  // refused by Transfer leaves it connected.
  EXPECT_EQ(dlg.Client().GetState(), CClientSocket::STATE_CLOSED);
  CDlgRequest::FreeList(list);
  list.Destroy();
}

// A reply of result 0 whose length is not the record's: -1 (no payload), a
// short one and a long one, to each kind of record request. None succeeds,
// each says why, and the packet holds nothing of any record afterwards, not
// even of the one it carried before.
TEST_F(DlgRequestTest, OnlyARecordOfItsOwnSizeIsTaken) {
  ASSERT_TRUE(game.Put(GameDataServer::kAccount, "acc01", std::vector<uint8_t>(kAccountDataSize, 5)));
  ASSERT_TRUE(game.PutGrowthItem(4, 9, std::vector<uint8_t>(kGrowthItemSize, 6)));
  struct Request {
    const char* what;
    uint8_t command;
    GAME_KEY key;
    uint32_t size;
  } requests[] = {
      {"character", kGameGetCharacter, MakeNameKey("Knight01"), kCharDataSize},
      {"account", kGameGetAccount, MakeNameKey("acc01"), kAccountDataSize},
      {"growth item", kGameGetGrowthItem, MakeGrowthKey(4, 9), kGrowthItemSize},
  };
  struct Fault {
    const char* what;
    int32_t delta;  // 0: length -1
    const char* box;
  } faults[] = {{"0/-1", 0, "Not found file."}, {"0/short", -1, "Datasize error."}, {"0/long", 1, "Datasize error."}};
  for (const Request& r : requests) {
    for (const Fault& f : faults) {
      const std::string what = std::string(r.what) + " " + f.what;
      GameDataServer::Misbehaviour m;
      // The fault is tied to one command, so the login that opens the connection is still answered
      // normally.
      m.lengthFaultCommand = r.command;
      // For the character this gives -1, kCharDataSize - 1 and kCharDataSize + 1 in turn. A delta
      // of 0 stands for the missing record, not for the right size.
      m.lengthFault = f.delta ? static_cast<int32_t>(r.size) + f.delta : -1;
      game.SetMisbehaviour(m);
      prompt.Clear();
      CDlgRequest dlg(state);
      ASSERT_EQ(dlg.Connect("Lanos"), 1);
      CPacketBuffer packet(20000);
      // What a previous transfer left: a character record.
      GAME_KEY knight = MakeNameKey("Knight01");
      // The filler is not zero, so the all-zero check below catches each byte that survives. That
      // check covers the whole payload room, because a short reply could otherwise leave the tail
      // of this record behind it.
      std::vector<uint8_t> stale(kCharDataSize, 0xEE);
      packet.Fill(kGameSetCharacter, &knight, static_cast<int32_t>(stale.size()), stale.data());
      packet.Fill(r.command, &r.key, 0, nullptr);
      EXPECT_EQ(dlg.Transfer(packet, r.size, 0), 0) << what;
      EXPECT_EQ(prompt.LastMessage(), f.box) << what;
      EXPECT_EQ(prompt.LastStatus(), "Get direct data completed.") << what;
      const uint8_t* p = packet.GetPayload();
      EXPECT_TRUE(std::all_of(p, p + packet.GetPayloadRoom(), [](uint8_t b) { return b == 0; }))
          << what << ": nothing of a record is left to read";
      EXPECT_EQ(packet.GetHeader()->command, r.command) << what << ": the reply's header stays to be judged";
      // The quiet request below relies on this: it goes out on the same connection without another
      // Connect.
      EXPECT_EQ(dlg.Client().GetState(), CClientSocket::STATE_CONNECTED) << what;

      // Quiet: the same refusal without a box.
      prompt.Clear();
      packet.Fill(r.command, &r.key, 0, nullptr);
      EXPECT_EQ(dlg.Transfer(packet, r.size, 1), 0) << what;
      EXPECT_EQ(prompt.LastMessage(), "") << what;
      dlg.Close();
    }
  }
  // With no size expected (a save), a negative length is still an answer.
  GameDataServer::Misbehaviour playing;
  playing.lengthFaultCommand = kGameSetCharacter;
  playing.lengthFault = -1;
  game.SetMisbehaviour(playing);
  CDlgRequest dlg(state);
  ASSERT_EQ(dlg.Connect("Lanos"), 1);
  CPacketBuffer packet(20000);
  GAME_KEY knight = MakeNameKey("Knight01");
  std::vector<uint8_t> record(kCharDataSize, 3);
  packet.Fill(kGameSetCharacter, &knight, static_cast<int32_t>(record.size()), record.data());
  // An expected size of 0 turns the length check off, so the -1 that meant "Not found file." for a
  // fetch counts as success here. The caller has to read GetLength to learn what the server
  // answered.
  EXPECT_EQ(dlg.Transfer(packet, 0, 0), 1);
  EXPECT_EQ(packet.GetLength(), -1);
  dlg.Close();
}

TEST_F(DlgRequestTest, AReusedPacketCarriesAWholeListEachTime) {
  std::vector<uint8_t> chr(kCharDataSize, 1);
  ASSERT_FALSE(backup.AddBackup(GameDataServer::kCharacter, "Lanos", "Mage03", "2026-02-02", chr).empty());
  CDlgRequest dlg(state);
  ASSERT_EQ(dlg.Connect("!Backup"), 1);
  CPacketBuffer packet(65536);
  CLinkedList list;
  list.Initialize();
  GAME_KEY mage = MakeNameKey("Mage03"), knight = MakeNameKey("Knight01");
  packet.Fill(kBackupCharacterList, &mage, 5, "Lanos");
  ASSERT_EQ(dlg.GetList(packet, list), 1);
  EXPECT_EQ(list.GetCurrentCount(), 1);
  EXPECT_EQ(packet.GetPayloadRoom(), 65536u);
  packet.Fill(kBackupCharacterList, &knight, 5, "Lanos");
  ASSERT_EQ(dlg.GetList(packet, list), 1);
  // Both replies go into the same list object. A count of 3 and not 4 shows that GetList replaces
  // the entry for Mage03 instead of adding to it.
  EXPECT_EQ(list.GetCurrentCount(), 3) << "the second list is not cut to the first one's length";
  dlg.Close();
  CDlgRequest::FreeList(list);
  list.Destroy();
}

// The castle page and the union dialog against the stand-in game server.
#include <gtest/gtest.h>

#include <cstring>

#include "GuildTestWorld.h"
#include "mendrel/net/GamePacket.h"
#include "mendrel/pages/CastlePage.h"
#include "mendrel/pages/UnionDialog.h"
#include "mendrel/records/GuildData.h"

namespace mendrel::pages::testing {
namespace {

using testpeers::GameDataServer;

// Each test starts with a page that has been through Init and holds no castle yet. Questions for a
// guild name go to Typed(), which answers them from the typed list, so a test fills typed before
// the step that asks.
class CastlePageTest : public GuildTestWorld {
 protected:
  void SetUp() override {
    GuildTestWorld::SetUp();
    page.askText = Typed();
    page.Init();
  }
  // Reads the castle from the server's own store, not from the page, so a test sees what a save
  // really wrote. If the stored bytes are not exactly one record, the result stays all zero and
  // the comparisons in the test fail.
  CASTLEDATA Stored(int number) const {
    CASTLEDATA c{};
    auto bytes = game.GetNumber(GameDataServer::kCastle, number);
    if (bytes.size() == sizeof c) std::memcpy(&c, bytes.data(), sizeof c);
    return c;
  }
  // The number is text, as the operator would enter it, so a test can also pass an empty or
  // unreadable one.
  void Find(const std::string& number) {
    page.castleNumber = number;
    page.OnFind();
  }
  CDlgCastleLogic page;
};

TEST_F(CastlePageTest, StartsEmptyWithEveryTaxOnZero) {
  EXPECT_EQ(page.servers, std::vector<std::string>{"Server01"});
  EXPECT_EQ(page.potion, 0);
  EXPECT_EQ(page.weapon, 0);
  EXPECT_EQ(page.warp, 0);
  EXPECT_EQ(page.weight, 100);  // the entry of 0 in -100..100
  EXPECT_EQ(page.siegeText, "Nothing");
  // The list has its eight rows before a castle has been fetched.
  EXPECT_EQ(page.list.size(), 8u);
  EXPECT_TRUE(page.saveEnabled);
}

TEST_F(CastlePageTest, FindShowsOwnerTaxesGoldAndList) {
  Find("1");
  auto sent = Sent(kGameGetCastle);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].Word(1), 1u);
  EXPECT_EQ(page.ownerText, "Zone: 1\r\nMaster: Knight01\r\nGuild: Dragons\r\nUnion: 1001\r\n");
  EXPECT_EQ(page.siegeText, "Nothing");
  EXPECT_EQ(page.potion, 5);
  EXPECT_EQ(page.weapon, 8);
  EXPECT_EQ(page.warp, 3);
  // The page holds a list index, not the tax itself. The weight list begins at -100, so index 110
  // stands for a stored tax of 10. The lists that begin at 0 have index and tax equal.
  EXPECT_EQ(page.weight, 110);
  EXPECT_EQ(page.gold, "12500000");
}

TEST_F(CastlePageTest, FindEdgeCases) {
  // An empty number is stopped on the page. The request count of 0 checked below covers this find
  // as well as the one in Backup mode.
  Find("");
  EXPECT_EQ(prompt.LastMessage(), "CastleNumber is empty");
  page.OnBackupMode();
  Find("1");
  EXPECT_EQ(game.RequestCount(), 0u);  // Backup mode has no castle list
  page.OnDirectMode();
  Find("abc");  // not a number: castle 0
  auto sent = Sent(kGameGetCastle);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].Word(1), 0u);
  EXPECT_EQ(prompt.LastMessage(), "Not found file.");
}

// A tax with no entry in the list must survive a save. Potion 150 gives index -1, nothing chosen,
// and the save then leaves the stored value alone. Weight -100 is the first entry, index 0, and
// must not be confused with nothing chosen.
TEST_F(CastlePageTest, ATaxOutsideTheListIsStoredAsItWas) {
  CASTLEDATA c = Stored(1);
  c.potionTax = 150;
  c.weightTax = -100;
  game.PutNumber(GameDataServer::kCastle, 1,
                 std::vector<uint8_t>(reinterpret_cast<uint8_t*>(&c), reinterpret_cast<uint8_t*>(&c) + sizeof c));
  Find("1");
  EXPECT_EQ(page.potion, -1);
  EXPECT_EQ(page.weight, 0);
  // One tax is really changed, so the save is seen to write the chosen field while the others keep
  // their values.
  page.weapon = 40;
  page.OnSave();
  ASSERT_EQ(Sent(kGameSetCastle).size(), 1u);
  // The question is the last box shown: a save that succeeds adds no box of its own.
  EXPECT_EQ(prompt.messages.back().caption, "Really");
  CASTLEDATA stored = Stored(1);
  // The unary plus passes a promoted copy, so the macro does not bind a reference to the field
  // inside the record, and a narrow field prints as a number.
  EXPECT_EQ(+stored.potionTax, 150);
  EXPECT_EQ(+stored.weightTax, -100);
  EXPECT_EQ(+stored.weaponTax, 40);
  EXPECT_EQ(+stored.castleNumber, 1);
}

TEST_F(CastlePageTest, OwnerAndSiegeSteps) {
  Find("1");
  // No guild has applied for this castle yet, so there is nobody to move to owner.
  page.OnMoveToOwner();
  EXPECT_EQ(prompt.LastMessage(), "Can not move position. (Empty)");
  EXPECT_EQ(prompt.messages.back().caption, "Error");

  typed = {"Ravens"};
  page.OnApply();
  EXPECT_EQ(inputPrompts.back(), "Select a guild to owner");
  EXPECT_EQ(+page.Castle().siegeState, kSiegeApplied);
  EXPECT_NE(+page.Castle().applyTime, 0u);
  EXPECT_EQ(GuildFieldText(page.Castle().applicantGuild), "Ravens");
  // Only the guild's name was typed. The union number comes from looking that guild up.
  EXPECT_EQ(+page.Castle().applicantUnion, 1001u);
  // rfind with position 0 is a test for a prefix. The apply time differs from run to run, so the
  // text is checked before and after it, and the time itself only for not being 0.
  EXPECT_EQ(page.siegeText.rfind("State: 1\r\nApplyTime: ", 0), 0u);
  EXPECT_NE(page.siegeText.find("Guild: Ravens\r\nUnion: 1001\r\n"), std::string::npos);
  EXPECT_TRUE(Sent(kGameSetCastle).empty());  // nothing stored before Save

  page.potion = 20;  // chosen, not stored yet: kept through the steps
  page.OnMoveToOwner();
  // The applicant has become the owner and the siege fields are back to none.
  EXPECT_EQ(GuildFieldText(page.Castle().ownerGuild), "Ravens");
  EXPECT_EQ(+page.Castle().siegeState, 0);
  EXPECT_EQ(page.siegeText, "Nothing");
  EXPECT_EQ(page.potion, 20);

  typed = {"Dragons"};
  page.OnSetOwner();
  EXPECT_EQ(page.ownerText, "Zone: 1\r\nMaster: Knight01\r\nGuild: Dragons\r\nUnion: 1001\r\n");
  page.OnSkip();
  EXPECT_EQ(page.siegeText, "Skip");
  page.OnClear();
  EXPECT_EQ(page.siegeText, "Nothing");

  // A guild the server does not know must change nothing. The copy has to be taken before the
  // call, because Castle() gives access to the page's live record, which is then compared byte for
  // byte.
  typed = {"Nobody"};
  CASTLEDATA before = page.Castle();
  page.OnSetOwner();
  EXPECT_EQ(std::memcmp(&before, &page.Castle(), sizeof before), 0);
}

TEST_F(CastlePageTest, GoldTheOperatorDidNotTouchKeepsEveryDigit) {
  // 0.1 + 0.2 and 2^53 + 2 need 17 and 16 digits; 15 shown and read back
  // would change them.
  const double golds[] = {0.1 + 0.2, 9007199254740994.0, 1234567.8901234567};
  // Each amount goes through a fetch, the owner and siege steps and a save. A step takes the
  // operator's fields into the record, so each one could replace the exact amount by its rounded
  // text.
  for (double want : golds) {
    SCOPED_TRACE(want);
    CASTLEDATA c = Stored(1);
    c.gold = want;
    c.siegeState = kSiegeApplied;
    game.PutNumber(GameDataServer::kCastle, 1,
                   std::vector<uint8_t>(reinterpret_cast<uint8_t*>(&c), reinterpret_cast<uint8_t*>(&c) + sizeof c));
    Find("1");
    // The comparison is exact on purpose. With 15 digits 0.1 + 0.2 would come back as 0.3, one
    // representable step away, and EXPECT_DOUBLE_EQ would accept that.
    ASSERT_EQ(page.Castle().gold, want);
    page.OnSkip();
    page.OnClear();
    page.OnApply();  // Cancel in the input dialog
    typed = {"Ravens"};
    page.OnApply();
    page.OnMoveToOwner();
    typed = {"Dragons"};
    page.OnSetOwner();
    EXPECT_EQ(page.Castle().gold, want);
    page.OnSave();
    EXPECT_EQ(Stored(1).gold, want);
  }
  // A changed field is the operator's value.
  page.gold = "42.5";
  page.OnSkip();
  EXPECT_EQ(page.Castle().gold, 42.5);
  EXPECT_EQ(page.gold, "42.5");
  // Text that cannot be read as a number leaves the last good amount in the record.
  page.gold = "not gold";
  page.OnClear();
  EXPECT_EQ(page.Castle().gold, 42.5);
}

TEST_F(CastlePageTest, SaveNeedsAnEditor) {
  Find("1");
  state.OperatorClient().SetLevel(2);
  // A second page is needed because saveEnabled is worked out in Init, and the fixture's page ran
  // Init at the higher level. OnSave is called although the button is off, to show that the
  // handler checks the level itself.
  CDlgCastleLogic lookie;
  lookie.Init();
  EXPECT_FALSE(lookie.saveEnabled);
  lookie.castleNumber = "1";
  lookie.OnSave();
  EXPECT_EQ(prompt.LastMessage(), "Access denied.");
  EXPECT_TRUE(Sent(kGameSetCastle).empty());
}

// The dialog works on its own copy of a union, and the server sees changes only through
// OnBroadcast. SetTarget has to come before OnInitDialog, which fetches that union.
class UnionDialogTest : public GuildTestWorld {
 protected:
  void SetUp() override {
    GuildTestWorld::SetUp();
    dlg.askText = Typed();
    // A guild with a name of 20 bytes (only a server can hold one).
    std::vector<uint8_t> g(sizeof(GUILDDATA), 0);
    // The 20 characters fill the name with no terminating zero, so code that reads it as a C
    // string would run on into the next field.
    std::memcpy(g.data(), "TwentyCharacterName!", 20);
    int32_t code = 21;
    // The guild's code lies at byte 11546, which is not a multiple of 4, so it is copied in
    // bytewise. The dialog later shows it as (21).
    std::memcpy(g.data() + 11546, &code, 4);
    // The key is the name without its last character, so the 19 characters typed in the insert
    // test find this guild.
    game.Put(GameDataServer::kGuild, "TwentyCharacterName", g);
  }
  UNIONDATA Stored(int code) const {
    UNIONDATA u{};
    auto bytes = game.GetNumber(GameDataServer::kUnion, code);
    if (bytes.size() == sizeof u) std::memcpy(&u, bytes.data(), sizeof u);
    return u;
  }
  CDlgUnionLogic dlg;
};

TEST_F(UnionDialogTest, OpensWithTheFivePlaces) {
  dlg.SetTarget("Server01", 1001);
  ASSERT_TRUE(dlg.OnInitDialog());
  EXPECT_EQ(Sent(kGameGetUnion)[0].Word(1), 1001u);
  // An empty place shows no name and the code 0.
  EXPECT_EQ(dlg.text, "Master: Dragons(7)\r\nGuild1: Ravens(8)\r\nGuild2: (0)\r\nGuild3: (0)\r\nGuild4: (0)\r\n");
  EXPECT_TRUE(dlg.broadcastEnabled);

  CDlgUnionLogic missing;
  // The server holds no union 77, so the dialog refuses to open.
  missing.SetTarget("Server01", 77);
  EXPECT_FALSE(missing.OnInitDialog());
}

TEST_F(UnionDialogTest, InsertDeleteAndBroadcast) {
  dlg.SetTarget("Server01", 1001);
  ASSERT_TRUE(dlg.OnInitDialog());
  // The answers are used in order: the delete asks first, then the insert.
  typed = {"Dragons", "TwentyCharacterName"};
  dlg.OnDelete();  // the master place empties; the next insert fills it
  EXPECT_EQ(inputPrompts.back(), "Select a guild to union");
  // Ravens stays at Guild1. A delete leaves a gap and does not move the later guilds up.
  EXPECT_EQ(dlg.text.rfind("Master: (0)\r\nGuild1: Ravens(8)\r\n", 0), 0u);
  dlg.OnInsert();
  EXPECT_EQ(dlg.text.rfind("Master: TwentyCharacterName(21)\r\n", 0), 0u);
  // The 20-byte name is stored as 19 characters and a zero, so the place in the union stays a
  // terminated string.
  EXPECT_EQ(std::string(dlg.Union().guildNames[0], 20), std::string("TwentyCharacterName") + '\0');
  EXPECT_TRUE(Sent(kGameSetUnion).empty());  // the server learns of it on Broadcast only

  ASSERT_TRUE(dlg.OnBroadcast());
  ASSERT_EQ(Sent(kGameSetUnion).size(), 1u);
  EXPECT_EQ(Sent(kGameSetUnion)[0].Word(1), 1001u);
  UNIONDATA stored = Stored(1001);
  EXPECT_EQ(std::memcmp(&stored, &dlg.Union(), sizeof stored), 0);
}

// A broadcast the game server does not take leaves the dialog open, and the
// operator is told why: by the transfer's own text, or, for a refusal it has
// no text for, that the union was not stored.
TEST_F(UnionDialogTest, ARefusedBroadcastIsSaidAndKeepsTheDialogOpen) {
  struct Case {
    const char* what;
    bool deny;
    int32_t result;  // a failure code of the server's own; 0: none
    int32_t length;  // the reply's length; 0: the server's own
    bool cancel;
    const char* box;
  } cases[] = {
      {"access denied", true, 0, 0, false, "Access denied."},
      {"a failure code of the server", false, 7, 0, false, kUnionNotStored},
      {"refused (-1)", false, 0, -1, false, kUnionNotStored},
      {"no reply, cancelled", false, 0, 0, true, "Disconected."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CDlgUnionLogic d;
    d.SetTarget("Server01", 1001);
    ASSERT_TRUE(d.OnInitDialog());
    const UNIONDATA before = Stored(1001);
    GameDataServer::Misbehaviour m;
    m.replyResult = c.result;
    m.noReply = c.cancel;
    if (c.length) {
      m.lengthFaultCommand = kGameSetUnion;
      m.lengthFault = c.length;
    }
    game.SetMisbehaviour(m);
    game.DenyCommand(kGameSetUnion, c.deny);
    if (c.cancel) prompt.cancelAfterTicks.push_back(20);
    // Earlier boxes are dropped, so the count of one below is the broadcast's alone and a refusal
    // is not reported twice.
    prompt.Clear();
    EXPECT_FALSE(d.OnBroadcast());
    // The server must answer normally again before the next case opens its dialog.
    game.SetMisbehaviour({});
    game.DenyCommand(kGameSetUnion, false);
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_EQ(prompt.LastMessage(), c.box);
    EXPECT_EQ(prompt.messages.back().caption, "Error");
    // Only a denied command can be expected to leave the stored union alone. The other cases alter
    // or withhold the reply, which says nothing about the store.
    if (c.deny) {
      UNIONDATA after = Stored(1001);
      EXPECT_EQ(std::memcmp(&after, &before, sizeof after), 0);
    }
  }
}

TEST_F(UnionDialogTest, BroadcastNeedsAnEditor) {
  // Level 2 may open and read a union but not broadcast it. The handler refuses by itself, even
  // when called with the button off.
  state.OperatorClient().SetLevel(2);
  dlg.SetTarget("Server01", 1001);
  ASSERT_TRUE(dlg.OnInitDialog());
  EXPECT_FALSE(dlg.broadcastEnabled);
  EXPECT_FALSE(dlg.OnBroadcast());
  EXPECT_EQ(prompt.LastMessage(), "Access denied.");
  EXPECT_TRUE(Sent(kGameSetUnion).empty());
}

}  // namespace
}  // namespace mendrel::pages::testing

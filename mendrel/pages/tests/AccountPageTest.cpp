// The account page's logic against the stand-in game server and backup
// server: fetches, the slots, stores with the growth items of the stash,
// ".acc" files, Release, the jump and the make-account dialog, with what
// reached the servers.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "ItemTestTables.h"
#include "RecordingFrame.h"
#include "ScriptedPrompt.h"
#include "ServersForTests.h"
#include "mendrel/pages/AccountPage.h"
#include "mendrel/pages/ItemBuffer.h"
#include "mendrel/pages/ToolState.h"
#include "testpeers/gamedata/GameDataServer.h"
#include "testsupport/TempDir.h"

using namespace mendrel;
using namespace mendrel::pages;
using mendrel::pages::testing::RecordingFrame;
using testpeers::GameDataServer;

namespace {

// The two serials together identify a growth item. Hero's stash slot 3 and the growth record on
// the server carry the same pair, which is what ties them together.
constexpr uint32_t kGrowthCount = 77, kGrowthTime = 1700000000;

std::vector<uint8_t> Bytes(const ACCOUNTDATA& r) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(&r);
  return std::vector<uint8_t>(p, p + sizeof r);
}

// hero01: slots 0 and 1 named, 2 and 3 free; gold 4321; a growth item in
// stash slot 3 and a plain item in slot 5.
ACCOUNTDATA Hero() {
  ACCOUNTDATA r{};
  std::strcpy(r.account, "hero01");
  // A running pattern rather than zeros, so that a save which disturbs these bytes shows up in the
  // comparison with a new Hero.
  for (size_t i = 0; i < sizeof r.reserved1; ++i) r.reserved1[i] = static_cast<uint8_t>(i + 1);
  std::strcpy(r.characterName[0], "Knight01");
  std::strcpy(r.characterName[1], "Mage01");
  r.characterClass[0] = 1;
  r.characterLevel[0] = 40;
  r.characterClass[1] = 3;
  r.characterLevel[1] = 12;
  r.gold = 4321;
  ITEMDATA growth{};
  growth.id = 6012;
  growth.amount = 1;
  growth.serial_count = kGrowthCount;
  growth.serial_time = kGrowthTime;
  std::memcpy(r.items[3], &growth, sizeof growth);
  ITEMDATA plain{};
  plain.id = 100;
  plain.amount = 5;
  std::memcpy(r.items[5], &plain, sizeof plain);
  return r;
}

GROWTHITEM Growth(uint32_t count, uint32_t time, const char* name) {
  GROWTHITEM g{};
  g.serial_count = count;
  g.serial_time = time;
  std::strcpy(g.name, name);
  g.level = 12;
  return g;
}

// Builds a character record with only the name, class, level and account filled in. The names are
// copied without a terminator and rely on the zero fill to end them; a name over 15 bytes would
// run from offset 17 into the class at 32.
std::vector<uint8_t> Character(const char* name, const char* account, uint8_t cls, uint8_t level) {
  std::vector<uint8_t> r(kCharDataSize, 0);
  std::memcpy(r.data() + 17, name, std::strlen(name));
  r[32] = cls;
  r[33] = level;
  std::memcpy(r.data() + 9760, account, std::strlen(account));
  return r;
}

// Gives each test its own game server, backup server, tool state and initialised page. The
// operator starts at level 3, hero01 and its growth item are on the game server, and two
// characters can be looked up by name.
class AccountPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The servers start first because their ports are written into Option.ini below.
    ASSERT_TRUE(game.Start());
    ASSERT_TRUE(backup.Start());
    ACCOUNTDATA hero = Hero();
    ASSERT_TRUE(game.Put(GameDataServer::kAccount, "hero01", Bytes(hero)));
    GROWTHITEM g = Growth(kGrowthCount, kGrowthTime, "Pet");
    ASSERT_TRUE(game.PutGrowthItem(
        kGrowthCount, kGrowthTime,
        std::vector<uint8_t>(reinterpret_cast<uint8_t*>(&g), reinterpret_cast<uint8_t*>(&g) + sizeof g)));
    ASSERT_TRUE(game.Put(GameDataServer::kCharacter, "Knight01", Character("Knight01", "hero01", 1, 41)));
    ASSERT_TRUE(game.Put(GameDataServer::kCharacter, "Rogue02", Character("Rogue02", "hero01", 4, 77)));
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before OpenDataFile reads it. Of the four servers listed, only Lanos has a name without a
    // leading mark.
    std::ofstream(dir.File("Option.ini"))
        << "[ServerList]\nName:!GameCertify\nIP:127.0.0.1\nPort:1\nName:Lanos\nIP:127.0.0.1\nPort:" << game.Port()
        << "\nName:!Backup\nIP:127.0.0.1\nPort:" << backup.Port() << "\nName:@Manager\nIP:127.0.0.1\nPort:2\n"
        << "[NameList]\nName:127.0.0.9\nData:Lanos_Field_1\n";
    ASSERT_EQ(state.DataList().OpenDataFile(dir.File("Option.ini").c_str(), 0), 1);
    // The item tables the stash's items are found in.
    mendrel::pages::testing::ItemTestTables items;
    // Loading fills this local table, but it also leaves the table files in the folder, and the
    // state opens its own tables from those files next.
    ASSERT_TRUE(items.Load(dir.Path()));
    ASSERT_EQ(state.Tables().OpenTable(dir.File("baseitem.dat").c_str(), dir.File("Optionv1.opt").c_str(),
                                       dir.File("skill.dat").c_str(), dir.File("Special.dat").c_str(),
                                       dir.File("Exp.tbl").c_str()),
              1);
    state.SetOperatorName("opname");
    state.SetPrompt(&prompt);
    state.SetFrame(&frame);
    state.OperatorClient().SetLevel(3);
    // The state is installed before the page's Init, so that the page finds this test's server
    // list and operator level instead of the default state's.
    SetToolState(&state);
    // Answers the input dialog from the typed queue, first entry first. An empty queue acts as
    // Cancel, so a test that expects a name must fill it beforehand.
    page.askText = [this](const std::string& p, std::string& text) {
      asked.push_back(p);
      if (typed.empty()) return false;
      text = typed.front();
      typed.erase(typed.begin());
      return true;
    };
    page.enableControl = [this](int control, bool on) { controls.push_back({control, on}); };
    ASSERT_TRUE(page.Init());
  }
  // The installed state is a member of this fixture, so it is taken out before the fixture is
  // destroyed.
  void TearDown() override { SetToolState(nullptr); }

  void Fetch(const char* account = "hero01") {
    page.fields.account = account;
    page.OnGetList();
  }
  // Picks the game server's requests with one command byte, in the order they came. Requests to
  // the backup server are not included.
  std::vector<GameDataServer::Request> Sent(uint8_t command) const {
    std::vector<GameDataServer::Request> out;
    for (auto& r : game.Requests())
      if (r.Command() == command) out.push_back(r);
    return out;
  }
  std::vector<uint8_t> Stored() const { return game.Get(GameDataServer::kAccount, "hero01"); }

  // Members are destroyed in reverse order: the page goes before the frame, prompt and state it
  // works with, the state before the servers it connects to, and the folder last.
  testsupport::TempDir dir{"accpage"};
  GameDataServer game;
  GameDataServer backup{GameDataServer::kBackup};
  CToolState state;
  mendrel::pages::testing::ScriptedPrompt prompt;
  RecordingFrame frame;
  CAccountPageLogic page;
  std::vector<std::string> asked, typed;
  std::vector<std::pair<int, bool>> controls;
};

TEST_F(AccountPageTest, TheServerComboHoldsTheGameServersOnly) {
  // Option.ini lists four servers, but those whose names begin with "!" or "@" are left out of the
  // combo, so Lanos has index 0.
  EXPECT_EQ(page.servers, std::vector<std::string>{"Lanos"});
  EXPECT_EQ(page.fields.server, 0);
  EXPECT_FALSE(page.backupMode);
  EXPECT_EQ(page.FindCaption(), "Search");
  EXPECT_TRUE(page.saveEnabled);
  for (const auto& row : page.rows) EXPECT_EQ(row.name, "None");
  state.OperatorClient().SetLevel(2);
  // A second page is needed because the level has to be lowered before Init for the save button to
  // start disabled.
  CAccountPageLogic low;
  ASSERT_TRUE(low.Init());
  EXPECT_FALSE(low.saveEnabled);
}

TEST_F(AccountPageTest, DirectFetchTakesTheRecordItsGrowthItemsAndTheConnectedState) {
  Fetch();
  EXPECT_TRUE(prompt.messages.empty()) << prompt.LastMessage();
  EXPECT_EQ(page.rows[0].name, "Knight01");
  EXPECT_EQ(page.rows[0].className, "Fighter");
  EXPECT_EQ(page.rows[0].level, "40");
  EXPECT_EQ(page.rows[1].className, "Magician");
  EXPECT_EQ(page.rows[2].name, "None");
  EXPECT_EQ(page.rows[2].className, "");
  EXPECT_EQ(page.fields.gold, "4321");
  ASSERT_EQ(page.GrowthList().size(), 1u);
  EXPECT_STREQ(page.GrowthList()[0].name, "Pet");
  EXPECT_EQ(page.GrowthList()[0].serial_count, kGrowthCount);
  EXPECT_EQ(page.fields.connected, "Not Connected");
  EXPECT_EQ(prompt.LastStatus(), "Get direct data completed.");
  // One connection: the login, the record, its one growth item, the state.
  std::vector<uint8_t> commands;
  for (auto& r : game.Requests()) commands.push_back(r.Command());
  // The order matters: the growth item can be asked for only once the record has shown which
  // serials stand in the stash. The plain item in slot 5 causes no request.
  EXPECT_EQ(commands, (std::vector<uint8_t>{100, 110, 25, 118}));
  EXPECT_EQ(game.Requests()[1].KeyText(), "hero01");
  EXPECT_EQ(game.Requests()[2].Word(1), kGrowthCount);
  EXPECT_EQ(game.Requests()[2].Word(5), kGrowthTime);
  for (auto& r : game.Requests()) EXPECT_EQ(r.connection, 1);
  // The button was given back when the exchange ended.
  ASSERT_FALSE(controls.empty());
  EXPECT_EQ(controls.front(), std::make_pair(int(IDC_ACCOUNT_GET_LIST), false));
  EXPECT_EQ(controls.back(), std::make_pair(int(IDC_ACCOUNT_GET_LIST), true));

  // On the field: the connected text names the character and the field's name.
  game.SetPlaying("Knight01", "127.0.0.9");
  // The name is typed in capitals to show that the account is still found, and that the connected
  // text repeats it as typed.
  Fetch("HERO01");
  EXPECT_EQ(page.fields.connected, "Account : HERO01\r\nCharacter : Knight01\r\nGameServer : Lanos Field 1");
}

TEST_F(AccountPageTest, DirectFetchOfWhatTheServerHasNot) {
  Fetch("nobody");
  EXPECT_EQ(prompt.LastMessage(), "Not found file.");
  EXPECT_FALSE(page.Holder().IsLoaded());
  // An account the server knows without data.
  ASSERT_TRUE(game.Put(GameDataServer::kAccount, "empty01", {}));
  Fetch("empty01");
  EXPECT_EQ(prompt.LastMessage(), "Not found database folder of server.");
  EXPECT_FALSE(page.Holder().IsLoaded());
  prompt.Clear();
  Fetch("");
  EXPECT_EQ(prompt.LastMessage(), "Username is empty");
  // A name longer than the record's field is refused where it was typed.
  size_t before = game.RequestCount();
  Fetch("abcdefghijklmnop");
  EXPECT_EQ(prompt.LastMessage(), kAccountNameTooLong);
  // An unchanged request count shows that the name was refused before anything was sent, not
  // turned down by the server.
  EXPECT_EQ(game.RequestCount(), before);
}

TEST_F(AccountPageTest, BackupFetchKeepsTheGrowthListAndSaveSendsWhatStandsInTheStash) {
  Fetch();
  ASSERT_EQ(page.GrowthList().size(), 1u);
  ACCOUNTDATA old = Hero();
  // Gold 99 and level 30 exist only in this backup, so the fields checked below show which of the
  // two entries was loaded.
  old.gold = 99;
  old.characterLevel[0] = 30;
  ASSERT_FALSE(backup.AddBackup(GameDataServer::kAccount, "Lanos", "hero01", "2026-03-01", Bytes(old)).empty());
  ASSERT_FALSE(backup.AddBackup(GameDataServer::kAccount, "Lanos", "hero01", "2026-01-05", Bytes(Hero())).empty());
  page.OnBackupMode();
  EXPECT_EQ(page.FindCaption(), "(&G)Get List");
  page.OnGetList();
  EXPECT_EQ(page.dataList, (std::vector<std::string>{"2026-03-01", "2026-01-05"}));
  // The first entry is selected by the list itself, so OnSelectBackupEntry below loads 2026-03-01
  // without the test choosing a row.
  EXPECT_EQ(page.fields.backupEntry, 0);
  EXPECT_EQ(prompt.LastStatus(), "Receive user list completed.");
  auto listRequest = backup.Requests().at(1);
  EXPECT_EQ(listRequest.Command(), 104);
  EXPECT_EQ(std::string(listRequest.payload.begin(), listRequest.payload.end()), "Lanos");

  page.OnSelectBackupEntry();
  EXPECT_EQ(prompt.LastStatus(), "Get backup data completed.");
  EXPECT_EQ(page.fields.gold, "99");
  EXPECT_EQ(page.rows[0].level, "30");
  // A backup fetch replaces the account record but not the growth list. The Pet fetched directly
  // at the start is therefore still there to be sent by the save.
  EXPECT_EQ(page.GrowthList().size(), 1u);
  EXPECT_EQ(page.fields.connected, "Not Connected");

  // A growth record left from another account is never stored under this one.
  page.GrowthList().push_back(Growth(5, 6, "Foreign"));
  game.ClearRequests();
  page.OnSaveAccount();
  EXPECT_EQ(prompt.LastMessage(), "Save data completed");
  auto sets = Sent(26);
  ASSERT_EQ(sets.size(), 1u);
  EXPECT_EQ(sets[0].Word(1), kGrowthCount);
  EXPECT_EQ(sets[0].Word(5), kGrowthTime);
  ASSERT_EQ(sets[0].payload.size(), 84u);
  // The name starts at byte 8 of the 84, after the two four-byte serials.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(sets[0].payload.data()) + 8), "Pet");
  // The growth item went after the record, on the same connection.
  std::vector<uint8_t> commands;
  for (auto& r : game.Requests()) commands.push_back(r.Command());
  EXPECT_EQ(commands, (std::vector<uint8_t>{100, 112, 26}));
  // Byte 291 is the low byte of the gold. The new value 99 fits in it, while the earlier 4321
  // would leave 225 there.
  EXPECT_EQ(Stored()[291], 99);

  // With no entry selected the page asks for a selection instead of indexing the list with -1.
  page.fields.backupEntry = -1;
  page.OnSelectBackupEntry();
  EXPECT_EQ(prompt.LastMessage(), "Please select sel.");
}

TEST_F(AccountPageTest, InsertDeleteAndRefreshOfSlots) {
  page.OnInsertCharacter();
  EXPECT_EQ(prompt.LastMessage(), kAccountBufferEmpty);
  Fetch();
  typed = {"Rogue02"};
  page.OnInsertCharacter();
  EXPECT_EQ(asked.back(), "Please input the character name");
  EXPECT_EQ(prompt.LastStatus(), "Insert chracter completed.");
  // The new character takes the first free slot: 0 and 1 are named, so it lands in 2.
  EXPECT_EQ(page.rows[2].name, "Rogue02");
  EXPECT_EQ(page.rows[2].className, "Savage");
  EXPECT_EQ(page.rows[2].level, "77");
  // Cancel in the input dialog asks nothing of the server.
  size_t before = game.RequestCount();
  page.OnInsertCharacter();
  EXPECT_EQ(game.RequestCount(), before);
  // A name the server does not know changes no slot.
  typed = {"Ghost"};
  // Slot 3 is the next free one, so that is where a wrongly accepted name would appear.
  page.OnInsertCharacter();
  EXPECT_EQ(prompt.LastMessage(), "Not found file.");
  EXPECT_EQ(page.rows[3].name, "None");

  // Deleting goes by the selected row, while the refresh further down goes by the marked row; the
  // two fields are separate.
  page.fields.selectedRow = 1;
  page.OnDeleteCharacter();
  EXPECT_EQ(page.rows[1].name, "None");
  page.fields.selectedRow = -1;
  page.OnDeleteCharacter();
  EXPECT_EQ(prompt.LastMessage(), "Select sel.");

  // Refresh takes the server's class and level for the marked slot.
  ASSERT_TRUE(game.Put(GameDataServer::kCharacter, "Knight01", Character("Knight01", "hero01", 2, 55)));
  page.fields.markedRow = 0;
  page.OnRefreshCharacter();
  EXPECT_EQ(page.rows[0].className, "Valkyrie");
  EXPECT_EQ(page.rows[0].level, "55");
  // A reply that is no summary changes nothing and reports no success.
  GameDataServer::Misbehaviour shortReply;
  // The server now claims a reply of one byte, too short to be a character summary. It stays that
  // way for the refresh and for the insert after it.
  shortReply.replyLength = 1;
  game.SetMisbehaviour(shortReply);
  prompt.Clear();
  page.OnRefreshCharacter();
  EXPECT_EQ(prompt.LastMessage(), "Datasize error.");
  // The prompt was cleared before the refresh, so a success text found here could only have come
  // from the failed attempt.
  for (const auto& s : prompt.statuses) EXPECT_NE(s, "Insert chracter completed.");
  EXPECT_EQ(page.rows[0].level, "55");
  typed = {"Rogue02"};
  page.OnInsertCharacter();
  EXPECT_EQ(page.rows[1].name, "None");
  game.SetMisbehaviour({});

  // Slots 1 and 3 are free, so two names fill the account; Rogue02 is accepted although slot 2
  // already holds it. By the third insert the queue is empty, so the "full" message does not
  // depend on a name being typed.
  typed = {"Rogue02", "Knight01"};
  page.OnInsertCharacter();
  page.OnInsertCharacter();
  page.OnInsertCharacter();
  EXPECT_EQ(prompt.LastMessage(), "Account slot is full.");
}

TEST_F(AccountPageTest, SaveStoresTheEditedRecordUnderItsOwnName) {
  Fetch();
  page.fields.selectedRow = 1;
  page.OnDeleteCharacter();
  // The value is above 2147483647, the largest signed 32-bit number, so it shows that gold is read
  // and stored as unsigned.
  page.fields.gold = "4000000000";
  // The record must go under the name inside it. If the key came from this field, hero01 would be
  // stored under another account.
  page.fields.account = "someone-else";
  prompt.answers = {ANSWER_OK};
  page.OnSaveAccount();
  EXPECT_EQ(prompt.messages.front().text, "If exist same file. Will be overright that.\nDo you want to save data?");
  EXPECT_EQ(prompt.messages.front().caption, "Really?");
  EXPECT_EQ(prompt.LastMessage(), "Save data completed");
  EXPECT_EQ(prompt.messages.back().caption, "Notice");
  std::vector<uint8_t> stored = Stored();
  ASSERT_EQ(stored.size(), 3495u);
  ACCOUNTDATA r;
  std::memcpy(&r, stored.data(), sizeof r);
  EXPECT_EQ(static_cast<uint32_t>(r.gold), 4000000000u);
  EXPECT_EQ(r.characterName[1][0], 0);
  // Deleting a slot clears only the first byte of the name. "Mage01" reads as empty, but "age01"
  // still stands behind the zero.
  EXPECT_EQ(std::string(r.characterName[1] + 1), "age01");
  EXPECT_EQ(r.characterClass[1], 0);
  EXPECT_EQ(r.characterLevel[1], 0);
  EXPECT_EQ(std::memcmp(r.reserved1, Hero().reserved1, sizeof r.reserved1), 0);
  EXPECT_EQ(Sent(112).back().KeyText(), "hero01");

  // Cancel stores nothing; a gold text that is no number is refused.
  size_t before = game.RequestCount();
  // Cancel answers the first save's question. The second save has no queued answer and gets OK, so
  // it is the text "12x" that stops it.
  prompt.answers = {ANSWER_CANCEL};
  page.OnSaveAccount();
  page.fields.gold = "12x";
  page.OnSaveAccount();
  EXPECT_EQ(prompt.LastMessage(), "Please enter an unsigned integer.");
  EXPECT_EQ(game.RequestCount(), before);
}

// Saves the same account under three server replies. The record is sent once in each case, but the
// growth item follows only when the record was really stored.
TEST_F(AccountPageTest, SaveRepliesDecideWhetherGrowthItemsFollow) {
  struct Case {
    const char* what;
    bool playing;
    int32_t length;  // forced reply length, 0 for the server's own
    const char* box;
    size_t growthStores;
  } cases[] = {
      {"stored", false, 0, "Save data completed", 1},
      {"playing", true, 0, "Account is playing on the field.", 0},
      {"not found", false, -2, "Not found file.", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The forced reply of the case before must be gone before Fetch, or the record could not be
    // loaded for this one.
    game.SetMisbehaviour({});
    Fetch();
    // The character enters the field only after the fetch, so the case tests the store and not the
    // load.
    if (c.playing) game.SetPlaying("Knight01", "127.0.0.9");
    GameDataServer::Misbehaviour m;
    // Zero leaves the server's own reply length in place; -2 is the length the page reports as
    // "Not found file."
    m.replyLength = c.length;
    game.SetMisbehaviour(m);
    game.ClearRequests();
    prompt.Clear();
    page.OnSaveAccount();
    EXPECT_EQ(prompt.LastMessage(), c.box);
    EXPECT_EQ(Sent(112).size(), 1u);
    EXPECT_EQ(Sent(26).size(), c.growthStores);
    game.SetMisbehaviour({});
    // Releasing takes Knight01 off the field again. Otherwise the next case would also meet an
    // account that is playing.
    if (c.playing) {
      page.fields.account = "hero01";
      page.OnRelease();
    }
  }
}

TEST_F(AccountPageTest, StoresNeedARecordAndTheEditorLevel) {
  page.fields.account = "hero01";
  page.OnSaveAccount();
  EXPECT_EQ(prompt.LastMessage(), kAccountBufferEmpty);
  page.OnSaveFile();
  EXPECT_EQ(prompt.LastMessage(), kAccountBufferEmpty);
  // The empty record is noticed before the file dialog opens, so the operator is not asked for a
  // name that cannot be used.
  EXPECT_TRUE(prompt.fileDialogs.empty());
  Fetch();
  // The page was initialised at level 3 and is lowered only now, which shows that the save checks
  // the level itself and does not rely on the disabled button.
  state.OperatorClient().SetLevel(2);
  size_t before = game.RequestCount();
  page.OnSaveAccount();
  EXPECT_EQ(prompt.LastMessage(), kAccessDenied);
  EXPECT_EQ(game.RequestCount(), before);
  CAccountMakeLogic make;
  make.Init();
  make.account = "newbie";
  make.OnMake();
  EXPECT_EQ(prompt.LastMessage(), kAccessDenied);
  EXPECT_EQ(game.RequestCount(), before);
}

TEST_F(AccountPageTest, AccountFilesSaveLoadAndDrop) {
  Fetch();
  page.fields.gold = "1";  // not written by Save File
  std::string path = dir.File("hero");
  prompt.files = {path};
  page.OnSaveFile();
  ASSERT_EQ(prompt.fileDialogs.size(), 1u);
  EXPECT_TRUE(prompt.fileDialogs[0].save);
  EXPECT_EQ(prompt.fileDialogs[0].filter, "Account Files (*.acc)|*.acc||");
  EXPECT_EQ(prompt.fileDialogs[0].defaultName, "hero01");
  // The chosen path has no extension; the page adds ".acc" to it.
  std::string saved = testsupport::ReadFile(path + ".acc");
  ASSERT_EQ(saved.size(), 3495u);
  ACCOUNTDATA r;
  std::memcpy(&r, saved.data(), sizeof r);
  // The edit to "1" stayed in the field: Save File writes the loaded record, while a save to the
  // server takes the gold from the field.
  EXPECT_EQ(r.gold, 4321);

  // Loading replaces the record; the account field and growth list stay.
  ACCOUNTDATA other = Hero();
  std::strcpy(other.account, "other7");
  other.gold = 7;
  testsupport::WriteFile(dir.File("other.ACC"), std::string(reinterpret_cast<char*>(&other), sizeof other));
  prompt.files = {dir.File("other.ACC")};
  page.OnLoadFile();
  EXPECT_EQ(page.fields.gold, "7");
  EXPECT_EQ(page.fields.account, "hero01");
  EXPECT_EQ(page.GrowthList().size(), 1u);
  // Saving after loading stores the file's account under its own name.
  page.OnSaveAccount();
  // The field still says hero01, but the loaded record names other7, and the record decides the
  // key.
  EXPECT_EQ(Sent(112).back().KeyText(), "other7");
  EXPECT_EQ(game.Get(GameDataServer::kAccount, "other7").size(), 3495u);

  // One byte short and one byte long of the 3495 a record needs, to show that the size must match
  // exactly.
  testsupport::WriteFile(dir.File("short.acc"), std::string(3494, 'x'));
  testsupport::WriteFile(dir.File("long.acc"), std::string(3496, 'x'));
  for (const char* broken : {"short.acc", "long.acc"}) {
    prompt.files = {dir.File(broken)};
    page.OnLoadFile();
    EXPECT_EQ(prompt.LastMessage(), "Wrong account size(Broken)");
    EXPECT_EQ(prompt.messages.back().caption, "Error");
    // A refused file leaves the record loaded before it in place.
    EXPECT_EQ(page.fields.gold, "7");
  }
  // A drop loads the first file when it is an ".acc" file, whatever its case.
  page.OnDropFiles({dir.File("hero.acc"), dir.File("other.ACC")});
  EXPECT_EQ(page.fields.gold, "4321");
  prompt.Clear();
  // The size is right, so only the extension can be the reason this file is passed over, and it is
  // passed over without a message.
  testsupport::WriteFile(dir.File("notes.txt"), std::string(3495, 'x'));
  page.OnDropFiles({dir.File("notes.txt")});
  EXPECT_EQ(page.fields.gold, "4321");
  EXPECT_TRUE(prompt.messages.empty());
  page.OnDropFiles({dir.File("long.acc")});
  EXPECT_EQ(prompt.LastMessage(), "Wrong account size(Broken)");
}

TEST_F(AccountPageTest, ReleaseTellsEachResult) {
  // Release is open to Operators.
  state.OperatorClient().SetLevel(2);
  game.SetPlaying("Knight01", "127.0.0.9");
  page.fields.account = "hero01";
  // Any text other than the expected one will do; it shows that a successful release rewrites the
  // field.
  page.fields.connected = "something";
  page.OnRelease();
  EXPECT_EQ(prompt.LastStatus(), "Clear account succeed.");
  EXPECT_EQ(page.fields.connected, "Not Connected");
  EXPECT_FALSE(game.IsPlaying("Knight01"));
  auto clear = Sent(122);
  ASSERT_EQ(clear.size(), 1u);
  EXPECT_EQ(clear[0].KeyText(), "hero01");
  EXPECT_EQ(clear[0].Word(41), 0u);
  // The connection must be closed after each outcome. The same check follows the denied release
  // and the failed connect.
  EXPECT_FALSE(state.GameServerClient().IsOpen());
  EXPECT_EQ(controls.back(), std::make_pair(int(IDC_ACCOUNT_RELEASE), true));

  page.OnRelease();  // nothing on the field: result 1
  EXPECT_EQ(prompt.LastMessage(), "hero01 account cannot clear.");
  game.DenyCommand(kGameClearConnected);
  page.OnRelease();
  EXPECT_EQ(prompt.LastMessage(), "hero01 access denied.");
  EXPECT_FALSE(state.GameServerClient().IsOpen());

  // A server that is down: the connect fails and nothing else is tried.
  uint16_t port = game.Port();
  game.Stop();
  (void)port;
  prompt.Clear();
  page.OnRelease();
  // Comparing the whole list shows that the connect failure is the only status text: no clear was
  // attempted after it.
  EXPECT_EQ(prompt.statuses, std::vector<std::string>{"Can not connect server."});
  EXPECT_TRUE(prompt.messages.empty());
  EXPECT_FALSE(state.GameServerClient().IsOpen());
}

TEST_F(AccountPageTest, MoveJumpsToTheSelectedCharacter) {
  Fetch();
  page.fields.selectedRow = 1;
  page.OnMoveToCharacter();
  ASSERT_EQ(frame.jumps.size(), 1u);
  EXPECT_EQ(frame.jumps[0].target, JUMP_CHARACTER);
  // The jump carries the server's index in the combo, not its name.
  EXPECT_EQ(frame.jumps[0].server, 0);
  EXPECT_EQ(frame.jumps[0].name, "Mage01");
  page.fields.selectedRow = 3;  // a free slot
  page.OnMoveToCharacter();
  // A free slot is ignored quietly, so the count stays at the one earlier jump; no selection at
  // all brings a message instead.
  EXPECT_EQ(frame.jumps.size(), 1u);
  page.fields.selectedRow = -1;
  page.OnMoveToCharacter();
  EXPECT_EQ(prompt.LastMessage(), "Select sel.");
}

TEST_F(AccountPageTest, MakeCreatesOnlyWhatTheServerDoesNotHave) {
  CAccountMakeLogic make;
  std::vector<bool> makeButton;
  make.enableMake = [&](bool on) { makeButton.push_back(on); };
  make.Init();
  EXPECT_EQ(make.servers, std::vector<std::string>{"Lanos"});
  EXPECT_EQ(make.serverText, "Lanos");

  make.account = "newbie";
  make.OnMake();
  EXPECT_EQ(prompt.LastMessage(), "OK");
  std::vector<uint8_t> made = game.Get(GameDataServer::kAccount, "newbie");
  ASSERT_EQ(made.size(), 3495u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(made.data())), "newbie");
  // The six letters of "newbie" fill bytes 0 to 5. The rest of a new account must be zero, with
  // nothing left from another record.
  for (size_t i = 6; i < made.size(); ++i) ASSERT_EQ(made[i], 0) << i;
  EXPECT_EQ(makeButton, (std::vector<bool>{false, true}));

  // Remembers the number of stores so far. None of the attempts below may raise it, whatever
  // message they show.
  size_t stores = Sent(112).size();
  make.account = "hero01";
  make.OnMake();
  EXPECT_EQ(prompt.LastMessage(), "Error");
  EXPECT_EQ(Sent(112).size(), stores);
  // The low byte of hero01's gold is still 225, so the existing account was not replaced by an
  // empty one.
  EXPECT_EQ(Stored()[291], Hero().gold & 0xFF);

  // Only "not found" lets an account be made: a denied look-up makes none.
  game.DenyCommand(kGameGetAccount);
  make.account = "newbie2";
  make.OnMake();
  EXPECT_EQ(prompt.LastMessage(), "Error");
  EXPECT_EQ(Sent(112).size(), stores);
  // The look-up is allowed again, so the two refusals below come from the name and not from the
  // server.
  game.DenyCommand(kGameGetAccount, false);

  make.account = "";
  make.OnMake();
  EXPECT_EQ(prompt.LastMessage(), "Username is empty");
  make.account = "abcdefghijklmnop";
  make.OnMake();
  EXPECT_EQ(prompt.LastMessage(), kAccountNameTooLong);
  EXPECT_EQ(Sent(112).size(), stores);
}

TEST_F(AccountPageTest, TheStashIsTheItemBuffersCommonAreaWhileThePageLives) {
  CItemPicker picker(state.Tables(), prompt);
  // The buffer is created before the page below is initialised, because Init is where a page
  // registers its stash. The fixture's own page was initialised earlier and so has no area here.
  CItemBuffer* buffer = CreateItemBuffer(state.Tables(), &state.ColorStrings(), prompt, picker);
  ASSERT_NE(buffer, nullptr);
  {
    CAccountPageLogic shown;
    shown.askText = page.askText;
    ASSERT_TRUE(shown.Init());
    ASSERT_EQ(buffer->Areas().size(), 1u);
    const ITEMAREA& area = buffer->Areas()[0];
    EXPECT_STREQ(area.name, "Common");
    EXPECT_EQ(area.count, 50);
    // The area points straight at the page's item bytes and holds no copy, so it is valid only as
    // long as that page lives.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(area.items), shown.Holder().GetItems());
    shown.fields.account = "hero01";
    shown.OnGetList();
    // The second fetch checks that loading again neither adds another area nor moves the stash.
    shown.OnGetList();
    // Fetches change the record, never the registration.
    ASSERT_EQ(buffer->Areas().size(), 1u);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(buffer->Areas()[0].items), shown.Holder().GetItems());
    ASSERT_NE(shown.Inventory(), nullptr);
    // Hero's stash holds two items, in slots 3 and 5; empty slots give no rows.
    EXPECT_EQ(shown.Inventory()->Rows().size(), 2u);
    EXPECT_TRUE(shown.Inventory()->CommandsEnabled());

    // A growth item the buffer places in the stash is stored with the account.
    ITEMDATA placed{};
    placed.id = 6050;
    placed.serial_count = 901;
    placed.serial_time = 902;
    // An item takes 64 bytes, so slot 10 starts at byte 640 and leaves the items in slots 3 and 5
    // alone.
    std::memcpy(shown.Holder().GetItems() + 10 * 64, &placed, sizeof placed);
    // The growth record has the serials 901 and 902 of the item just placed. Without that match
    // the save would leave it out.
    EXPECT_EQ(shown.Inventory()->OnItemGrowth(Growth(901, 902, "Placed")), 1);
    game.ClearRequests();
    shown.OnSaveAccount();
    EXPECT_EQ(prompt.LastMessage(), "Save data completed");
    // Two stores are expected: the Pet that came with the account and the one placed here.
    EXPECT_EQ(Sent(26).size(), 2u);
    EXPECT_FALSE(game.GetGrowthItem(901, 902).empty());
  }
  // The page's window is gone: the buffer no longer writes into its stash.
  EXPECT_TRUE(buffer->Areas().empty());
  // The buffer is destroyed by hand while the picker it was given still exists; the picker goes at
  // the end of the test.
  DestroyItemBuffer();
}

}  // namespace

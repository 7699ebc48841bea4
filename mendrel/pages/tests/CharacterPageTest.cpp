// The character page against the stand-in game and backup servers: both
// fetches with their growth records, every way a store can end, ".chr"
// files, the growth list kept to the record's own items, Release and the
// jumps.
#include "mendrel/pages/CharacterPage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "DemoWorldFixture.h"
#include "mendrel/pages/ItemBuffer.h"
#include "mendrel/pages/ItemWizard.h"
#include "mendrel/records/CharData.h"
#include "platform/File.h"
#include "testsupport/TempDir.h"

namespace mendrel::pages {
namespace {

using testpeers::GameDataServer;
namespace fs = std::filesystem;

// Runs the page as an editor and records what it does to its window: the controls it turns on and
// off, and how often the sheet is shown. The page sits behind a pointer so that a test can end its
// life early.
class CharacterPageTest : public DemoServerTest {
 protected:
  void SetUp() override {
    DemoServerTest::SetUp();
    // The level is raised before Init, which derives saveEnabled from it. Level 3 may save, level
    // 2 may not.
    state.OperatorClient().SetLevel(3);
    page = std::make_unique<CCharacterPageLogic>(state);
    page->enableControl = [this](int control, bool on) { enabled.push_back({control, on}); };
    page->Sheet().shown = [this] { ++shown; };
    page->Init();
  }
  // In Direct mode this loads the record. In Backup mode it only fills the list of dates, and
  // OnSelectBackupEntry then loads one of them.
  void Fetch(const char* name) {
    page->fields.character = name;
    page->OnGetList();
  }
  // Counts the requests of one command since the last ClearRequests, so a test clears them just
  // before the action it measures.
  int Count(uint8_t command) {
    int n = 0;
    for (const auto& r : game.Requests()) n += r.Command() == command;
    return n;
  }
  // Reads the gold out of the server's stored bytes, not the page's record, to see what a save
  // changed there. The character must exist on the server. The field is copied out because a byte
  // buffer promises no alignment.
  int32_t ServerGold(const char* name) {
    auto r = game.Get(GameDataServer::kCharacter, name);
    int32_t g;
    std::memcpy(&g, r.data() + offsetof(CHARDATA, gold), 4);
    return g;
  }

  std::unique_ptr<CCharacterPageLogic> page;
  // Kept in the order of the calls, so a test can check that a control was turned off before it
  // was turned on again.
  std::vector<std::pair<int, bool>> enabled;
  int shown = 0;
};

TEST_F(CharacterPageTest, DirectFetchBringsTheGrowthRecordsAndTheConnectedState) {
  EXPECT_EQ(page->servers, (std::vector<std::string>{"Server01", "Server02"}));
  EXPECT_EQ(page->SearchCaption(), "(&G)Search");
  EXPECT_TRUE(page->saveEnabled);

  Fetch("Knight01");
  CHARDATA& r = page->Record();
  EXPECT_STREQ(r.name, "Knight01");
  // The growth records are found through the record's items: an item's serial count and serial
  // time together are the key.
  ASSERT_EQ(page->GrowthList().size(), 1u);
  EXPECT_EQ(page->GrowthList()[0].serial_count, 102u);
  EXPECT_EQ(page->GrowthList()[0].serial_time, 1765200100u);
  EXPECT_EQ(page->GrowthList()[0].level, 12);
  EXPECT_EQ(page->fields.connected, "Not Connected");
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(page->Sheet().Base().Text(kBaseName), "Knight01");
  // The button is off while the fetch runs, so a second fetch cannot be started from it, and on
  // again at the end.
  EXPECT_EQ(enabled, (std::vector<std::pair<int, bool>>{{IDC_CHAR_GET_LIST, false}, {IDC_CHAR_GET_LIST, true}}));
  EXPECT_EQ(game.AcceptedCount(), 1) << "one connection for the record, its growth items and its state";

  Fetch("Mage03");
  EXPECT_EQ(page->fields.connected, "GameServer : Demo Field") << "the address's display name";
  ASSERT_EQ(page->GrowthList().size(), 1u) << "the list is Mage03's alone";
  EXPECT_EQ(page->GrowthList()[0].serial_count, 301u);

  // This character has no growth items, so the list must come out empty and not keep Mage03's
  // record.
  Fetch("Valkyr02");
  EXPECT_TRUE(page->GrowthList().empty());

  prompt.Clear();
  Fetch("Ghost");
  EXPECT_EQ(prompt.LastMessage(), "Not found file.");
  EXPECT_STREQ(page->Record().name, "Valkyr02") << "a failed fetch changes nothing";

  prompt.Clear();
  // An empty name is answered with a message of its own.
  Fetch("");
  EXPECT_EQ(prompt.LastMessage(), "Username is empty");
}

// A backup fetch has two steps. OnGetList brings the dates of the archived copies, newest first,
// and chooses the first. OnSelectBackupEntry then loads the character of that date with its growth
// records from the same date.
TEST_F(CharacterPageTest, BackupFetchTakesTheGrowthRecordsBesideTheArchivedCharacter) {
  page->OnBackupMode();
  EXPECT_EQ(page->SearchCaption(), "(&G)Get List");
  Fetch("Knight01");
  EXPECT_EQ(page->dataList, (std::vector<std::string>{"2026-12-16", "2026-12-15"}));
  EXPECT_EQ(prompt.LastStatus(), "Receive user list completed.");
  EXPECT_EQ(page->fields.backupEntry, 0);
  EXPECT_EQ(page->Record().present, 0) << "the list alone loads nothing";

  page->OnSelectBackupEntry();
  EXPECT_STREQ(page->Record().name, "Knight01");
  ASSERT_EQ(page->GrowthList().size(), 1u);
  EXPECT_EQ(page->GrowthList()[0].level, 11) << "the archived growth record, not the live one";
  EXPECT_EQ(prompt.LastStatus(), "Get backup data completed.");
  // The archived growth record is a file named by its item's two serials run together: count 102
  // and time 1765200100 give 1021765200100.itm.
  bool itemPath = false;
  for (const auto& req : backup.Requests())
    if (req.Command() == kBackupGetCharacter && std::string(req.payload.begin(), req.payload.end()) ==
                                                    "D:\\Backup\\Server01\\2026-12-16\\itm\\1021765200100.itm")
      itemPath = true;
  EXPECT_TRUE(itemPath);

  // An index of -1 means that no date is chosen.
  page->fields.backupEntry = -1;
  page->OnSelectBackupEntry();
  EXPECT_EQ(prompt.LastMessage(), "Please select sel.");
}

// One row for each way a store can end. The success message may appear only in the first, and a
// growth record is sent only once the character itself has been stored.
TEST_F(CharacterPageTest, AStoreIsReportedDoneOnlyWhenTheServerSavedIt) {
  struct Case {
    const char* what;
    const char* character;
    int32_t replyLength;  // 0: the server's own answer
    int32_t replyResult;  // 0: the server's own result
    bool deny;
    const char* message;
    int32_t gold;  // on the server afterwards; -1: not looked at (the stand-in saves, then answers so)
    int growthStores;
  } cases[] = {
      {"saved", "Knight01", 0, 0, false, "save data completed", 777, 1},
      {"playing", "Mage03", 0, 0, false, "Character is playing on the field.", 990000, 0},
      {"not found", "Knight01", -2, 0, false, "Not found file.", -1, 0},
      {"another negative length", "Knight01", -3, 0, false, kCharacterNotStored, -1, 0},
      {"a failure code of the server", "Knight01", 0, 7, false, kCharacterNotStored, -1, 0},
      {"access denied", "Knight01", 0, 0, true, "Access denied.", 125000, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    game.SetMisbehaviour({});
    game.DenyCommand(kGameSetCharacter, false);
    // Seeding again puts the gold back for each case. Without it the 777 saved in the first row
    // would still be there when the last row expects 125000.
    testpeers::SeedDemoWorld(game, nullptr, "Server01");
    Fetch(c.character);
    std::string msg;
    // The edit is made in the sheet only, so the 777 on the server also shows that OnSave carries
    // the sheet's fields into the record it sends.
    ASSERT_TRUE(page->Sheet().Base().Accept(kBaseGold, "777", &msg));
    // The faults are set after the fetch, so the record loads normally and only the save meets
    // them.
    GameDataServer::Misbehaviour m;
    m.replyLength = c.replyLength;
    m.replyResult = c.replyResult;
    game.SetMisbehaviour(m);
    game.DenyCommand(kGameSetCharacter, c.deny);
    game.ClearRequests();
    prompt.Clear();
    page->OnSave();
    game.SetMisbehaviour({});
    ASSERT_FALSE(prompt.messages.empty());
    EXPECT_EQ(prompt.messages[0].text, "If exist same file. Will be overright that.\nDo you want to save data?");
    EXPECT_EQ(prompt.messages[0].caption, "Really?");
    EXPECT_EQ(prompt.LastMessage(), c.message);
    // Every box is searched, not just the last, so a success message followed by an error would
    // fail too.
    if (c.gold != 777) {
      for (const auto& box : prompt.messages) EXPECT_NE(box.text, "save data completed");
    }
    if (c.gold >= 0) {
      EXPECT_EQ(ServerGold(c.character), c.gold);
    }
    // Both characters have one growth record in the list. Knight01's follows the successful save,
    // while a refused save sends none.
    EXPECT_EQ(Count(kGameSetGrowthItem), c.growthStores);
  }
}

// A growth request answered with result 0 and no record of 84 bytes (0/-1,
// short, long) leaves that item out of the growth list: nothing of the
// character record or of an earlier growth record goes to the game server
// under the item's serials on the next save.
TEST_F(CharacterPageTest, AGrowthReplyOfAnotherLengthIsLeftOut) {
  // The server's record is kept for comparison, to show at the end that none of the saves has
  // written over it.
  const std::vector<uint8_t> growth = game.GetGrowthItem(102, 1765200100u);
  ASSERT_EQ(growth.size(), kGrowthItemSize);
  // A record is 84 bytes, so the three lengths are a negative one, a short one and one that is a
  // single byte too long.
  for (int32_t length : {-1, 40, 85}) {
    SCOPED_TRACE(length);
    Fetch("Mage03");  // an earlier growth record in the list
    ASSERT_EQ(page->GrowthList().size(), 1u);
    GameDataServer::Misbehaviour m;
    // The fault applies to the growth request alone. The character itself still arrives whole, and
    // the fetch goes through.
    m.lengthFaultCommand = kGameGetGrowthItem;
    m.lengthFault = length;
    game.SetMisbehaviour(m);
    Fetch("Knight01");
    // The fault ends before the save, so a missing growth store comes from the page's list and not
    // from the server.
    game.SetMisbehaviour({});
    EXPECT_STREQ(page->Record().name, "Knight01");
    EXPECT_TRUE(page->GrowthList().empty());
    game.ClearRequests();
    prompt.Clear();
    page->OnSave();
    EXPECT_EQ(prompt.LastMessage(), "save data completed");
    EXPECT_EQ(Count(kGameSetCharacter), 1);
    EXPECT_EQ(Count(kGameSetGrowthItem), 0);
    EXPECT_EQ(game.GetGrowthItem(102, 1765200100u), growth);
  }
}

TEST_F(CharacterPageTest, AStoreWhoseReplyNeverCameIsNotDone) {
  Fetch("Knight01");
  GameDataServer::Misbehaviour m;
  m.noReply = true;
  game.SetMisbehaviour(m);
  prompt.Clear();
  // No reply will come, so the wait is ended by a Cancel after 50 ticks. The boxes are cleared
  // first, so the loop below sees only those of this save.
  prompt.cancelAfterTicks = {50};
  page->OnSave();
  EXPECT_EQ(prompt.LastMessage(), "Disconected.");
  for (const auto& box : prompt.messages) EXPECT_NE(box.text, "save data completed");
}

TEST_F(CharacterPageTest, StoringNeedsAnEditorAndACharacter) {
  // Nothing has been fetched yet, so there is no record to store.
  page->OnSave();
  EXPECT_EQ(prompt.LastMessage(), "Character data is empty.");
  Fetch("Knight01");

  state.OperatorClient().SetLevel(2);
  // Init works out saveEnabled again for the lower level. OnSave is then called anyway, because
  // the handler must refuse without relying on the button.
  page->Init();
  EXPECT_FALSE(page->saveEnabled);
  game.ClearRequests();
  page->OnSave();
  EXPECT_EQ(prompt.LastMessage(), "Access denied.");
  EXPECT_EQ(game.RequestCount(), 0u) << "the level is checked before anything is sent";

  state.OperatorClient().SetLevel(4);
  prompt.answers = {ANSWER_CANCEL};
  page->OnSave();
  EXPECT_EQ(Count(kGameSetCharacter), 0) << "Cancel in \"Really?\" stores nothing";
}

// A file must have exactly the size of one record, whether it is opened through the dialog or
// dropped on the page. A refused file leaves the loaded character as it was.
TEST_F(CharacterPageTest, ChrFilesAreExactlyOneRecordAndSavedWhole) {
  Fetch("Knight01");
  std::string msg;
  ASSERT_TRUE(page->Sheet().Base().Accept(kBaseGold, "4242", &msg));
  const std::string path = work.Path() + "/Knight01.chr";
  // The queued path is what the file dialog returns next.
  prompt.files = {path};
  page->OnSaveFile();
  EXPECT_EQ(prompt.fileDialogs.back().defaultName, "Knight01");
  EXPECT_EQ(prompt.fileDialogs.back().defaultExt, "chr");
  EXPECT_EQ(prompt.fileDialogs.back().filter, "Character Files (*.chr)|*.chr||");
  ASSERT_EQ(fs::file_size(path), 10240u);
  CHARDATA file{};
  ASSERT_EQ(ReadCharacterFile(path, &file), 1);
  EXPECT_EQ(file.gold, 4242) << "the sheet's edits go into the file";
  // Nothing with .tmp in its name may be left in the folder after a save.
  for (const auto& e : fs::directory_iterator(work.Path()))
    EXPECT_EQ(e.path().string().find(".tmp"), std::string::npos) << e.path();

  // Another character is loaded first, so its name would change if one of the broken files were
  // taken.
  Fetch("Valkyr02");
  // One file is too short, the other a single byte too long.
  for (size_t size : {5000u, 10241u}) {
    std::string broken(size, '\x01');
    ASSERT_TRUE(platform::ReplaceFile(work.Path() + "/broken.chr", broken));
    prompt.Clear();
    prompt.files = {work.Path() + "/broken.chr"};
    page->OnLoadFile();
    EXPECT_TRUE(Said(kCharacterWrongSize));
    EXPECT_STREQ(page->Record().name, "Valkyr02") << size;
    page->OnDropFiles({work.Path() + "/broken.chr"});
    EXPECT_STREQ(page->Record().name, "Valkyr02") << size;
  }

  prompt.files = {path};
  page->OnLoadFile();
  EXPECT_STREQ(page->Record().name, "Knight01");
  EXPECT_EQ(page->Record().gold, 4242);
  // The load must reach the sheet as well as the record, or the sheet would still show the
  // previous character.
  EXPECT_EQ(page->Sheet().Base().Text(kBaseGold), "4242");

  // The extension is matched without regard to case. The text file has the right size, so only its
  // extension can be the reason it is refused.
  std::filesystem::copy_file(path, work.Path() + "/V.CHR");
  ASSERT_TRUE(platform::ReplaceFile(work.Path() + "/V.txt", std::string(10240, '\0')));
  Fetch("Valkyr02");
  page->OnDropFiles({work.Path() + "/V.txt"});
  EXPECT_STREQ(page->Record().name, "Valkyr02") << "only .chr files are taken";
  // In a mixed drop the other file is passed over and the character file is still loaded.
  page->OnDropFiles({work.Path() + "/V.CHR", work.Path() + "/V.txt"});
  EXPECT_STREQ(page->Record().name, "Knight01");

  // With the record zeroed there is no character left to write.
  std::memset(&page->Record(), 0, sizeof(CHARDATA));
  prompt.Clear();
  page->OnSaveFile();
  EXPECT_EQ(prompt.LastMessage(), "Character buffer is empty");
}

// The growth list is tied to the items in the record by their serials. A record whose item is gone
// must not be stored, whether the item went with a whole new character or was deleted from its
// slot.
TEST_F(CharacterPageTest, TheGrowthListHoldsOnlyTheRecordsOfTheCharactersOwnItems) {
  Fetch("Knight01");
  const std::string knight = work.Path() + "/k.chr";
  prompt.files = {knight};
  page->OnSaveFile();
  Fetch("Mage03");
  ASSERT_EQ(page->GrowthList().size(), 1u);

  // Knight01 loaded from a file: Mage03's growth record is no longer one of
  // its items, so it is not stored under Knight01.
  prompt.files = {knight};
  page->OnLoadFile();
  // Knight01 has a growth item, but loading a file fetches no growth records, so the list is empty
  // and not merely without Mage03's.
  EXPECT_TRUE(page->GrowthList().empty());
  game.ClearRequests();
  page->OnSave();
  EXPECT_EQ(prompt.LastMessage(), "save data completed");
  EXPECT_EQ(Count(kGameSetCharacter), 1);
  EXPECT_EQ(Count(kGameSetGrowthItem), 0);

  // A growth record of an item deleted from the slots is left out too.
  Fetch("Knight01");
  ASSERT_EQ(page->GrowthList().size(), 1u);
  // Slot 1 holds the item with serial 102, the one the list's growth record belongs to. Zeroing
  // the slot removes its serials from the record.
  std::memset(&page->Record().items[1], 0, sizeof(ITEMDATA));
  game.ClearRequests();
  page->OnSave();
  EXPECT_EQ(Count(kGameSetGrowthItem), 0);

  // And the character's own growth record goes with it.
  testpeers::SeedDemoWorld(game, nullptr, "Server01");
  // The save above stored Knight01 without that item, so this fetch brings it back only because
  // the world was seeded again just before.
  Fetch("Knight01");
  game.ClearRequests();
  page->OnSave();
  ASSERT_EQ(Count(kGameSetGrowthItem), 1);
  for (const auto& r : game.Requests())
    if (r.Command() == kGameSetGrowthItem) {
      // The two serials follow the command byte as four-byte words, at offsets 1 and 5.
      EXPECT_EQ(r.Word(1), 102u);
      EXPECT_EQ(r.Word(5), 1765200100u);
      EXPECT_EQ(r.Length(), 84);
    }
}

// A release clears the playing mark on the server and updates the page's text. A refusal names the
// character, and the button comes back on afterwards.
TEST_F(CharacterPageTest, ReleaseClearsTheConnectedState) {
  Fetch("Mage03");
  ASSERT_TRUE(game.IsPlaying("Mage03"));
  page->OnRelease();
  EXPECT_FALSE(game.IsPlaying("Mage03"));
  EXPECT_EQ(page->fields.connected, "Not Connected");
  EXPECT_EQ(prompt.LastStatus(), "Clear character succeed.");
  bool sent = false;
  for (const auto& r : game.Requests())
    if (r.Command() == kGameClearConnected) {
      sent = true;
      EXPECT_EQ(r.Word(41), 1u) << "parameter 2 is 1 for a character";
      EXPECT_EQ(r.KeyText(), "Mage03");
    }
  EXPECT_TRUE(sent);

  // The first release has already cleared the mark, so the server now refuses a second one.
  page->OnRelease();
  EXPECT_EQ(prompt.LastMessage(), "Mage03 character cannot clear.");
  game.DenyCommand(kGameClearConnected);
  page->OnRelease();
  EXPECT_EQ(prompt.LastMessage(), "Mage03 access denied.");
  EXPECT_EQ(enabled.back(), (std::pair<int, bool>{IDC_CHAR_RELEASE, true}));

  // There are two servers, so index 5 names none.
  page->fields.server = 5;
  prompt.Clear();
  page->OnRelease();
  EXPECT_EQ(prompt.LastStatus(), "Can not get server info.");
}

TEST_F(CharacterPageTest, JumpsCarryTheServerAndTheName) {
  Fetch("Knight01");
  // The server is changed after the fetch, to show that a jump carries the page's current choice
  // of server along with the names from the loaded record.
  page->fields.server = 1;
  page->Sheet().OnAccount();
  page->Sheet().OnGuild();
  EXPECT_EQ(frame.jumps, (std::vector<Jump>{{JUMP_ACCOUNT, 1, "tester01"}, {JUMP_GUILD, 1, "Dragons"}}));

  // The page starts in Backup mode here so that the jump's switch to Direct can be seen.
  page->OnBackupMode();
  page->OnJump(0, "Valkyr02");
  EXPECT_FALSE(page->backupMode) << "a jump runs Direct first";
  EXPECT_EQ(page->fields.server, 0);
  EXPECT_STREQ(page->Record().name, "Valkyr02");
}

// While a page lives, the item buffer places items straight into its record. The order matters:
// the buffer must exist before the page that registers with it, and the page must be gone before
// the buffer is destroyed.
TEST_F(CharacterPageTest, TheRecordsInventoryAndStashAreTheItemBuffersAreasWhileThePageLives) {
  page.reset();  // the fixture's page registered before the buffer existed
  CItemPicker picker(state.Tables(), prompt);
  CItemBuffer* buffer = CreateItemBuffer(state.Tables(), &state.ColorStrings(), prompt, picker);
  ASSERT_NE(buffer, nullptr);
  {
    // This local page hides the fixture's counter of the same name. The inner block ends its life
    // before the buffer's areas are checked.
    CCharacterPageLogic shown(state);
    shown.Init();
    ASSERT_EQ(buffer->Areas().size(), 2u);
    EXPECT_STREQ(buffer->Areas()[0].name, "Inventory");
    EXPECT_EQ(buffer->Areas()[0].count, 35);
    // Comparing addresses shows that the area is the record's own memory and not a copy, so an
    // item placed there is part of the next save.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(buffer->Areas()[0].items), state.CharacterRecord() + 2617);
    EXPECT_STREQ(buffer->Areas()[1].name, "Stash");
    EXPECT_EQ(buffer->Areas()[1].count, 49);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(buffer->Areas()[1].items), state.CharacterRecord() + 5177);

    shown.fields.character = "Knight01";
    shown.OnGetList();
    EXPECT_EQ(shown.Sheet().Inventory().Rows().size(), 3u);
    // A growth item the buffer places in the stash is stored with the character.
    ITEMDATA placed{};
    placed.id = 6050;
    placed.serial_count = 901;
    placed.serial_time = 902;
    // The item goes into the record first. The save keeps a growth record only if an item carries
    // the same serials, here 901 and 902.
    shown.Record().items[60] = placed;
    GROWTHITEM g{};
    g.serial_count = 901;
    g.serial_time = 902;
    EXPECT_EQ(shown.Sheet().Inventory().OnItemGrowth(g), 1);
    game.ClearRequests();
    shown.OnSave();
    EXPECT_EQ(prompt.LastMessage(), "save data completed");
    // Two stores: Knight01's own growth record and the one just placed.
    EXPECT_EQ(Count(kGameSetGrowthItem), 2);
    EXPECT_FALSE(game.GetGrowthItem(901, 902).empty());
  }
  EXPECT_TRUE(buffer->Areas().empty()) << "the page is gone: the buffer no longer places into the record";
  // The buffer is shared through its create and destroy functions, so it must not outlive the
  // test.
  DestroyItemBuffer();
}

}  // namespace
}  // namespace mendrel::pages

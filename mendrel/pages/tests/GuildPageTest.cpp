// The guild page against the stand-in game and backup servers: direct and
// backup fetches, the history of fetched guilds across restarts, storing,
// making a guild, ".gld" files, and the member list's editing.
#include <gtest/gtest.h>

#include <cstring>

#include "GuildTestWorld.h"
#include "mendrel/net/GamePacket.h"
#include "mendrel/pages/GuildPage.h"
#include "mendrel/records/CharData.h"
#include "mendrel/records/GuildEditBuffer.h"
#include "platform/Text.h"

namespace mendrel::pages::testing {
namespace {

using testpeers::GameDataServer;

// Drives CGuildPageLogic without a window: a test fills page.fields, calls a handler as a button
// would, then reads back the fields, the rows, the prompt's texts and the requests the servers
// received. The page works on the guild record held by the tool state, the same bytes
// WorkingGuild() gives, so a test can also set up the record directly. Rows are a copy made for
// display, so after such a change ShowGuild must run before they are read. Names to type come in
// order from typed, file names and box answers from the prompt.
class GuildPageTest : public GuildTestWorld {
 protected:
  void SetUp() override {
    // The base goes first because Init depends on what it prepares: the server names come from the
    // state, and saveEnabled follows the operator's level.
    GuildTestWorld::SetUp();
    page.askText = Typed();
    page.Init("History.dat");
  }
  void Find(const std::string& name) {
    page.fields.guildName = name;
    page.OnFind();
  }
  GUILDDATA Stored(const std::string& name) const {
    GUILDDATA g{};
    auto bytes = game.Get(GameDataServer::kGuild, name);
    // A record that is missing or of another size leaves g all zero, so a comparison with a real
    // value fails instead of reading stray bytes.
    if (bytes.size() == sizeof g) std::memcpy(&g, bytes.data(), sizeof g);
    return g;
  }
  std::vector<std::string> MemberNames() const {
    std::vector<std::string> out;
    for (const auto& r : page.members) out.push_back(r.name);
    return out;
  }
  // The page keeps working on this record inside state. As state belongs to a base class, it is
  // built before the page and outlives it.
  CGuildPageLogic page{*reinterpret_cast<GUILDDATA*>(state.GuildRecord())};
};

TEST_F(GuildPageTest, OffersTheGameServersOnlyAndStartsDirect) {
  EXPECT_EQ(page.servers, std::vector<std::string>{"Server01"});
  EXPECT_EQ(page.fields.serverName, "Server01");
  EXPECT_FALSE(page.backupMode);
  EXPECT_EQ(page.FindCaption(), "Search");
  page.OnBackupMode();
  EXPECT_EQ(page.FindCaption(), "(&G)Get List");
  EXPECT_TRUE(page.saveEnabled);
}

TEST_F(GuildPageTest, ADirectFindShowsTheGuildAndRemembersItAcrossRestarts) {
  Find("Dragons");
  auto sent = Sent(kGameGetGuild);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].KeyText(), "Dragons");
  EXPECT_EQ(sent[0].Length(), 0);
  EXPECT_EQ(page.fields.referenced, "None");
  EXPECT_EQ(page.fields.name, "Dragons");
  EXPECT_EQ(page.fields.gold, "2500000");
  EXPECT_EQ(page.fields.guildCode, "7");
  EXPECT_EQ(page.fields.unionCode, "1001");
  EXPECT_EQ(page.fields.creationTime.size(), 17u);  // yy-mm-dd hh:mm:ss
  ASSERT_EQ(page.members.size(), 3u);
  EXPECT_EQ(page.members[0].name, "Knight01");
  EXPECT_EQ(page.members[0].className, "Fighter");
  EXPECT_EQ(page.members[0].level, "42");
  EXPECT_EQ(page.members[0].position, "1");
  EXPECT_EQ(page.members[2].className, "Magician");
  ASSERT_EQ(page.notices.size(), 1u);
  EXPECT_EQ(page.notices[0].writer, "Knight01");
  EXPECT_TRUE(Said("Get direct data completed."));
  // One remembered guild takes 20 bytes, so the size counts the entries: 20 after Dragons, still
  // 20 when it is found again in capitals, 40 once Ravens has joined it.
  EXPECT_EQ(testsupport::ReadFile("History.dat").size(), 20u);

  Find("DRAGONS");  // the same guild, typed otherwise
  EXPECT_EQ(page.fields.referenced, "Referenced");
  EXPECT_EQ(testsupport::ReadFile("History.dat").size(), 20u);

  // A second page object has none of the first one's memory, so what it knows of Dragons can only
  // come from the file.
  CGuildPageLogic restarted(WorkingGuild());
  restarted.Init("History.dat");
  restarted.fields.guildName = "dragons";
  restarted.OnFind();
  EXPECT_EQ(restarted.fields.referenced, "Referenced");
  restarted.fields.guildName = "Ravens";
  restarted.OnFind();
  EXPECT_EQ(restarted.fields.referenced, "None");
  EXPECT_EQ(testsupport::ReadFile("History.dat").size(), 40u);
}

TEST_F(GuildPageTest, TheStartingButtonIsOffWhileItsRequestRuns) {
  std::vector<std::pair<int, bool>> seen;
  page.enableControl = [&](int control, bool on) { seen.push_back({control, on}); };
  Find("Dragons");
  page.OnSave();
  page.fields.guildName = "Owls";
  page.OnNewGuild();
  // The find switches 1101 off and on. The save and the new guild each do the same with 1012,
  // hence its two pairs.
  EXPECT_EQ(seen, (std::vector<std::pair<int, bool>>{
                      {1101, false}, {1101, true}, {1012, false}, {1012, true}, {1012, false}, {1012, true}}));
}

TEST_F(GuildPageTest, AFindThatFailsLeavesTheRecordAndTheHistory) {
  Find("");
  EXPECT_EQ(prompt.LastMessage(), "GuildName is empty");
  EXPECT_EQ(game.RequestCount(), 0u);
  Find("Dragons");
  GUILDDATA before = WorkingGuild();
  Find("Nobody");
  EXPECT_EQ(prompt.LastMessage(), "Not found file.");
  // The refused reply must not reach the working record, or a later save could send it to the
  // server.
  EXPECT_EQ(std::memcmp(&before, &WorkingGuild(), sizeof before), 0);
  EXPECT_EQ(testsupport::ReadFile("History.dat").size(), 20u);
}

TEST_F(GuildPageTest, BackupListAndRecord) {
  Find("Ravens");  // something else in the working record first
  page.OnBackupMode();
  Find("Dragons");
  EXPECT_EQ(page.dataList, (std::vector<std::string>{"2026-12-16", "2026-12-15"}));
  EXPECT_EQ(page.fields.dataListSelection, 0);
  EXPECT_TRUE(Said("Receive guild list completed."));
  auto lists = backup.Requests();
  ASSERT_FALSE(lists.empty());
  EXPECT_EQ(lists.back().Command(), kBackupGuildList);
  EXPECT_EQ(std::string(lists.back().payload.begin(), lists.back().payload.end()), "Server01");

  page.OnSelectBackupEntry(1);
  EXPECT_EQ(page.fields.name, "Dragons");
  EXPECT_EQ(page.members.size(), 3u);
  EXPECT_EQ(prompt.LastStatus(), "Get backup data completed.");
  auto got = backup.Requests().back();
  EXPECT_EQ(got.Command(), kBackupGetGuild);
  EXPECT_EQ(got.KeyText(), "Dragons");
  std::string path(got.payload.begin(), got.payload.end());
  // Entry 1 is the older of the two dates. The request carries the entry's path as payload, and
  // the guild's name stays in the key.
  EXPECT_NE(path.find("2026-12-15"), std::string::npos);

  // An entry whose record is gone: said so, the record stays.
  backup.PutBackupPath(path, {});
  GUILDDATA before = WorkingGuild();
  page.OnSelectBackupEntry(1);
  EXPECT_EQ(prompt.LastMessage(), "Not found data");
  EXPECT_EQ(std::memcmp(&before, &WorkingGuild(), sizeof before), 0);

  page.OnSelectBackupEntry(-1);
  EXPECT_EQ(prompt.LastMessage(), "Please select sel.");

  // A new search clears the old list first, found or not.
  Find("Nobody");
  EXPECT_TRUE(page.dataList.empty());
  EXPECT_EQ(prompt.LastMessage(), "Not found Guild.");
  EXPECT_EQ(page.fields.dataListSelection, -1);
}

TEST_F(GuildPageTest, SaveStoresTheCodesAndReportsOnlyWhatWasStored) {
  Find("Dragons");
  page.fields.guildCode = "99";
  page.fields.unionCode = "2002";
  page.fields.gold = "12345";
  // This one answer is used up by the first save. The second finds none scripted, and the prompt's
  // default lets it go ahead.
  prompt.answers = {ANSWER_CANCEL};
  page.OnSave();
  EXPECT_TRUE(Sent(kGameSetGuild).empty());
  EXPECT_EQ(prompt.messages.back().caption, "Really?");

  page.OnSave();
  ASSERT_EQ(Sent(kGameSetGuild).size(), 1u);
  EXPECT_EQ(Sent(kGameSetGuild)[0].KeyText(), "Dragons");
  EXPECT_EQ(prompt.LastStatus(), "Save Guild OK.");
  GUILDDATA stored = Stored("Dragons");
  // The unary plus makes a copy of the value, so the reference that EXPECT_EQ takes is not bound
  // to a field inside the record.
  EXPECT_EQ(+stored.guildCode, 99);
  EXPECT_EQ(+stored.unionCode, 2002u);
  EXPECT_EQ(+stored.gold, 12345);
  EXPECT_EQ(std::memcmp(&stored, &WorkingGuild(), sizeof stored), 0);

  // A value that is not a number keeps what the record holds.
  page.fields.gold = "lots";
  page.fields.guildCode = "99999999999";
  page.StoreFields();
  // "99999999999" is all digits but lies beyond 32 bits, whose largest value is 4294967295, so it
  // is turned down just like "lots" and the code stays 99.
  EXPECT_EQ(+WorkingGuild().gold, 12345);
  EXPECT_EQ(+WorkingGuild().guildCode, 99);

  // -1: the server kept its record; never "OK".
  game.SetGuildBusy("Dragons");
  prompt.Clear();
  page.fields.guildCode = "5";
  page.OnSave();
  EXPECT_EQ(prompt.LastMessage(), "Guild is playing on the field.");
  EXPECT_FALSE(Said("Save Guild OK."));
  EXPECT_EQ(+Stored("Dragons").guildCode, 99);

  // -2: a guild the server does not have.
  SetGuildField(WorkingGuild().name, "Ghosts");
  prompt.Clear();
  // The request goes out for the name in the record, now "Ghosts", although the search field still
  // says "Dragons".
  page.OnSave();
  EXPECT_EQ(prompt.LastMessage(), "Not found file.");
  EXPECT_FALSE(Said("Save Guild OK."));
  EXPECT_TRUE(game.Get(GameDataServer::kGuild, "Ghosts").empty());
}

TEST_F(GuildPageTest, SaveNeedsALoadedGuildAndAnEditor) {
  page.OnSave();
  EXPECT_EQ(prompt.LastMessage(), "Not loaded guild data.");
  Find("Dragons");
  state.OperatorClient().SetLevel(2);
  CGuildPageLogic lookie(WorkingGuild());
  lookie.Init("History.dat");
  EXPECT_FALSE(lookie.saveEnabled);
  size_t before = game.RequestCount();
  // Both handlers are called although the button is off, and each must refuse by itself. The
  // message below belongs to the second call only; the unchanged request count covers both.
  lookie.OnSave();
  lookie.fields.guildName = "Owls";
  lookie.OnNewGuild();
  EXPECT_EQ(prompt.LastMessage(), "Access denied.");
  EXPECT_EQ(game.RequestCount(), before);
}

TEST_F(GuildPageTest, NewGuildForANewAndAnExistingName) {
  // The new guild is made from the working record, which needs at least one member, so a guild
  // with members is loaded first.
  Find("Dragons");
  page.fields.guildName = "Owls";
  page.OnNewGuild();
  auto made = Sent(kGameCreateGuild);
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0].KeyText(), "Owls");
  EXPECT_EQ(prompt.LastStatus(), "Make Guild OK.");
  GUILDDATA stored = Stored("Owls");
  EXPECT_EQ(GuildFieldText(stored.name), "Owls");
  EXPECT_NE(+stored.creationTime, 0u);
  EXPECT_EQ(page.fields.name, "Owls");

  prompt.Clear();
  // The name field still says "Owls", so this call meets the guild that was just made.
  page.OnNewGuild();
  EXPECT_EQ(prompt.LastMessage(), "Aleady made guild.");
  EXPECT_FALSE(Said("Make Guild OK."));

  game.DenyCommand(kGameCreateGuild);
  page.fields.guildName = "Hawks";
  prompt.Clear();
  page.OnNewGuild();
  EXPECT_EQ(prompt.LastMessage(), "Access denied.");
  EXPECT_FALSE(Said("Make Guild OK."));
  EXPECT_TRUE(game.Get(GameDataServer::kGuild, "Hawks").empty());
}

TEST_F(GuildPageTest, NewGuildNamesKeepNineteenBytesAndWholeCharacters) {
  GUILDDATA& g = WorkingGuild();
  std::memset(&g, 0, sizeof g);
  for (int i = 35; i < 40; ++i) GuildFillSlot(g, i, "Late" + std::to_string(i), 10, 1);  // members far back count
  std::string hangul = platform::Cp949ToUtf8("\xB0\xA1");                                // one double-byte character
  // 18 letters and a two-byte character make 20 bytes, one too many. Cutting at 19 would leave
  // half a character, so the whole of it is dropped and 18 bytes remain.
  page.fields.guildName = std::string(18, 'K') + hangul;
  page.OnNewGuild();
  auto made = Sent(kGameCreateGuild);
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0].KeyText(), std::string(18, 'K'));
  EXPECT_EQ(GuildFieldText(g.name), std::string(18, 'K'));
  EXPECT_EQ(page.fields.guildName, std::string(18, 'K'));

  std::memset(&g, 0, sizeof g);
  page.fields.guildName = "Empty";
  page.OnNewGuild();
  EXPECT_EQ(prompt.LastMessage(), "Guild member is nothing.");
  page.fields.guildName = "";
  page.OnNewGuild();
  // The record still has no members, yet this text comes and not the one about members: the name
  // is checked first.
  EXPECT_EQ(prompt.LastMessage(), "Guild data empty.");
  EXPECT_EQ(Sent(kGameCreateGuild).size(), 1u);
}

TEST_F(GuildPageTest, GuildFilesSaveAndLoadOnlyWholeRecords) {
  Find("Dragons");
  page.fields.guildCode = "31";
  std::string path = work.Path() + "/Dragons.gld";
  prompt.files = {path};
  page.OnSaveFile();
  ASSERT_EQ(prompt.fileDialogs.size(), 1u);
  EXPECT_TRUE(prompt.fileDialogs[0].save);
  EXPECT_EQ(prompt.fileDialogs[0].filter, "Guild Files (*.gld)|*.gld||");
  EXPECT_EQ(prompt.fileDialogs[0].defaultName, "Dragons");
  EXPECT_EQ(prompt.fileDialogs[0].defaultExt, "gld");
  std::string bytes = testsupport::ReadFile(path);
  // The file is the record as it lies in memory; after the load below, these same bytes are
  // compared with the working record.
  ASSERT_EQ(bytes.size(), 12570u);
  EXPECT_TRUE(prompt.messages.empty()) << prompt.LastMessage();
  // A file that cannot be written is told, with its name and the reason.
  std::string nowhere = work.Path() + "/no-such-folder/Dragons.gld";
  prompt.files = {nowhere};
  page.OnSaveFile();
  EXPECT_EQ(prompt.LastMessage(), "Can not write the file " + nowhere + ": No such file or directory.");
  EXPECT_EQ(prompt.messages.back().caption, "Error");

  std::memset(&WorkingGuild(), 0, sizeof(GUILDDATA));
  prompt.files = {path};
  page.OnLoadFile();
  EXPECT_EQ(page.fields.name, "Dragons");
  // This value was only typed into the field before saving, so OnSaveFile must store the fields in
  // the record before it writes.
  EXPECT_EQ(page.fields.guildCode, "31");
  EXPECT_EQ(std::memcmp(bytes.data(), &WorkingGuild(), bytes.size()), 0);

  testsupport::WriteFile(work.Path() + "/short.gld", std::string(100, 'x'));
  prompt.files = {work.Path() + "/short.gld"};
  page.OnLoadFile();
  EXPECT_EQ(prompt.LastMessage(), "GuildData is broken.(FileSize Error)");
  // The size is checked before the record is touched, so the guild loaded earlier is still there.
  EXPECT_EQ(std::memcmp(bytes.data(), &WorkingGuild(), bytes.size()), 0);
}

TEST_F(GuildPageTest, RowsShowEveryTakenSlotAndWrittenNotices) {
  GUILDDATA& g = WorkingGuild();
  std::memset(&g, 0, sizeof g);
  GuildFillSlot(g, 36, "Odd", 3, 0);
  GuildFillSlot(g, 39, "Last", 4, 4);
  SetGuildField(g.notices[2].text, "no writer: hidden");
  SetGuildField(g.notices[7].text, "shown");
  SetGuildField(g.notices[7].writer, "Someone");
  page.ShowGuild(false);
  ASSERT_EQ(page.members.size(), 2u);
  // Rows leave out the free slots, so a row's index is not its slot: row 0 is slot 36. Edits need
  // the slot number kept in the row.
  EXPECT_EQ(page.members[0].slot, 36);
  EXPECT_EQ(page.members[0].className, "Wrong class.");
  EXPECT_EQ(page.members[1].className, "Savage");
  // The position shown is the slot plus one, so slot 39 reads "40".
  EXPECT_EQ(page.members[1].position, "40");
  ASSERT_EQ(page.notices.size(), 1u);
  EXPECT_EQ(page.notices[0].notice, 7);
  EXPECT_EQ(page.notices[0].text, "shown");
}

TEST_F(GuildPageTest, InsertFetchesTheCharacterAndPlacesIt) {
  Find("Ravens");  // no members
  // One name for each insert below. The fourth insert finds the list empty, which counts as a
  // cancelled input and sends no request.
  typed = {"Knight01", "Valkyr02", "nobody"};
  page.OnInsertMember(-1);
  auto asked = Sent(kGameCharacterSummary);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].KeyText(), "Knight01");
  EXPECT_EQ(prompt.LastStatus(), "Insert chracter completed.");
  ASSERT_EQ(page.members.size(), 1u);
  EXPECT_EQ(page.members[0].className, "Fighter");
  EXPECT_EQ(page.members[0].level, "42");
  page.OnInsertMember(0);  // at the marked row: Knight01 moves up
  EXPECT_EQ(MemberNames(), (std::vector<std::string>{"Valkyr02", "Knight01"}));
  EXPECT_EQ(page.members[1].position, "2");
  page.OnInsertMember(-1);
  EXPECT_EQ(prompt.LastStatus(), "Not found character.");
  EXPECT_EQ(page.members.size(), 2u);
  page.OnInsertMember(-1);  // cancelled
  EXPECT_EQ(Sent(kGameCharacterSummary).size(), 3u);

  // A character of class 0 is listed as such.
  std::vector<uint8_t> odd = game.Get(GameDataServer::kCharacter, "Knight01");
  // Eight bytes, the zero included, cover all of "Knight01", so nothing of the old name remains.
  // Byte 32 holds the class.
  std::memcpy(odd.data() + 17, "Nobody9\0", 8);
  odd[32] = 0;
  game.Put(GameDataServer::kCharacter, "Nobody9", odd);
  typed = {"Nobody9"};
  page.OnInsertMember(-1);
  EXPECT_EQ(page.members.back().className, "Wrong class.");
}

TEST_F(GuildPageTest, InsertIntoAFullGuildAsksNothing) {
  GUILDDATA& g = WorkingGuild();
  std::memset(&g, 0, sizeof g);
  for (int i = 0; i < 30; ++i) GuildFillSlot(g, i, "M" + std::to_string(i), 1, 1);
  page.ShowGuild(false);
  typed = {"Knight01"};
  page.OnInsertMember(-1);
  EXPECT_EQ(prompt.LastMessage(), "Slot is full.");
  // The guild counts as full at 30 members, and that is checked before a name is asked for, so no
  // request goes out either.
  EXPECT_TRUE(inputPrompts.empty());
  EXPECT_EQ(game.RequestCount(), 0u);

  // Slot 29 taken with room before it: the insert is refused whole.
  GuildDeleteMembers(g, std::vector<int>{3}.data(), 1);
  GuildFillSlot(g, 29, "Z", 1, 1);
  page.ShowGuild(false);
  GUILDDATA before = g;
  page.OnInsertMember(0);
  EXPECT_EQ(prompt.LastMessage(), "Slot is full.");
  // An insert at row 0 has to shift the members behind it. Comparing all bytes shows that none had
  // moved when it was refused.
  EXPECT_EQ(std::memcmp(&before, &g, sizeof g), 0);
  EXPECT_EQ(page.members.size(), 30u);
}

TEST_F(GuildPageTest, DeleteClosesTheGap) {
  Find("Dragons");
  page.OnDeleteMember({0});
  EXPECT_EQ(MemberNames(), (std::vector<std::string>{"Valkyr02", "Mage03"}));
  EXPECT_EQ(page.members[0].position, "1");
  EXPECT_EQ(page.members[1].position, "2");
  // Mage03 was in slot 2 and moves to slot 1; its position follows from "3" to "2".
  EXPECT_EQ(page.members[1].slot, 1);
  // Deleting changes the working record only. The server keeps the old members until the guild is
  // saved.
  EXPECT_TRUE(Sent(kGameSetGuild).empty());
}

// Adds the two things the drop tests need: a file made from a character the server holds, and the
// guild name in the server's own copy of that character. The second tells what was really stored,
// whatever the page shows.
class GuildDropTest : public GuildPageTest {
 protected:
  // A ".chr" file of a character the game server has.
  std::string CharacterFile(const std::string& name, const std::string& file) {
    std::string path = work.Path() + "/" + file;
    auto bytes = game.Get(GameDataServer::kCharacter, name);
    testsupport::WriteFile(path, std::string(bytes.begin(), bytes.end()));
    return path;
  }
  std::string GuildOf(const std::string& name) const {
    auto bytes = game.Get(GameDataServer::kCharacter, name);
    CHARDATA c;
    // Takes a whole CHARDATA from the server's bytes, so the name must be one the server has.
    std::memcpy(&c, bytes.data(), sizeof c);
    return GuildFieldText(c.guild);
  }
};

TEST_F(GuildDropTest, FilesAreTakenFromTheLastAndStopAtAForeignOne) {
  Find("Ravens");
  std::string hangulName = platform::Utf8ToCp949("\xED\x99\x8D\xEA\xB8\xB8\xEB\x8F\x99");
  std::vector<std::string> files = {CharacterFile("Knight01", "k.chr"), work.Path() + "/notes.txt",
                                    CharacterFile("Valkyr02", "v.CHR"), CharacterFile(hangulName, "h.chr")};
  testsupport::WriteFile(files[1], std::string(10240, 0));
  // Worked from the back: h.chr and v.CHR are stored, the extension matching in either case, then
  // notes.txt ends the run and k.chr is not reached.
  page.OnDropFiles(files);
  auto stored = Sent(kGameSetCharacter);
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0].KeyText(), hangulName);
  EXPECT_EQ(stored[1].KeyText(), "Valkyr02");
  EXPECT_EQ(GuildOf("Valkyr02"), "Ravens");
  EXPECT_EQ(GuildOf("Knight01"), "Dragons");  // behind the foreign file: untouched
  ASSERT_EQ(page.members.size(), 2u);
  EXPECT_EQ(page.members[1].name, "Valkyr02");
  EXPECT_EQ(page.members[1].className, "Valkyrie");
  EXPECT_EQ(page.members[1].level, "35");
  EXPECT_EQ(prompt.LastStatus(), "OK.");
}

TEST_F(GuildDropTest, AFullGuildRefusesBeforeTheCharacterIsTouched) {
  GUILDDATA& g = WorkingGuild();
  std::memset(&g, 0, sizeof g);
  SetGuildField(g.name, "Ravens");
  for (int i = 0; i < 40; ++i) GuildFillSlot(g, i, "M" + std::to_string(i), 1, 1);
  page.ShowGuild(false);
  page.OnDropFiles({CharacterFile("Knight01", "k.chr")});
  // The room is checked before the character is stored. The other way round, the character would
  // carry the name of a guild that does not list it.
  EXPECT_EQ(prompt.LastMessage(), "Slot is full.");
  EXPECT_TRUE(Sent(kGameSetCharacter).empty());
  EXPECT_EQ(GuildOf("Knight01"), "Dragons");
  EXPECT_EQ(page.members.size(), 40u);
}

TEST_F(GuildDropTest, NoGuildLoadedNoCharacterStored) {
  page.OnDropFiles({CharacterFile("Knight01", "k.chr")});
  EXPECT_EQ(prompt.LastMessage(), "Not loaded guild data.");
  EXPECT_EQ(game.RequestCount(), 0u);
  EXPECT_EQ(GuildOf("Knight01"), "Dragons");
}

TEST_F(GuildDropTest, ACharacterTheServerKeepsIsNeverListed) {
  Find("Ravens");
  // Mage03 is on the field: the server keeps its record, so no "OK." and no row.
  page.OnDropFiles({CharacterFile("Mage03", "m.chr")});
  EXPECT_EQ(prompt.LastMessage(), "Character is playing on the field.");
  EXPECT_FALSE(Said("OK."));
  EXPECT_TRUE(page.members.empty());
  EXPECT_EQ(GuildOf("Mage03"), "Dragons");

  game.DenyCommand(kGameSetCharacter);
  page.OnDropFiles({CharacterFile("Knight01", "k.chr")});
  EXPECT_EQ(prompt.LastMessage(), "Access denied.");
  EXPECT_TRUE(page.members.empty());
  // Looks at the record as well as the rows: positions count from 1, so 0 means the slot was never
  // filled.
  EXPECT_TRUE(WorkingGuild().members[0].position == 0);
}

TEST_F(GuildPageTest, JumpAndClipboard) {
  page.OnMemberDblClk(-1);
  EXPECT_EQ(prompt.LastMessage(), "Select sel.");
  Find("Dragons");
  page.OnMemberDblClk(1);
  ASSERT_EQ(frame.jumps.size(), 1u);
  EXPECT_EQ(frame.jumps[0].target, JUMP_CHARACTER);
  EXPECT_EQ(frame.jumps[0].server, 0);
  EXPECT_EQ(frame.jumps[0].name, "Valkyr02");

  // The rows are marked as 2, 0 but copied in list order, one line each with name, tab and level.
  // Row 1 is not marked and stays out.
  EXPECT_EQ(page.OnMemberKeyDown(true, {2, 0}), "Knight01\t42\r\nMage03\t51\r\n");
  EXPECT_EQ(page.OnMemberKeyDown(false, {0}), "");
}

}  // namespace
}  // namespace mendrel::pages::testing

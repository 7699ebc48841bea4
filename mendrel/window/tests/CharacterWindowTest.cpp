// The character page with its sheet, and the collection and macro dialogs,
// as widgets over the stand-in servers: what a click shows, what a refused
// value does, the accessible names, runs seen mid-way, and a screenshot of
// each page and dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <QPlainTextEdit>
#include <QTreeWidget>
#include "../../pages/tests/DemoWorldFixture.h"
#include "CharacterPage.h"
#include "CollectionDlg.h"
#include "FrameCommands.h"
#include "MacroDlg.h"
#include "MainSheet.h"
#include "WindowTestSupport.h"
#include "mendrel/records/CharData.h"
#include "testsupport/Wait.h"

namespace mendrel::window {
namespace {

using testpeers::GameDataServer;
using wintest::Cell;
using wintest::SaveShot;
namespace fs = std::filesystem;

// Fixture for the character page and the two batch dialogs. SetUp enriches Knight01 on the game
// server, the tests drive widgets, and results are read back from three places: the widgets
// themselves, the messages kept by prompt, and the records held by game.
class CharacterWindowTest : public pages::DemoServerTest {
 protected:
  // The base SetUp comes first because the lines below already talk to the game server and the
  // operator client. Level 3 is the starting point; a test that needs another level sets it before
  // making its page.
  void SetUp() override {
    DemoServerTest::SetUp();
    state.OperatorClient().SetLevel(3);
    // Knight01 gets a master, a skill and friends, so the extra info page
    // has something to show.
    std::vector<uint8_t> r = game.Get(GameDataServer::kCharacter, "Knight01");
    CHARDATA c;
    // The bytes go through a local CHARDATA instead of a cast pointer, so the vector's storage
    // needs no special alignment. Copying back the same number of bytes keeps whatever the record
    // holds after the struct.
    std::memcpy(&c, r.data(), sizeof c);
    // The extra info test expects this entry back as row 0, with the name in column 0 and "Master"
    // in column 2.
    std::strcpy(c.apprentices[0].name, "Mage03");
    c.apprentices[0].link = 1;
    c.apprentices[0].level = 51;
    c.apprentices[0].fp = 12;
    c.skillId[0] = 7;
    c.skillPoint[0] = 3;
    // Two names here are the two friend rows counted later; a third would break that count.
    std::strcpy(c.friends[0], "Valkyr02");
    std::strcpy(c.friends[1], "Mage03");
    std::memcpy(r.data(), &c, sizeof c);
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs against a Knight01
    // that was not stored.
    ASSERT_TRUE(game.Put(GameDataServer::kCharacter, "Knight01", r));
  }
  // Makes the page through the same factory the tool uses and returns it with its concrete type,
  // so tests can reach its widgets. Gives null when the factory's page is of another type; callers
  // assert on that before using it.
  std::unique_ptr<CCharacterPage> MakePage() {
    std::unique_ptr<CToolPage> made(CreatePage(PageKind::Character, nullptr));
    auto* page = dynamic_cast<CCharacterPage*>(made.get());
    if (!page) return nullptr;
    // Ownership leaves the base pointer only after the cast has succeeded. On the failed path
    // above, made still owns the page and deletes it.
    made.release();
    page->resize(980, 640);
    // Qt reports a child as visible only when its parents are shown, so the isVisible checks in
    // the tests depend on this call.
    page->show();
    return std::unique_ptr<CCharacterPage>(page);
  }
};

TEST_F(CharacterWindowTest, FetchShowsTheCharacterOnEverySheetPage) {
  ASSERT_TRUE(HasPage(PageKind::Character));
  auto page = MakePage();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->Title(), "Character");
  EXPECT_EQ(page->server->currentText(), "Server01");
  EXPECT_EQ(page->character->accessibleName(), "Character");
  EXPECT_TRUE(page->direct->isChecked());
  // The page is already shown, so false here means the list itself is hidden: direct mode has no
  // use for the backup dates.
  EXPECT_FALSE(page->dataList->isVisible());
  EXPECT_TRUE(page->save->isEnabled());

  // Keys are sent one by one, so the name passes through the field's own key handling, which
  // setText would bypass.
  QTest::keyClicks(page->character, "Knight01");
  QTest::mouseClick(page->search, Qt::LeftButton);
  CPageUserBase* base = page->sheet->base;
  EXPECT_EQ(base->Edit(pages::kBaseName)->text(), "Knight01");
  EXPECT_EQ(base->Edit(pages::kBaseLevel)->text(), "42");
  EXPECT_EQ(base->Edit(pages::kBaseLevel)->accessibleName(), "Level");
  EXPECT_EQ(base->Edit(pages::kBaseAccount)->accessibleName(), "Account");
  EXPECT_EQ(base->classList->currentText(), "Fighter");
  EXPECT_EQ(base->Edit(pages::kBaseVirtue)->text(), "Lawful");
  // The bare number would mean little when heard alone, so the name must be the caption followed
  // by the label's current text.
  EXPECT_EQ(wintest::HeardName(base->percent), "Exp percent " + base->percent->text().toStdString());
  EXPECT_EQ(page->connected->text(), "Not Connected");
  SaveShot(page.get(), "character-page");
  SaveShot(page->sheet, "character-sheet-user-info");
  page->sheet->setCurrentWidget(page->sheet->inventory);
  QTreeWidget* items = page->sheet->inventory->m_pList;
  // Fatal on purpose: the next lines take row 1 without a null check.
  ASSERT_EQ(items->topLevelItemCount(), 3);
  EXPECT_EQ(items->topLevelItem(1)->text(0), "Pet Egg");
  // Making the row current is enough to fill the info box; no click is needed.
  items->setCurrentItem(items->topLevelItem(1));
  EXPECT_NE(page->sheet->inventory->m_pInfo->toPlainText().toStdString().find("Additional Growth Item"),
            std::string::npos)
      << "the growth record fetched with the character describes its growth item";
  SaveShot(page->sheet, "character-sheet-item-info");
  page->sheet->setCurrentWidget(page->sheet->extra);
  CPageExtra* extra = page->sheet->extra;
  // Eight rows appear although SetUp filled one entry, so the empty apprentice places are listed
  // too. Friends and skills below show just the filled ones.
  ASSERT_EQ(extra->apprentices->topLevelItemCount(), 8);
  EXPECT_EQ(extra->apprentices->topLevelItem(0)->text(0), "Mage03");
  EXPECT_EQ(extra->apprentices->topLevelItem(0)->text(2), "Master");
  EXPECT_EQ(extra->friends->topLevelItemCount(), 2);
  EXPECT_EQ(extra->skills->topLevelItemCount(), 1);
  SaveShot(page->sheet, "character-sheet-extra-info");

  // The toggle runs its command however it is toggled.
  page->backup->setChecked(true);
  // setChecked emits toggled but not clicked, so a page that listened to clicked alone would fail
  // these checks.
  EXPECT_TRUE(page->Logic().backupMode);
  EXPECT_EQ(page->search->text(), "(&G)Get List");
  EXPECT_TRUE(page->dataList->isVisible());
  // The same button now asks for the list of backup dates instead of the character.
  QTest::mouseClick(page->search, Qt::LeftButton);
  ASSERT_EQ(page->dataList->count(), 2);
  EXPECT_EQ(page->dataList->itemText(0), "2026-12-16");
  SaveShot(page.get(), "character-page-backup");
}

TEST_F(CharacterWindowTest, AValueOutsideItsFieldIsRefusedWhereItIsTyped) {
  auto page = MakePage();
  ASSERT_NE(page, nullptr);
  QTest::keyClicks(page->character, "Knight01");
  QTest::mouseClick(page->search, Qt::LeftButton);
  QLineEdit* level = page->sheet->base->Edit(pages::kBaseLevel);
  level->setFocus();
  // Selecting the old text makes the typed keys replace it. Without this the digits would be added
  // to the 42 already there.
  level->selectAll();
  QTest::keyClicks(level, "300");
  QTest::keyClick(level, Qt::Key_Return);
  // 300 does not fit a signed byte, whose top value is 127, so it is refused when Return ends the
  // edit. The field then goes back to 42 instead of keeping the refused text.
  EXPECT_EQ(prompt.LastMessage(), "Level must be a whole number from -128 to 127.");
  EXPECT_EQ(level->text(), "42");

  QLineEdit* gold = page->sheet->base->Edit(pages::kBaseGold);
  // No Return follows, so the save has to pick up a text whose edit was never ended by a key.
  gold->setText("5000");
  // Drops the refusal from above, so the message checked next can come only from the save.
  prompt.Clear();
  QTest::mouseClick(page->save, Qt::LeftButton);
  EXPECT_EQ(prompt.LastMessage(), "save data completed");
  std::vector<uint8_t> r = game.Get(GameDataServer::kCharacter, "Knight01");
  int32_t g;
  // Reads the four gold bytes at their place in the stored record. This checks what reached the
  // server, not what the page shows.
  std::memcpy(&g, r.data() + offsetof(CHARDATA, gold), 4);
  EXPECT_EQ(g, 5000) << "what was typed is stored";
}

TEST_F(CharacterWindowTest, TheAccountAndGuildButtonsJump) {
  auto page = MakePage();
  ASSERT_NE(page, nullptr);
  QTest::keyClicks(page->character, "Knight01");
  QTest::mouseClick(page->search, Qt::LeftButton);
  // The fetch above must come first, since the jumps carry the account and guild of the character
  // shown.
  QTest::mouseClick(page->sheet->base->accountButton, Qt::LeftButton);
  QTest::mouseClick(page->sheet->base->guildButton, Qt::LeftButton);
  // The jumps are recorded in the order of the clicks, with server index 0. Recording opens no
  // page, so the character page stays in place for the second half of the test.
  EXPECT_EQ(frame.jumps, (std::vector<Jump>{{pages::JUMP_ACCOUNT, 0, "tester01"}, {pages::JUMP_GUILD, 0, "Dragons"}}));

  PAGE_JUMP jump{};
  jump.server = 0;
  std::strcpy(jump.name, "Valkyr02");
  // The jump both fills in the name and fetches within this call; the checks follow without
  // running the event loop.
  page->OnJump(jump);
  EXPECT_EQ(page->character->text(), "Valkyr02");
  EXPECT_EQ(page->sheet->base->Edit(pages::kBaseName)->text(), "Valkyr02");
}

TEST_F(CharacterWindowTest, ALookieSeesTheCharacterButCannotStoreIt) {
  // Set before the page is made, because the state of the save button is checked straight after
  // creation.
  state.OperatorClient().SetLevel(1);
  auto page = MakePage();
  ASSERT_NE(page, nullptr);
  EXPECT_FALSE(page->save->isEnabled());
  EXPECT_EQ(page->sheet->extra->MenuFor(pages::CExtraInfo::kModeApprentice), nullptr);
  // The page is not rebuilt here. The same extra page hands out its menu once the level is 3, so
  // the level is looked up when the menu is asked for.
  state.OperatorClient().SetLevel(3);
  EXPECT_NE(page->sheet->extra->MenuFor(pages::CExtraInfo::kModeApprentice), nullptr);
}

// The sheet makes the character page before the first login; the item
// functions must follow the Editor who then logs in and fetches.
TEST_F(CharacterWindowTest, TheItemFunctionsFollowTheLevelOfTheLoginAfterThePageWasMade) {
  // Level 0 stands for the time before a login; the sheet holds a character page as soon as it is
  // constructed.
  state.OperatorClient().SetLevel(0);
  CMainSheet sheet(nullptr);
  auto* before = dynamic_cast<CCharacterPage*>(sheet.Page(pages::PAGE_CHARACTER));
  ASSERT_NE(before, nullptr);
  EXPECT_FALSE(before->sheet->inventory->m_pMove->isEnabled());
  state.OperatorClient().SetLevel(3);
  // Rebuilds the pages after the level has risen. The page is then looked up again, and the
  // pointer taken before is not used any more.
  sheet.RemoveAllPages();
  sheet.AddPageSet(3);
  auto* page = dynamic_cast<CCharacterPage*>(sheet.Page(pages::PAGE_CHARACTER));
  ASSERT_NE(page, nullptr);
  sheet.resize(980, 640);
  sheet.show();
  // Brings the page to the front of the sheet so that it is the visible one when keys and clicks
  // are sent to it.
  sheet.setCurrentWidget(page);
  CPageInvenData* inventory = page->sheet->inventory;
  EXPECT_TRUE(page->save->isEnabled());
  QTest::keyClicks(page->character, "Knight01");
  QTest::mouseClick(page->search, Qt::LeftButton);
  ASSERT_EQ(inventory->m_pList->topLevelItemCount(), 3);
  // The button's text is added to the failure, since the loop would otherwise not tell which of
  // the four is off.
  for (QPushButton* b : {inventory->m_pMove, inventory->m_pCopy, inventory->m_pDelete, inventory->m_pOpen})
    EXPECT_TRUE(b->isEnabled()) << b->text().toStdString();
}

// Needs no fixture: it asks only whether a handler is registered for each command and runs
// neither.
TEST(CharacterWindowMenu, TheFileMenuOpensBothBatchDialogs) {
  EXPECT_NE(GetFrameCommand(FrameCommand::Collection), nullptr);
  EXPECT_NE(GetFrameCommand(FrameCommand::Macro), nullptr);
}

TEST_F(CharacterWindowTest, CollectionDialogRunsFromTheEventLoop) {
  CDlgCollection dlg;
  dlg.show();
  EXPECT_EQ(dlg.destination->accessibleName(), "Destination Folder");
  EXPECT_EQ(dlg.run->text(), "확인");
  // The scripted prompt answers the file question from this queue, so the file has to be pushed
  // before the button is clicked.
  prompt.files.push_back(WriteList("list.txt",
                                   "Server01 tester01 Knight01\nServer01 tester01 Valkyr02\n"
                                   "Server01 x ..\\..\\evil\nServer01 tester02 Mage03\n"));
  QTest::mouseClick(dlg.loadList, Qt::LeftButton);
  EXPECT_EQ(prompt.LastMessage(), "Completed! line: 4");
  const std::string dest = work.Path() + "/collected";
  dlg.destination->setText(QString::fromStdString(dest));
  QTest::mouseClick(dlg.run, Qt::LeftButton);
  // The click returns while the run is still going, because the lines are worked off by the event
  // loop. That is why the waits below pump events.
  EXPECT_TRUE(dlg.Logic().Running());
  EXPECT_FALSE(dlg.run->isEnabled());
  ASSERT_TRUE(
      testsupport::PollUntil([&] { return dlg.Logic().Done() >= 2; }, [] { QCoreApplication::processEvents(); }));
  EXPECT_EQ(dlg.progress->value(), dlg.Logic().Done());
  SaveShot(&dlg, "collection-dialog-running");
  ASSERT_TRUE(
      testsupport::PollUntil([&] { return !dlg.Logic().Running(); }, [] { QCoreApplication::processEvents(); }));
  // All four lines count as done, the skipped one included; the status text reports the skip
  // separately.
  EXPECT_EQ(dlg.progress->value(), 4);
  EXPECT_TRUE(dlg.run->isEnabled());
  // Mage03 stands on the last line, so its file shows that the run went on past the skipped line.
  EXPECT_TRUE(fs::exists(dest + "/Server01/chr2/Mage03.chr"));
  EXPECT_NE(dlg.status->text().toStdString().find("skipped lines: 1"), std::string::npos);
  SaveShot(&dlg, "collection-dialog-done");
}

TEST_F(CharacterWindowTest, CancelStopsARunBetweenLines) {
  CDlgCollection dlg;
  dlg.show();
  prompt.files.push_back(WriteList("list.txt", "Server01 tester01 Knight01\nServer01 tester01 Valkyr02\n"));
  QTest::mouseClick(dlg.loadList, Qt::LeftButton);
  dlg.destination->setText(QString::fromStdString(work.Path() + "/c"));
  QTest::mouseClick(dlg.run, Qt::LeftButton);
  // One line must be finished and the run still be open, so that the cancel falls between the two
  // lines.
  ASSERT_TRUE(
      testsupport::PollUntil([&] { return dlg.Logic().Done() >= 1; }, [] { QCoreApplication::processEvents(); }));
  // While a run is going, this button stops it and leaves the dialog open. The second click, with
  // nothing running, closes it.
  QTest::mouseClick(dlg.cancel, Qt::LeftButton);
  EXPECT_TRUE(dlg.isVisible()) << "a running dialog stops its run before it closes";
  ASSERT_TRUE(
      testsupport::PollUntil([&] { return !dlg.Logic().Running(); }, [] { QCoreApplication::processEvents(); }));
  // The wait above saw at least 1, so below 2 means that the second line was never done.
  EXPECT_LT(dlg.Logic().Done(), 2);
  QTest::mouseClick(dlg.cancel, Qt::LeftButton);
  EXPECT_FALSE(dlg.isVisible());
}

TEST_F(CharacterWindowTest, MacroDialogRaisesGoldFromTheEventLoop) {
  CDlgMacro dlg;
  dlg.show();
  prompt.files.push_back(WriteList("m.txt",
                                   "Server01 tester01 Knight01 1\nServer01 tester01 Valkyr02 2\n"
                                   "Server01 hong Ghost 3\n"));
  QTest::mouseClick(dlg.loadList, Qt::LeftButton);
  EXPECT_EQ(prompt.LastMessage(), "Completed! line: 3");
  QTest::mouseClick(dlg.run, Qt::LeftButton);
  ASSERT_TRUE(
      testsupport::PollUntil([&] { return dlg.Logic().Done() >= 1; }, [] { QCoreApplication::processEvents(); }));
  SaveShot(&dlg, "macro-dialog-running");
  ASSERT_TRUE(
      testsupport::PollUntil([&] { return !dlg.Logic().Running(); }, [] { QCoreApplication::processEvents(); }));
  // Progress counts lines handled, the status counts characters stored: three lines, of which the
  // one for Ghost stores nothing.
  EXPECT_EQ(dlg.progress->value(), 3);
  EXPECT_EQ(dlg.status->text(), "Stored 2 of 3 characters");
  // Fetched from the server again, so the raised gold is checked in the record and not in the
  // dialog's own report.
  std::vector<uint8_t> r = game.Get(GameDataServer::kCharacter, "Knight01");
  int32_t g;
  std::memcpy(&g, r.data() + offsetof(CHARDATA, gold), 4);
  EXPECT_EQ(g, 1125000);
  SaveShot(&dlg, "macro-dialog-done");
}

}  // namespace
}  // namespace mendrel::window

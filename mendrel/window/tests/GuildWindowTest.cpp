// The guild page, the castle page and the union dialog as widgets over the
// stand-in servers: what a click shows, the accessible names, the clipboard,
// dropped files, and a screenshot of each.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <filesystem>

#include "../../pages/tests/GuildTestWorld.h"
#include "CastlePage.h"
#include "GuildPage.h"
#include "InputDlgs.h"
#include "MainSheet.h"
#include "Prompt.h"
#include "UnionDialog.h"
#include "WindowTestSupport.h"
#include "mendrel/net/GamePacket.h"
#include "platform/Text.h"
#include "testsupport/Wait.h"

namespace mendrel::window {
namespace {

using testpeers::GameDataServer;
using wintest::Cell;
using wintest::SaveShot;

// Adds nothing to the guild world; it gives these tests their own suite name. They lean on what
// the base provides: game for stored records, Sent for the requests that reached it, prompt for
// messages, frame.jumps for recorded jumps and work for the temporary folder.
class GuildWindowTest : public pages::testing::GuildTestWorld {
 protected:
};

TEST_F(GuildWindowTest, GuildPageFindsShowsAndCopies) {
  ASSERT_TRUE(HasPage(PageKind::Guild));
  std::unique_ptr<CToolPage> made(CreatePage(PageKind::Guild, nullptr));
  // The unique_ptr keeps the page; this is a typed view of it and must not be deleted.
  auto* page = dynamic_cast<CGuildPage*>(made.get());
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->Title(), "Guild");
  page->resize(900, 560);
  page->show();
  EXPECT_EQ(page->server->currentText(), "Server01");
  EXPECT_TRUE(page->direct->isChecked());
  EXPECT_FALSE(page->dataList->isVisible());
  EXPECT_EQ(page->guildName->accessibleName(), "Guild Name");
  EXPECT_EQ(page->nonpaymentValue->accessibleName(), "Nonpayment value");

  QTest::keyClicks(page->guildName, "Dragons");
  QTest::mouseClick(page->find, Qt::LeftButton);
  EXPECT_EQ(page->name->text(), "Dragons");
  EXPECT_EQ(page->gold->text(), "2500000");
  EXPECT_EQ(page->referenced->text(), "None");
  EXPECT_EQ(wintest::HeardName(page->referenced), "None") << "what the label shows is heard";
  // A find also writes to disk: after this search History.dat stands in the working folder with 20
  // bytes.
  EXPECT_EQ(testsupport::ReadFile(work.Path() + "/History.dat").size(), 20u);
  // Fatal because rows 1 and 2 are used below.
  ASSERT_EQ(page->members->topLevelItemCount(), 3);
  EXPECT_EQ(Cell(page->members, 1, 0), "Valkyr02");
  EXPECT_EQ(Cell(page->members, 1, 1), "Valkyrie");
  EXPECT_EQ(Cell(page->notices, 0, 1), "Knight01");
  SaveShot(page, "guild-page");

  // Rows 0 and 2 are selected and row 1 is left out, so the clipboard text proves that only
  // selected rows are copied. They come in list order, name and level parted by a tab, with CR LF
  // after each row, the last one too.
  page->members->topLevelItem(0)->setSelected(true);
  page->members->topLevelItem(2)->setSelected(true);
  page->members->setFocus();
  QTest::keyClick(page->members, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "Knight01\t42\r\nMage03\t51\r\n");

  // The toggle runs its command however it is toggled.
  page->backup->setChecked(true);
  EXPECT_TRUE(page->Logic().backupMode);
  // The button changes its caption with the mode, and the find below brings dates instead of a
  // guild.
  EXPECT_EQ(page->find->text(), "(&G)Get List");
  EXPECT_TRUE(page->dataList->isVisible());
  QTest::mouseClick(page->find, Qt::LeftButton);
  ASSERT_EQ(page->dataList->count(), 2);
  EXPECT_EQ(page->dataList->itemText(0), "2026-12-16");
  SaveShot(page, "guild-page-backup");
}

TEST_F(GuildWindowTest, DroppedCharacterFilesJoinTheGuild) {
  CGuildPage page;
  page.guildName->setText("Ravens");
  // Runs the logic's command through the page without a click, so the page need not be shown. The
  // guild has to be loaded first, or the dropped files would have no guild to join.
  page.Run(&pages::CGuildPageLogic::OnFind);
  auto bytes = game.Get(GameDataServer::kCharacter, "Knight01");
  std::string path = work.Path() + "/Knight01.chr";
  // Built from an iterator pair so that zero bytes inside the record are kept; a C string would
  // end at the first one.
  testsupport::WriteFile(path, std::string(bytes.begin(), bytes.end()));
  // The server knows its records by CP949 names, so the UTF-8 literal is converted before it is
  // used as a key.
  std::string hangul = platform::Utf8ToCp949("\xED\x99\x8D\xEA\xB8\xB8\xEB\x8F\x99");
  auto hangulBytes = game.Get(GameDataServer::kCharacter, hangul);
  std::string hangulPath = work.Path() + "/hong.chr";
  testsupport::WriteFile(hangulPath, std::string(hangulBytes.begin(), hangulBytes.end()));
  // Qt delivers drops only to widgets with this flag. DropFiles is then called directly, so no
  // drag has to be simulated.
  EXPECT_TRUE(page.acceptDrops());
  // Given in the opposite order to the one expected in the list, so a page that merely kept the
  // drop order would fail.
  page.DropFiles({hangulPath, path});
  ASSERT_EQ(page.members->topLevelItemCount(), 2);
  EXPECT_EQ(Cell(page.members, 0, 0), "Knight01");
  // The file is called hong.chr, yet the row shows the Korean name: it is taken from the record,
  // not from the file name.
  EXPECT_EQ(Cell(page.members, 1, 0), "\xED\x99\x8D\xEA\xB8\xB8\xEB\x8F\x99");
  EXPECT_EQ(Cell(page.members, 1, 1), "Savage");
  EXPECT_EQ(prompt.LastStatus(), "OK.");
  page.resize(900, 560);
  page.show();
  SaveShot(&page, "guild-page-dropped");
}

TEST_F(GuildWindowTest, ADoubleClickedMemberOpensOnTheCharacterPage) {
  CGuildPage page;
  page.guildName->setText("Dragons");
  page.Run(&pages::CGuildPageLogic::OnFind);
  QTreeWidgetItem* row = page.members->topLevelItem(1);
  ASSERT_NE(row, nullptr);
  row->setSelected(true);
  // Raising the signal by hand runs the page's handler at once, without a shown list or a real
  // double click.
  emit page.members->itemDoubleClicked(row, 0);
  ASSERT_EQ(frame.jumps.size(), 1u);
  EXPECT_EQ(frame.jumps[0].target, pages::JUMP_CHARACTER);

  // The frame hands the jump to the character page as it is.
  ASSERT_TRUE(HasPage(PageKind::Character));
  std::unique_ptr<CToolPage> character(CreatePage(PageKind::Character, nullptr));
  PAGE_JUMP jump{};
  jump.server = frame.jumps[0].server;
  // The jump holds its name in a fixed CP949 array, and the size passed here bounds the copy.
  platform::CopyCp949(jump.name, sizeof jump.name, frame.jumps[0].name);
  // Forgets the requests made by the find, so the first one seen below was caused by the jump.
  game.ClearRequests();
  character->OnJump(jump);
  auto fetched = Sent(kGameGetCharacter);
  ASSERT_FALSE(fetched.empty());
  EXPECT_EQ(fetched[0].KeyText(), "Valkyr02");
}

TEST_F(GuildWindowTest, InsertAsksTheNameInTheInputDialog) {
  CGuildPage page;
  page.guildName->setText("Ravens");
  page.Run(&pages::CGuildPageLogic::OnFind);
  bool asked = false;
  // The dialog is modal and the click further down does not return until it closes. The answer is
  // therefore scheduled first, and fires once the dialog's own event loop runs.
  QTimer::singleShot(0, [&] {
    auto* dlg = dynamic_cast<CDlgInput*>(QApplication::activeModalWidget());
    if (!dlg) return;
    // Stays false when no input dialog came up. The assert after the click then reports that, not
    // a puzzling member count.
    asked = true;
    dlg->m_pInput->setText("Valkyr02");
    QTest::mouseClick(dlg->m_pInsert, Qt::LeftButton);
  });
  QTest::mouseClick(page.insertMember, Qt::LeftButton);
  ASSERT_TRUE(asked);
  ASSERT_EQ(page.members->topLevelItemCount(), 1);
  EXPECT_EQ(Cell(page.members, 0, 0), "Valkyr02");
  EXPECT_EQ(prompt.LastStatus(), "Insert chracter completed.");
}

TEST_F(GuildWindowTest, AJumpToTheGuildPageFindsTheGuild) {
  CGuildPage page;
  PAGE_JUMP jump{};
  jump.server = 0;
  platform::CopyCp949(jump.name, sizeof jump.name, "Ravens");
  page.OnJump(jump);
  // The name is in the field as soon as the jump returns, while the find comes later from the
  // event loop, so the wait below is needed.
  EXPECT_EQ(page.guildName->text(), "Ravens");
  // The find runs once the jump is over, as a click would.
  ASSERT_TRUE(
      testsupport::PollUntil([&] { return page.name->text() == "Ravens"; }, [] { QCoreApplication::processEvents(); }));
  // Exactly one request: setting the name and the delayed find must not both fetch the guild.
  EXPECT_EQ(Sent(kGameGetGuild).size(), 1u);
}

TEST_F(GuildWindowTest, TheSheetOffersBothPagesAndCarriesTheMemberJump) {
  CMainSheet sheet(nullptr);
  sheet.AddPageSet(3);
  ASSERT_TRUE(sheet.Holds(pages::PAGE_GUILD));
  ASSERT_TRUE(sheet.Holds(pages::PAGE_CASTLE));
  sheet.setCurrentIndex(sheet.indexOf(sheet.Page(pages::PAGE_GUILD)));
  auto* guild = dynamic_cast<CGuildPage*>(sheet.Page(pages::PAGE_GUILD));
  ASSERT_NE(guild, nullptr);
  EXPECT_EQ(sheet.tabText(sheet.indexOf(guild)), "Guild");
  EXPECT_EQ(sheet.tabText(sheet.indexOf(sheet.Page(pages::PAGE_CASTLE))), "Castle");

  guild->guildName->setText("Dragons");
  guild->Run(&pages::CGuildPageLogic::OnFind);
  // Row 2 is Mage03, the name that has to arrive in the character request at the end.
  guild->members->topLevelItem(2)->setSelected(true);
  emit guild->members->itemDoubleClicked(guild->members->topLevelItem(2), 0);
  ASSERT_EQ(frame.jumps.size(), 1u);
  PAGE_JUMP jump{};
  jump.server = frame.jumps[0].server;
  platform::CopyCp949(jump.name, sizeof jump.name, frame.jumps[0].name);
  game.ClearRequests();
  // One call has to do two things, both checked below: bring the character page to the front and
  // hand it the jump so that it fetches.
  sheet.Jump(frame.jumps[0].target, jump);
  EXPECT_EQ(sheet.currentWidget(), sheet.Page(pages::PAGE_CHARACTER));
  auto fetched = Sent(kGameGetCharacter);
  ASSERT_FALSE(fetched.empty());
  EXPECT_EQ(fetched[0].KeyText(), "Mage03");
}

// With the tool's own prompt: the "Processing" wait runs as a dialog and a
// failure shows in a real message box, which a person closes.
TEST_F(GuildWindowTest, RealPromptRunsTheWaitAndShowsTheFailure) {
  CQtPrompt real;
  // The tool state now points to a local object, so the fixture's prompt must be put back before
  // this test ends. Only non-fatal checks are used here, which lets the last line always be
  // reached.
  state.SetPrompt(&real);
  CGuildPage page;
  page.show();
  std::vector<std::string> boxes;
  int tries = 0;
  // Held in a std::function because the closure has to name itself to be scheduled again.
  std::function<void()> closeBoxes = [&] {
    if (auto* box = dynamic_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      boxes.push_back(box->text().toStdString());
      // Ends the box's event loop, which lets the blocked find click return.
      box->done(QMessageBox::Ok);
    }
    // Looks again until the box came, and never past the end of the test.
    if (boxes.empty() && ++tries < 2000) QTimer::singleShot(5, closeBoxes);
  };
  // Started before the click, since the click is stuck until the box is closed. At 5 ms a look,
  // 2000 looks give it about ten seconds.
  QTimer::singleShot(5, closeBoxes);
  page.guildName->setText("Nobody");
  QTest::mouseClick(page.find, Qt::LeftButton);
  EXPECT_EQ(boxes, std::vector<std::string>{"Not found file."});
  // Stops the search if no box ever came: a timer still pending counts on to 2001 and does not
  // schedule itself again.
  tries = 2000;
  EXPECT_EQ(Sent(kGameGetGuild).size(), 1u);
  // The wait must leave the page usable after a failure too, or the second find could not be
  // clicked.
  EXPECT_TRUE(page.find->isEnabled());

  // The success path must show no box: the closer has ended, and nothing would dismiss one here.
  page.guildName->setText("Ravens");
  QTest::mouseClick(page.find, Qt::LeftButton);
  EXPECT_EQ(page.name->text(), "Ravens");
  state.SetPrompt(&prompt);
}

TEST_F(GuildWindowTest, AGuildNameIsTypedInTheBytesTheRecordKeeps) {
  CGuildPage page;
  QTest::keyClicks(page.guildName, QString(25, 'G'));
  // The field takes 19 bytes. These letters need one byte each in CP949, so 19 of the 25 typed
  // stay.
  EXPECT_EQ(page.guildName->text(), QString(19, 'G'));
  page.guildName->clear();
  QTest::keyClicks(page.guildName, QString(18, 'K'));
  QKeyEvent hangul(QEvent::KeyPress, 0, Qt::NoModifier, QString::fromUtf8("\xEA\xB0\x80"));  // two bytes in CP949
  // 18 bytes are used and the syllable needs two, which would make 20. It is refused whole rather
  // than cut to its first byte, though one more Latin letter would fit.
  QApplication::sendEvent(page.guildName, &hangul);
  EXPECT_EQ(page.guildName->text(), QString(18, 'K'));
}

TEST_F(GuildWindowTest, StoresAreOffBelowEditor) {
  // One level below Editor, set before either page is made because their buttons are checked right
  // after construction.
  state.OperatorClient().SetLevel(2);
  CGuildPage guild;
  EXPECT_FALSE(guild.save->isEnabled());
  CDlgCastle castle;
  EXPECT_FALSE(castle.save->isEnabled());
}

TEST_F(GuildWindowTest, CastlePageShowsTheCastle) {
  ASSERT_TRUE(HasPage(PageKind::Castle));
  std::unique_ptr<CToolPage> made(CreatePage(PageKind::Castle, nullptr));
  auto* page = dynamic_cast<CDlgCastle*>(made.get());
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->Title(), "Castle");
  page->resize(900, 480);
  page->show();
  // Checked before the find, so that the 10 seen later is known to come from the fetched castle.
  EXPECT_EQ(page->weight->currentText(), "0");
  QTest::keyClicks(page->castleNumber, "1");
  QTest::mouseClick(page->find, Qt::LeftButton);
  EXPECT_EQ(page->owner->toPlainText().toStdString(), "Zone: 1\nMaster: Knight01\nGuild: Dragons\nUnion: 1001\n");
  EXPECT_EQ(page->siege->toPlainText(), "Nothing");
  EXPECT_EQ(page->potion->currentText(), "5");
  EXPECT_EQ(page->weight->currentText(), "10");
  EXPECT_EQ(page->gold->text(), "12500000");
  EXPECT_EQ(page->list->topLevelItemCount(), 8);
  EXPECT_EQ(page->moveToOwner->accessibleName(), "Move to owner");
  SaveShot(page, "castle-page");

  // The entry at index 33 has to be stored as the number 33, as the bytes read back below show.
  page->weapon->setCurrentIndex(33);
  QTest::mouseClick(page->save, Qt::LeftButton);
  auto stored = game.GetNumber(GameDataServer::kCastle, 1);
  // The size is settled first, so the read at offset 247 lies inside the record. That offset is
  // odd, which is why the value is copied out and not read through an int16_t pointer.
  ASSERT_EQ(stored.size(), 2065u);
  int16_t weapon;
  std::memcpy(&weapon, stored.data() + 247, 2);
  EXPECT_EQ(weapon, 33);
}

TEST_F(GuildWindowTest, UnionDialogShowsThePlaces) {
  CDlgUnion dlg;
  // The target must be set before Prepare, which loads the union for it and reports whether that
  // worked.
  dlg.Logic().SetTarget("Server01", 1001);
  ASSERT_TRUE(dlg.Prepare());
  dlg.show();
  EXPECT_EQ(dlg.windowTitle(), "Union");
  // All five places are listed even when free; an empty one shows no name and the number 0.
  EXPECT_EQ(dlg.text->toPlainText().toStdString(),
            "Master: Dragons(7)\nGuild1: Ravens(8)\nGuild2: (0)\nGuild3: (0)\nGuild4: (0)\n");
  EXPECT_TRUE(dlg.broadcast->isEnabled());
  SaveShot(&dlg, "union-dialog");
  // The broadcast button also ends the dialog, with Accepted as its result.
  QTest::mouseClick(dlg.broadcast, Qt::LeftButton);
  EXPECT_EQ(dlg.result(), QDialog::Accepted);

  CDlgUnion missing;
  missing.Logic().SetTarget("Server01", 77);
  // Run has to give up by itself for an unknown union number. Nothing here would answer an opened
  // dialog, so the test would wait on it.
  EXPECT_EQ(missing.Run(), QDialog::Rejected);
}

}  // namespace
}  // namespace mendrel::window

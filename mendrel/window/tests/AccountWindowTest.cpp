// The account page, its blocking area and its two dialogs as widgets over
// the stand-in servers: what a click shows, the accessible names and the
// tab order, the toggles, a dropped ".acc" file, and a screenshot of each.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "AccountPage.h"
#include "CommentDialog.h"
#include "InputDlgs.h"
#include "InventoryPageWidget.h"
#include "ItemTestTables.h"
#include "MainSheet.h"
#include "MakeAccountDialog.h"
#include "ScriptedPrompt.h"
#include "WindowTestSupport.h"
#include "mendrel/pages/ItemBuffer.h"
#include "mendrel/pages/ToolState.h"
#include "platform/Text.h"
#include "testpeers/gamedata/GameDataServer.h"
#include "testsupport/TempDir.h"
#include "testsupport/Wait.h"

namespace mendrel::window {
namespace {

using testpeers::GameDataServer;
using wintest::Cell;
using wintest::SaveShot;

std::vector<uint8_t> Hero(const char* name, int32_t gold) {
  ACCOUNTDATA r{};
  std::strcpy(r.account, name);
  std::strcpy(r.characterName[0], "Knight01");
  std::strcpy(r.characterName[2], "Mage03");
  r.characterClass[0] = 1;
  r.characterLevel[0] = 42;
  r.characterClass[2] = 3;
  r.characterLevel[2] = 51;
  r.gold = gold;
  // The bytes are copied out of the local struct, so the result stays valid after the return.
  const uint8_t* p = reinterpret_cast<const uint8_t*>(&r);
  return std::vector<uint8_t>(p, p + sizeof r);
}

// Each test gets its own servers, Option.ini, tool state and scripted prompt. Widgets find the
// state through the global pointer set in SetUp, so a test makes its pages and dialogs in its
// body, after that.
class AccountWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(game.Start());
    ASSERT_TRUE(backup.Start());
    ASSERT_TRUE(game.Put(GameDataServer::kAccount, "hero01", Hero("hero01", 125000)));
    // The live record holds 125000 gold, the older backup 9 and the newer one 7. The backups go in
    // oldest first, so a list with the newest on top can't come from the order of insertion.
    ASSERT_FALSE(
        backup.AddBackup(GameDataServer::kAccount, "Lanos", "hero01", "2026-12-01", Hero("hero01", 9)).empty());
    ASSERT_FALSE(
        backup.AddBackup(GameDataServer::kAccount, "Lanos", "hero01", "2026-12-16", Hero("hero01", 7)).empty());
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before OpenDataFile reads it. Lanos and Arden share one port, so a record is found
    // whichever of the two is selected.
    std::ofstream(dir.File("Option.ini"))
        << "[ServerList]\nName:Lanos\nIP:127.0.0.1\nPort:" << game.Port()
        << "\nName:Arden\nIP:127.0.0.1\nPort:" << game.Port() << "\nName:!Backup\nIP:127.0.0.1\nPort:" << backup.Port()
        << "\n[BlockInfoList]\nCode:0\nDay:0\nDesc:Release\nCode:5\nDay:0\nDesc:Permanent_block\n"
           "Code:7\nDay:7\nDesc:Seven_days\n";
    ASSERT_EQ(state.DataList().OpenDataFile(dir.File("Option.ini").c_str(), 0), 1);
    state.SetOperatorName("opname");
    state.SetPrompt(&prompt);
    // Level 3 leaves the item functions on. Tests for lower rights set 2 before they make a page,
    // since a page decides at its making what the level allows.
    state.OperatorClient().SetLevel(3);
    pages::SetToolState(&state);
  }
  // Runs before the fixture's members are destroyed, so the global pointer is cleared while the
  // state still exists.
  void TearDown() override { pages::SetToolState(nullptr); }

  // Declared first and so destroyed last: the directory object outlives the servers and the state
  // that opened a file in it.
  testsupport::TempDir dir{"accwin"};
  GameDataServer game;
  GameDataServer backup{GameDataServer::kBackup};
  pages::CToolState state;
  pages::testing::ScriptedPrompt prompt;
};

TEST_F(AccountWindowTest, AccountPageFetchesInBothModes) {
  ASSERT_TRUE(HasPage(PageKind::Account));
  // Made through the registry, as the sheet does it, which also checks that the page's static
  // registration ran. The page has no parent, so the unique_ptr owns it.
  std::unique_ptr<CToolPage> made(CreatePage(PageKind::Account, nullptr));
  auto* page = dynamic_cast<CAccountPage*>(made.get());
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->Title(), "Account");
  page->resize(960, 620);
  // Qt reports a child of a hidden window as not visible, so the page must be shown before the
  // isVisible checks on the data list mean anything.
  page->show();
  // Option.ini names three servers; the "!Backup" entry is not offered. The combo keeps the file's
  // order, with Lanos first.
  EXPECT_EQ(page->server->count(), 2);
  EXPECT_EQ(page->server->currentText(), "Lanos");
  EXPECT_TRUE(page->direct->isChecked());
  EXPECT_FALSE(page->dataList->isVisible());
  EXPECT_EQ(page->account->accessibleName(), "Account");
  EXPECT_EQ(page->gold->accessibleName(), "Gold");
  EXPECT_EQ(page->loadBlock->accessibleName(), "(L)Load Block");
  EXPECT_EQ(page->endTime->accessibleName(), "End Time");
  EXPECT_EQ(page->blockClass->currentText(), "Release");

  QTest::keyClicks(page->account, "hero01");
  QTest::mouseClick(page->getList, Qt::LeftButton);
  EXPECT_TRUE(prompt.messages.empty()) << prompt.LastMessage();
  // Empty slots get a row too: four rows for two characters, with "None" in row 1.
  ASSERT_EQ(page->characters->topLevelItemCount(), 4);
  EXPECT_EQ(Cell(page->characters, 0, 0), "Knight01");
  EXPECT_EQ(Cell(page->characters, 0, 1), "Fighter");
  EXPECT_EQ(Cell(page->characters, 0, 2), "42");
  EXPECT_EQ(Cell(page->characters, 1, 0), "None");
  EXPECT_EQ(page->gold->text(), "125000");
  EXPECT_EQ(page->connected->toPlainText(), "Not Connected");
  EXPECT_TRUE(page->getList->isEnabled());
  SaveShot(page, "account-page");

  // The toggle runs its command however it is toggled.
  page->backup->setChecked(true);
  EXPECT_TRUE(page->Logic().backupMode);
  EXPECT_EQ(page->getList->text(), "(&G)Get List");
  EXPECT_TRUE(page->dataList->isVisible());
  QTest::mouseClick(page->getList, Qt::LeftButton);
  ASSERT_EQ(page->dataList->count(), 2);
  EXPECT_EQ(page->dataList->itemText(0), "2026-12-16");
  // Runs the handler for the current entry. Gold 7 belongs to the backup of 2026-12-16; 9 would
  // mean the older backup and 125000 the live record.
  page->Run(&pages::CAccountPageLogic::OnSelectBackupEntry);
  EXPECT_EQ(page->gold->text(), "7");
  SaveShot(page, "account-page-backup");
  page->direct->setChecked(true);
  EXPECT_FALSE(page->Logic().backupMode);
  EXPECT_EQ(page->getList->text(), "Search");
}

// Answers the next modal dialog with `act` when it is the tool's input
// dialog; any other dialog fails the test and is closed, so that it fails
// rather than waits for a person.
void WhenInputDialog(std::function<void(CDlgInput*)> act) {
  // Must be armed before the click that opens the dialog: that click blocks in the dialog's own
  // event loop, and this timer fires inside it. While no modal window is open it arms itself
  // again, so it looks every 10 ms.
  QTimer::singleShot(10, [act] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) return WhenInputDialog(act);
    if (auto* dlg = dynamic_cast<CDlgInput*>(modal)) return act(dlg);
    ADD_FAILURE() << "asked in " << modal->metaObject()->className();
    // Rejecting the dialog ends its event loop, so the blocked click in the test returns.
    if (auto* d = qobject_cast<QDialog*>(modal)) d->reject();
  });
}

TEST_F(AccountWindowTest, InsertAsksInTheToolsInputDialog) {
  CAccountPage page;
  page.resize(960, 620);
  page.show();
  page.account->setText("hero01");
  QTest::mouseClick(page.getList, Qt::LeftButton);
  ASSERT_EQ(Cell(page.characters, 0, 0), "Knight01");
  // Taken after the first fetch, so that the later comparison counts just the requests the insert
  // makes.
  size_t before = game.RequestCount();
  // The checks inside the callback run only if the dialog opens; this flag makes the test fail
  // when it did not.
  bool asked = false;
  WhenInputDialog([&](CDlgInput* dlg) {
    asked = true;
    EXPECT_EQ(dlg->windowTitle(), "Input Dialog");
    EXPECT_EQ(dlg->m_pPrompt->text(), "Please input the character name");
    EXPECT_EQ(dlg->m_pInsert->text(), "Insert");
    EXPECT_EQ(dlg->m_pCancel->text(), "Cancel");
    // An empty name is told in the status line; the dialog stays.
    QTest::mouseClick(dlg->m_pInsert, Qt::LeftButton);
    EXPECT_EQ(dlg->m_pStatus->text(), "Search key is empty.");
    EXPECT_TRUE(dlg->isVisible());
    SaveShot(dlg, "account-insert-input");
    QTest::keyClicks(dlg->m_pInput, "Ghost");
    // The accepted name closes the dialog, and only then does the click on the page's insert
    // button return.
    QTest::mouseClick(dlg->m_pInsert, Qt::LeftButton);
  });
  QTest::mouseClick(page.insert, Qt::LeftButton);
  EXPECT_TRUE(asked);
  // The typed name went to the server, which does not know it.
  EXPECT_GT(game.RequestCount(), before);
  EXPECT_EQ(prompt.LastMessage(), "Not found file.");
  EXPECT_EQ(Cell(page.characters, 1, 0), "None");
  // Cancel asks nothing of the server.
  before = game.RequestCount();
  WhenInputDialog([](CDlgInput* dlg) { QTest::mouseClick(dlg->m_pCancel, Qt::LeftButton); });
  QTest::mouseClick(page.insert, Qt::LeftButton);
  EXPECT_EQ(game.RequestCount(), before);
}

TEST_F(AccountWindowTest, TypedNamesStopAtFifteenBytes) {
  CAccountPage page;
  QTest::keyClicks(page.account, "abcdefghijklmnopqrst");
  EXPECT_EQ(page.account->text(), "abcdefghijklmno");
  QTest::keyClicks(page.blockAccount, "abcdefghijklmnopqrst");
  EXPECT_EQ(page.blockAccount->text(), "abcdefghijklmno");
  // Korean letters are two bytes each: seven fit, the eighth does not.
  page.blockAccount->clear();
  // Inserted one letter at a time, so each is accepted or refused by itself. Seven letters take 14
  // bytes; an eighth would make 16, over the limit of 15, and the odd byte stays unused.
  for (QChar c : QString::fromUtf8("가나다라마바사아")) page.blockAccount->insert(QString(c));
  EXPECT_EQ(page.blockAccount->text(), QString::fromUtf8("가나다라마바사"));
}

TEST_F(AccountWindowTest, SaveIsOffBelowEditorAndADroppedFileLoads) {
  state.OperatorClient().SetLevel(2);
  CAccountPage page;
  EXPECT_FALSE(page.saveAcc->isEnabled());
  EXPECT_TRUE(page.release->isEnabled());
  EXPECT_TRUE(page.acceptDrops());
  auto bytes = Hero("dropped", 31337);
  std::string path = dir.File("dropped.acc");
  // The string is built from a range, so the record's many zero bytes are kept; built from a C
  // string it would end at the first of them.
  testsupport::WriteFile(path, std::string(bytes.begin(), bytes.end()));
  page.DropFiles({path});
  EXPECT_EQ(page.gold->text(), "31337");
  EXPECT_EQ(Cell(page.characters, 2, 0), "Mage03");
  EXPECT_EQ(Cell(page.characters, 2, 1), "Magician");
}

TEST_F(AccountWindowTest, BlockingAreaFollowsTheClass) {
  CAccountPage page;
  page.resize(960, 620);
  page.show();
  // A fixed clock makes the expected times exact. It is set before the tick and before a class is
  // chosen, because the end time counts from it.
  page.Block().now = [] { return std::time_t{1797658200}; };
  page.Block().OnTimer();
  // Index 2 is the third block entry of Option.ini, with Day:7. Seven days give 7 * 24 = 168
  // hours, and the end lies 604800 seconds after the fixed time.
  page.blockClass->setCurrentIndex(2);
  EXPECT_TRUE(page.endTime->isEnabled());
  EXPECT_EQ(page.day->text(), "7");
  EXPECT_EQ(page.hour->text(), "168");
  EXPECT_EQ(page.endTime->dateTime().toSecsSinceEpoch(), 1797658200 + 7 * 86400);
  // Moving the end changes the hours.
  page.endTime->setDateTime(QDateTime::fromSecsSinceEpoch(1797658200 + 86400));
  EXPECT_EQ(page.hour->text(), "24");
  // Index 1 is the permanent block with Day:0, so there is no end to edit and the hours fall back
  // to 0 from the 24 just set.
  page.blockClass->setCurrentIndex(1);
  EXPECT_FALSE(page.endTime->isEnabled());
  EXPECT_EQ(page.hour->text(), "0");
  page.blockAccount->setText("hero01");
  SaveShot(&page, "account-page-blocking");
}

TEST_F(AccountWindowTest, CommentAndMakeDialogs) {
  CDlgComment comment;
  comment.show();
  EXPECT_EQ(comment.windowTitle(), "Comment");
  EXPECT_EQ(comment.text->accessibleName(), "Comment");
  comment.text->setPlainText(QString::fromUtf8("욕설 반복 & 도배"));
  SaveShot(&comment, "comment-dialog");
  QTest::mouseClick(comment.ok, Qt::LeftButton);
  EXPECT_EQ(comment.result(), QDialog::Accepted);
  // The memo is held in CP949, so it is converted before it is compared with the UTF-8 literal.
  EXPECT_EQ(platform::Cp949ToUtf8(comment.Memo()), "욕설 반복 & 도배");
  CDlgComment longer;
  longer.text->setPlainText(QString(300, 'a'));
  QTest::mouseClick(longer.ok, Qt::LeftButton);
  EXPECT_EQ(longer.Memo().size(), 255u);

  CDlgAccountMake make;
  make.show();
  EXPECT_EQ(make.windowTitle(), "Account Make");
  // Sorted, the first one selected.
  ASSERT_EQ(make.server->count(), 2);
  EXPECT_EQ(make.server->itemText(0), "Arden");
  EXPECT_EQ(make.server->currentText(), "Arden");
  EXPECT_EQ(make.account->accessibleName(), "Account");
  QTest::keyClicks(make.account, "newbie");
  SaveShot(&make, "make-account-dialog");
  QTest::mouseClick(make.make, Qt::LeftButton);
  EXPECT_EQ(prompt.LastMessage(), "OK");
  EXPECT_EQ(game.Get(GameDataServer::kAccount, "newbie").size(), 3495u);
  EXPECT_TRUE(make.make->isEnabled());
  EXPECT_TRUE(make.isVisible());
  // The same name on the same server again: the account now exists, so the answer changes from
  // "OK" to "Error".
  QTest::mouseClick(make.make, Qt::LeftButton);
  EXPECT_EQ(prompt.LastMessage(), "Error");
}

TEST_F(AccountWindowTest, CommonShowsTheStashRegisteredWithTheItemBuffer) {
  pages::testing::ItemTestTables items;
  ASSERT_TRUE(items.Load(dir.Path()));
  ASSERT_EQ(state.Tables().OpenTable(dir.File("baseitem.dat").c_str(), dir.File("Optionv1.opt").c_str(),
                                     dir.File("skill.dat").c_str(), dir.File("Special.dat").c_str(),
                                     dir.File("Exp.tbl").c_str()),
            1);
  std::vector<uint8_t> rec = Hero("hero01", 5);
  ITEMDATA sword{};
  sword.id = pages::testing::ItemTestTables::kSword;
  sword.amount = 1;
  // Items lie 64 bytes apart from offset 295, so index 2 starts at 295 + 128 = 423 and index 20 at
  // 1575. These offsets are not aligned for the struct, hence memcpy rather than a cast pointer.
  std::memcpy(rec.data() + 295 + 2 * 64, &sword, sizeof sword);
  ITEMDATA egg{};
  egg.id = pages::testing::ItemTestTables::kPetEgg;
  egg.amount = 1;
  // The pair 11 and 22 ties the egg to the growth record stored below under the same two numbers;
  // if they differ, the page's growth list won't hold it.
  egg.serial_count = 11;
  egg.serial_time = 22;
  std::memcpy(rec.data() + 295 + 20 * 64, &egg, sizeof egg);
  ASSERT_TRUE(game.Put(GameDataServer::kAccount, "hero01", rec));
  GROWTHITEM g{};
  g.serial_count = 11;
  g.serial_time = 22;
  g.level = 12;
  ASSERT_TRUE(game.PutGrowthItem(
      11, 22, std::vector<uint8_t>(reinterpret_cast<uint8_t*>(&g), reinterpret_cast<uint8_t*>(&g) + sizeof g)));

  pages::CItemPicker picker(state.Tables(), prompt);
  // The buffer must exist before the page is made, because the page registers its "Common" area
  // while it is constructed. The inner block then ends the page's life early, to show that the
  // area is withdrawn with it.
  pages::CItemBuffer* buffer = pages::CreateItemBuffer(state.Tables(), &state.ColorStrings(), prompt, picker);
  {
    CAccountPage page;
    ASSERT_EQ(buffer->Areas().size(), 1u);
    EXPECT_STREQ(buffer->Areas()[0].name, "Common");
    page.account->setText("hero01");
    QTest::mouseClick(page.getList, Qt::LeftButton);
    EXPECT_TRUE(prompt.messages.empty()) << prompt.LastMessage();
    QTest::mouseClick(page.common, Qt::LeftButton);
    auto* common = dynamic_cast<CPageInvenData*>(page.CommonWindow());
    ASSERT_NE(common, nullptr);
    EXPECT_TRUE(common->isVisible());
    EXPECT_TRUE(common->isWindow());
    // Unlike the character list, this one leaves out empty slots: two items, two rows, in slot
    // order.
    ASSERT_EQ(common->m_pList->topLevelItemCount(), 2);
    EXPECT_EQ(common->m_pList->topLevelItem(0)->text(0), "Short Sword");
    EXPECT_EQ(common->m_pList->topLevelItem(1)->text(2), "Inventory");
    EXPECT_TRUE(common->m_pMove->isEnabled());
    EXPECT_EQ(page.Logic().GrowthList().size(), 1u);
    SaveShot(common, "account-common");
  }
  EXPECT_TRUE(buffer->Areas().empty());
  pages::DestroyItemBuffer();

  // Below Editor the item functions are off.
  state.OperatorClient().SetLevel(2);
  CAccountPage low;
  auto* common = dynamic_cast<CPageInvenData*>(low.CommonWindow());
  ASSERT_NE(common, nullptr);
  EXPECT_FALSE(common->m_pMove->isEnabled());
  EXPECT_EQ(common->ContextMenu(), nullptr);
}

TEST_F(AccountWindowTest, TheSheetOpensOnTheAccountPageAndCarriesJumps) {
  CMainSheet sheet(nullptr);
  sheet.AddPageSet(2);
  ASSERT_TRUE(sheet.Holds(pages::PAGE_ACCOUNT));
  auto* page = dynamic_cast<CAccountPage*>(sheet.Page(pages::PAGE_ACCOUNT));
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(sheet.currentWidget(), page);
  EXPECT_EQ(sheet.tabText(sheet.indexOf(page)), "Account");

  // A jump to the account page selects the server and searches, in Direct mode.
  page->backup->setChecked(true);
  PAGE_JUMP jump{};
  // Entry 1 is Arden. It differs from the entry selected at the start, so the index check below
  // proves that the jump chose the server.
  jump.server = 1;
  std::strcpy(jump.name, "hero01");
  sheet.Jump(pages::JUMP_ACCOUNT, jump);
  // The jump is posted, not carried out at once. The poll has to process events itself, or the
  // message would not reach the page.
  ASSERT_TRUE(testsupport::PollUntil([&] { return page->gold->text() == "125000"; },
                                     [] { QCoreApplication::processEvents(); }));
  EXPECT_EQ(page->server->currentIndex(), 1);
  EXPECT_EQ(page->account->text(), "hero01");
  EXPECT_TRUE(page->direct->isChecked());
}

}  // namespace
}  // namespace mendrel::window

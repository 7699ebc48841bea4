// One operator works on every page, logs out, and another logs in: the real
// frame and pages over the operators' server's core and the stand-in game
// and backup servers, message boxes answered by the test's script. What the
// first operator fetched, typed or listed must be gone for the second, and
// what each page offers follows the new login's level.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <fstream>
#include <memory>

#include "AccountPage.h"
#include "BaseInfoPage.h"
#include "CastlePage.h"
#include "CharSheetView.h"
#include "CharacterPage.h"
#include "DlgLogin.h"
#include "GuildPage.h"
#include "MainFrame.h"
#include "ScriptedPrompt.h"
#include "ServerManagerPage.h"
#include "ServersForTests.h"
#include "WindowTestSupport.h"
#include "mendrel/pages/ItemBuffer.h"
#include "testpeers/gamedata/GameDataServer.h"

namespace mendrel::window {
namespace {

using namespace mendrel::pages;
using wintest::SpinUntil;
using wintest::WhenModal;

// What a person sees of a page: every label, the text of every named field,
// every combo box's entries and choice, every named button's caption, check
// and state, and every list's rows. Pickers and fields that follow the clock
// are left out (two pages made a second apart differ there).
std::string Snapshot(QWidget* page) {
  std::string out;
  auto line = [&](const QWidget* w, const QString& what) {
    out += (w->objectName().isEmpty() ? w->accessibleName() : w->objectName()).toStdString() + " = " +
           what.toStdString() + (w->isHidden() ? " (hidden)" : "") + (w->isEnabled() ? "" : " (off)") + "\n";
  };
  for (QWidget* w : page->findChildren<QWidget*>()) {
    QWidget* parent = w->parentWidget();
    if (qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QAbstractSpinBox*>(parent)) continue;
    const QString name = w->accessibleName();
    if (name == "Start Time" || name == "Day" || name == "Hour") continue;
    if (auto* l = qobject_cast<QLabel*>(w)) {
      line(l, "label " + l->text());
    } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
      if (!qobject_cast<QComboBox*>(parent)) line(e, e->text());
    } else if (auto* t = qobject_cast<QPlainTextEdit*>(w)) {
      line(t, t->toPlainText());
    } else if (auto* c = qobject_cast<QComboBox*>(w)) {
      QString items;
      for (int i = 0; i < c->count(); ++i) items += c->itemText(i) + "|";
      line(c, QString::number(c->currentIndex()) + " of " + items);
    } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
      if (!name.isEmpty()) line(b, b->text() + (b->isCheckable() ? (b->isChecked() ? " [x]" : " [ ]") : ""));
    } else if (auto* tree = qobject_cast<QTreeWidget*>(w)) {
      QString rows;
      for (int r = 0; r < tree->topLevelItemCount(); ++r) {
        QTreeWidgetItem* item = tree->topLevelItem(r);
        for (int c = 0; c < tree->columnCount(); ++c) rows += item->text(c) + "\t";
        rows += item->isSelected() ? "*\n" : "\n";
      }
      line(tree, QString::number(tree->topLevelItemCount()) + " rows\n" + rows);
    }
  }
  return out;
}

bool Offers(QComboBox* box, const QString& entry) { return box->findText(entry) >= 0; }

class LoginWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(server.Start(), 0);
    ASSERT_TRUE(server.AddOperator("editor", "edpass", 3, "Editor"));
    ASSERT_TRUE(server.AddOperator("oper", "oppass", 2, "Operator"));
    ASSERT_TRUE(game.Start());
    ASSERT_TRUE(backup.Start());
    testpeers::SeedDemoWorld(game, &backup, "Server01");
    std::ofstream("Option.ini") << "[ServerList]\nName:!FileCertify\nIP:127.0.0.1\nPort:" << server.Port()
                                << "\nName:Server01\nIP:127.0.0.1\nPort:" << game.Port()
                                << "\nName:Server02\nIP:127.0.0.1\nPort:1\nName:@Server01\nIP:127.0.0.1\nPort:2"
                                << "\nName:!Backup\nIP:127.0.0.1\nPort:" << backup.Port()
                                << "\n[BlockInfoList]\nCode:0\nDay:0\nDesc:Release\nCode:7\nDay:7\nDesc:Seven_days\n";
    for (const char* f : {"baseitem.dat", "Optionv1.opt", "skill.dat", "Special.dat", "Exp.tbl", "Growth.dat"})
      std::ofstream(f) << "";
    std::ofstream("users.txt") << "tester01 7\ntester02 7\n";
    SetToolState(&state);
    state.SetPrompt(&prompt);
    frame = std::make_unique<CMainFrame>(state);
    frame->show();
  }
  void TearDown() override {
    frame.reset();
    SetToolState(nullptr);
  }

  void LogIn(const char* account, const char* password, int level) {
    WhenModal<CDlgLogin>([account, password](CDlgLogin* d) {
      d->Account()->setText(account);
      d->Password()->setText(password);
      d->ConnectButton()->click();
    });
    ASSERT_TRUE(SpinUntil(
        [&] { return state.Level() == level && !frame->LoginPending() && !QApplication::activeModalWidget(); }));
  }
  void LogOutAndIn(const char* account, const char* password, int level) {
    frame->OnLogout();
    LogIn(account, password, level);
  }

  template <class Page>
  Page* Shown(PageSlot slot) {
    auto* page = dynamic_cast<Page*>(frame->Sheet()->Page(slot));
    if (page) frame->Sheet()->setCurrentWidget(page);
    return page;
  }

  // Fetches, types and lists on every page as an operator at work would.
  void Work(bool historyKnowsDragons) {
    auto* account = Shown<CAccountPage>(PAGE_ACCOUNT);
    ASSERT_NE(account, nullptr);
    account->account->setText("tester01");
    account->getList->click();
    ASSERT_FALSE(account->gold->text().isEmpty());
    ASSERT_EQ(account->characters->topLevelItemCount(), 4);
    account->backup->setChecked(true);
    account->getList->click();
    ASSERT_EQ(account->dataList->count(), 2);
    account->server->setCurrentIndex(1);
    account->blockAccount->setText("tester02");
    prompt.files.push_back("users.txt");
    account->loadUser->click();
    ASSERT_EQ(account->Block().UserList().size(), 2u);

    auto* character = Shown<CCharacterPage>(PAGE_CHARACTER);
    ASSERT_NE(character, nullptr);
    character->character->setText("Knight01");
    character->search->click();
    ASSERT_EQ(character->sheet->base->Edit(kBaseName)->text(), "Knight01");
    ASSERT_EQ(character->Logic().GrowthList().size(), 1u);
    character->backup->setChecked(true);

    auto* guild = Shown<CGuildPage>(PAGE_GUILD);
    ASSERT_NE(guild, nullptr);
    guild->guildName->setText("Dragons");
    guild->find->click();
    ASSERT_EQ(guild->members->topLevelItemCount(), 3);
    // The guild history outlives the page: the second operator's find of
    // the same guild is told it was looked at before.
    EXPECT_EQ(guild->referenced->text(), historyKnowsDragons ? "Referenced" : "None");

    auto* castle = Shown<CDlgCastle>(PAGE_CASTLE);
    ASSERT_NE(castle, nullptr);
    castle->castleNumber->setText("1");
    castle->find->click();
    ASSERT_TRUE(castle->owner->toPlainText().contains("Dragons"));

    auto* manager = Shown<CServerManagerPage>(PAGE_SERVER_MANAGER);
    ASSERT_NE(manager, nullptr);
    ASSERT_GT(manager->servers->topLevelItemCount(), 0);
    manager->servers->topLevelItem(0)->setSelected(true);
    manager->workType->setCurrentIndex(0);
    manager->data->setText("hello");
    manager->insert->click();
    ASSERT_EQ(manager->works->topLevelItemCount(), 1);
    manager->account->setText("gm");

    // A loose item in the buffer, which outlives the logins.
    CItemBuffer* buffer = GetItemBuffer();
    ASSERT_NE(buffer, nullptr);
    ITEMDATA item{};
    item.id = 1201;
    ASSERT_TRUE(buffer->AddItem(item, nullptr));
  }

  // The item buffer keeps its items, and its areas are those of the pages
  // now in the sheet.
  void ExpectBuffer(size_t items) {
    CItemBuffer* buffer = GetItemBuffer();
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->ItemCount(), items);
    std::string names;
    for (const ITEMAREA& a : buffer->Areas()) names += std::string(a.name) + ",";
    EXPECT_EQ(names, "Common,Inventory,Stash,") << "one area of each, of the new pages only";
  }

  // Every working page looks as a page made now for this level does, the
  // lists behind it are empty, and the server manager offers what the level
  // gets.
  void ExpectFreshPages(int level) {
    struct Kind {
      PageSlot slot;
      PageKind kind;
      const char* name;
    } kinds[] = {{PAGE_ACCOUNT, PageKind::Account, "account"},
                 {PAGE_CHARACTER, PageKind::Character, "character"},
                 {PAGE_GUILD, PageKind::Guild, "guild"},
                 {PAGE_CASTLE, PageKind::Castle, "castle"},
                 {PAGE_SERVER_MANAGER, PageKind::ServerManager, "server manager"}};
    for (const Kind& k : kinds) {
      CToolPage* page = frame->Sheet()->Page(k.slot);
      ASSERT_NE(page, nullptr) << k.name;
      std::unique_ptr<CToolPage> fresh(CreatePage(k.kind, nullptr));
      ASSERT_NE(fresh, nullptr) << k.name;
      EXPECT_EQ(Snapshot(page), Snapshot(fresh.get()))
          << "the " << k.name << " page after the login at level " << level;
    }
    auto* account = dynamic_cast<CAccountPage*>(frame->Sheet()->Page(PAGE_ACCOUNT));
    EXPECT_TRUE(account->account->text().isEmpty());
    EXPECT_TRUE(account->direct->isChecked());
    EXPECT_EQ(account->server->currentIndex(), 0);
    EXPECT_TRUE(account->Logic().GrowthList().empty());
    EXPECT_TRUE(account->Block().UserList().empty());
    EXPECT_TRUE(account->blockAccount->text().isEmpty());
    EXPECT_EQ(account->saveAcc->isEnabled(), level >= 3);
    auto* character = dynamic_cast<CCharacterPage*>(frame->Sheet()->Page(PAGE_CHARACTER));
    EXPECT_TRUE(character->sheet->base->Edit(kBaseName)->text().isEmpty());
    EXPECT_TRUE(character->Logic().GrowthList().empty());
    EXPECT_EQ(state.Character().present, 0) << "no hidden character to store";
    EXPECT_EQ(state.Guild().name[0], 0) << "no hidden guild to store";
    auto* guild = dynamic_cast<CGuildPage*>(frame->Sheet()->Page(PAGE_GUILD));
    EXPECT_EQ(guild->members->topLevelItemCount(), 0);
    EXPECT_TRUE(guild->referenced->text().isEmpty());
    auto* manager = dynamic_cast<CServerManagerPage*>(frame->Sheet()->Page(PAGE_SERVER_MANAGER));
    EXPECT_EQ(manager->works->topLevelItemCount(), 0);
    EXPECT_EQ(Offers(manager->workType, "Shutdown"), level >= 3) << "level " << level;
    EXPECT_EQ(!manager->remoteDebug->isHidden(), level >= 3) << "level " << level;
  }

  mendrel::testing::CTestWorkDir dir;
  mendrel::testing::COperatorsServer server;
  testpeers::GameDataServer game;
  testpeers::GameDataServer backup{testpeers::GameDataServer::kBackup};
  CToolState state;
  mendrel::pages::testing::ScriptedPrompt prompt;
  std::unique_ptr<CMainFrame> frame;
};

TEST_F(LoginWindowTest, EachLoginStartsEveryPageAfreshAtItsLevel) {
  LogIn("editor", "edpass", 3);
  ASSERT_TRUE(
      Offers(dynamic_cast<CServerManagerPage*>(frame->Sheet()->Page(PAGE_SERVER_MANAGER))->workType, "Shutdown"));
  Work(false);

  LogOutAndIn("oper", "oppass", 2);
  ExpectBuffer(1);
  ExpectFreshPages(2);
  Work(true);

  LogOutAndIn("editor", "edpass", 3);
  ExpectBuffer(2);
  ExpectFreshPages(3);
}

}  // namespace
}  // namespace mendrel::window

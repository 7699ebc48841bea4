// The tool's shell driven as an operator would: real widgets on the
// offscreen platform, the operators' server's core on loopback, message
// boxes answered by the test's script. Screenshots of the main window, the
// login dialog, the two waiting dialogs and the Director page go to
// <build>/screenshots.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "DirectorPage.h"
#include "DlgLogin.h"
#include "MainFrame.h"
#include "MainSheet.h"
#include "Prompt.h"
#include "ScriptedPrompt.h"
#include "ServersForTests.h"
#include "WindowTestSupport.h"
#include "mendrel/pages/DlgRequest.h"
#include "mendrel/pages/DlgWait.h"
#include "testsupport/Wait.h"

using namespace mendrel;
using namespace mendrel::window;
using namespace mendrel::pages;
using mendrel::window::wintest::HeardName;
using mendrel::window::wintest::SaveShot;
using mendrel::window::wintest::SpinUntil;
using mendrel::window::wintest::WhenModal;

namespace {

// A page that records what reaches it.
class RecordingPage : public CToolPage {
 public:
  RecordingPage(QWidget* parent, QString title) : CToolPage(parent), m_title(std::move(title)) {}
  QString Title() const override { return m_title; }
  // Only the number is kept. The two values that come with a message are dropped, so a test can
  // tell which messages arrived and in what order, but not what they carried.
  void OnToolMessage(int number, uintptr_t, uintptr_t) override { messages.push_back(number); }
  // Server and name are joined into one string so that a single comparison covers both: a jump to
  // server 2 for Knight01 is stored as "2:Knight01".
  void OnJump(const PAGE_JUMP& jump) override { jumps.push_back(std::to_string(jump.server) + ":" + jump.name); }
  std::vector<int> messages;
  std::vector<std::string> jumps;

 private:
  QString m_title;
};

// RecordingMakers pairs these titles with the page slots by index, and the tab texts the tests
// expect are spelled the same way. A changed title must be changed in those expectations too.
const char* const kTitles[] = {"Account", "Character", "Guild", "Castle", "Server Manager", "Scenario", "Director"};

// Every maker here builds a RecordingPage, which is what lets a test static_cast the sheet's pages
// to that class. The lambdas capture nothing, as kTitles has static storage.
CMainSheet::MakerTable RecordingMakers() {
  CMainSheet::MakerTable t{};
  t[PAGE_ACCOUNT] = [](QWidget* p) -> CToolPage* { return new RecordingPage(p, kTitles[0]); };
  t[PAGE_CHARACTER] = [](QWidget* p) -> CToolPage* { return new RecordingPage(p, kTitles[1]); };
  t[PAGE_GUILD] = [](QWidget* p) -> CToolPage* { return new RecordingPage(p, kTitles[2]); };
  t[PAGE_CASTLE] = [](QWidget* p) -> CToolPage* { return new RecordingPage(p, kTitles[3]); };
  t[PAGE_SERVER_MANAGER] = [](QWidget* p) -> CToolPage* { return new RecordingPage(p, kTitles[4]); };
  t[PAGE_SCENARIO] = [](QWidget* p) -> CToolPage* { return new RecordingPage(p, kTitles[5]); };
  t[PAGE_DIRECTOR] = [](QWidget* p) -> CToolPage* { return new RecordingPage(p, kTitles[6]); };
  return t;
}

QStringList Tabs(QTabWidget* t) {
  QStringList l;
  for (int i = 0; i < t->count(); ++i) l << t->tabText(i);
  return l;
}

class ShellTest : public ::testing::Test {
 protected:
  // The server starts first because its port goes into Option.ini, and all files are written
  // before a test makes its frame. A failed ASSERT here keeps the test body from running.
  void SetUp() override {
    ASSERT_NE(server.Start(), 0);
    ASSERT_TRUE(server.AddOperator("boss", "bosspass", 4, "Big Boss", "운영 책임자"));
    ASSERT_TRUE(server.AddOperator("peek", "peekpass", 1, "뷰어"));
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before anything reads it.
    std::ofstream("Option.ini") << "[ServerList]\nName:!FileCertify\nIP:127.0.0.1\nPort:" << server.Port() << "\n";
    // Empty tables load (a table file may hold no records); only their absence is an error.
    for (const char* f : {"baseitem.dat", "Optionv1.opt", "skill.dat", "Special.dat", "Exp.tbl", "Growth.dat"})
      std::ofstream(f) << "";
    // The registered pointer refers to a fixture member, so it is valid only while this fixture
    // lives; TearDown takes it back.
    SetToolState(&state);
    state.SetPrompt(&prompt);
  }
  // The frame goes first, while the state it was built on is still registered and alive. Clearing
  // the pointer afterwards leaves nothing aimed at the fixture once it is destroyed.
  void TearDown() override {
    frame.reset();
    SetToolState(nullptr);
  }
  // With null the frame gets no makers from the test and builds the program's own pages, as the
  // Director page test needs. Tests that watch messages and jumps pass RecordingMakers instead.
  void MakeFrame(const CMainSheet::MakerTable* makers = nullptr) {
    frame = std::make_unique<CMainFrame>(state, nullptr, makers);
    frame->show();
  }
  // Answers the next login dialog with these fields and Connect.
  void AnswerLogin(const char* account, const char* password) {
    // This only arms a timer and returns; the lambda runs later, when the event loop turns. The
    // two pointers are copied into it, so the texts behind them must outlive this call, as string
    // literals do.
    WhenModal<CDlgLogin>([account, password](CDlgLogin* d) {
      d->Account()->setText(account);
      d->Password()->setText(password);
      d->ConnectButton()->click();
    });
  }
  void LogIn(const char* account, const char* password) {
    AnswerLogin(account, password);
    // The level alone is not enough: the wait also needs the pending login finished and the dialog
    // gone, so that the caller finds the sheet in its final state. A timeout ends only this
    // helper, not the test that called it.
    ASSERT_TRUE(
        SpinUntil([&] { return state.Level() != 0 && !frame->LoginPending() && !QApplication::activeModalWidget(); }));
  }

  // Members are destroyed in reverse order, so the frame would go before the prompt, the state and
  // the server it uses, and the work folder goes last. Keep this order when adding members.
  mendrel::testing::CTestWorkDir dir;
  mendrel::testing::COperatorsServer server;
  CToolState state;
  mendrel::pages::testing::ScriptedPrompt prompt;
  std::unique_ptr<CMainFrame> frame;
};

}  // namespace

TEST_F(ShellTest, TheFrameHasItsTitleMenusToolbarAndStatusTexts) {
  MakeFrame();
  // The data files written by SetUp are empty, so this also shows that loading them raises no
  // message box.
  EXPECT_TRUE(prompt.messages.empty()) << prompt.LastMessage();
  LogIn("boss", "bosspass");
  EXPECT_EQ(frame->windowTitle().toStdString(), "Vardune Mendrel Ver 1.6a Quasten");
  QStringList menus, file, view;
  // Each list is joined into one string, so one comparison checks the texts, their number and
  // their order.
  for (QAction* a : frame->menuBar()->actions()) menus << a->text();
  EXPECT_EQ(menus.join(","), "File[&F),View(&V)");
  for (QAction* a : frame->menuBar()->actions()[0]->menu()->actions()) file << a->text();
  EXPECT_EQ(file.join(","), "Exit(&X),Convert,Collection,DB Reload,Macro,Find Growth");
  for (QAction* a : frame->menuBar()->actions()[1]->menu()->actions()) view << a->text();
  EXPECT_EQ(view.join(","), "Tool Bar(&T),Status Bar(&S)");
  QStringList tools;
  for (QAction* a : frame->ToolBar()->actions()) tools << a->text() + "/" + a->toolTip();
  EXPECT_EQ(tools.join(","), "Logout/Logout,Exit/Exit");

  // Two texts within five seconds: the second replaces the first and has its
  // own full five seconds.
  frame->ShowStatusText("first");
  // Below 4000 ms, more than one of the five seconds is used up. Only then can the check for more
  // than 4500 ms after the second text tell a restarted countdown from one that ran on.
  ASSERT_TRUE(SpinUntil([&] { return frame->StatusRemainingMs() < 4000; }));
  EXPECT_EQ(frame->StatusText(), "first");
  frame->ShowStatusText("second");
  EXPECT_EQ(frame->StatusText(), "second");
  EXPECT_EQ(HeardName(frame->StatusLabel()), "second") << "a screen reader hears the status text";
  EXPECT_GT(frame->StatusRemainingMs(), 4500);
  ASSERT_TRUE(SpinUntil([&] { return frame->StatusText().isEmpty(); }, 20000));
  // With no text showing, the remaining time is -1 rather than 0.
  EXPECT_EQ(frame->StatusRemainingMs(), -1);

  // The real prompt puts page logic's status texts into the frame, whichever
  // window is active.
  CQtPrompt qtPrompt;
  qtPrompt.SetFrame(frame.get());
  qtPrompt.StatusText("Get direct data completed.");
  EXPECT_EQ(frame->StatusText(), "Get direct data completed.");
  // The input is a description and a pattern parted by a bar, closed by a double bar. The
  // description already holds the pattern in parentheses, which is the form Qt reads, so it alone
  // remains.
  EXPECT_EQ(CQtPrompt::QtFilter("Exp Table (*.txt)|*.txt||").toStdString(), "Exp Table (*.txt)");

  // Logout, then Cancel at the login ends the tool.
  frame->OnLogout();
  // Arming this after OnLogout is early enough: the dialog opens from the login timer, which fires
  // only once SpinUntil below turns the event loop.
  WhenModal<CDlgLogin>([](CDlgLogin* d) { d->CancelButton()->click(); });
  ASSERT_TRUE(SpinUntil([&] { return !frame->isVisible(); }));
}

TEST_F(ShellTest, LoginFailsShowsItsStatusThenSucceedsAndTheLevelsPagesCome) {
  auto makers = RecordingMakers();
  MakeFrame(&makers);
  EXPECT_EQ(Tabs(frame->Sheet()).join(","), "Character") << "before the login";
  // The expectations inside the lambda count for nothing if it never runs, so the wait below also
  // requires this flag. The lambda holds it by reference, and that wait keeps it in scope.
  bool checked = false;
  WhenModal<CDlgLogin>([&](CDlgLogin* d) {
    EXPECT_EQ(d->Password()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(d->Instruction()->text().toStdString(), CDlgLoginLogic::kInstruction);
    EXPECT_EQ(Tabs(frame->Sheet()).size(), 0) << "the login timer removed every page";
    d->Account()->setText("boss");
    d->Password()->setText("wrong");
    // click() runs the button's handler before it returns, so the status text and the emptied
    // password field can be read on the next lines without waiting.
    d->ConnectButton()->click();
    EXPECT_EQ(d->Status()->text().toStdString(), "Log in failed.");
    EXPECT_TRUE(d->Password()->text().isEmpty());
    EXPECT_TRUE(d->isVisible()) << "the dialog stays for another attempt";
    SaveShot(d, "login-dialog");
    d->Password()->setText("bosspass");
    d->ConnectButton()->click();
    checked = true;
  });
  // The flag is set while the dialog may still be closing, so the wait also asks that no modal
  // widget is left before the sheet is examined.
  ASSERT_TRUE(SpinUntil([&] { return checked && !QApplication::activeModalWidget(); }));
  EXPECT_EQ(state.Level(), 4);
  EXPECT_STREQ(state.OperatorName(), "boss");
  EXPECT_EQ(Tabs(frame->Sheet()).join(",").toStdString(),
            "Account,Character,Guild,Castle,Server Manager,Scenario,Director");
  EXPECT_EQ(frame->Sheet()->currentWidget(), frame->Sheet()->Page(PAGE_ACCOUNT));

  // Logout: the session goes at once, the pages when the login timer fires.
  frame->OnLogout();
  // No event is processed between OnLogout and these two checks, so they prove that the session
  // ends inside the call itself.
  EXPECT_EQ(state.Level(), 0);
  EXPECT_FALSE(state.OperatorClient().IsOpen());
  WhenModal<CDlgLogin>([](CDlgLogin* d) {
    EXPECT_EQ(d->Account()->text(), "boss") << "the last account is offered again";
    EXPECT_TRUE(d->Password()->text().isEmpty());
    d->Account()->setText("peek");
    d->Password()->setText("peekpass");
    d->ConnectButton()->click();
  });
  // The level was 4 and then 0, so a value of 1 can come only from the second login.
  ASSERT_TRUE(SpinUntil([&] { return state.Level() == 1 && !QApplication::activeModalWidget(); }));
  EXPECT_EQ(Tabs(frame->Sheet()).join(","), "Character");
}

TEST_F(ShellTest, PageSetsForEveryLevel) {
  auto makers = RecordingMakers();
  MakeFrame(&makers);
  LogIn("boss", "bosspass");
  // Tab order counts as well as content: level 2 has Scenario before Server Manager, while levels
  // 3 and 4 have them the other way round. Levels 0 and 5 lie just outside the valid range and
  // yield no pages.
  struct Case {
    int level;
    const char* tabs;
  } cases[] = {
      {0, ""},
      {1, "Character"},
      {2, "Account,Character,Guild,Castle,Scenario,Server Manager"},
      {3, "Account,Character,Guild,Castle,Server Manager,Scenario"},
      {4, "Account,Character,Guild,Castle,Server Manager,Scenario,Director"},
      {5, ""},
  };
  CMainSheet* sheet = frame->Sheet();
  for (const Case& c : cases) {
    // The sheet is emptied first, so that the tabs compared come from this case's level alone.
    sheet->RemoveAllPages();
    sheet->AddPageSet(c.level);
    EXPECT_EQ(Tabs(sheet).join(",").toStdString(), c.tabs) << c.level;
  }
  // Without the other pages in the program, a Director sees what there is.
  CMainSheet registered(nullptr);
  // This sheet was given no maker table, so its pages depend on which ones the program holds. The
  // checks therefore ask only for the Director tab and for a real widget behind every tab.
  registered.RemoveAllPages();
  registered.AddPageSet(4);
  EXPECT_TRUE(Tabs(&registered).contains("Director"));
  for (int i = 0; i < registered.count(); ++i) EXPECT_NE(registered.widget(i), nullptr) << "no placeholder pages";
}

TEST_F(ShellTest, JumpsCarryTheirOwnBlocksAndMessagesReachShownPages) {
  auto makers = RecordingMakers();
  MakeFrame(&makers);
  LogIn("boss", "bosspass");
  CMainSheet* sheet = frame->Sheet();
  // The login has already filled the sheet and may have shown pages. Remaking the set gives fresh
  // ones, and the pointers below are fetched only afterwards because the earlier pages are no
  // longer in the sheet.
  sheet->RemoveAllPages();
  sheet->AddPageSet(4);
  auto* account = static_cast<RecordingPage*>(sheet->Page(PAGE_ACCOUNT));
  auto* character = static_cast<RecordingPage*>(sheet->Page(PAGE_CHARACTER));
  auto* guild = static_cast<RecordingPage*>(sheet->Page(PAGE_GUILD));
  auto* director = static_cast<RecordingPage*>(sheet->Page(PAGE_DIRECTOR));

  // Two jumps posted one after the other: each keeps its own name.
  frame->PostPageJump(JUMP_CHARACTER, 2, "Knight01");
  frame->PostPageJump(JUMP_GUILD, 1, "Dragons");
  frame->PostPageJump(JUMP_ACCOUNT, 0, "alice");
  // The account jump was posted last, so its arrival stands for all three. The exact comparisons
  // that follow would fail if a later jump had overwritten an earlier one's name or reached a page
  // twice.
  ASSERT_TRUE(SpinUntil([&] { return !account->jumps.empty(); }));
  EXPECT_EQ(character->jumps, std::vector<std::string>{"2:Knight01"});
  EXPECT_EQ(guild->jumps, std::vector<std::string>{"1:Dragons"});
  EXPECT_EQ(account->jumps, std::vector<std::string>{"0:alice"});
  EXPECT_EQ(sheet->currentWidget(), account);

  // Private messages: to the shown pages among Account, Character, Guild,
  // Director, Scenario; never to the castle or server manager.
  frame->PostToolMessage(2100, 1, 2);
  frame->PostToolMessage(2049, 0, 0);
  ASSERT_TRUE(SpinUntil([&] { return account->messages.size() == 2; }));
  // The Character page gets both messages although Account is now in front: it was brought up by
  // its own jump, and having been shown once is enough.
  EXPECT_EQ(character->messages, (std::vector<int>{2100, 2049}));
  EXPECT_TRUE(director->messages.empty()) << "never shown since the page set came";
  // Making the Director page current is what lets it receive the next message. After 2101 it holds
  // one message, which the wait for two further down relies on.
  sheet->setCurrentWidget(director);
  frame->PostToolMessage(2101, 0, 0);
  ASSERT_TRUE(SpinUntil([&] { return !director->messages.empty(); }));
  EXPECT_TRUE(static_cast<RecordingPage*>(sheet->Page(PAGE_CASTLE))->messages.empty());

  // A jump while a modal dialog is up has no effect.
  bool done = false;
  QDialog modal(frame.get());
  QTimer::singleShot(0, [&] {
    frame->PostPageJump(JUMP_GUILD, 3, "Ravens");
    // The frame's turn came and went while the dialog was up.
    frame->PostToolMessage(2102, 0, 0);
  });
  // Zero timers run in the order they were started, so the posts above come first. This one then
  // turns the loop from inside the dialog until 2102 arrives as the Director page's second
  // message, and only then closes the dialog.
  QTimer::singleShot(0, [&] {
    SpinUntil([&] { return director->messages.size() == 2; });
    done = true;
    modal.reject();
  });
  modal.exec();
  ASSERT_TRUE(done);
  // One more turn after the dialog has closed, so that a jump merely put off, rather than dropped,
  // would show up in the checks below.
  QCoreApplication::processEvents();
  EXPECT_EQ(guild->jumps.size(), 1u);
  EXPECT_EQ(sheet->currentWidget(), director);
}

TEST_F(ShellTest, TheDirectorPageAdministersOperators) {
  MakeFrame();
  LogIn("boss", "bosspass");
  CMainSheet* sheet = frame->Sheet();
  // The slot is checked at run time here because the page comes from the program's own makers; any
  // other class would give null.
  auto* page = dynamic_cast<CDirectorPage*>(sheet->Page(PAGE_DIRECTOR));
  ASSERT_NE(page, nullptr);
  sheet->setCurrentWidget(page);
  // The two rows awaited are the operators SetUp added, boss and peek, in that order.
  ASSERT_TRUE(SpinUntil([&] { return page->Operators()->topLevelItemCount() == 2; }));
  EXPECT_EQ(page->Operators()->topLevelItem(0)->text(0).toStdString(), "boss");
  EXPECT_EQ(page->Operators()->topLevelItem(1)->text(1).toStdString(), "뷰어");
  EXPECT_EQ(page->Operators()->topLevelItem(1)->text(2).toStdString(), "Lookie");
  QStringList headers;
  for (int i = 0; i < page->Operators()->columnCount(); ++i) headers << page->Operators()->headerItem()->text(i);
  EXPECT_EQ(headers.join(","), "Account,Name,Level,ApplyTime,LastTime");

  // Insert through the editor.
  WhenModal<CDlgOperator>([](CDlgOperator* d) {
    EXPECT_EQ(d->windowTitle(), "Operator Editor");
    EXPECT_EQ(d->Password()->echoMode(), QLineEdit::Password);
    d->Account()->setText("newbie");
    d->Password()->setText("np4ss");
    d->Confirmation()->setText("np4ss");
    d->UserName()->setText("새 운영자");
    // The index picks the level by position: index 2 is listed as "Editor" below, and index 0 as
    // "Lookie", the name peek has at level 1.
    d->Level()->setCurrentIndex(2);
    SaveShot(d, "operator-editor");
    d->ApplyButton()->click();
  });
  // click() does not return until the editor closes, so its answer has to be armed beforehand. By
  // the time it returns the list is up to date, which is why the count is checked without waiting.
  page->m_pInsert->click();
  ASSERT_EQ(page->Operators()->topLevelItemCount(), 3);
  EXPECT_EQ(page->Operators()->topLevelItem(2)->text(2).toStdString(), "Editor");

  // Edit: the account cannot be changed, the passwords are off.
  page->Operators()->setCurrentItem(page->Operators()->topLevelItem(2));
  WhenModal<CDlgOperator>([](CDlgOperator* d) {
    EXPECT_TRUE(d->Account()->isReadOnly());
    EXPECT_FALSE(d->Password()->isEnabled());
    EXPECT_TRUE(d->Password()->text().isEmpty());
    d->Level()->setCurrentIndex(0);
    d->ApplyButton()->click();
  });
  page->m_pEdit->click();
  // The count stays at 3 because an edit changes the row in place. It was applied with the
  // password field empty, so an edit needs no password.
  ASSERT_EQ(page->Operators()->topLevelItemCount(), 3);
  EXPECT_EQ(page->Operators()->topLevelItem(2)->text(2).toStdString(), "Lookie");

  page->AddressField()->setText("127.0.0.1");
  page->m_pInsertAddress->click();
  ASSERT_EQ(page->Addresses()->count(), 1);
  EXPECT_EQ(page->Addresses()->item(0)->text(), "127.0.0.1");
  SaveShot(page, "director-page");
  SaveShot(frame.get(), "main-window");

  // Delete after the question.
  page->Operators()->setCurrentItem(page->Operators()->topLevelItem(2));
  // The question is asked during the click below, so the scripted answer must be waiting before
  // it.
  prompt.answers = {ANSWER_OK};
  page->m_pDelete->click();
  EXPECT_EQ(prompt.LastMessage(), "do you delete this user?");
  EXPECT_EQ(page->Operators()->topLevelItemCount(), 2);
}

// A message box shows the whole of its text: a run of characters wider
// than any box the screen allows is broken, not cut at the right edge, and
// the box is as tall as the wrapped text.
TEST_F(ShellTest, MessageBoxesAreSizedToTheirText) {
  MakeFrame();
  LogIn("boss", "bosspass");
  // The fixture's scripted prompt opens no box, so the real one is used directly here.
  CQtPrompt qtPrompt;
  qtPrompt.SetFrame(frame.get());
  // The run is 9 + 30 * 10 = 309 characters without a space, so ordinary word wrapping finds no
  // place to break it.
  const QString longRun = "Knight01_" + QString("0123456789").repeated(30);
  const QString texts[] = {
      "Can not write " + longRun + ".chr: No space left on device",
      QString("If exist same file. Will be overright that.\nDo you want to save data? ").repeated(6),
      "Account : tester01\r\nCharacter : Knight01\r\nGameServer : " + QString("Demo_Field ").repeated(20),
      QString::fromUtf8("\xEA\xB8\xB8\xEB\x93\x9C \xEC\xA0\x80\xEC\x9E\xA5\xEC\x97\x90 "
                        "\xEC\x8B\xA4\xED\x8C\xA8\xED\x96\x88\xEC\x8A\xB5\xEB\x8B\x88\xEB\x8B\xA4 ")
          .repeated(12),
      "OK",
  };
  for (const QString& text : texts) {
    bool checked = false;
    WhenModal<QMessageBox>([&](QMessageBox* box) {
      // Qt gives the text label of a message box this object name; the box has no accessor for the
      // label itself.
      auto* label = box->findChild<QLabel*>("qt_msgbox_label");
      ASSERT_NE(label, nullptr);
      const QRect room = label->contentsRect();
      // The text is laid out again in the label's own width with a height limit of 1,048,576, in
      // effect none. The result is the room the wrapped text needs, and its width exceeds the
      // label's if some run could not be broken.
      const QRect need =
          QFontMetrics(label->font()).boundingRect(QRect(0, 0, room.width(), 1 << 20), Qt::TextWordWrap, label->text());
      EXPECT_LE(need.width(), room.width()) << text.left(40).toStdString();
      EXPECT_LE(need.height(), room.height()) << text.left(40).toStdString();
      EXPECT_TRUE(box->rect().contains(label->geometry())) << text.left(40).toStdString();
      QString shown = label->text();
      // U+200B is the zero-width space, which allows a line break without being visible. It is
      // taken out before comparing, since otherwise a text with added break points would never
      // equal the original.
      shown.remove(QChar(0x200B));
      EXPECT_EQ(shown, text) << "every character is shown";
      if (text.startsWith("Can not")) SaveShot(box, "message-box-long-text");
      checked = true;
      box->accept();
    });
    // This call blocks until the lambda accepts the box, so the locals it holds by reference are
    // still alive when it runs.
    qtPrompt.MessageBox(text.toStdString(), "Notice", BUTTONS_OK);
    EXPECT_TRUE(checked);
  }
}

TEST_F(ShellTest, TheWaitingAndProcessingDialogsTickTheirWorkAndCancel) {
  MakeFrame();
  LogIn("boss", "bosspass");
  struct CountWork : IModalWork {
    int ticks = 0, endAt = 0;
    bool cancelled = false;
    // The count is raised before it is compared. With endAt 3 the first two ticks return
    // MODAL_RUNNING and the third MODAL_OK; with endAt left at 0 no tick matches, since the first
    // already counts 1, and only Cancel ends the dialog.
    int Tick() override { return ++ticks == endAt ? MODAL_OK : MODAL_RUNNING; }
    void Cancelled() override { cancelled = true; }
  };
  struct Case {
    const char* shot;
    ModalSpec spec;
  } cases[] = {{"waiting-dialog", CDlgWait::Spec()}, {"processing-dialog", CDlgRequest::Spec()}};
  for (const Case& c : cases) {
    CountWork work;
    work.endAt = 3;
    CDlgModalWait dlg(frame.get(), c.spec, &work);
    EXPECT_EQ(dlg.Run(), MODAL_OK);
    // Exactly three: the dialog does not tick its work again after the one that ended it.
    EXPECT_EQ(work.ticks, 3);

    CountWork never;
    CDlgModalWait wait(frame.get(), c.spec, &never);
    EXPECT_EQ(wait.windowTitle().toStdString(), c.spec.caption);
    EXPECT_EQ(wait.Text()->text().toStdString(), c.spec.text);
    // Run blocks, so the click is queued first and happens within the dialog's own loop. Waiting
    // for two ticks shows that the work keeps being called before Cancel is pressed.
    QTimer::singleShot(0, [&] {
      SpinUntil([&] { return never.ticks >= 2; });
      SaveShot(&wait, c.shot);
      wait.CancelButton()->click();
    });
    EXPECT_EQ(wait.Run(), MODAL_CANCEL);
    EXPECT_TRUE(never.cancelled);
  }
}

// The character page is there before the first login, and each login
// brings its own pages: a store button follows the level of each new
// login, not the level of the one before.
TEST_F(ShellTest, StoreButtonsFollowTheLevelOfEachLogin) {
  CMainSheet sheet(nullptr);
  // The page has to be named as well as the caption, because Guild and Castle use the same one.
  // The result is null both when the page is absent and when it has no such button.
  auto button = [&](const char* page, const char* caption) -> QPushButton* {
    for (int i = 0; i < sheet.count(); ++i) {
      if (sheet.tabText(i) != page) continue;
      for (QPushButton* b : sheet.widget(i)->findChildren<QPushButton*>())
        if (b->text() == caption) return b;
    }
    return nullptr;
  };
  struct Store {
    const char* page;
    const char* caption;
  } stores[] = {{"Character", "(&S)Save Chr"}, {"Account", "Save Acc"}, {"Guild", "(&S)Save"}, {"Castle", "(&S)Save"}};
  // The order alternates between enabled and disabled, so a button still following the previous
  // login's level would be wrong at every step after the first.
  struct Login {
    int level;
    bool stores;
  } logins[] = {{3, true}, {2, false}, {4, true}, {1, false}};
  for (const Login& l : logins) {
    // The level is set directly, with no server login, and before the pages are made. The buttons
    // are read straight afterwards without turning the event loop, so their state must be right as
    // soon as AddPageSet returns.
    state.OperatorClient().SetLevel(l.level);
    sheet.RemoveAllPages();
    sheet.AddPageSet(l.level);
    for (const Store& s : stores) {
      QPushButton* b = button(s.page, s.caption);
      // Level 1 has only the Character page, so the other three buttons must not exist at all,
      // while the Character page's own is present but disabled.
      if (l.level == 1 && std::strcmp(s.page, "Character") != 0) {
        EXPECT_EQ(b, nullptr) << s.page;
        continue;
      }
      ASSERT_NE(b, nullptr) << s.page << " at level " << l.level;
      EXPECT_EQ(b->isEnabled(), l.stores) << s.page << " at level " << l.level;
    }
  }
}

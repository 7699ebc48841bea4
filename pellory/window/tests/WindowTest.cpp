// The window driven as a person would: real widgets on the offscreen
// platform, the stand-in game server and the operators'-protocol client on
// loopback, message boxes answered by the test.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGlyphRun>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRawFont>
#include <QTest>
#include <QTextLayout>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>

#include "ConsoleTestUtil.h"
#include "DestinationDlg.h"
#include "EditOperatorDlg.h"
#include "MainFrame.h"
#include "OptionDlg.h"
#include "PelloryView.h"
#include "Prompt.h"
#include "SetFileDlg.h"
#include "SystemDlg.h"
#include "TransferDlg.h"
#include "platform/Socket.h"
#include "platform/Text.h"
#include "platform/Time.h"
#include "testpeers/gameserver/GameServerOps.h"
#include "testpeers/opsclient/OpsClient.h"

using namespace pellory;
using namespace pellory::window;
using console::ANSWER_CANCEL;
using console::ANSWER_OK;
using console::ANSWER_YES;

namespace {

using console::test::ScriptedPrompt;

// Runs the event loop until `pred` holds; the bound is generous.
bool SpinUntil(const std::function<bool()>& pred, int ms = 10000) {
  // Widgets and their timers live on this thread, so waiting must keep processing events; a plain
  // sleep would freeze the very change being awaited. The 2 ms pause keeps the loop from spinning
  // at full speed.
  return console::test::PollUntil(
      pred,
      [] {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        platform::Sleep(2);
      },
      static_cast<uint32_t>(ms));
}

// Acts on the next modal dialog once it is open (it is open only inside exec()).
template <class Dlg>
void WhenModal(std::function<void(Dlg*)> act) {
  // Call this before the code that opens the dialog, because exec() blocks its caller. The timer
  // then fires inside the dialog's own event loop. It acts once, so each dialog to be answered
  // needs its own call.
  QTimer::singleShot(10, [act] {
    // The cast gives null both when no dialog is open and when another type is on top, and either
    // case arms the timer again. That is how a handler waits for its own dialog when one opens
    // over another.
    if (auto* d = dynamic_cast<Dlg*>(QApplication::activeModalWidget()))
      act(d);
    else
      WhenModal<Dlg>(act);
  });
}

class WindowTest : public console::test::WorkDirTest {
 protected:
  // Both ini files are written and the scripted prompt is installed before the frame is built,
  // since building it also starts the server. A real message box would wait for a person and hang
  // the test.
  void SetUp() override {
    WorkDirTest::SetUp();
    std::ofstream("ServerInfo.ini")
        << "[ServerInfo]\nName:Ops\nCount:1\nPort:5000\n[NameList]\nName:127.0.0.1\nData:Loopback_Server\n"
           "Name:10.9.9.9\nData:Far_Away\n";
    std::ofstream("Pellory.ini") << "[Pellory]\nREBOOT_WORD=WORD-OF-TEST\n";
    SetPrompt(&prompt);
    ServerSettings s;
    s.port = 0;
    frame = std::make_unique<CMainFrame>(s);
    // A fatal failure in SetUp makes GoogleTest skip the test body but still run TearDown, so no
    // test works on a frame that did not start.
    ASSERT_EQ(frame->Started(), 1);
    port = static_cast<uint16_t>(frame->Server().GetPort());
    frame->show();
  }
  // The frame is destroyed while the prompt is still installed, so a message during shutdown still
  // gets an answer. The file chooser is dropped because it may refer to locals of a test body that
  // has already returned.
  void TearDown() override {
    game.Stop();
    frame.reset();
    SetPrompt(nullptr);
    SetFileChooser(nullptr);
    WorkDirTest::TearDown();
  }
  // The password goes beside the record, not in it. Clearing the record first leaves both times
  // and the unused fields at zero.
  void AddOperator(const std::string& account, const std::string& password, int level) {
    OPERATORINFO info;
    std::memset(&info, 0, sizeof info);
    platform::CopyField(info.account, sizeof info.account, account);
    platform::CopyField(info.name, sizeof info.name, account + "-name");
    info.level = level;
    ASSERT_EQ(frame->Server().InsertOperator(info, password), 1);
  }
  // Uses EXPECT because the fatal ASSERT macros need a function returning void. A failed login is
  // therefore reported, and the test goes on with the client it gets back.
  std::unique_ptr<testpeers::COpsClient> Login(const std::string& account, const std::string& password) {
    auto c = std::make_unique<testpeers::COpsClient>();
    EXPECT_TRUE(c->Connect("127.0.0.1", port));
    testpeers::OpsPacket r;
    EXPECT_TRUE(c->Login(account, password, 40212, r));
    EXPECT_EQ(r.result, 0);
    return c;
  }
  QTreeWidget* Operators() { return frame->View()->m_pOperators; }
  QTreeWidget* Servers() { return frame->SystemDlg()->m_pList; }
  // A missing row gives a marker text instead of a null access, so conditions polled while a list
  // is being refilled can call this freely.
  std::string Cell(QTreeWidget* t, int row, int col) {
    QTreeWidgetItem* i = t->topLevelItem(row);
    return i ? i->text(col).toStdString() : std::string("<no row>");
  }
  // Pictures go below OBE_BINARY_DIR, or below the current directory when it is not set; for these
  // tests that is the temporary one. The result of save() is not checked, so a picture that cannot
  // be written fails no test.
  void SaveShot(QWidget* w, const std::string& name) {
    const char* bin = std::getenv("OBE_BINARY_DIR");
    std::string dir = std::string(bin ? bin : ".") + "/screenshots";
    std::filesystem::create_directories(dir);
    w->grab().save(QString::fromStdString(dir + "/" + name + ".png"));
  }

  // Declared before the frame, so it is destroyed after it: SetPrompt was handed this object's
  // address.
  ScriptedPrompt prompt;
  std::unique_ptr<CMainFrame> frame;
  uint16_t port = 0;
  testpeers::CGameServerOps game;
};

}  // namespace

TEST_F(WindowTest, TitleMenusAndTheLogView) {
  EXPECT_EQ(frame->windowTitle().toStdString(), "Pellory Ver 1.0");
  EXPECT_EQ(frame->minimumSize(), frame->maximumSize()) << "the frame cannot be resized";
  QStringList headers;
  for (int i = 0; i < Operators()->columnCount(); ++i) headers << Operators()->headerItem()->text(i);
  EXPECT_EQ(headers.join(","), "Num,Account,Username,Level,IP Address");
  CPelloryView* view = frame->View();
  // The tick is called directly, so the test need not wait for a timer to refresh the log.
  view->OnTimer();
  EXPECT_NE(view->m_pLog->toPlainText().indexOf("#Notice: Initializing. and all close the GameServer"), -1);
  // Newest first: the start line comes before the port line.
  QString log = view->m_pLog->toPlainText();
  EXPECT_LT(log.indexOf("Initializing."), log.indexOf("Set Port is"));
  // Locked, the text stays as it is; unlocked, the next tick shows new lines.
  view->m_pLockView->click();
  EXPECT_TRUE(view->m_pLockView->isChecked());
  // The abort below needs a connected game server, so that it has a target and writes a log line.
  ASSERT_TRUE(game.Start("127.0.0.1", port));
  ASSERT_TRUE(SpinUntil([&] { return !frame->Server().FindGameServer(platform::InetAddr("127.0.0.1")).empty(); }));
  frame->Server().Abort(platform::InetAddr("127.0.0.1"));
  // Without proof that the log grew, an unchanged view would say nothing about the lock.
  ASSERT_NE(frame->Server().GetLog().find("Set Aborting reboot"), std::string::npos);
  view->OnTimer();
  EXPECT_EQ(view->m_pLog->toPlainText(), log);
  view->m_pLockView->click();
  EXPECT_FALSE(view->m_pLockView->isChecked());
  view->OnTimer();
  EXPECT_NE(view->m_pLog->toPlainText(), log);
  // However the box is toggled (by a program, by a screen reader), its tick is the lock.
  QAccessibleInterface* box = QAccessible::queryAccessibleInterface(view->m_pLockView);
  ASSERT_TRUE(box && box->actionInterface());
  ASSERT_TRUE(box->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
  // Qt's setChecked emits toggled but not clicked, so a lock tied only to clicks would miss it.
  // The accessible action is the path a screen reader takes.
  const std::vector<std::pair<std::string, std::function<void()>>> ways = {
      {"setChecked", [&] { view->m_pLockView->setChecked(!view->m_pLockView->isChecked()); }},
      {"the accessible toggle", [&] { box->actionInterface()->doAction(QAccessibleActionInterface::toggleAction()); }},
  };
  // Each way runs twice, once to lock and once to unlock, and so leaves the box unticked for the
  // next.
  for (const auto& [way, toggle] : ways) {
    toggle();
    ASSERT_TRUE(view->m_pLockView->isChecked()) << way;
    QString shown = view->m_pLog->toPlainText();
    // The size is compared because the same abort text is already in the log; searching for it
    // would find the older line.
    size_t before = frame->Server().GetLog().size();
    frame->Server().Abort(platform::InetAddr("127.0.0.1"));
    ASSERT_NE(frame->Server().GetLog().size(), before) << "a new line to show";
    view->OnTimer();
    EXPECT_EQ(view->m_pLog->toPlainText(), shown) << way << " locks the view";
    toggle();
    ASSERT_FALSE(view->m_pLockView->isChecked()) << way;
    view->OnTimer();
    EXPECT_NE(view->m_pLog->toPlainText(), shown) << way << " unlocks the view";
  }
  SaveShot(frame.get(), "main-window");
}

TEST_F(WindowTest, OperatorListFollowsLoginsAndClosedConnections) {
  AddOperator("alpha", "pa", 4);
  AddOperator("beta", "pb", 2);
  auto a = Login("alpha", "pa");
  // Waiting for the first row before the second login fixes the order: alpha is row 1 and beta row
  // 2.
  ASSERT_TRUE(SpinUntil([&] { return Operators()->topLevelItemCount() == 1; }));
  auto b = Login("beta", "pb");
  ASSERT_TRUE(SpinUntil([&] { return Operators()->topLevelItemCount() == 2; }));
  // Number, account and level are joined into one text: "1" + "alpha" + "/" + "Director", the name
  // of level 4.
  EXPECT_EQ(Cell(Operators(), 0, 0) + Cell(Operators(), 0, 1) + "/" + Cell(Operators(), 0, 3), "1alpha/Director");
  EXPECT_EQ(Cell(Operators(), 1, 0) + Cell(Operators(), 1, 1) + "/" + Cell(Operators(), 1, 3), "2beta/Operator");
  EXPECT_EQ(Cell(Operators(), 1, 2), "beta-name");
  EXPECT_EQ(Cell(Operators(), 1, 4), "127.0.0.1");
  frame->View()->OnTimer();
  SaveShot(frame.get(), "main-window-operators");
  a->Close();
  ASSERT_TRUE(SpinUntil([&] { return Operators()->topLevelItemCount() == 1; }));
  EXPECT_EQ(Cell(Operators(), 0, 0) + Cell(Operators(), 0, 1), "1beta") << "rows are numbered anew";
}

// Every glyph Qt lays out for `text` in `font`, fallbacks included, is a real
// one: glyph 0 is the empty box drawn for a character no font on the machine has.
void ExpectGlyphs(const QString& text, const QFont& font) {
  // The layout has no glyphs until a line has been created between beginLayout and endLayout.
  QTextLayout layout(text, font);
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
  QList<QGlyphRun> runs = layout.glyphRuns();
  ASSERT_FALSE(runs.isEmpty()) << text.toStdString();
  for (const QGlyphRun& run : runs) {
    for (quint32 glyph : run.glyphIndexes())
      EXPECT_NE(glyph, 0u) << text.toStdString() << ": drawn as a box by " << run.rawFont().familyName().toStdString()
                           << " (a Korean font is missing: tools/deps.sh installs fonts-nanum)";
  }
  // A second check by code point: at least one font among the runs must support each character,
  // since a run does not say here which characters it drew. toUcs4 keeps a surrogate pair together
  // as one character. Spaces and question marks are left out.
  for (uint c : text.toUcs4()) {
    if (c == ' ' || c == '?') continue;
    bool found = false;
    for (const QGlyphRun& run : runs) found |= run.rawFont().supportsCharacter(c);
    EXPECT_TRUE(found) << text.toStdString() << ": U+" << std::hex << c;
  }
}

TEST_F(WindowTest, KoreanTextIsDrawnWithAFontThatHasHangul) {
  OPERATORINFO info;
  std::memset(&info, 0, sizeof info);
  platform::CopyField(info.account, sizeof info.account, "gm01");
  // The record holds CP949 while the cell is compared as UTF-8, so the name has to survive the
  // conversion on its way to the list.
  platform::CopyField(info.name, sizeof info.name, platform::Utf8ToCp949("운영자"));
  info.level = 4;
  ASSERT_EQ(frame->Server().InsertOperator(info, "pw"), 1);
  auto c = Login("gm01", "pw");
  ASSERT_TRUE(SpinUntil([&] { return Operators()->topLevelItemCount() == 1; }));
  ASSERT_EQ(Cell(Operators(), 0, 2), "운영자");
  ExpectGlyphs(Operators()->topLevelItem(0)->text(2), Operators()->font());
  // The confirmations of the console, in the font of a message box's label.
  ExpectGlyphs(QString::fromUtf8("127.0.0.1 서버를 정말로 리부트 하겠습니까?"), QApplication::font("QLabel"));
  // The check itself can fail: a character no font has comes out as glyph 0.
  QTextLayout none(QString::fromUcs4(U"\U0010FFFD"), Operators()->font());
  none.beginLayout();
  none.createLine();
  none.endLayout();
  ASSERT_FALSE(none.glyphRuns().isEmpty());
  // The default of 1 makes an empty glyph list fail here; a default of 0 would look like the
  // missing glyph.
  EXPECT_EQ(none.glyphRuns()[0].glyphIndexes().value(0, 1), 0u);
}

TEST_F(WindowTest, ServerListFollowsTheGameServer) {
  CSystemDlg* sys = frame->SystemDlg();
  frame->OnViewSystem();
  EXPECT_TRUE(sys->isVisible());
  // Both rows come from the name list and are there before anything connects. Underscores in the
  // ini file are shown as spaces.
  ASSERT_EQ(Servers()->topLevelItemCount(), 2);
  EXPECT_EQ(Cell(Servers(), 0, 0) + "|" + Cell(Servers(), 0, 1) + "|" + Cell(Servers(), 0, 2),
            "Loopback Server|127.0.0.1|Disconnected");
  ASSERT_TRUE(game.Start("127.0.0.1", port));
  // "Connecting" is the text of a server that is connected; other tests wait for it before sending
  // commands.
  ASSERT_TRUE(SpinUntil([&] { return Cell(Servers(), 0, 2) == "Connecting"; }));
  game.SendRebootStatus(1);
  ASSERT_TRUE(SpinUntil([&] { return Cell(Servers(), 0, 2) == "Rebooting.."; }));
  SaveShot(sys, "system-dialog");
  game.Stop();
  ASSERT_TRUE(SpinUntil([&] { return Cell(Servers(), 0, 2) == "Disconnected"; }));
  EXPECT_EQ(Cell(Servers(), 1, 2), "Disconnected");
  // "IP Address" sorts by the address word: 10.9.9.9 is 0x0909090A, 127.0.0.1 is 0x0100007F.
  sys->OnColumnClick(1);
  EXPECT_EQ(Cell(Servers(), 0, 1), "127.0.0.1");
  sys->OnColumnClick(0);
  EXPECT_EQ(Cell(Servers(), 0, 0), "Far Away");
}

TEST_F(WindowTest, RebootConfirmedAndCancelled) {
  ASSERT_TRUE(game.Start("127.0.0.1", port));
  CSystemDlg* sys = frame->SystemDlg();
  ASSERT_TRUE(SpinUntil([&] { return Cell(Servers(), 0, 2) == "Connecting"; }));
  // Nothing is selected yet, so the click gives the error and asks about no server.
  QTest::mouseClick(sys->m_pReboot, Qt::LeftButton);
  EXPECT_EQ(prompt.asked.back(), "Please select sel.|Error");
  Servers()->topLevelItem(0)->setSelected(true);
  // Row 0 is online and row 1 is not, so going through both takes a confirmation and then an
  // offline notice.
  Servers()->topLevelItem(1)->setSelected(true);
  prompt.asked.clear();
  prompt.answers = {ANSWER_CANCEL};
  QTest::mouseClick(sys->m_pReboot, Qt::LeftButton);
  ASSERT_EQ(prompt.asked.size(), 1u) << "Cancel stops before the next row";
  EXPECT_EQ(prompt.asked[0], "127.0.0.1 서버를 정말로 리부트 하겠습니까?|확인");
  prompt.asked.clear();
  // The selection is still in place from the cancelled round: Yes confirms row 0, and OK dismisses
  // the notice for row 1.
  prompt.answers = {ANSWER_YES, ANSWER_OK};
  QTest::mouseClick(sys->m_pReboot, Qt::LeftButton);
  ASSERT_EQ(prompt.asked.size(), 2u);
  EXPECT_EQ(prompt.asked[1], "현재 온라인 상태가 아닙니다.|에러");
  // Exactly one word also shows that the cancelled round sent nothing.
  ASSERT_TRUE(game.WaitFor([](const auto& r) { return r.rebootWords.size() == 1; }));
  EXPECT_EQ(game.Snapshot().rebootWords[0], "WORD-OF-TEST");
  QTest::mouseClick(sys->m_pAbort, Qt::LeftButton);
  ASSERT_TRUE(game.WaitFor([](const auto& r) { return r.aborts == 1; }));
  EXPECT_TRUE(SpinUntil(
      [&] { return frame->Server().GetLog().find("#Notice: Set Aborting reboot... 127.0.0.1") != std::string::npos; }));
}

TEST_F(WindowTest, EditorValidationsAndTheOptionDialog) {
  COptionDlg dlg(frame.get(), frame->Server());
  // Insert with an empty account, then without a password, then with a confirmation that differs.
  WhenModal<CEditOperatorDlg>([&](CEditOperatorDlg* ed) {
    // A refused accept() leaves the dialog open, so one handler can walk through all the failures
    // and then succeed.
    ed->accept();
    EXPECT_EQ(prompt.asked.back(), "Account name is empty|Error");
    ed->m_pAccount->setText("gamma");
    ed->accept();
    EXPECT_EQ(prompt.asked.back(), "Password is empty|Error");
    ed->m_pPassword->setText("one");
    ed->m_pRefirm->setText("two");
    ed->accept();
    EXPECT_EQ(prompt.asked.back(), "Password is not compared.|");
    // A mismatch clears both password fields, so both must be typed again; the account stays as
    // entered.
    EXPECT_TRUE(ed->m_pPassword->text().isEmpty());
    EXPECT_TRUE(ed->m_pRefirm->text().isEmpty());
    EXPECT_TRUE(ed->isVisible());
    ed->m_pPassword->setText("secret");
    ed->m_pRefirm->setText("secret");
    ed->m_pName->setText("감마");
    ed->m_pLevel->setCurrentIndex(2);
    SaveShot(ed, "edit-operator-dialog");
    ed->accept();
  });
  // Blocks until the handler above has accepted the dialog, so the list can be checked right after
  // it.
  dlg.OnInsert();
  ASSERT_EQ(dlg.m_pList->topLevelItemCount(), 1);
  EXPECT_EQ(Cell(dlg.m_pList, 0, 0) + "|" + Cell(dlg.m_pList, 0, 1) + "|" + Cell(dlg.m_pList, 0, 2),
            "gamma|감마|Editor");
  SaveShot(&dlg, "option-dialog");
  // The new operator logs in with the password typed.
  auto c = Login("gamma", "secret");

  // Edit keeps the stored password when both fields stay empty; both times become 0.
  dlg.m_pList->topLevelItem(0)->setSelected(true);
  WhenModal<CEditOperatorDlg>([&](CEditOperatorDlg* ed) {
    EXPECT_TRUE(ed->m_pPassword->text().isEmpty()) << "a stored password is never shown";
    EXPECT_EQ(ed->m_pLevel->currentIndex(), 2);
    // Only the level changes. Index 3 appears as "Director", the name that level 4 has in the
    // operator list.
    ed->m_pLevel->setCurrentIndex(3);
    ed->accept();
  });
  dlg.OnEdit();
  EXPECT_EQ(Cell(dlg.m_pList, 0, 2), "Director");
  EXPECT_EQ(Cell(dlg.m_pList, 0, 3), Cell(dlg.m_pList, 0, 4));
  c->Close();
  // Logging in with the old password shows that the edit did not replace the stored hash with that
  // of an empty one.
  auto again = Login("gamma", "secret");

  // Save And Close with Version Check ticked stores the option.
  dlg.m_pVersionCheck->setChecked(true);
  dlg.OnSaveAndClose();
  EXPECT_EQ(frame->Server().GetVersionCheck(), 1);

  // Delete asks first; Cancel keeps the operator.
  COptionDlg dlg2(frame.get(), frame->Server());
  // A second dialog starts from the server's settings, so the tick shows that the option was
  // stored and not just left in the first dialog.
  EXPECT_TRUE(dlg2.m_pVersionCheck->isChecked());
  dlg2.m_pList->topLevelItem(0)->setSelected(true);
  prompt.answers = {ANSWER_CANCEL};
  dlg2.OnDelete();
  EXPECT_EQ(prompt.asked.back(), "Are you delete this user?|Notice");
  EXPECT_EQ(dlg2.m_pList->topLevelItemCount(), 1);
  dlg2.m_pList->topLevelItem(0)->setSelected(true);
  // The script is empty by now, and ScriptedPrompt then answers OK, which confirms the deletion.
  dlg2.OnDelete();
  EXPECT_EQ(dlg2.m_pList->topLevelItemCount(), 0);
}

TEST_F(WindowTest, TransferFromTheDialogsShowsProgress) {
  // Large enough that the transfer is still under way when Cancel is clicked.
  std::string data(3000000, 'q');
  std::ofstream("patch.bin", std::ios::binary) << data;
  std::string source = m_dir + "/patch.bin";
  ASSERT_TRUE(game.Start("127.0.0.1", port));
  CSystemDlg* sys = frame->SystemDlg();
  frame->OnViewSystem();
  ASSERT_TRUE(SpinUntil([&] { return Cell(Servers(), 0, 2) == "Connecting"; }));
  QTest::mouseClick(sys->m_pTransfer, Qt::LeftButton);
  EXPECT_EQ(prompt.asked.back(), "Please select sel.|Error");
  Servers()->topLevelItem(0)->setSelected(true);

  // Stands in for the system's file dialog. The source is captured by reference, which holds
  // because it is used only while this test runs.
  SetFileChooser([&](QWidget*) { return QStringList{QString::fromStdString(source)}; });
  WhenModal<CSetFileDlg>([&](CSetFileDlg* sf) {
    EXPECT_TRUE(sf->m_pRepeat->isChecked());
    // Insert: the chosen file, then the folder.
    WhenModal<CDestinationDlg>([&](CDestinationDlg* dd) {
      // The folder is still empty, so it is refused and the dialog stays open for the second try.
      dd->accept();
      EXPECT_EQ(prompt.asked.back(), "Too short path name.|Error");
      dd->m_pFolder->setEditText("D:\\Game");
      SaveShot(dd, "destination-dialog");
      dd->accept();
    });
    // Blocks until the destination handler is done. That handler had to be armed first, from
    // inside this dialog's own handler.
    sf->OnInsert();
    EXPECT_EQ(sf->m_pList->topLevelItemCount(), 1);
    EXPECT_EQ(Cell(sf->m_pList, 0, 1), "D:\\Game\\patch.bin");
    EXPECT_EQ(sf->m_pCount->text().toStdString(), "1");
    sf->m_pExecute->setChecked(true);
    // With Execute on and Repeat off the game server must see flags 2; with both switches on, the
    // console test expects 3.
    sf->m_pRepeat->setChecked(false);
    SaveShot(sf, "set-file-dialog");
    sf->accept();
  });
  sys->OnTransfer();
  EXPECT_EQ(sys->m_nExecute, 1);
  CTransferDlg* tr = frame->TransferDlg();
  // A progress above zero shows that data is flowing, so the cancel below interrupts a running
  // transfer and not one that has yet to start.
  ASSERT_TRUE(SpinUntil([&] { return tr->isVisible() && tr->m_pProgress->value() > 0; }));
  EXPECT_EQ(tr->m_pDestination->text().toStdString(), "D:\\Game\\patch.bin");
  EXPECT_EQ(tr->m_pProgress->maximum(), 3000000);
  EXPECT_TRUE(tr->m_pCount->text().endsWith(" / 3000000"));
  SaveShot(tr, "transfer-dialog");
  auto got = game.Snapshot().files;
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].flags, 2u);
  // Cancel asks the engine, which ends the file with an END without its CRC;
  // the dialog stays until the game server's answer ends the transfer.
  tr->findChild<QPushButton*>()->click();
  EXPECT_TRUE(SpinUntil([&] { return !tr->isVisible(); }, 20000));
  got = game.Snapshot().files;
  ASSERT_EQ(got.size(), 1u);
  EXPECT_TRUE(got[0].ended);
  EXPECT_EQ(got[0].endCheck, 0u);
  // Fewer bytes than the source prove that the cancel took effect midway and did not merely close
  // the dialog after a full transfer.
  EXPECT_LT(got[0].data.size(), data.size());
  // "Recent.dat" remembers the folder for the next time.
  CDestinationDlg next(frame.get());
  // One entry: the empty folder refused earlier was not remembered.
  EXPECT_EQ(next.m_pFolder->count(), 1);
  EXPECT_EQ(next.m_pFolder->itemText(0).toStdString(), "D:\\Game");
}

TEST_F(WindowTest, DroppedFilesTakeTheChosenFolder) {
  std::vector<TRANSFER_JOB> files;
  // The dialog fills the caller's vector, so the vector is declared first and outlives it.
  CSetFileDlg dlg(frame.get(), files, 0, 0);
  // Both events hold only a pointer to this data, so it must live until the drop has been handled.
  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile("/srv/patch/a.dat"), QUrl::fromLocalFile("/srv/patch/b.exe"),
                QUrl::fromLocalFile("/srv/patch/c.ini")});
  // One handler is enough because the folder is asked once for all three files.
  WhenModal<CDestinationDlg>([&](CDestinationDlg* dd) {
    dd->m_pFolder->setEditText("D:\\Game");
    dd->accept();
  });
  // As a drag arrives: enter first, then the drop.
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&dlg, &enter);
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  // sendEvent returns after the drop has been handled, folder dialog included, so the results can
  // be read at once.
  QApplication::sendEvent(&dlg, &drop);
  ASSERT_EQ(files.size(), 3u);
  EXPECT_STREQ(files[0].destination, "D:\\Game\\a.dat");
  EXPECT_STREQ(files[2].destination, "D:\\Game\\c.ini");
  EXPECT_STREQ(files[1].source, "/srv/patch/b.exe");
  EXPECT_EQ(dlg.m_pList->topLevelItemCount(), 3);
  // Only Insert refreshes the total.
  EXPECT_EQ(dlg.m_pCount->text().toStdString(), "0");
}

int main(int argc, char** argv) {
  // Widgets need no display: the offscreen platform unless one was chosen.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // Qt picks its platform while the application object is built, so the variable has to be set
  // before this. The 0 passed to setenv keeps a value that is already there. One application
  // serves all the tests, since widgets cannot exist without it.
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

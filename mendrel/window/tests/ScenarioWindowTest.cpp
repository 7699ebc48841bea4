// The in-place editing list, the scenario page and the server manager page as
// widgets: editors opened over cells and what they report, rows edited and
// copied through the page, a dry run and a whole work against stand-in game
// servers, with a screenshot of each page in the middle of its run.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDropEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QUrl>
#include <QVBoxLayout>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "EditListCtrl.h"
#include "ScenarioPage.h"
#include "ScriptedPrompt.h"
#include "ServerManagerPage.h"
#include "WindowTestSupport.h"
#include "mendrel/pages/ToolState.h"
#include "mendrel/scenario/ScenarioRowView.h"
#include "testpeers/remote/RemoteControlServer.h"
#include "testsupport/TempDir.h"
#include "testsupport/Wait.h"

namespace mendrel::window {
namespace {

using pages::testing::ScriptedPrompt;
using wintest::SaveShot;

// Widgets live on the thread that runs the test, so a plain sleep would leave timers, queued calls
// and posted events undelivered. Between two checks this hands Qt up to 5 ms to work them off.
bool Spin(const std::function<bool()>& done) {
  return testsupport::PollUntil(done, [] { QApplication::processEvents(QEventLoop::AllEvents, 5); });
}

// The editors close when they lose the focus, so the window must be active before keys are sent.
// The ASSERT leaves just this helper: on a failure the test is marked failed but runs on.
void Show(QWidget* w) {
  w->show();
  w->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(w));
}

// A list on a dialog with a default button, as the page's template has it.
struct ListDialog {
  // Before the dialog: an editor open when the dialog goes still reports.
  int okPressed = 0;
  // Filled in the order the edits end, so the tests below read a report by its index: the first
  // edit is reports[0].
  std::vector<LabelEdit> reports;
  QDialog dialog;
  CEditListCtrl* list;
  QPushButton* ok;
  // The layout hands both widgets to the dialog, which deletes them; list and ok are plain
  // pointers for the tests. The two lambdas hold this, so the struct must stay where it was built.
  ListDialog() {
    auto* v = new QVBoxLayout(&dialog);
    list = new CEditListCtrl(nullptr, true);
    list->setColumnCount(4);
    list->setHeaderLabels({"Num", "Seq", "Command", "Argument"});
    for (int c = 0; c < 4; ++c) list->setColumnWidth(c, 120);
    ok = new QPushButton("OK");
    // A default button is clicked by an Enter that the focused widget lets through. okPressed
    // staying at 0 therefore shows that the editor kept the key for itself.
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, [this] { ++okPressed; });
    v->addWidget(list);
    v->addWidget(ok);
    list->onEndLabelEdit = [this](const LabelEdit& e) { reports.push_back(e); };
    // Four columns of 120 make 480, more than the 360 of the dialog, so the list is wider than its
    // view from the start.
    dialog.resize(360, 220);
  }
};

TEST(EditListCtrl, RowsAndTheEditableMaskFollowTheirRules) {
  CEditListCtrl list(nullptr, true);
  list.setColumnCount(4);
  // The "Add List" row is there before anything is inserted, so it counts in the row numbers
  // below.
  ASSERT_EQ(list.topLevelItemCount(), 1);
  EXPECT_EQ(list.topLevelItem(0)->text(0), "Add List");
  EXPECT_EQ(list.topLevelItem(0)->checkState(0), Qt::Unchecked) << "a list made here has check boxes";
  EXPECT_EQ(list.selectionMode(), QAbstractItemView::SingleSelection);
  EXPECT_EQ(list.InsertRow(0, "zero", 0), 0);
  EXPECT_EQ(list.topLevelItem(0)->text(0), "zero");
  // Row -1 appends at the very end, even behind "Add List": the order is now "zero", "Add List",
  // "last", which is why the text is looked for in row 2.
  EXPECT_EQ(list.InsertRow(-1, "last", 3), 1) << "with a last column: whether it was set";
  EXPECT_EQ(list.topLevelItem(2)->text(3), "last");
  EXPECT_EQ(list.topLevelItem(2)->text(0), "");
  // Column -1 drops the text but still makes the row, here between "zero" and "Add List".
  EXPECT_EQ(list.InsertRow(1, "ignored", -1), 1);
  EXPECT_EQ(list.topLevelItem(1)->text(0), "");

  // The first argument is a bit of the mask and not a column index. Setting 2 gives a mask of 2,
  // then setting 8 gives 2 + 8 = 10, and a call that changes the mask this way returns the new
  // mask. Clearing answers 1 if the bit was set and 0 if it was not.
  EXPECT_EQ(list.SetColumnEditable(2, 1), 2);
  EXPECT_EQ(list.SetColumnEditable(8, 1), 10);
  EXPECT_EQ(list.SetColumnEditable(8, 1), 1) << "already set";
  EXPECT_TRUE(list.IsColumnEditable(8));
  EXPECT_EQ(list.SetColumnEditable(8, 0), 1);
  EXPECT_EQ(list.SetColumnEditable(8, 0), 0);
  // A second argument other than 0 or 1 is refused with 0 and leaves the mask alone, so bit 2 is
  // still set afterwards.
  EXPECT_EQ(list.SetColumnEditable(2, 5), 0);
  EXPECT_TRUE(list.IsColumnEditable(2));

  // A row outside the list gives a null pointer, so callers have to test the result. OpenEditor()
  // shows that the failed calls left nothing open.
  EXPECT_EQ(list.EditSubItem(99, 1), nullptr);
  EXPECT_EQ(list.ShowCellCombo(-1, 1), nullptr);
  EXPECT_EQ(list.OpenEditor(), nullptr);
}

// The steps share one list of reports and wait for an exact size after each edit. An editor that
// reported twice would push the size past the number awaited, here or in a later step.
TEST(EditListCtrl, EditorsReportOnceWhenTheyLoseTheFocus) {
  ListDialog d;
  d.list->InsertRow(0, "cell", 3);
  Show(&d.dialog);

  // Edit box: typing, Enter (the dialog's default button is not pressed).
  CInPlaceEdit* edit = d.list->EditSubItem(0, 3);
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->text(), "cell");
  EXPECT_EQ(edit->cursorPosition(), 0);
  EXPECT_FALSE(edit->hasSelectedText());
  // Ctrl keys reach the box: select all, copy.
  QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(edit, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), "cell");
  // End drops the selection left by Ctrl+A and puts the cursor behind the text. Without it the
  // typing would replace "cell" instead of adding to it.
  QTest::keyClick(edit, Qt::Key_End);
  QTest::keyClicks(edit, " more");
  QTest::keyClick(edit, Qt::Key_Return);
  ASSERT_TRUE(Spin([&] { return d.reports.size() == 1; }));
  EXPECT_EQ(d.okPressed, 0);
  EXPECT_EQ(d.reports[0].id, LabelEdit::kEditId);
  EXPECT_TRUE(d.reports[0].hasText);
  EXPECT_EQ(d.reports[0].text, "cell more");
  // "cell" has 4 characters and " more" has 5, which makes 9. The text is plain ASCII, so the
  // number does not tell characters from bytes.
  EXPECT_EQ(d.reports[0].textSize, 9);
  EXPECT_EQ(d.reports[0].row, 0);
  EXPECT_EQ(d.reports[0].column, 3);
  EXPECT_FALSE(d.reports[0].hasParam);

  // Escape: reported without text.
  edit = d.list->EditSubItem(0, 1);
  QTest::keyClicks(edit, "x");
  QTest::keyClick(edit, Qt::Key_Escape);
  ASSERT_TRUE(Spin([&] { return d.reports.size() == 2; }));
  EXPECT_FALSE(d.reports[1].hasText);
  EXPECT_TRUE(d.dialog.isVisible()) << "Escape did not close the dialog";

  // Typing past the right edge widens the box up to the list's edge.
  for (int c = 0; c < 4; ++c) d.list->setColumnWidth(c, 60);
  edit = d.list->EditSubItem(0, 2);
  int w0 = edit->width();
  // Eighty letters are far wider than the dialog, so the growth has to meet its limit. With a
  // short text the check against the viewport's width would hold by itself.
  QTest::keyClicks(edit, QString(80, 'w'));
  EXPECT_GT(edit->width(), w0);
  EXPECT_LE(edit->x() + edit->width(), d.list->viewport()->width());
  // Opening another editor closes this one first, which reports.
  CInPlaceCombo* combo = d.list->ShowCellCombo(0, 1);
  ASSERT_TRUE(Spin([&] { return d.reports.size() == 3; }));
  EXPECT_EQ(d.reports[2].text, QString(80, 'w'));

  // Combo: the entry's data goes with the text; Escape with an entry
  // selected reports no text but the data.
  combo->addItem("Set", 1);
  // The data 4 differs from the entry's index, which is 1, so the param checked below can only
  // come from the data.
  combo->addItem("Goto", 4);
  combo->setCurrentIndex(1);
  QTest::keyClick(combo, Qt::Key_Return);
  ASSERT_TRUE(Spin([&] { return d.reports.size() == 4; }));
  EXPECT_EQ(d.reports[3].id, LabelEdit::kComboId);
  EXPECT_EQ(d.reports[3].text, "Goto");
  EXPECT_EQ(d.reports[3].param, 4);
  combo = d.list->ShowCellCombo(0, 1);
  combo->addItem("Set", 1);
  // With an entry current there is data to hand over even though the edit is given up: param is 1,
  // the data of "Set", while its index is 0.
  combo->setCurrentIndex(0);
  QTest::keyClick(combo, Qt::Key_Escape);
  ASSERT_TRUE(Spin([&] { return d.reports.size() == 5; }));
  EXPECT_FALSE(d.reports[4].hasText);
  EXPECT_TRUE(d.reports[4].hasParam);
  EXPECT_EQ(d.reports[4].param, 1);
  // Nothing selected: nothing reported. The Escape shows it: the combo is gone.
  combo = d.list->ShowCellCombo(0, 1);
  // This combo got no entries, so its index is -1 and there is neither a text nor data to pass on.
  QTest::keyClick(combo, Qt::Key_Escape);
  ASSERT_TRUE(Spin([&] { return d.list->OpenEditor() == nullptr; }));
  // One more turn of the event loop, so that a late report would be in the vector before it is
  // counted.
  QApplication::processEvents();
  EXPECT_EQ(d.reports.size(), 5u);

  // The wheel over the list closes an open editor (it reports) first.
  edit = d.list->EditSubItem(0, 3);
  // The event is built by hand; -120 is one notch of a common wheel, turned towards the user. It
  // goes to the viewport because a scroll area receives its wheel events there.
  QWheelEvent wheel(QPointF(10, 10), d.list->viewport()->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -120),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(d.list->viewport(), &wheel);
  ASSERT_TRUE(Spin([&] { return d.reports.size() == 6; }));
  EXPECT_EQ(d.reports[5].column, 3);
}

TEST(EditListCtrl, AColumnScrolledOutToTheLeftIsBroughtToTheLeftEdge) {
  ListDialog d;
  for (int c = 0; c < 4; ++c) d.list->setColumnWidth(c, 300);
  d.list->InsertRow(0, "far", 3);
  Show(&d.dialog);
  // The scroll range comes from the layout, which may be done only after the window is shown. A
  // value set while the maximum is still 0 would be cut down to 0 and nothing would scroll.
  ASSERT_TRUE(Spin([&] { return d.list->horizontalScrollBar()->maximum() > 0; }));
  d.list->horizontalScrollBar()->setValue(d.list->horizontalScrollBar()->maximum());
  // The columns take 4 * 300 = 1200 and the view is narrower than 360, so the list scrolls by more
  // than 840. Column 1 starts at 300 and so lies beyond -540, which makes the checks below mean
  // something.
  ASSERT_LT(d.list->header()->sectionViewportPosition(1), 0) << "column 1 is out to the left";
  CInPlaceEdit* edit = d.list->EditSubItem(0, 1);
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->x(), 0);
  // The list itself has scrolled: the column's left edge and the editor's are both at 0, so the
  // box covers its cell.
  EXPECT_EQ(d.list->header()->sectionViewportPosition(1), 0);
}

// ToolState() is shared by the whole program and is given a bare pointer to this fixture's prompt.
// TearDown takes it back before the prompt is destroyed, or the next user would reach a dead
// object. Two aliases give each page a suite name of its own.
struct WindowState : ::testing::Test {
  ScriptedPrompt prompt;
  void SetUp() override { pages::ToolState().SetPrompt(&prompt); }
  void TearDown() override { pages::ToolState().SetPrompt(nullptr); }
};

using ScenarioWindow = WindowState;

TEST_F(ScenarioWindow, RowsAreEditedInPlaceCopiedAndDryRun) {
  ASSERT_TRUE(HasPage(PageKind::Scenario));
  // Made without a parent, so the unique_ptr is the sole owner. The cast below only looks at the
  // same object and fails the test if another kind of page was registered.
  std::unique_ptr<CToolPage> made(CreatePage(PageKind::Scenario, nullptr));
  auto* page = dynamic_cast<CScenarioPage*>(made.get());
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->Title(), "Scenario Editor");
  page->resize(980, 600);
  Show(page);
  EXPECT_EQ(page->start->accessibleName(), "(T)Start");
  EXPECT_EQ(page->currentLine->accessibleName(), "Current Line");
  ASSERT_EQ(page->list->topLevelItemCount(), 1);
  EXPECT_EQ(page->list->topLevelItem(0)->text(0), "Add List");

  // The "Add List" row: a right click on "Seq" drops the keywords down.
  QRect seqCell = page->list->visualItemRect(page->list->topLevelItem(0));
  // The header gives the left edge of column 1 and 10 more pixels land inside the cell; the height
  // comes from the row's middle. Both are in the viewport's coordinates, where the click is sent.
  QPoint at(page->list->header()->sectionViewportPosition(1) + 10, seqCell.center().y());
  QTest::mouseClick(page->list->viewport(), Qt::RightButton, Qt::NoModifier, at);
  auto* combo = dynamic_cast<CInPlaceCombo*>(page->list->OpenEditor());
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(combo->itemText(0), "Set");
  EXPECT_TRUE(combo->view()->isVisible()) << "dropped down at once";
  // Picking an entry in the drop-down ends the edit.
  combo->setCurrentIndex(0);
  combo->hidePopup();
  ASSERT_TRUE(Spin([&] { return page->list->topLevelItemCount() == 2; }));
  EXPECT_EQ(page->list->topLevelItem(0)->text(1), "Set");
  EXPECT_EQ(page->list->topLevelItem(1)->text(0), "Add List");

  // Key 2 on the row: the command list; key 3: the argument box.
  page->list->setCurrentItem(page->list->topLevelItem(0));
  page->list->setFocus();
  // The digit is the column to edit, counted from 0: 2 opens the command cell and 3 the argument
  // cell.
  QTest::keyClick(page->list, Qt::Key_2);
  combo = dynamic_cast<CInPlaceCombo*>(page->list->OpenEditor());
  ASSERT_NE(combo, nullptr);
  // findText gives -1 for a missing command. Nothing would then be selected and the wait below
  // would fail.
  combo->setCurrentIndex(combo->findText("SendMentA"));
  QTest::keyClick(combo, Qt::Key_Return);
  ASSERT_TRUE(Spin([&] { return page->list->topLevelItem(0)->text(2) == "SendMentA"; }));
  // Choosing the command also sets the hint on the neighbouring argument cell, which is still
  // empty at this point.
  EXPECT_EQ(page->list->topLevelItem(0)->toolTip(3), "[Ment]");
  page->list->setFocus();
  QTest::keyClick(page->list, Qt::Key_3);
  auto* edit = dynamic_cast<CInPlaceEdit*>(page->list->OpenEditor());
  ASSERT_NE(edit, nullptr);
  QTest::keyClicks(edit, "hello ");
  edit->insert("여러분");  // typed through an input method
  QTest::keyClick(edit, Qt::Key_Return);
  ASSERT_TRUE(Spin([&] { return page->list->topLevelItem(0)->text(3) == "hello 여러분"; }));

  // Clipboard rows: copy the row, paste it before itself, then an End row.
  page->list->topLevelItem(0)->setSelected(true);
  page->list->setFocus();
  QTest::keyClick(page->list, Qt::Key_C, Qt::ControlModifier);
  // Rows travel as numbers and not as words: "Set" is 1 and "SendMentA" is 2, then comes the
  // argument. Tabs part the fields and CR LF ends the row.
  EXPECT_EQ(QApplication::clipboard()->text(), "1\t2\thello 여러분\r\n");
  QApplication::clipboard()->setText("1\t2\tsecond\r\n7\t0\tboss\r\n1\t1\tboss\r\n5\t0\t\r\n");
  page->list->clearSelection();
  QTest::keyClick(page->list, Qt::Key_V, Qt::ControlModifier);
  // Two rows plus the four pasted make 6. With nothing selected they go in behind the "hello" row
  // and before "Add List", so "second" is row 1 and "End" is row 4. The line "1, 1, boss" becomes
  // row 3, a "Set" with command 1.
  ASSERT_EQ(page->list->topLevelItemCount(), 6);
  EXPECT_EQ(page->list->topLevelItem(1)->text(3), "second");
  EXPECT_EQ(page->list->topLevelItem(3)->text(2), "IsDeadNpcH");
  EXPECT_EQ(page->list->topLevelItem(4)->text(1), "End");
  // Insert: an empty row before the current one; Delete takes it out again.
  page->list->setCurrentItem(page->list->topLevelItem(1));
  QTest::keyClick(page->list, Qt::Key_Insert);
  ASSERT_EQ(page->list->topLevelItemCount(), 7);
  EXPECT_EQ(page->list->topLevelItem(1)->text(0), "Empty Item");
  page->list->clearSelection();
  page->list->topLevelItem(1)->setSelected(true);
  // Delete works on the selected row, so the selection was moved to the empty one first. The rows
  // behind it get their old numbers back, and the run below counts on "boss" being row 3.
  QTest::keyClick(page->list, Qt::Key_Delete);
  ASSERT_EQ(page->list->topLevelItemCount(), 6);

  // The dry run: the engine's lines reach the pane through the queued drain.
  QTest::mouseClick(page->simulation, Qt::LeftButton);
  ASSERT_TRUE(Spin([&] { return page->output->toPlainText().contains("Set Cmd: 2 Arg: second"); }));
  // No wait is needed: "hello" stands in row 0 and runs before "second", whose line is already in
  // the pane.
  EXPECT_TRUE(page->output->toPlainText().contains("Set Cmd: 2 Arg: hello"));
  // Mid-run: the engine asks whether the NPC is dead.
  ASSERT_TRUE(Spin([&] { return page->currentLine->text() == "boss"; }));
  page->list->clearSelection();
  page->list->topLevelItem(3)->setSelected(true);
  page->expression->setText("2 * 21");
  SaveShot(page, "scenario-page");
  QTest::mouseClick(page->evaluate, Qt::LeftButton);
  // The evaluation is done within the click, 2 * 21 = 42, and it works while the dry run is still
  // under way.
  EXPECT_EQ(prompt.LastMessage(), "Result: 42");
  // This answers the engine's pending question; the wait that follows covers the rest of the run
  // down to the "End" row.
  QTest::mouseClick(page->eventOn, Qt::LeftButton);
  ASSERT_TRUE(Spin([&] { return page->output->toPlainText().contains("End"); }));
  // The check box runs however it is toggled.
  page->onlyCheckParsing->setChecked(true);
  EXPECT_TRUE(page->Logic().onlyCheckParsing);
  QTest::mouseClick(page->clear, Qt::LeftButton);
  EXPECT_EQ(page->output->toPlainText(), "");
}

TEST_F(ScenarioWindow, AScenarioFileDroppedOnTheListIsLoaded) {
  testsupport::TempDir dir("scenario-window");
  CScenarioPage page;
  // The row is made in the page's logic without touching the widgets. An edit that ends on "Add
  // List", row 0 here, makes one row to save.
  page.Logic().EndEdit(0, SCENARIO_COLUMN_SEQ, "End", SEQ_END);
  ASSERT_TRUE(page.Logic().SaveFile(dir.File("dropped.SCT")));
  page.Logic().OnNew();
  // The logic was changed behind the widgets' back, so the list has to be drawn again. The single
  // row left shows that what appears later comes from the drop.
  page.ShowRows();
  ASSERT_EQ(page.list->topLevelItemCount(), 1);
  page.resize(700, 400);
  page.show();
  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(dir.File("dropped.SCT")))});
  QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  // The enter event comes first, as in a real drag, and has to be accepted for a drop to follow.
  // Both events just point to mime, which therefore has to outlive them.
  QApplication::sendEvent(page.list->viewport(), &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(page.list->viewport(), &drop);
  ASSERT_EQ(page.list->topLevelItemCount(), 2);
  EXPECT_EQ(page.list->topLevelItem(0)->text(1), "End");
}

using ServerManagerWindow = WindowState;

// The record is zeroed first, so a name cut at its size less one still ends with a zero.
SERVERLIST Entry(const char* name, int port) {
  SERVERLIST e;
  std::memset(&e, 0, sizeof e);
  std::strncpy(e.name, name, sizeof e.name - 1);
  std::strcpy(e.ip, "127.0.0.1");
  e.port = port;
  return e;
}

TEST_F(ServerManagerWindow, AWorkRunsFromTheButtonsAndTheDebugTextComes) {
  testpeers::RemoteControlServer good, refusing;
  testpeers::RemoteOptions o;
  // Port 0 lets the system pick a free one, so the tests do not collide; the real numbers are read
  // back with Port() and DebugPort().
  o.port = 0;
  o.debugPort = 0;
  o.accounts = {{"gm01", "secret"}};
  std::string error;
  ASSERT_TRUE(good.Start(o, &error)) << error;
  // Set after the first server has started, so the fault goes to the second alone.
  o.fault = testpeers::RemoteOptions::kRefuseLogin;
  ASSERT_TRUE(refusing.Start(o, &error)) << error;

  CServerManagerPage page(nullptr, {Entry("@World1", good.Port()), Entry("@World2", refusing.Port())},
                          [] { return 4; });
  // With the timer running, the work could be over before the middle of it is photographed.
  page.StepTimer().stop();  // the test steps it
  page.resize(1000, 620);
  Show(&page);
  EXPECT_EQ(page.Title(), "Game Server Manager");
  ASSERT_EQ(page.servers->topLevelItemCount(), 2);
  EXPECT_EQ(page.servers->topLevelItem(0)->text(0), "World1");
  EXPECT_TRUE(page.remoteDebug->isVisible());
  EXPECT_EQ(page.workType->count(), 6);
  EXPECT_EQ(page.password->echoMode(), QLineEdit::Password);
  EXPECT_EQ(page.account->accessibleName(), "Account");

  // The debug view of the first server.
  page.Logic().SetDebugPort(good.DebugPort());
  // The debug port was picked by the system, so the page had to be told of it before the click
  // connects.
  page.servers->setCurrentItem(page.servers->topLevelItem(0));
  QTest::mouseClick(page.remoteDebug, Qt::LeftButton);
  ASSERT_TRUE(Spin([&] { return prompt.LastMessage() == "Connected."; }));
  // The page's "Connected." does not prove that the server has taken the peer in. Debug text sent
  // before that could miss the page.
  ASSERT_TRUE(good.WaitForDebugPeers(1));

  // A notice on both servers, at once.
  page.servers->topLevelItem(0)->setSelected(true);
  page.servers->topLevelItem(1)->setSelected(true);
  page.workType->setCurrentIndex(page.workType->findText("Ment"));
  EXPECT_TRUE(page.data->isEnabled());
  EXPECT_EQ(page.data->text(), "Please Input at this place");
  page.data->setText("서버 점검 10분 전");
  page.account->setText("gm01");
  page.password->setText("secret");
  QTest::mouseClick(page.execute, Qt::LeftButton);
  // The message says that the work was accepted, not that it went out: no step has been made yet,
  // and World2 will still refuse the login.
  EXPECT_EQ(prompt.LastMessage(), "Send command OK.");
  EXPECT_EQ(page.data->text(), "");
  // A scheduled scenario action behind it, on the first server.
  page.servers->clearSelection();
  page.servers->topLevelItem(0)->setSelected(true);
  page.workType->setCurrentIndex(page.workType->findText("Scenario"));
  page.data->setText("open gate;ring bell");
  QTest::mouseClick(page.insert, Qt::LeftButton);
  // One entry, not two: the notice given with execute is held apart from the list of scheduled
  // works.
  ASSERT_EQ(page.works->topLevelItemCount(), 1);
  EXPECT_EQ(page.works->topLevelItem(0)->text(0), "Scenario");

  // Mid-run: the notice went out, the scheduled work is next.
  QTest::mouseClick(page.start, Qt::LeftButton);
  // The condition does the work itself, one step per check, and stops right after the immediate
  // work is done. The scheduled one is then still ahead.
  ASSERT_TRUE(Spin([&] {
    page.Step();
    return page.Logic().ImmediateWork().type.kind == pages::WORK_NONE;
  }));
  SaveShot(&page, "server-manager-page-mid-run");
  ASSERT_TRUE(Spin([&] {
    page.Step();
    return page.Logic().CursorIndex() == -1;
  }));
  ASSERT_TRUE(Spin([&] { return page.output->toPlainText().contains("[scenario 1] end"); }));
  // Copied once the script's closing line has come in, so the checks below need no waits of their
  // own.
  QString out = page.output->toPlainText();
  EXPECT_TRUE(out.contains("SendMent 서버 점검 10분 전 to 127.0.0.1"));
  EXPECT_TRUE(out.contains("Login refused by World2 (127.0.0.1): the work goes on without it."));
  EXPECT_TRUE(out.contains("Send scenario action."));
  // The password typed above went into the logins, and the pane must not repeat it.
  EXPECT_FALSE(out.contains("secret"));
  SaveShot(&page, "server-manager-page");

  good.DropDebugPeers();
  ASSERT_TRUE(Spin([&] { return page.output->toPlainText().contains("Remote debug Disconnected."); }));
}

TEST_F(ServerManagerWindow, ALevelTwoOperatorHasNoShutdownAndNoRemoteDebug) {
  CServerManagerPage page(nullptr, {Entry("@World1", 1)}, [] { return 2; });
  page.resize(900, 560);
  // A widget on a page that is not shown is not visible either, so without this the next check
  // would pass for any level.
  page.show();
  EXPECT_FALSE(page.remoteDebug->isVisible());
  EXPECT_EQ(page.workType->findText("Shutdown"), -1);
  // The level 4 page above has 6 work types; taking "Shutdown" away leaves 5.
  EXPECT_EQ(page.workType->count(), 5);
  SaveShot(&page, "server-manager-page-level2");
}

}  // namespace
}  // namespace mendrel::window

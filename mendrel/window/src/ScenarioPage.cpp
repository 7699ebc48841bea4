/*
 * Shows a scenario script as rows of four columns beside its output, and passes buttons, keys and
 * cell edits on to m_logic. Handlers change the logic first; ShowRows then rebuilds the list from
 * it and ShowOutput brings the pane up to date, so the row widgets are a picture of the script and
 * not its store. Output announced from the manager's thread comes in through a queued DrainOutput.
 * The destructor cuts the list's callbacks and then shuts the manager down while the page still
 * exists.
 */
#include "ScenarioPage.h"

#include <QApplication>
#include <QClipboard>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMetaObject>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextCursor>
#include <QVBoxLayout>

#include "PageControls.h"
#include "mendrel/pages/ToolState.h"
#include "mendrel/scenario/ScenarioRowView.h"

namespace mendrel::window {

namespace {

using pagectl::Q;

CToolPage* MakeScenarioPage(QWidget* parent) { return new CScenarioPage(parent); }
const PageRegistration kRegistration(PageKind::Scenario, MakeScenarioPage);

QPushButton* Button(const QString& text) { return pagectl::NoDefaultButton(text); }

}  // namespace

void SyncOutputPane(QPlainTextEdit* view, pages::COutputPane& pane) {
  std::string appended;
  QScrollBar* bar = view->verticalScrollBar();
  // Read before the text changes, because added lines raise the maximum. The slack of 2 is in
  // scroll bar units: with a maximum of 100, a value of 98 still counts as the end and 97 does
  // not.
  bool atEnd = bar->value() >= bar->maximum() - 2;
  // A true result means the whole text must be shown anew; false leaves just the new part in
  // appended, and an empty one means there is nothing to do.
  if (pane.TakeChanges(&appended)) {
    view->setPlainText(Q(pane.Text()));
  } else if (!appended.empty()) {
    // Inserted through a cursor of its own: the operator's selection stays.
    QTextCursor c(view->document());
    c.movePosition(QTextCursor::End);
    c.insertText(Q(appended));
  } else {
    return;
  }
  if (atEnd) bar->setValue(bar->maximum());
}

int CCurrentPrompt::MessageBox(const std::string& text, const std::string& caption, int buttons) {
  return pages::ToolState().Prompt().MessageBox(text, caption, buttons);
}
void CCurrentPrompt::StatusText(const std::string& text) { pages::ToolState().Prompt().StatusText(text); }
std::string CCurrentPrompt::ChooseFile(const pages::FileDialogSpec& spec) {
  return pages::ToolState().Prompt().ChooseFile(spec);
}
std::string CCurrentPrompt::ChooseFolder(const std::string& title, const std::string& start) {
  return pages::ToolState().Prompt().ChooseFolder(title, start);
}
int CCurrentPrompt::RunModal(const pages::ModalSpec& spec, pages::IModalWork& work) {
  return pages::ToolState().Prompt().RunModal(spec, work);
}

// m_prompt is declared before m_logic, so it is constructed before the logic receives it and is
// destroyed after the logic.
CScenarioPage::CScenarioPage(QWidget* parent) : CToolPage(parent), m_logic(m_prompt) {
  setObjectName("ScenarioPage");
  setAccessibleName("Scenario Editor");

  start = Button("(&T)Start");
  pause = Button("Pause");
  stop = Button("Stop");
  next = Button("Next");
  simulation = Button("Simulation");
  eventOn = Button("Event On");
  clear = Button("(&C)Clear");
  newScript = Button("New");
  load = Button("(&L)Load");
  save = Button("(&S)Save");
  evaluate = Button("Evaluate");
  fastScenario = new QCheckBox("Fast Scenario");
  fastScenario->setAccessibleName("Fast Scenario");
  onlyCheckParsing = new QCheckBox("Only Check Parsing");
  onlyCheckParsing->setAccessibleName("Only Check Parsing");

  list = new CEditListCtrl;
  list->setObjectName("ScenarioRows");
  list->setAccessibleName("Scenario rows");
  list->setHeaderLabels({"Num", "Seq", "Command", "Argument"});
  list->setColumnWidth(0, 70);
  list->setColumnWidth(1, 100);
  list->setColumnWidth(2, 150);
  list->setColumnWidth(3, 300);
  list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list->setContextMenuPolicy(Qt::NoContextMenu);
  list->SetColumnEditable(1 << SCENARIO_COLUMN_SEQ, 1);
  // Mouse events of a scroll area arrive at its viewport, so the filter for right clicks sits
  // there and not on the list itself.
  list->viewport()->installEventFilter(this);

  output = new QPlainTextEdit;
  output->setReadOnly(true);
  output->setAccessibleName("Output");
  currentLine = new QLineEdit;
  currentLine->setReadOnly(true);
  expression = new QLineEdit;

  auto* buttons = new QGridLayout;
  QPushButton* order[] = {start, pause, stop, next, simulation, eventOn, clear, newScript, load, save};
  // Two rows of five: i = 7, the New button, lands in row 1, column 2.
  for (int i = 0; i < 10; ++i) buttons->addWidget(order[i], i / 5, i % 5);
  auto* checks = new QHBoxLayout;
  checks->addWidget(fastScenario);
  checks->addWidget(onlyCheckParsing);
  checks->addStretch();

  auto* lineLabel = new QLabel("Current Line");
  lineLabel->setBuddy(currentLine);
  currentLine->setAccessibleName("Current Line");
  auto* exprLabel = new QLabel("Expression");
  exprLabel->setBuddy(expression);
  expression->setAccessibleName("Expression");
  auto* bottom = new QGridLayout;
  bottom->addWidget(lineLabel, 0, 0);
  bottom->addWidget(currentLine, 0, 1, 1, 2);
  bottom->addWidget(exprLabel, 1, 0);
  bottom->addWidget(expression, 1, 1);
  bottom->addWidget(evaluate, 1, 2);

  auto* panes = new QHBoxLayout;
  panes->addWidget(list, 3);
  panes->addWidget(output, 2);

  auto* top = new QVBoxLayout(this);
  top->addLayout(buttons);
  top->addLayout(checks);
  top->addLayout(panes, 1);
  top->addLayout(bottom);

  QWidget* tabOrder[] = {start,     pause,       stop,      next,     simulation,   eventOn,          clear,
                         newScript, load,        save,      evaluate, fastScenario, onlyCheckParsing, list,
                         output,    currentLine, expression};
  // Qt links two widgets in the tab order only when they share a window, so this runs after the
  // layouts have made them all children of the page.
  for (size_t i = 1; i < sizeof tabOrder / sizeof tabOrder[0]; ++i) setTabOrder(tabOrder[i - 1], tabOrder[i]);

  connect(start, &QPushButton::clicked, this, [this] { Run(&pages::CScenarioPageLogic::OnStart); });
  connect(pause, &QPushButton::clicked, this, [this] { Run(&pages::CScenarioPageLogic::OnPause); });
  connect(stop, &QPushButton::clicked, this, [this] { Run(&pages::CScenarioPageLogic::OnStop); });
  connect(next, &QPushButton::clicked, this, [this] { Run(&pages::CScenarioPageLogic::OnNext); });
  connect(simulation, &QPushButton::clicked, this, [this] { Run(&pages::CScenarioPageLogic::OnSimulation); });
  connect(eventOn, &QPushButton::clicked, this, [this] { Run(&pages::CScenarioPageLogic::OnEventOn); });
  connect(clear, &QPushButton::clicked, this, [this] { Run(&pages::CScenarioPageLogic::OnClear); });
  connect(newScript, &QPushButton::clicked, this, [this] { Run(&pages::CScenarioPageLogic::OnNew); });
  connect(load, &QPushButton::clicked, this, [this] { Run(&pages::CScenarioPageLogic::OnLoad); });
  connect(save, &QPushButton::clicked, this, [this] { Run(&pages::CScenarioPageLogic::OnSave); });
  // Does not go through Run: the handler takes the expression's text, and the rows are not rebuilt
  // afterwards.
  connect(evaluate, &QPushButton::clicked, this, [this] {
    m_logic.OnEvaluate(expression->text().toStdString());
    ShowOutput();
  });
  // Both options are copied on each toggle, so the logic has the current choice without a read
  // before every command.
  connect(fastScenario, &QCheckBox::toggled, this, [this](bool on) { m_logic.fastScenario = on; });
  connect(onlyCheckParsing, &QCheckBox::toggled, this, [this](bool on) { m_logic.onlyCheckParsing = on; });

  list->onEndLabelEdit = [this](const LabelEdit& e) { OnEndLabelEdit(e); };
  list->onKeyDown = [this](QKeyEvent* e) { return OnListKey(e); };
  // The dropped paths go to the logic one by one in the order given, and the rows are rebuilt once
  // after the last.
  list->onDropFiles = [this](const QStringList& paths) {
    for (const QString& p : paths) m_logic.OnDropFile(p.toStdString());
    ShowRows();
  };

  // The manager's thread asks for a drain; the call runs here, queued.
  m_logic.SetOutputNotifier([this] {
    // With the page as context object, Qt runs the lambda on the page's thread and discards a call
    // still pending when the page is destroyed.
    QMetaObject::invokeMethod(
        this, [this] { DrainOutput(); }, Qt::QueuedConnection);
  });
  // Runs after the notifier is set, so output that starts here is already announced to the page.
  m_logic.OnInitDialog();
  ShowRows();
}

CScenarioPage::~CScenarioPage() {
  // An editor still open reports nothing to a page that is going.
  list->onEndLabelEdit = nullptr;
  list->onKeyDown = nullptr;
  list->onDropFiles = nullptr;
  // The manager's thread ends before the page it posts to.
  if (CScenarioManager* m = m_logic.Manager()) m->Shutdown();
}

bool CScenarioPage::eventFilter(QObject* watched, QEvent* event) {
  // The right click opens the editor when the button comes up, so that a
  // drop-down opened by it is not closed again by the same click.
  if (watched == list->viewport() && event->type() == QEvent::MouseButtonPress &&
      static_cast<QMouseEvent*>(event)->button() == Qt::RightButton)
    return true;
  if (watched == list->viewport() && event->type() == QEvent::MouseButtonRelease) {
    auto* me = static_cast<QMouseEvent*>(event);
    if (me->button() == Qt::RightButton) {
      QTreeWidgetItem* item = list->itemAt(me->position().toPoint());
      int column = list->columnAt(me->position().toPoint().x());
      if (item && column >= 0) {
        // The press was swallowed, so the list has not moved its current row; it is moved here
        // before the editor opens. A click beside the rows or columns opens nothing but is
        // consumed all the same.
        list->setCurrentItem(item);
        OpenEditor(list->indexOfTopLevelItem(item), column);
      }
      return true;
    }
  }
  return CToolPage::eventFilter(watched, event);
}

// The common path of the ten command buttons. Both views are refreshed whichever handler ran, so a
// handler need not report what it changed.
void CScenarioPage::Run(void (pages::CScenarioPageLogic::*handler)()) {
  (m_logic.*handler)();
  ShowRows();
  ShowOutput();
}

// Scans from the top, so the row numbers come out ascending; the paste in OnListKey relies on this
// when it takes the first as the topmost.
std::vector<int> CScenarioPage::SelectedItems() const {
  std::vector<int> out;
  for (int i = 0; i < list->topLevelItemCount(); ++i)
    if (list->topLevelItem(i)->isSelected()) out.push_back(i);
  return out;
}

void CScenarioPage::ShowRows() {
  // Selection and current row are saved as numbers, because clear deletes the items. They are
  // restored by position, not by content: with 2 and 5 selected and 4 rows left, row 2 is selected
  // again and 5 is dropped.
  std::vector<int> selected = SelectedItems();
  int current = list->currentItem() ? list->indexOfTopLevelItem(list->currentItem()) : -1;
  list->clear();
  int n = m_logic.ItemCount();
  for (int i = 0; i < n; ++i) {
    auto* item = new QTreeWidgetItem;
    for (int c = 0; c < 4; ++c) item->setText(c, Q(m_logic.ItemText(i, c)));
    QString tip = Q(m_logic.ToolTip(i));
    if (!tip.isEmpty())
      for (int c = 0; c < 4; ++c) item->setToolTip(c, tip);
    list->addTopLevelItem(item);
  }
  for (int i : selected)
    if (i < n) list->topLevelItem(i)->setSelected(true);
  // NoUpdate moves the current row alone; the default would replace the selection just restored
  // with this one row.
  if (current >= 0 && current < n) list->setCurrentItem(list->topLevelItem(current), 0, QItemSelectionModel::NoUpdate);
}

void CScenarioPage::ShowOutput() {
  SyncOutputPane(output, m_logic.Output());
  currentLine->setText(Q(m_logic.CurrentLine()));
}

void CScenarioPage::DrainOutput() {
  if (m_logic.DrainOutput()) ShowOutput();
}

void CScenarioPage::OpenEditor(int item, int column) {
  // The logic decides whether and how a cell can be edited. For a kind that is neither text nor
  // combo no editor opens.
  pages::CScenarioPageLogic::CellEditor e = m_logic.BeginEdit(item, column);
  if (e.kind == pages::CScenarioPageLogic::EDITOR_TEXT) {
    list->EditSubItem(item, column);
  } else if (e.kind == pages::CScenarioPageLogic::EDITOR_COMBO) {
    CInPlaceCombo* combo = list->ShowCellCombo(item, column);
    if (!combo) return;
    for (const auto& [name, code] : e.entries) combo->addItem(Q(name), code);
    combo->setCurrentIndex(e.selected);
    // The list drops down last, once its entries and the selected one are in place.
    if (e.dropDown) combo->showPopup();
  }
}

void CScenarioPage::OnEndLabelEdit(const LabelEdit& e) {
  // An edit that ends without text leaves the script as it was.
  if (!e.hasText) return;
  std::string text = e.text.toStdString();
  m_logic.EndEdit(e.row, e.column, text.c_str(), static_cast<int>(e.param));
  // The cell is drawn again from the logic, so it shows what the logic holds now and not
  // necessarily what was typed.
  ShowRows();
}

// Returns true for the keys it handles, even when there is no row to act on. Copy, cut and delete
// work on the whole selection, while Insert and the digit keys use the current row.
bool CScenarioPage::OnListKey(QKeyEvent* event) {
  QTreeWidgetItem* cur = list->currentItem();
  int item = cur ? list->indexOfTopLevelItem(cur) : -1;
  bool ctrl = event->modifiers() & Qt::ControlModifier;
  if (ctrl && event->key() == Qt::Key_C) {
    QApplication::clipboard()->setText(Q(m_logic.CopyItems(SelectedItems())));
    return true;
  }
  if (ctrl && event->key() == Qt::Key_X) {
    QApplication::clipboard()->setText(Q(m_logic.CopyItems(SelectedItems())));
    m_logic.DeleteItems(SelectedItems());
    // ShowRows restores selection by number, so without this the rows that moved up would be
    // selected: after cutting rows 2 and 3 of six, the former rows 4 and 5.
    list->clearSelection();
    ShowRows();
    return true;
  }
  if (ctrl && event->key() == Qt::Key_V) {
    std::vector<int> sel = SelectedItems();
    // Passes the topmost selected row, or -1 when none is selected.
    m_logic.Paste(QApplication::clipboard()->text().toStdString(), sel.empty() ? -1 : sel.front());
    ShowRows();
    return true;
  }
  // Other Ctrl combinations are left to the list, so Ctrl+1 does not open an editor.
  if (ctrl) return false;
  switch (event->key()) {
    case Qt::Key_Insert:
      if (item < 0) return true;
      m_logic.InsertEmptyRow(item);
      ShowRows();
      return true;
    case Qt::Key_Delete:
      m_logic.DeleteItems(SelectedItems());
      list->clearSelection();
      ShowRows();
      return true;
    case Qt::Key_1:
    case Qt::Key_2:
    case Qt::Key_3:
      // The digit is the column number: key 2 opens column 2, Command. Column 0, Num, has no key.
      if (item >= 0) OpenEditor(item, event->key() - Qt::Key_0);
      return true;
    default: return false;
  }
}

}  // namespace mendrel::window

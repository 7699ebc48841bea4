#include "InventoryPageWidget.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <algorithm>

#include "FindItemDlg.h"
#include "ItemBufferDlg.h"
#include "mendrel/pages/ToolState.h"

namespace mendrel::window {

CPageInvenData::CPageInvenData(QWidget* parent, CTable& table, CStringTable* colors, pages::IToolPrompt& prompt)
    : QWidget(parent), m_Logic(table, colors, prompt) {
  setWindowTitle("Item Info");
  auto* grid = new QGridLayout(this);
  m_pList = new QTreeWidget(this);
  m_pList->setAccessibleName("Items");
  m_pList->setRootIsDecorated(false);
  m_pList->setSelectionMode(QAbstractItemView::ExtendedSelection);
  m_pList->setHeaderLabels({"Item Name", "Amount", "Number"});
  m_pList->setColumnWidth(0, 130);
  m_pList->setColumnWidth(1, 80);
  m_pList->setColumnWidth(2, 80);
  m_pList->header()->setSectionsClickable(true);
  m_pList->setContextMenuPolicy(Qt::CustomContextMenu);
  m_pInfo = new QPlainTextEdit(this);
  m_pInfo->setReadOnly(true);
  m_pInfo->setAccessibleName("Description");
  m_pInfo->setLineWrapMode(QPlainTextEdit::NoWrap);
  m_pInfo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  m_pInfo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  auto* group = new QGroupBox("Item Function", this);
  auto* buttons = new QHBoxLayout(group);
  m_pMove = itemui::Button("&Move", group);
  m_pCopy = itemui::Button("&Copy", group);
  m_pDelete = itemui::Button("&Delete", group);
  m_pOpen = itemui::Button("&Open", group);
  for (QPushButton* b : {m_pMove, m_pCopy, m_pDelete, m_pOpen}) buttons->addWidget(b);
  grid->addWidget(m_pList, 0, 0);
  grid->addWidget(m_pInfo, 0, 1);
  grid->addWidget(group, 1, 0, 1, 2);
  // The three columns of the list stay in view beside the description.
  m_pList->setMinimumWidth(310);
  grid->setColumnStretch(0, 3);
  grid->setColumnStretch(1, 2);
  setTabOrder(m_pList, m_pInfo);
  setTabOrder(m_pInfo, m_pMove);
  setTabOrder(m_pMove, m_pCopy);
  setTabOrder(m_pCopy, m_pDelete);
  setTabOrder(m_pDelete, m_pOpen);

  m_pFind = new CDlgFindItem(this, m_Logic.Finder());
  m_pFind->SetList(this);
  m_Logic.SetView(this);
  m_pList->viewport()->installEventFilter(this);

  connect(m_pList, &QTreeWidget::itemSelectionChanged, this, [this] { OnSelection(); });
  // The operator's click or key moves the selection mark, as the finder does.
  connect(m_pList, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current) {
    if (!m_bFilling) m_Logic.OnMarkRow(current ? m_pList->indexOfTopLevelItem(current) : -1);
  });
  connect(m_pList, &QTreeWidget::itemPressed, this,
          [this](QTreeWidgetItem* item) { m_Logic.OnMarkRow(m_pList->indexOfTopLevelItem(item)); });
  connect(m_pList->header(), &QHeaderView::sectionClicked, this, [this](int c) { m_Logic.OnColumnClick(c); });
  connect(m_pList, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    if (QMenu* menu = ContextMenu()) menu->popup(m_pList->viewport()->mapToGlobal(at));
  });
  connect(m_pMove, &QPushButton::clicked, this, [this] { m_Logic.OnMove(SelectedRows()); });
  connect(m_pCopy, &QPushButton::clicked, this, [this] { m_Logic.OnCopy(SelectedRows()); });
  connect(m_pDelete, &QPushButton::clicked, this, [this] { m_Logic.OnDelete(SelectedRows()); });
  connect(m_pOpen, &QPushButton::clicked, this, [this] { m_Logic.OnOpen(); });
  SetLevel(pages::ToolState().Level());
  resize(640, 360);
}

CPageInvenData::~CPageInvenData() {
  // Override cursors belong to the whole application; without this, a widget destroyed in mid-drag
  // would leave the drag cursor behind.
  if (m_bDragging) QApplication::restoreOverrideCursor();
  // m_Logic is a member and is destroyed after this body, so it must stop calling a view that is
  // going away.
  m_Logic.SetView(nullptr);
}

void CPageInvenData::SetLevel(int level) { m_Logic.SetLevel(level); }

void CPageInvenData::CommandsChanged() {
  bool on = m_Logic.CommandsEnabled();
  for (QPushButton* b : {m_pMove, m_pOpen, m_pDelete, m_pCopy}) b->setEnabled(on);
}

QMenu* CPageInvenData::ContextMenu() {
  // Tested at each call, because the menu is kept once built and the commands may have been
  // switched off since.
  if (!m_Logic.CommandsEnabled()) return nullptr;
  // Built on first use and then reused; the actions read the selection when they are triggered,
  // not when the menu is made.
  if (!m_pMenu) {
    m_pMenu = new QMenu(this);
    m_pMenu->addAction("Open(&O)", this, [this] { m_Logic.OnOpen(); });
    m_pMenu->addAction("Move(&M)", this, [this] { m_Logic.OnMove(SelectedRows()); });
    m_pMenu->addAction("Copy(&C)", this, [this] { m_Logic.OnCopy(SelectedRows()); });
    m_pMenu->addAction("Delete(&D)", this, [this] { m_Logic.OnDelete(SelectedRows()); });
    m_pMenu->addAction("Find(&F)", this, [this] { OnFind(); });
  }
  return m_pMenu;
}

void CPageInvenData::OnFind() { m_pFind->exec(); }

std::vector<int> CPageInvenData::SelectedRows() const {
  std::vector<int> rows;
  for (QTreeWidgetItem* i : m_pList->selectedItems()) rows.push_back(m_pList->indexOfTopLevelItem(i));
  // Qt doesn't promise list order for selectedItems(). Rows picked as 5, then 2, come out as {2,
  // 5}, so front() is the topmost.
  std::sort(rows.begin(), rows.end());
  return rows;
}

std::vector<const ITEMDATA*> CPageInvenData::RowItems() const { return m_Logic.RowItems(); }

void CPageInvenData::RowsChanged() {
  m_bFilling = true;
  m_pList->setUpdatesEnabled(false);
  m_pList->clear();
  for (const auto& r : m_Logic.Rows()) {
    auto* item = new QTreeWidgetItem(m_pList);
    for (int c = 0; c < 3; ++c) item->setText(c, QString::fromStdString(r.text[c]));
  }
  m_pList->setUpdatesEnabled(true);
  m_bFilling = false;
}

void CPageInvenData::OnSelection() {
  if (m_bFilling) return;
  std::vector<int> rows = SelectedRows();
  // An emptied selection leaves the last description standing.
  if (rows.empty()) return;
  // With several rows selected, the topmost one is described.
  itemui::SetText(m_pInfo, m_Logic.ShowItemInfo(rows.front()));
}

bool CPageInvenData::eventFilter(QObject* watched, QEvent* e) {
  if (watched != m_pList->viewport()) return QWidget::eventFilter(watched, e);
  const QEvent::Type type = e->type();
  // The cast below is valid for mouse events, so other types must leave here.
  if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
    return QWidget::eventFilter(watched, e);
  auto* me = static_cast<QMouseEvent*>(e);
  switch (type) {
    case QEvent::MouseButtonPress:
      // A drag can start from the left button on a row; a press on empty space or with another
      // button clears the flag.
      m_bPressed = me->button() == Qt::LeftButton && m_pList->itemAt(me->position().toPoint());
      m_PressAt = me->position().toPoint();
      break;
    case QEvent::MouseMove:
      // The press becomes a drag once the pointer has moved far enough, counted as horizontal plus
      // vertical distance. With a start distance of 10, a move of 6 across and 4 down is enough.
      if (m_bPressed && !m_bDragging &&
          (me->position().toPoint() - m_PressAt).manhattanLength() >= QApplication::startDragDistance()) {
        m_bDragging = true;
        // The grab keeps the moves and the release coming here when the pointer is over other
        // windows; the release branch gives it back.
        m_pList->viewport()->grabMouse();
        // Pushes one cursor on the application's stack. Later moves change that entry, and the
        // release or the destructor pops it.
        QApplication::setOverrideCursor(Qt::DragMoveCursor);
      }
      // Tested apart from the block above, so the move that starts the drag also sets the right
      // cursor.
      if (m_bDragging) {
        // Over this list or the item buffer's list the drag may end; elsewhere not.
        QWidget* over = QApplication::widgetAt(me->globalPosition().toPoint());
        bool target = false;
        // widgetAt() gives the innermost widget, such as a list's viewport, so the parents are
        // climbed until a list is met. Over no widget of this application the loop doesn't run and
        // the cursor is the forbidden one.
        for (QWidget* w = over; w && !target; w = w->parentWidget()) {
          target = w == m_pList;
          if (CDlgItemBuffer* b = ItemBufferWindow()) target = target || w == static_cast<QWidget*>(b->m_pList);
        }
        QApplication::changeOverrideCursor(target ? Qt::DragMoveCursor : Qt::ForbiddenCursor);
        // Swallowed, so the list doesn't change its selection during the drag.
        return true;
      }
      break;
    case QEvent::MouseButtonRelease:
      m_bPressed = false;
      if (m_bDragging) {
        m_bDragging = false;
        m_pList->viewport()->releaseMouse();
        QApplication::restoreOverrideCursor();
        return true;
      }
      break;
    default: break;
  }
  return QWidget::eventFilter(watched, e);
}

void CPageInvenData::keyPressEvent(QKeyEvent* e) {
  // As a page inside a host this is no window, and Escape goes on to the parent instead of hiding
  // the page.
  if (e->key() == Qt::Key_Escape && isWindow()) {
    hide();
    return;
  }
  QWidget::keyPressEvent(e);
}

}  // namespace mendrel::window

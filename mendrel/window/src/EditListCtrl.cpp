/*
 * Opens an edit box or combo over one cell of a tree list and reports the outcome when that editor
 * loses the focus. Losing focus is the single way an edit ends: Return, Escape, a picked entry,
 * the mouse wheel and a newly opened editor all work by moving the focus. The editor then detaches
 * itself through EditorGone, hides, schedules its deletion and calls Report, which forwards to the
 * owner's callback. The list does not write the new text into the cell; that is left to the owner.
 */
#include "EditListCtrl.h"

#include <QAbstractItemView>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>

namespace mendrel::window {

namespace {

// The keys that end an in-place edit: Escape cancels it, Return or Enter
// keeps it. Either hands the focus back to the list, and is taken here, so
// the dialog's default button never sees it.
bool EndsEdit(QKeyEvent* event, QWidget* list, bool* cancelled) {
  int key = event->key();
  if (key != Qt::Key_Escape && key != Qt::Key_Return && key != Qt::Key_Enter) return false;
  // Must be set before the focus moves, because setFocus can run the editor's focusOutEvent at
  // once, and that reads the flag.
  if (key == Qt::Key_Escape) *cancelled = true;
  list->setFocus();
  event->accept();
  return true;
}

}  // namespace

// A child of the viewport, not of the list, so that the rectangle from PlaceCell applies to it
// unchanged.
CInPlaceEdit::CInPlaceEdit(CEditListCtrl* list, int row, int column, const QString& text)
    : QLineEdit(list->viewport()), m_list(list), m_row(row), m_column(column), m_initial(text) {
  setObjectName("InPlaceEdit");
  setAccessibleName(list->headerItem() ? list->headerItem()->text(column) : QString());
  setFont(list->font());
  setFrame(true);
  setText(text);
  // The caret at the start with nothing selected, as the cell was.
  setCursorPosition(0);
  deselect();
}

// Grows the box with its text, up to the viewport's right edge, and does not shrink it. Text 60
// pixels wide needs 60 + 5 + 8 = 73; at x 100 in a viewport of 150 it gets 50.
void CInPlaceEdit::Widen() {
  int need = QFontMetrics(m_list->font()).horizontalAdvance(text()) + 5 + 2 * 4;
  int maxRight = m_list->viewport()->width();
  if (width() < need) resize(std::min(need, maxRight - x()), height());
}

void CInPlaceEdit::keyPressEvent(QKeyEvent* event) {
  if (EndsEdit(event, m_list, &m_cancelled)) return;
  QLineEdit::keyPressEvent(event);
  // QLineEdit leaves keys it does not use unaccepted; accepting them here keeps them from
  // travelling up to the list.
  event->accept();
  Widen();
}

void CInPlaceEdit::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  // Hiding the editor or a later focus change can bring this event again; the flag holds it to one
  // report.
  if (m_reported) return;
  m_reported = true;
  LabelEdit e;
  e.id = LabelEdit::kEditId;
  e.row = m_row;
  e.column = m_column;
  e.hasText = !m_cancelled;
  if (!m_cancelled) {
    e.text = text();
    e.textSize = static_cast<int>(e.text.toUtf8().size());
  }
  // Detached before the report, so the owner's callback finds no open editor and may open the next
  // one. Deletion is deferred because this object's own event handler is still running.
  m_list->EditorGone(this);
  hide();
  deleteLater();
  m_list->Report(e);
}

CInPlaceCombo::CInPlaceCombo(CEditListCtrl* list, int row, int column)
    : QComboBox(list->viewport()), m_list(list), m_row(row), m_column(column) {
  setObjectName("InPlaceCombo");
  setAccessibleName(list->headerItem() ? list->headerItem()->text(column) : QString());
  setFont(list->font());
  setEditable(false);
  setMaxVisibleItems(30);
}

void CInPlaceCombo::showPopup() {
  m_popupOpen = true;
  QComboBox::showPopup();
}

void CInPlaceCombo::hidePopup() {
  // Cleared before the focus moves; otherwise focusOutEvent would take the change for part of the
  // open drop-down and not end the edit.
  m_popupOpen = false;
  QComboBox::hidePopup();
  // Picking an entry ends the edit at once.
  m_list->setFocus();
}

void CInPlaceCombo::keyPressEvent(QKeyEvent* event) {
  if (!EndsEdit(event, m_list, &m_cancelled)) QComboBox::keyPressEvent(event);
}

void CInPlaceCombo::focusOutEvent(QFocusEvent* event) {
  // The drop-down list taking the focus is part of the edit.
  if (event->reason() == Qt::PopupFocusReason || m_popupOpen) {
    QComboBox::focusOutEvent(event);
    return;
  }
  int selected = currentIndex();
  QComboBox::focusOutEvent(event);
  if (m_reported) return;
  m_reported = true;
  m_list->EditorGone(this);
  hide();
  deleteLater();
  if (selected < 0) return;  // nothing chosen: nothing to report
  LabelEdit e;
  e.id = LabelEdit::kComboId;
  e.row = m_row;
  e.column = m_column;
  e.hasText = !m_cancelled;
  if (!m_cancelled) {
    e.text = itemText(selected);
    e.textSize = static_cast<int>(e.text.toUtf8().size());
  }
  // The entry's data value is sent even after Escape, when hasText is false, so the owner must
  // check hasText first.
  e.hasParam = true;
  e.param = static_cast<intptr_t>(itemData(selected).toLongLong());
  m_list->Report(e);
}

CEditListCtrl::CEditListCtrl(QWidget* parent, bool withAddList) : QTreeWidget(parent) {
  setRootIsDecorated(false);
  setUniformRowHeights(true);
  setAllColumnsShowFocus(true);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setDragDropMode(QAbstractItemView::DropOnly);  // rows are never dragged
  setAcceptDrops(true);
  viewport()->setAcceptDrops(true);
  header()->setStretchLastSection(true);
  if (withAddList) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    m_checkBoxes = true;
    if (columnCount() < 1) setColumnCount(1);
    InsertRow(-1, kAddListText, 0);
  }
}

CEditListCtrl::~CEditListCtrl() {
  onEndLabelEdit = nullptr;
  onDropFiles = nullptr;
  onKeyDown = nullptr;
}

int CEditListCtrl::InsertRow(int index, const QString& text, int lastColumn) {
  int count = topLevelItemCount();
  // A negative or too large index means the end: with 3 rows, both -1 and 7 give 3.
  int at = index < 0 || index > count ? count : index;
  auto* item = new QTreeWidgetItem;
  if (m_checkBoxes) item->setCheckState(0, Qt::Unchecked);
  insertTopLevelItem(at, item);
  if (lastColumn < 0) return at;
  if (lastColumn == 0) {
    item->setText(0, text);
    return at;
  }
  for (int c = 1; c < lastColumn; ++c) item->setText(c, QString());
  // The row has been inserted by now and stays, although the result is 0.
  if (lastColumn >= columnCount()) return 0;
  item->setText(lastColumn, text);
  return 1;
}

// With mask 4, setting bit 1 returns 5, setting it again returns 1, and clearing it returns 1 and
// leaves 4.
int CEditListCtrl::SetColumnEditable(int bit, int operation) {
  if (operation == 1) {
    if (m_mask & bit) return 1;
    m_mask |= bit;
    return m_mask;
  }
  if (operation == 0) {
    bool was = (m_mask & bit) != 0;
    m_mask &= ~bit;
    return was ? 1 : 0;
  }
  return 0;
}

QRect CEditListCtrl::PlaceCell(int row, int column) {
  QTreeWidgetItem* item = row >= 0 ? topLevelItem(row) : nullptr;
  if (item == nullptr || column < 0 || column >= columnCount()) return QRect();
  // Brought into view up and down only; the columns are placed below.
  int h = horizontalScrollBar()->value();
  scrollToItem(item, QAbstractItemView::EnsureVisible);
  // scrollToItem may also move the columns, so the old horizontal position is put back.
  horizontalScrollBar()->setValue(h);
  QRect cell = visualItemRect(item);
  int left = header()->sectionViewportPosition(column);
  int client = viewport()->width();
  if (left < 0 || left > client) {
    // Scroll so that the cell starts at the left edge of the list.
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() + left);
    // Read again because the scroll bar stops at its ends: a column at -30 moves to 0, but one far
    // to the right may not get all the way to the left edge.
    left = header()->sectionViewportPosition(column);
    if (left < 0 || left > client) left = 0;
  }
  int right = std::min(left + columnWidth(column), client);
  // Cut at the viewport's edge: left 180 and width 80 in a viewport of 200 give 20. The minimum of
  // 8 keeps a sliver from becoming an empty rectangle, which callers take as a missing cell.
  return QRect(left, cell.top(), std::max(right - left, 8), cell.height());
}

CInPlaceEdit* CEditListCtrl::EditSubItem(int row, int column) {
  QRect r = PlaceCell(row, column);
  if (r.isEmpty()) return nullptr;
  auto* edit = new CInPlaceEdit(this, row, column, topLevelItem(row)->text(column));
  edit->setAlignment(static_cast<Qt::Alignment>(headerItem()->textAlignment(column)) | Qt::AlignVCenter);
  edit->setGeometry(r);
  edit->show();
  // A new editor takes the focus: the old one reports and closes first.
  edit->setFocus(Qt::OtherFocusReason);
  // Set after the focus has moved, when the previous editor has already cleared its own entry.
  m_editor = edit;
  return edit;
}

CInPlaceCombo* CEditListCtrl::ShowCellCombo(int row, int column) {
  QRect r = PlaceCell(row, column);
  if (r.isEmpty()) return nullptr;
  auto* combo = new CInPlaceCombo(this, row, column);
  // A combo may need more height than a row, so it can reach over the row below.
  combo->setGeometry(r.left(), r.top(), r.width(), std::max(r.height(), combo->sizeHint().height()));
  combo->show();
  combo->setFocus(Qt::OtherFocusReason);
  m_editor = combo;
  return combo;
}

void CEditListCtrl::Report(const LabelEdit& edit) {
  if (onEndLabelEdit) onEndLabelEdit(edit);
}

void CEditListCtrl::EditorGone(QWidget* editor) {
  // The comparison keeps an older editor that closes late from clearing the entry of a newer one.
  if (m_editor == editor) m_editor = nullptr;
}

void CEditListCtrl::wheelEvent(QWheelEvent* event) {
  // The open editor closes (and reports) before the rows move under it.
  if (!hasFocus()) setFocus(Qt::MouseFocusReason);
  QTreeWidget::wheelEvent(event);
}

void CEditListCtrl::keyPressEvent(QKeyEvent* event) {
  // The owner sees the key first; the list's own navigation runs only if it is not taken.
  if (onKeyDown && onKeyDown(event)) {
    event->accept();
    return;
  }
  QTreeWidget::keyPressEvent(event);
}

void CEditListCtrl::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls())
    event->acceptProposedAction();
  else
    event->ignore();
}

void CEditListCtrl::dragMoveEvent(QDragMoveEvent* event) {
  // Accepts anywhere on the list, without the base class's check of the item under the pointer.
  if (event->mimeData()->hasUrls())
    event->acceptProposedAction();
  else
    event->ignore();
}

// The base class is not called, so a drop adds no rows by itself. URLs that are not local files
// are left out, and the owner is not called when none remain.
void CEditListCtrl::dropEvent(QDropEvent* event) {
  QStringList paths;
  for (const QUrl& url : event->mimeData()->urls())
    if (url.isLocalFile()) paths << url.toLocalFile();
  event->acceptProposedAction();
  if (!paths.isEmpty() && onDropFiles) onDropFiles(paths);
}

}  // namespace mendrel::window

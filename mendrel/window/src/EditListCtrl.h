// A report list whose cells are edited where they stand. On the owner's
// request it opens an edit box (CInPlaceEdit) or a drop-down list
// (CInPlaceCombo) exactly over one cell; when that editor loses the focus it
// reports the cell's new text to the owner once (no text when the edit was
// cancelled with Escape) and goes away. The owner decides which cells may be
// edited, which editor a cell gets, what a combo offers and what to do with
// the result; the control only places the editors and reports. Files dropped
// on the list are handed to the owner. User-interface thread only.
#pragma once
#include <QComboBox>
#include <QLineEdit>
#include <QStringList>
#include <QTreeWidget>
#include <cstdint>
#include <functional>

namespace mendrel::window {

// The end of an edit, as the list view's end-of-label-edit notification
// carried it.
struct LabelEdit {
  static constexpr int kEditId = 4660;   // CInPlaceEdit
  static constexpr int kComboId = 4661;  // CInPlaceCombo
  int id = 0;                            // the editor's identifier
  int row = -1;
  int column = -1;
  bool hasText = false;  // false: cancelled with Escape
  QString text;
  int textSize = 0;       // bytes of the text (UTF-8)
  bool hasParam = false;  // combo only
  intptr_t param = 0;     // the chosen entry's data value
};

class CEditListCtrl;

class CInPlaceEdit : public QLineEdit {
 public:
  CInPlaceEdit(CEditListCtrl* list, int row, int column, const QString& text);
  int Row() const { return m_row; }
  int Column() const { return m_column; }
  bool Cancelled() const { return m_cancelled; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void Widen();
  CEditListCtrl* m_list;
  int m_row, m_column;
  QString m_initial;
  bool m_cancelled = false;
  bool m_reported = false;
};

class CInPlaceCombo : public QComboBox {
 public:
  CInPlaceCombo(CEditListCtrl* list, int row, int column);
  int Row() const { return m_row; }
  int Column() const { return m_column; }
  void showPopup() override;
  void hidePopup() override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  CEditListCtrl* m_list;
  int m_row, m_column;
  bool m_cancelled = false;
  bool m_reported = false;
  bool m_popupOpen = false;
};

class CEditListCtrl : public QTreeWidget {
 public:
  static constexpr const char* kAddListText = "Add List";

  // withAddList: the list is made here rather than taken from a dialog: one
  // row selected at a time, a check box on every row, and its final "Add
  // List" row at once.
  explicit CEditListCtrl(QWidget* parent = nullptr, bool withAddList = false);
  // An editor still open when the list goes reports to nobody.
  ~CEditListCtrl() override;

  // An edit box over the cell with the cell's text; null (nothing opened)
  // when the row does not exist.
  CInPlaceEdit* EditSubItem(int row, int column);
  // An empty drop-down list over the cell; the caller adds the entries,
  // selects the cell's one and may drop it down. Null as above.
  CInPlaceCombo* ShowCellCombo(int row, int column);
  // Inserts a row at index (-1: after the last) whose column 0 is empty.
  // lastColumn 0: text goes into column 0, returns the row; lastColumn n > 0:
  // columns 1..n-1 empty, column n the text, returns whether that worked;
  // negative: only the empty row, returns its index.
  int InsertRow(int index, const QString& text, int lastColumn);
  // Operation 1 sets the bit (returns the new mask, or 1 when it was set
  // already); 0 clears it (returns whether it was set); others do nothing.
  int SetColumnEditable(int bit, int operation);
  bool IsColumnEditable(int bit) const { return (m_mask & bit) != 0; }
  // The editor open now, if any.
  QWidget* OpenEditor() const { return m_editor; }

  // What the owner hears.
  std::function<void(const LabelEdit&)> onEndLabelEdit;
  std::function<void(const QStringList& localPaths)> onDropFiles;
  // A key on the list; true when the owner took it.
  std::function<bool(QKeyEvent*)> onKeyDown;

  // Called by the editors.
  void Report(const LabelEdit& edit);
  void EditorGone(QWidget* editor);

 protected:
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  // The cell's rectangle in viewport coordinates, the list scrolled so that
  // it starts inside; empty when the row does not exist.
  QRect PlaceCell(int row, int column);

  int32_t m_mask = 0;
  QWidget* m_editor = nullptr;
  bool m_checkBoxes = false;
};

}  // namespace mendrel::window

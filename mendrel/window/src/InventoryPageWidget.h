// "Item Info" (logic: pages::CInvenData): a host's item slots as a list, the
// selected item's description, and the item functions. The character sheet
// shows it as a page over the working character's 120 slots; the account
// page shows it as a window of its own over the common stash. The host:
//   auto* inven = new CPageInvenData(parent, ToolState().Tables(), &ToolState().ColorStrings(), prompt);
//   inven->Logic().SetSlots(slots, bytes);
//   inven->Logic().SetGrowthList(&growthList);
//   inven->Logic().RegisterArea("Stash", stash, 3136);   // places of the item buffer
//   inven->Logic().ShowItems();
// Escape hides it. User-interface thread only.
#pragma once
#include <QWidget>
#include <memory>

#include "mendrel/pages/InventoryPage.h"

class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;

namespace mendrel::window {

class CDlgFindItem;

class CPageInvenData : public QWidget, public pages::IInventoryView {
 public:
  CPageInvenData(QWidget* parent, CTable& table, CStringTable* colors, pages::IToolPrompt& prompt);
  ~CPageInvenData() override;

  pages::CInvenData& Logic() { return m_Logic; }
  // The operator's level: below Editor the item functions are off.
  void SetLevel(int level);
  // The rows selected, top to bottom in the list's order.
  std::vector<int> SelectedRows() const;
  std::vector<const ITEMDATA*> RowItems() const;
  int SelectionMark() const { return m_Logic.SelectionMark(); }
  // The popup menu of a right click (null below Editor).
  QMenu* ContextMenu();
  void OnFind();

  // IInventoryView
  void RowsChanged() override;
  void CommandsChanged() override;
  bool Dragging() const { return m_bDragging; }

  QTreeWidget* m_pList;
  QPlainTextEdit* m_pInfo;
  QPushButton *m_pMove, *m_pCopy, *m_pDelete, *m_pOpen;
  CDlgFindItem* m_pFind;

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  // The drag of a row: cursor feedback only, no item changes hands.
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void OnSelection();

  pages::CInvenData m_Logic;
  bool m_bFilling = false;
  QMenu* m_pMenu = nullptr;
  bool m_bPressed = false;
  bool m_bDragging = false;
  QPoint m_PressAt;
};

}  // namespace mendrel::window

// The inventory page (window: CPageInvenData, "Item Info"): a host's block of
// 64-byte item slots as rows, the selected item's description, and, for
// Editors and Directors, deleting items and handing them to the item buffer.
// The page never owns the slots: it works on the host's block in place, and
// the host stores its record whole. The host also owns the growth list.
//
// Hosts: the character sheet (the 120 slots of CHARDATA::items, 7,680 bytes)
// and the account page (the 50 common stash slots, 3,200 bytes). A host:
//   inven.SetSlots(slots, bytes); inven.SetGrowthList(&growthList);
//   inven.RegisterArea("Stash", stashSlots, 3136);   // with the item buffer
//   inven.ShowItems();
// and inven.RemoveAreas() before its slots go away.
//
// User-interface thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "mendrel/data/StringTable.h"
#include "mendrel/data/Table.h"
#include "mendrel/pages/FindItem.h"
#include "mendrel/pages/ItemBuffer.h"
#include "mendrel/pages/ToolPrompt.h"
#include "mendrel/records/ItemData.h"

namespace mendrel::pages {

// What the page's window does for it.
class IInventoryView {
 public:
  virtual ~IInventoryView() = default;
  // The rows changed: show Rows() again.
  virtual void RowsChanged() = 0;
  // The operator level changed: enable the commands as CommandsEnabled() says.
  virtual void CommandsChanged() {}
};

class CInvenData : public IItemAreaOwner {
 public:
  struct Row {
    ITEMDATA* slot;
    std::string text[3];  // "Item Name", "Amount", "Number" (UTF-8)
  };

  CInvenData(CTable& table, CStringTable* colors, IToolPrompt& prompt);
  ~CInvenData() override;

  void SetView(IInventoryView* view) { m_pView = view; }
  // The block: first slot and size in bytes (count = size / 64). Null: none.
  void SetSlots(ITEMDATA* block, int32_t sizeBytes);
  // The host's list of the block's growth records.
  void SetGrowthList(std::vector<GROWTHITEM>* list) { m_pGrowthList = list; }
  void SetItemBuffer(CItemBuffer* buffer) { m_pBuffer = buffer; }
  CItemBuffer* ItemBuffer() const { return m_pBuffer; }
  // The operator level: below 3 the four buttons and the menu are off.
  // Hosts set it again for each record they show, and the page may have been
  // made under another login, so the view is told every time.
  void SetLevel(int level) {
    m_nLevel = level;
    if (m_pView) m_pView->CommandsChanged();
  }
  bool CommandsEnabled() const { return m_nLevel >= 3; }

  // Registers an area of the host's slots with the process's item buffer as
  // this page's, and links the page to it. 0 when there is no buffer.
  int RegisterArea(const char* name, ITEMDATA* slots, int32_t sizeBytes);
  // Removes this page's areas from the linked buffer.
  void RemoveAreas();

  // Rebuilds the rows from the block.
  void ShowItems();
  const std::vector<Row>& Rows() const { return m_Rows; }
  std::vector<const ITEMDATA*> RowItems() const;
  // The description of the first selected row (reports unknown items and
  // options); "" when nothing is selected.
  std::string ShowItemInfo(int row);
  // The growth record of a growth item in the host's list, or null.
  const GROWTHITEM* GrowthOf(const ITEMDATA& item) const;

  // The commands on the selected rows (row indexes, top to bottom).
  void OnMove(const std::vector<int>& selection);
  void OnCopy(const std::vector<int>& selection);
  void OnDelete(const std::vector<int>& selection);
  void OnOpen();
  // Sorts the rows by the column's text, byte by byte; each call turns the
  // direction for the next (ascending first).
  void OnColumnClick(int column);
  CFindItem& Finder() { return m_Find; }

  // The list's selection mark: the row the operator last clicked or moved to
  // with the keys, or the row "Find Next" found; -1 for none. Changed rows
  // clear it.
  int SelectionMark() const { return m_nMark; }
  // The operator made `row` the mark (a click, a key); -1 for none.
  void OnMarkRow(int row);
  // "Find Next" of the Find Item dialog, with the values it took: the search
  // starts after the mark; the row found becomes the mark, and none clears
  // it, so the next search starts at the first row. The row, or -1.
  int FindNext();

  // The "Number" column's text of a slot index.
  static std::string AreaText(int slotIndex);

  // IItemAreaOwner
  void OnItemRefresh() override;
  int OnItemGrowth(const GROWTHITEM& growth) override;

 private:
  void Hand(const std::vector<int>& selection, bool move);
  void Changed();

  CTable& m_Table;
  CStringTable* m_pColors;
  IToolPrompt& m_Prompt;
  IInventoryView* m_pView = nullptr;
  ITEMDATA* m_pBlock = nullptr;
  int32_t m_nCount = 0;
  std::vector<GROWTHITEM>* m_pGrowthList = nullptr;
  CItemBuffer* m_pBuffer = nullptr;
  int m_nLevel = 0;
  bool m_bAscending = true;
  int m_nMark = -1;
  std::vector<Row> m_Rows;
  CFindItem m_Find;
};

}  // namespace mendrel::pages

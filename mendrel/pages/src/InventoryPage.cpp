/*
 * Lists the filled slots of an item block as text rows and moves, copies or deletes the items
 * behind them. The block belongs to someone else: each row points at its slot, so deleting a row's
 * item clears the slot in place, while sorting reorders only the rows. SetSlots has to come before
 * ShowItems, which builds the rows. Changes to the rows end in Changed, which drops the marked row
 * and tells the view.
 */
#include "mendrel/pages/InventoryPage.h"

#include <algorithm>
#include <cstring>

#include "mendrel/pages/ItemText.h"
#include "platform/Text.h"

namespace mendrel::pages {

CInvenData::CInvenData(CTable& table, CStringTable* colors, IToolPrompt& prompt)
    : m_Table(table), m_pColors(colors), m_Prompt(prompt), m_Find(prompt) {}

CInvenData::~CInvenData() {
  // The buffer must never place into slots whose page is gone.
  if (CItemBuffer* b = GetItemBuffer()) b->RemoveAreas(this);
}

void CInvenData::SetSlots(ITEMDATA* block, int32_t sizeBytes) {
  m_pBlock = block;
  // Counts whole items only; a null block or a size of 0 or less gives no slots. Existing rows
  // keep pointing into the former block until ShowItems runs again.
  m_nCount = block && sizeBytes > 0 ? sizeBytes / static_cast<int32_t>(sizeof(ITEMDATA)) : 0;
}

int CInvenData::RegisterArea(const char* name, ITEMDATA* slots, int32_t sizeBytes) {
  CItemBuffer* b = GetItemBuffer();
  if (!b) return 0;
  if (!b->RegisterArea(this, name, slots, sizeBytes)) return 0;
  // Remembered only once the area is registered, so OnOpen does nothing before that. Hand asks for
  // the buffer afresh and does not depend on it.
  m_pBuffer = b;
  return 1;
}

void CInvenData::RemoveAreas() {
  if (CItemBuffer* b = GetItemBuffer()) b->RemoveAreas(this);
}

// Takes the slot's index in the block, not the row number. Slot 52 lies between the quick slots
// and the stash and is shown as "52", as is any number outside the ranges.
std::string CInvenData::AreaText(int i) {
  if (i >= 0 && i <= 12) return "Equipment";
  if (i >= 13 && i <= 48) return "Inventory";
  if (i >= 49 && i <= 51) return "QuickSlot";
  if (i >= 53 && i <= 102) return "Stash";
  return std::to_string(i);
}

void CInvenData::ShowItems() {
  if (!m_pBlock) {
    m_Prompt.MessageBox("Item is nothing.", "", BUTTONS_OK);
    return;
  }
  m_Rows.clear();
  bool reported = false;
  for (int i = 0; i < m_nCount; ++i) {
    ITEMDATA* slot = &m_pBlock[i];
    if (slot->id == 0) continue;
    Row r;
    r.slot = slot;
    BASEITEM base;
    if (m_Table.FindItem(slot->id, &base)) {
      r.text[0] = platform::Cp949ToUtf8(platform::FieldText(base.name, sizeof base.name));
    } else {
      r.text[0] = "(Undefined Item)";
      // An unknown item keeps its row, so it can still be moved or deleted. The message appears
      // once per pass, however many there are.
      if (!reported) m_Prompt.MessageBox("Not found item (version check)", "error", BUTTONS_OK);
      reported = true;
    }
    r.text[1] = std::to_string(slot->amount);
    r.text[2] = AreaText(i);
    m_Rows.push_back(std::move(r));
  }
  Changed();
}

std::vector<const ITEMDATA*> CInvenData::RowItems() const {
  std::vector<const ITEMDATA*> v;
  for (const Row& r : m_Rows) v.push_back(r.slot);
  return v;
}

// Returns the first match as a pointer into the growth list, so use it before the list changes.
const GROWTHITEM* CInvenData::GrowthOf(const ITEMDATA& item) const {
  if (!IsGrowthItemId(item.id) || !m_pGrowthList) return nullptr;
  for (const GROWTHITEM& g : *m_pGrowthList)
    if (GrowthBelongsTo(g, item)) return &g;
  return nullptr;
}

std::string CInvenData::ShowItemInfo(int row) {
  if (row < 0 || row >= static_cast<int>(m_Rows.size()) || !m_Rows[row].slot) return std::string();
  const ITEMDATA& item = *m_Rows[row].slot;
  BASEITEM base{};
  OPTIONS options[8];
  LookUpForDescription(m_Table, item, &base, options, m_Prompt);
  return InventoryDescription(item, base, options, GrowthOf(item), m_pColors);
}

// Gives the selected items to the buffer one by one and stops at the first refusal. If the second
// of three is refused during a move, the first has left the page and the other two stay.
void CInvenData::Hand(const std::vector<int>& selection, bool move) {
  // Slots first: rows are deleted as items leave.
  std::vector<ITEMDATA*> slots;
  for (int row : selection)
    if (row >= 0 && row < static_cast<int>(m_Rows.size())) slots.push_back(m_Rows[row].slot);
  CItemBuffer* buffer = GetItemBuffer();
  for (ITEMDATA* slot : slots) {
    ITEMDATA copy = *slot;
    if (!buffer || !buffer->AddItem(copy, GrowthOf(copy))) {
      m_Prompt.MessageBox("Can't move item.", "Error", BUTTONS_OK);
      break;
    }
    if (move) {
      // The slot is cleared only after the buffer took the copy, so a refused item is not lost.
      // The row is then found by its slot pointer, because row numbers shift with each erase.
      std::memset(slot, 0, sizeof *slot);
      m_Rows.erase(std::remove_if(m_Rows.begin(), m_Rows.end(), [slot](const Row& r) { return r.slot == slot; }),
                   m_Rows.end());
    }
  }
  if (move) Changed();
  if (m_pBuffer) m_pBuffer->RefreshList();
}

void CInvenData::OnMove(const std::vector<int>& selection) { Hand(selection, true); }
void CInvenData::OnCopy(const std::vector<int>& selection) { Hand(selection, false); }

void CInvenData::OnDelete(const std::vector<int>& selection) {
  std::vector<ITEMDATA*> slots;
  for (int row : selection)
    if (row >= 0 && row < static_cast<int>(m_Rows.size())) slots.push_back(m_Rows[row].slot);
  // Works on slots for the same reason as Hand. A row selected twice does no harm: the second pass
  // clears an empty slot and finds no row.
  for (ITEMDATA* slot : slots) {
    std::memset(slot, 0, sizeof *slot);
    m_Rows.erase(std::remove_if(m_Rows.begin(), m_Rows.end(), [slot](const Row& r) { return r.slot == slot; }),
                 m_Rows.end());
  }
  Changed();
}

void CInvenData::OnOpen() {
  if (m_pBuffer) m_pBuffer->Show();
}

void CInvenData::OnColumnClick(int column) {
  if (column < 0 || column > 2) return;
  bool asc = m_bAscending;
  // Byte by byte as multibyte strings: numbers sort as text ("10" before "9").
  std::stable_sort(m_Rows.begin(), m_Rows.end(), [&](const Row& a, const Row& b) {
    std::string x = platform::Utf8ToCp949(a.text[column]), y = platform::Utf8ToCp949(b.text[column]);
    int c = std::strcmp(x.c_str(), y.c_str());
    return asc ? c < 0 : c > 0;
  });
  // One flag serves all three columns, so each click reverses the direction, even on another
  // column. The stable sort keeps equal rows in their previous order.
  m_bAscending = !m_bAscending;
  Changed();
}

void CInvenData::OnItemRefresh() { ShowItems(); }

int CInvenData::OnItemGrowth(const GROWTHITEM& growth) {
  if (!m_pGrowthList) return 0;
  m_pGrowthList->push_back(growth);
  return 1;
}

void CInvenData::Changed() {
  // The mark is a row number, which may mean another item once rows have moved.
  m_nMark = -1;
  if (m_pView) m_pView->RowsChanged();
}

void CInvenData::OnMarkRow(int row) { m_nMark = row >= 0 && static_cast<size_t>(row) < m_Rows.size() ? row : -1; }

int CInvenData::FindNext() {
  // RowItems keeps the row order, so an index into it is a row number. The result becomes the mark
  // that the next call starts with.
  int row = m_Find.FindNext(RowItems(), m_nMark);
  m_nMark = row;
  return row;
}

}  // namespace mendrel::pages

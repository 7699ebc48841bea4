// The item buffer (window: CDlgItemBuffer, "Item Buffer"): one per process,
// holding loose items while the operator works, with their growth records,
// and the item areas of the open pages it places items into. Every item
// placed gets a fresh serial from the operators' server (or 1000/1000 with
// "No Serial").
//
// How a page registers an item area: the page (or the inventory view it
// shows the slots in) implements IItemAreaOwner and calls
//   if (CItemBuffer* b = GetItemBuffer())
//     b->RegisterArea(owner, "Stash", slots, 3200);   // slots stay the page's
// when it shows the record, and b->RemoveAreas(owner) before the slots go
// away. The buffer writes straight into the slots, then calls OnItemGrowth
// with the growth record of a placed growth item and OnItemRefresh once the
// placing ends. CInvenData (InventoryPage.h) is such an owner already:
// hosts that show their slots through it register through it.
//
// The frame creates the buffer at start-up (CreateItemBuffer) and destroys
// it at shut-down (DestroyItemBuffer); pages find it with GetItemBuffer.
// User-interface thread only.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "mendrel/client/OperatorProtocol.h"
#include "mendrel/data/StringTable.h"
#include "mendrel/data/Table.h"
#include "mendrel/pages/ItemWizard.h"
#include "mendrel/pages/ToolPrompt.h"
#include "mendrel/records/CharData.h"
#include "mendrel/records/ItemData.h"

namespace mendrel::pages {

// The tool's private messages of the items, by the numbers the Windows design
// gives them.
constexpr int WM_ITEM_GROWTH = 2050;
constexpr int WM_ITEM_REFRESH = 2055;

// Draws an item serial from the operators' server.
class IItemSerialSource {
 public:
  virtual ~IItemSerialSource() = default;
  // Sends the ITEM_SERIAL (request 139) and replaces it with the reply's
  // payload. False when there is no server entry, no logged-in session, the
  // wait was cancelled, or the reply carries a nonzero result or no data.
  virtual bool RequestSerial(ITEM_SERIAL* record) = 0;
};

// The page that shows an area's slots.
class IItemAreaOwner {
 public:
  virtual ~IItemAreaOwner() = default;
  // WM_ITEM_REFRESH: the buffer changed the slots; show them again.
  virtual void OnItemRefresh() = 0;
  // WM_ITEM_GROWTH: keep a copy of this growth record with the records the
  // owner stores. Nonzero when kept.
  virtual int OnItemGrowth(const GROWTHITEM& growth) = 0;
};

struct ITEMAREA {
  IItemAreaOwner* owner;
  char name[20];    // "Inventory", "Stash", "Common"
  ITEMDATA* items;  // first slot, owned by the page
  int32_t count;    // slots
};

// A growth record of one of the buffer's items. Each item has at most one.
struct GROWTHENTRY {
  ITEMDATA* item;
  GROWTHITEM growth;
};

// What the buffer's window does for it.
class IItemBufferView {
 public:
  virtual ~IItemBufferView() = default;
  // The lines changed: show Lines() again.
  virtual void ListChanged() = 0;
  // The place chooser, "Please select a place.": the index of the chosen
  // area, or -1 when the operator cancelled. The chooser accepts a choice
  // through CItemBuffer::AcceptPlace.
  virtual int ChoosePlace(const std::vector<std::string>& names, int preselect) = 0;
  // "Open" of an inventory page: show the window in front.
  virtual void ShowBuffer() = 0;
};

class CItemBuffer {
 public:
  // One list line; `item` null for an id the item table does not know ("[Version Check]").
  struct Line {
    std::string text;  // UTF-8
    ITEMDATA* item;
  };

  CItemBuffer(CTable& table, CStringTable* colors, IToolPrompt& prompt, CItemPicker& picker);
  ~CItemBuffer();
  CItemBuffer(const CItemBuffer&) = delete;
  CItemBuffer& operator=(const CItemBuffer&) = delete;

  void SetView(IItemBufferView* view) { m_pView = view; }
  void SetSerialSource(IItemSerialSource* source) { m_pSerials = source; }
  // The character whose name goes into each serial request: the character
  // page's working record.
  void SetCharacter(const CHARDATA* character) { m_pCharacter = character; }

  // Areas. Size 0 is refused (0). An area with the same slots is replaced
  // (owner, count = size / 64, name's first 20 bytes); otherwise appended.
  int RegisterArea(IItemAreaOwner* owner, const char* name, ITEMDATA* slots, int32_t sizeBytes);
  // Removes every area of the owner; nonzero when one was removed.
  int RemoveAreas(IItemAreaOwner* owner);
  void NotifyArea(const ITEMAREA& area);
  const std::vector<ITEMAREA>& Areas() const { return m_Areas; }

  // A copy of the item goes to the end of the list with a copy of its growth
  // record when one is given. 1.
  int AddItem(const ITEMDATA& item, const GROWTHITEM* growth);
  // Gives the item its growth record, replacing one it had. 1, 0 when the
  // item is not in the buffer.
  int AddGrowth(const ITEMDATA* item, const GROWTHITEM& growth);
  // The item's growth record, or null.
  GROWTHITEM* FindGrowth(const ITEMDATA* item);
  size_t ItemCount() const { return m_Items.size(); }
  size_t GrowthCount() const { return m_Growth.size(); }
  const ITEMDATA* ItemAt(size_t i) const { return m_Items[i].get(); }

  // The list lines: every item whose id is not 0, in list order.
  void RefreshList();
  const std::vector<Line>& Lines() const { return m_Lines; }
  // The description of a selected line; "" when there is none to show.
  // Reports an unknown item or option in a message box.
  std::string SelectionText(int line);

  // "&Move" (takeOut) and "Co&py": the selected lines into an area the
  // operator chooses. The selection is taken first; placing stops at the
  // first item that cannot be placed, which stays in the buffer with every
  // item after it.
  void OnPlace(const std::vector<int>& selection, bool takeOut);
  // The place chooser's "&OK": false ("Must be selected a place.") when no
  // area is chosen; the chooser then stays open.
  bool AcceptPlace(int index);
  // Places one item into the first free slot of the area. 1 placed, 0 refused
  // (full area, unknown area, no serial), with the message shown.
  int PlaceItem(ITEMAREA* area, ITEMDATA* item);
  bool RequestSerial(ITEM_SERIAL* record);

  void OnDelete(const std::vector<int>& selection);
  void OnCreate();
  void OnEdit(int line);
  void OnLoad();
  void OnSave(const std::vector<int>& selection);
  void OnDropFiles(const std::vector<std::string>& paths);
  // "Open" of an inventory page.
  void Show();

  bool m_bNoSerial = false;
  CItemWizard& Wizard() { return m_Wizard; }

 private:
  ITEMDATA* Find(const ITEMDATA* item);
  void RemoveGrowthOf(const ITEMDATA* item);
  void RemoveItem(ITEMDATA* item);

  CTable& m_Table;
  IToolPrompt& m_Prompt;
  CItemWizard m_Wizard;
  IItemBufferView* m_pView = nullptr;
  IItemSerialSource* m_pSerials = nullptr;
  const CHARDATA* m_pCharacter = nullptr;
  std::vector<std::unique_ptr<ITEMDATA>> m_Items;
  std::vector<ITEMAREA> m_Areas;
  std::vector<GROWTHENTRY> m_Growth;
  std::vector<Line> m_Lines;
  const ITEMDATA* m_pLastPlace = nullptr;  // slots of the area chosen last
};

// The process-wide buffer. CreateItemBuffer makes it on the first call (later
// calls return it); DestroyItemBuffer deletes it.
CItemBuffer* CreateItemBuffer(CTable& table, CStringTable* colors, IToolPrompt& prompt, CItemPicker& picker);
CItemBuffer* GetItemBuffer();
void DestroyItemBuffer();

}  // namespace mendrel::pages

/*
 * Keeps copies of items and their growth records while they travel between pages, files and the
 * creation wizard, and places them into slot areas that pages register. Each item is owned through
 * its own unique_ptr, so its address stays fixed while m_Items grows; list lines and growth
 * entries refer to it by that address. Commands work on line numbers, so RefreshList must rebuild
 * the lines after items are added or removed. OnPlace sends each chosen item through PlaceItem,
 * which finds a slot and obtains a serial.
 */
#include "mendrel/pages/ItemBuffer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "mendrel/pages/ItemText.h"
#include "mendrel/records/ItemFiles.h"
#include "platform/Text.h"

namespace mendrel::pages {

namespace {

// The first load entry lists both kinds of file, but saving offers them apart because OnSave picks
// the format from the chosen path.
const char* const kLoadFilter = "Item list Files (*.iml)|*.iml;*.ixl|Item list Extend Files (*.ixl)|*.ixl||";
const char* const kSaveFilter = "Item list Files (*.iml)|*.iml|Item list Extend Files (*.ixl)|*.ixl||";

bool EndsWithNoCase(const std::string& s, const char* tail) {
  size_t n = std::strlen(tail);
  // The length is tested first: for a path shorter than the tail, size() - n would wrap round to a
  // huge offset.
  return s.size() >= n && platform::CompareNoCase(std::string_view(s).substr(s.size() - n), tail) == 0;
}

}  // namespace

CItemBuffer::CItemBuffer(CTable& table, CStringTable* colors, IToolPrompt& prompt, CItemPicker& picker)
    : m_Table(table), m_Prompt(prompt), m_Wizard(table, colors, prompt, picker) {}

CItemBuffer::~CItemBuffer() = default;

// ---- areas ----------------------------------------------------------------

int CItemBuffer::RegisterArea(IItemAreaOwner* owner, const char* name, ITEMDATA* slots, int32_t sizeBytes) {
  if (sizeBytes <= 0 || !slots) return 0;
  ITEMAREA area{};
  area.owner = owner;
  std::strncpy(area.name, name ? name : "", sizeof area.name);
  // strncpy writes no terminator when the name fills the field, so the last byte is set by hand.
  area.name[sizeof area.name - 1] = 0;
  area.items = slots;
  area.count = sizeBytes / static_cast<int32_t>(sizeof(ITEMDATA));
  // An area is known by the address of its slots. Registering the same slots again replaces the
  // old entry, so no block is listed twice.
  for (ITEMAREA& a : m_Areas) {
    if (a.items == slots) {
      a = area;
      return 1;
    }
  }
  m_Areas.push_back(area);
  return 1;
}

int CItemBuffer::RemoveAreas(IItemAreaOwner* owner) {
  size_t before = m_Areas.size();
  m_Areas.erase(std::remove_if(m_Areas.begin(), m_Areas.end(), [owner](const ITEMAREA& a) { return a.owner == owner; }),
                m_Areas.end());
  return m_Areas.size() != before;
}

void CItemBuffer::NotifyArea(const ITEMAREA& area) {
  if (area.owner) area.owner->OnItemRefresh();
}

// ---- items and growth records ---------------------------------------------

ITEMDATA* CItemBuffer::Find(const ITEMDATA* item) {
  // Compares addresses, not contents, so two equal items stay distinct and a pointer to an item
  // already removed gives null without being read.
  for (auto& p : m_Items)
    if (p.get() == item) return p.get();
  return nullptr;
}

// The growth entry is tied to the stored copy, not to the caller's item. The list is not refreshed
// here, so a caller can add many items and refresh once.
int CItemBuffer::AddItem(const ITEMDATA& item, const GROWTHITEM* growth) {
  m_Items.push_back(std::make_unique<ITEMDATA>(item));
  if (growth) m_Growth.push_back({m_Items.back().get(), *growth});
  return 1;
}

// Replaces a record the item already has, so this call never gives it a second one. An item that
// is not in the buffer gives 0.
int CItemBuffer::AddGrowth(const ITEMDATA* item, const GROWTHITEM& growth) {
  ITEMDATA* it = Find(item);
  if (!it) return 0;
  if (GROWTHITEM* g = FindGrowth(it)) {
    *g = growth;
    return 1;
  }
  m_Growth.push_back({it, growth});
  return 1;
}

// The pointer leads into m_Growth, so use it before entries are added or removed.
GROWTHITEM* CItemBuffer::FindGrowth(const ITEMDATA* item) {
  for (GROWTHENTRY& e : m_Growth)
    if (e.item == item) return &e.growth;
  return nullptr;
}

void CItemBuffer::RemoveGrowthOf(const ITEMDATA* item) {
  m_Growth.erase(
      std::remove_if(m_Growth.begin(), m_Growth.end(), [item](const GROWTHENTRY& e) { return e.item == item; }),
      m_Growth.end());
}

void CItemBuffer::RemoveItem(ITEMDATA* item) {
  // The growth entries go first: none may outlive its item.
  RemoveGrowthOf(item);
  m_Items.erase(std::remove_if(m_Items.begin(), m_Items.end(), [item](const auto& p) { return p.get() == item; }),
                m_Items.end());
  // Lines are emptied rather than erased, so line numbers stay valid until RefreshList. The item
  // is already freed here and only its address is compared.
  for (Line& l : m_Lines)
    if (l.item == item) l.item = nullptr;
}

// ---- list -----------------------------------------------------------------

void CItemBuffer::RefreshList() {
  // Items with id 0 get no line. An item the table does not know gets a line with a null item,
  // which makes the commands that take line numbers pass over it.
  m_Lines.clear();
  for (auto& p : m_Items) {
    if (p->id == 0) continue;
    BASEITEM base;
    if (m_Table.FindItem(p->id, &base))
      m_Lines.push_back({platform::Cp949ToUtf8(platform::FieldText(base.name, sizeof base.name)), p.get()});
    else
      m_Lines.push_back({"[Version Check]", nullptr});
  }
  if (m_pView) m_pView->ListChanged();
}

std::string CItemBuffer::SelectionText(int line) {
  if (line < 0 || line >= static_cast<int>(m_Lines.size()) || !m_Lines[line].item) return std::string();
  const ITEMDATA& item = *m_Lines[line].item;
  BASEITEM base{};
  OPTIONS options[8];
  LookUpForDescription(m_Table, item, &base, options, m_Prompt);
  // A growth item without its record has no full description, so nothing is shown.
  if (IsGrowthItemId(item.id) && !FindGrowth(&item)) return std::string();
  return BufferDescription(item, base, options);
}

// ---- placing --------------------------------------------------------------

bool CItemBuffer::AcceptPlace(int index) {
  if (index < 0 || index >= static_cast<int>(m_Areas.size())) {
    m_Prompt.MessageBox("Must be selected a place. ", "Error", BUTTONS_OK);
    return false;
  }
  return true;
}

// Copies the chosen items into one area, or moves them when takeOut is set. The view picks the
// area; an index outside the list ends the command with nothing changed.
void CItemBuffer::OnPlace(const std::vector<int>& selection, bool takeOut) {
  if (!m_pView) return;
  std::vector<std::string> names;
  int preselect = m_Areas.empty() ? -1 : 0;
  for (size_t i = 0; i < m_Areas.size(); ++i) {
    names.push_back(platform::Cp949ToUtf8(platform::FieldText(m_Areas[i].name, sizeof m_Areas[i].name)));
    // The last place is remembered by its slots' address, because an area's index can change as
    // pages come and go. Without a match the first area is offered, or -1 when there is none.
    if (m_Areas[i].items == m_pLastPlace) preselect = static_cast<int>(i);
  }
  int chosen = m_pView->ChoosePlace(names, preselect);
  if (chosen < 0 || chosen >= static_cast<int>(m_Areas.size())) return;
  m_pLastPlace = m_Areas[chosen].items;
  // Copy the area out: an owner told to refresh may register its areas anew.
  ITEMAREA area = m_Areas[chosen];

  // The selection as it stands now, before anything leaves the list.
  std::vector<ITEMDATA*> snapshot;
  for (int line : selection)
    if (line >= 0 && line < static_cast<int>(m_Lines.size()) && m_Lines[line].item)
      snapshot.push_back(m_Lines[line].item);

  for (ITEMDATA* item : snapshot) {
    // A line selected twice puts the same pointer in the snapshot twice. With takeOut the second
    // one is no longer found and is skipped; without it the item is placed a second time.
    if (!Find(item)) continue;
    // A full area or a refused serial ends the run, but items already placed stay placed and the
    // refresh below still happens.
    if (!PlaceItem(&area, item)) break;
    if (takeOut) RemoveItem(item);
  }
  if (takeOut) RefreshList();
  NotifyArea(area);
}

// Finds a free slot first and a serial second, and writes to the slot only when it has both, so a
// return of 0 leaves the area untouched.
int CItemBuffer::PlaceItem(ITEMAREA* area, ITEMDATA* item) {
  bool listed = false;
  // The area passed in is a copy, so its slots are looked up among the registered ones before they
  // are touched. One that has been removed is treated as having no free slot.
  for (const ITEMAREA& a : m_Areas) listed = listed || a.items == area->items;
  ITEMDATA* slot = nullptr;
  int index = 0;
  if (listed) {
    for (int i = 0; i < area->count; ++i) {
      if (area->items[i].id == 0) {
        slot = &area->items[i];
        index = i;
        break;
      }
    }
  }
  if (!slot) {
    m_Prompt.MessageBox("Inventory or stash is full.", "", BUTTONS_OK);
    return 0;
  }

  ITEM_SERIAL serial{};
  if (m_pCharacter)
    platform::CopyCp949(serial.character, sizeof serial.character,
                        platform::FieldText(m_pCharacter->name, sizeof m_pCharacter->name));
  serial.itemCode = item->id;
  if (m_bNoSerial) {
    // In this mode no serial is requested, and every placed item carries the same fixed word in
    // both fields.
    serial.serial = kNoSerialWord;
    serial.time = kNoSerialWord;
  } else if (!RequestSerial(&serial)) {
    m_Prompt.MessageBox("Not connected to server, or permission denied.", "", BUTTONS_OK);
    return 0;
  }
  const uint32_t word = serial.serial, time = serial.time;

  *slot = *item;
  // The slot takes the new serial in place of the buffered item's, and its own index: if slots 0
  // and 1 are taken and 2 is free, slot becomes 2.
  slot->serial_time = time;
  slot->serial_count = word;
  slot->slot = static_cast<uint8_t>(index);
  if (IsGrowthItemId(item->id)) {
    if (GROWTHITEM* g = FindGrowth(item)) {
      // The growth record gets the same serial pair as the placed item before the owner receives
      // it.
      g->serial_count = word;
      g->serial_time = time;
      if (area->owner) area->owner->OnItemGrowth(*g);
    }
  }
  return 1;
}

// False without a serial source as well as on a refusal, so PlaceItem shows one message for both.
bool CItemBuffer::RequestSerial(ITEM_SERIAL* record) { return m_pSerials && m_pSerials->RequestSerial(record); }

// ---- the other commands ---------------------------------------------------

void CItemBuffer::OnDelete(const std::vector<int>& selection) {
  std::vector<ITEMDATA*> snapshot;
  for (int line : selection)
    if (line >= 0 && line < static_cast<int>(m_Lines.size()) && m_Lines[line].item)
      snapshot.push_back(m_Lines[line].item);
  for (ITEMDATA* item : snapshot) RemoveItem(item);
  RefreshList();
}

// A wizard run that returns false adds nothing. Growth data is kept only when the finished id is a
// growth item and the wizard filled it in.
void CItemBuffer::OnCreate() {
  ITEMDATA item{};
  GROWTHITEM growth{};
  bool growthFilled = false;
  m_Wizard.SetAmountPrompt();
  if (!m_Wizard.Run(&item, CItemWizard::MODE_CREATE, &growth, &growthFilled)) return;
  AddItem(item, IsGrowthItemId(item.id) && growthFilled ? &growth : nullptr);
  RefreshList();
}

// The wizard edits the stored item itself, so its address and growth entry stay linked. If the id
// is no longer a growth item the record is dropped; if it is one but no growth data was filled in,
// the old record stays.
void CItemBuffer::OnEdit(int line) {
  if (line < 0 || line >= static_cast<int>(m_Lines.size()) || !m_Lines[line].item) return;
  ITEMDATA* item = m_Lines[line].item;
  GROWTHITEM growth{};
  bool growthFilled = false;
  m_Wizard.SetAmountPrompt();
  if (!m_Wizard.Run(item, CItemWizard::MODE_EDIT, &growth, &growthFilled)) return;
  if (!IsGrowthItemId(item->id)) {
    RemoveGrowthOf(item);
  } else if (growthFilled) {
    // The record keeps the item's serial: the growth page knows none.
    growth.serial_count = item->serial_count;
    growth.serial_time = item->serial_time;
    AddGrowth(item, growth);
  }
  RefreshList();
}

// An unreadable file ends the command without a message, while a damaged one shows the reader's
// message; neither adds anything.
void CItemBuffer::OnLoad() {
  FileDialogSpec spec;
  spec.filter = kLoadFilter;
  spec.defaultExt = "Item Load";
  std::string path = m_Prompt.ChooseFile(spec);
  if (path.empty()) return;
  records::ItemFileResult r = records::ReadItemListFile(path);
  if (r.status == records::ITEMFILE_UNREADABLE) return;
  if (r.status == records::ITEMFILE_DAMAGED) {
    m_Prompt.MessageBox(r.message, "Error", BUTTONS_OK);
    return;
  }
  for (const records::ItemFileEntry& e : r.entries) AddItem(e.item, e.hasGrowth ? &e.growth : nullptr);
  RefreshList();
}

// The path decides the format: an .ixl file is written with the growth records, while other paths
// have the bare items appended.
void CItemBuffer::OnSave(const std::vector<int>& selection) {
  FileDialogSpec spec;
  spec.save = true;
  spec.filter = kSaveFilter;
  spec.defaultExt = "Item Save";
  std::string path = m_Prompt.ChooseFile(spec);
  if (path.empty()) return;
  std::vector<records::ItemFileEntry> entries;
  for (int line : selection) {
    if (line < 0 || line >= static_cast<int>(m_Lines.size()) || !m_Lines[line].item) continue;
    records::ItemFileEntry e;
    e.item = *m_Lines[line].item;
    if (const GROWTHITEM* g = FindGrowth(m_Lines[line].item)) {
      e.hasGrowth = true;
      e.growth = *g;
    }
    entries.push_back(e);
  }
  bool ok;
  if (records::IsIxlPath(path)) {
    // The count is passed as 16 bits, so it is capped first: 70000 would otherwise wrap to 4464,
    // and now becomes 65535.
    ok = records::WriteIxlFile(path, static_cast<uint16_t>(std::min<size_t>(m_Items.size(), 0xFFFF)), entries);
  } else {
    std::vector<ITEMDATA> items;
    for (const auto& e : entries) items.push_back(e.item);
    ok = records::AppendImlFile(path, items);
  }
  if (!ok) {
    m_Prompt.MessageBox("Save in failed.", "Failure", BUTTONS_OK);
    return;
  }
  char text[64];
  std::snprintf(text, sizeof text, "Saved %d items.", static_cast<int>(selection.size()));
  m_Prompt.MessageBox(text, "Notice", BUTTONS_OK);
}

// Takes .iml files only, in any letter case, and adds just the items the table knows, without
// growth records. A damaged file is reported and the next one tried, but an unreadable one ends
// the loop. The list is refreshed once at the end, so items from earlier files still appear.
void CItemBuffer::OnDropFiles(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    if (!EndsWithNoCase(path, ".iml")) continue;
    records::ItemFileResult r = records::ReadItemListFile(path);
    if (r.status == records::ITEMFILE_UNREADABLE) break;
    if (r.status == records::ITEMFILE_DAMAGED) {
      m_Prompt.MessageBox(r.message, "Error", BUTTONS_OK);
      continue;
    }
    for (const records::ItemFileEntry& e : r.entries)
      if (m_Table.FindItem(e.item.id, nullptr)) AddItem(e.item, nullptr);
  }
  RefreshList();
}

void CItemBuffer::Show() {
  if (m_pView) m_pView->ShowBuffer();
}

// ---- the process-wide buffer ----------------------------------------------

namespace {
CItemBuffer* g_pBuffer = nullptr;
}

// Only the first call builds the buffer; later calls return that one and ignore their arguments.
CItemBuffer* CreateItemBuffer(CTable& table, CStringTable* colors, IToolPrompt& prompt, CItemPicker& picker) {
  if (!g_pBuffer) g_pBuffer = new CItemBuffer(table, colors, prompt, picker);
  return g_pBuffer;
}

// Null before CreateItemBuffer and after DestroyItemBuffer, so callers must test the result.
CItemBuffer* GetItemBuffer() { return g_pBuffer; }

void DestroyItemBuffer() {
  delete g_pBuffer;
  // Resetting the pointer lets a page destroyed later see that the buffer is gone and skip
  // removing its areas.
  g_pBuffer = nullptr;
}

}  // namespace mendrel::pages

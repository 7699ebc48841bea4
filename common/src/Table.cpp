/*
 * Loads game tables from binary files into linked lists and looks records up by walking them.
 * LoadRecords does the reading for every table: it skips a header, then copies fixed-size records
 * into malloc'd blocks that the lists point to and FreeRecords releases. m_Layout supplies header
 * sizes, record sizes and the skill key width, so one set of lookups serves different file
 * layouts. The Find methods with an out parameter hand back copies, so their results outlive a
 * reload.
 */
#include "common/Table.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/File.h"
#include "platform/Path.h"

namespace {

constexpr uint32_t kSkillBlockSize = 704;
constexpr size_t kSkillBlockCountOffset = 258;

// Copies the value out because an offset in a raw record need not suit the type's alignment. The
// caller keeps offset plus size inside the record.
template <typename T>
T ReadAt(const void* record, size_t offset) {
  T v;
  std::memcpy(&v, static_cast<const uint8_t*>(record) + offset, sizeof v);
  return v;
}

// Where the library finds its records in the files.
constexpr uint32_t kItemHeader = 29;
constexpr uint32_t kSkillHeader = 130;
constexpr uint32_t kOptionHeader = 29;
constexpr uint32_t kSpecialHeader = 4;
constexpr uint32_t kNpcListHeader = 4;

}  // namespace

CTable::CTable() : CTable(Layout{kItemHeader, sizeof(BASEITEM), kSkillHeader, sizeof(SSkill), true, false, false}) {}

CTable::CTable(const Layout& layout) : m_Layout(layout) { InitializeLists(); }

CTable::~CTable() {
  for (CLinkedList* l :
       {&m_SkillList, &m_ItemList, &m_OptionList, &m_SpecialList, &m_ExpList, &m_NpcProtoList, &m_NpcList, &m_ZoneList})
    FreeRecords(*l);
}

void CTable::InitializeLists() {
  for (CLinkedList* l :
       {&m_SkillList, &m_ItemList, &m_OptionList, &m_SpecialList, &m_ExpList, &m_NpcProtoList, &m_NpcList, &m_ZoneList})
    l->Initialize(0, 0);
}

void CTable::FreeRecords(CLinkedList& list) {
  LISTPOS pos = list.GetFirstItem();
  while (void* item = list.GetNextItem(pos)) std::free(item);
  if (list.IsInitialize()) list.Clear();
}

int CTable::LoadRecords(CLinkedList& list, const char* path, uint32_t header, uint32_t size, bool skillBlocks) {
  if (!path) return 0;
  std::string bytes;
  if (!platform::ReadWholeFile(platform::ToLocalPath(path), bytes)) return 0;
  FreeRecords(list);
  if (!list.IsInitialize()) list.Initialize(0, 0);
  size_t p = header;
  // The header or a block skip can carry p past the end, where the unsigned subtraction would
  // wrap: a 10-byte file with a header of 29 never enters the loop. A tail shorter than one record
  // is ignored.
  while (p <= bytes.size() && bytes.size() - p >= size) {
    void* record = std::malloc(size);
    if (!record) break;
    std::memcpy(record, bytes.data() + p, size);
    if (!list.AddListToTail(record)) {
      std::free(record);
      break;
    }
    p += size;
    // The blocks behind a record are stepped over, not stored: a count of 3 moves p on by 2112
    // bytes.
    if (skillBlocks) p += static_cast<size_t>(ReadAt<uint16_t>(record, kSkillBlockCountOffset)) * kSkillBlockSize;
  }
  return 1;
}

int CTable::OpenTable(const char* baseItemPath, const char* optionPath, const char* skillPath, const char* specialPath,
                      const char* expPath) {
  // Emptied up front, including the lists whose path is null, so nothing of an earlier set remains
  // beside the new one.
  for (CLinkedList* l : {&m_ItemList, &m_OptionList, &m_SkillList, &m_SpecialList, &m_ExpList}) FreeRecords(*l);
  struct File {
    CLinkedList& list;
    const char* path;
    uint32_t header, size;
    bool blocks;
  } files[] = {
      {m_ItemList, baseItemPath, m_Layout.itemHeader, m_Layout.itemSize, false},
      {m_OptionList, optionPath, kOptionHeader, sizeof(OPTIONS), false},
      {m_SkillList, skillPath, m_Layout.skillHeader, m_Layout.skillSize, m_Layout.skillBlocks},
      {m_SpecialList, specialPath, kSpecialHeader, sizeof(SPECIAL), false},
      {m_ExpList, expPath, 0, sizeof(EXPINFO), false},
  };
  for (const File& f : files) {
    if (!f.path) continue;
    if (!LoadRecords(f.list, f.path, f.header, f.size, f.blocks)) return 0;
  }
  return 1;
}

int CTable::LoadNpcProto(const char* path) { return LoadRecords(m_NpcProtoList, path, 0, sizeof(NPCPROTO), false); }

int CTable::LoadZone(const char* path) { return LoadRecords(m_ZoneList, path, 0, sizeof(ZONEINFO), false); }

int CTable::LoadNpcList(const char* path) {
  return LoadRecords(m_NpcList, path, kNpcListHeader, sizeof(NPCLIST), false);
}

// The key is a signed 16-bit value: bytes FF FF match -1, not 65535. The first match wins, and the
// pointer lasts until the item list is reloaded.
const void* CTable::FindItemRecord(int id) {
  LISTPOS pos = m_ItemList.GetFirstItem();
  while (void* r = m_ItemList.GetNextItem(pos))
    if (ReadAt<int16_t>(r, 0) == id) return r;
  return nullptr;
}

const void* CTable::FindSkillRecord(int id) {
  LISTPOS pos = m_SkillList.GetFirstItem();
  while (void* r = m_SkillList.GetNextItem(pos)) {
    // The 16-bit key is unsigned here, so FF FF matches 65535.
    int key = m_Layout.skillKeyInt32 ? ReadAt<int32_t>(r, 0) : ReadAt<uint16_t>(r, 0);
    if (key == id) return r;
  }
  return nullptr;
}

const OPTIONS* CTable::FindOptionRecord(int16_t id) {
  LISTPOS pos = m_OptionList.GetFirstItem();
  while (void* r = m_OptionList.GetNextItem(pos))
    if (ReadAt<int16_t>(r, 0) == id) return static_cast<const OPTIONS*>(r);
  return nullptr;
}

int CTable::FindItem(int id, BASEITEM* out) {
  const void* r = FindItemRecord(id);
  if (!r) return 0;
  // Copies the shorter of the file's record and the struct; with a shorter record the rest of *out
  // keeps its old bytes. A null out only asks whether the item exists.
  if (out) std::memcpy(out, r, m_Layout.itemSize < sizeof *out ? m_Layout.itemSize : sizeof *out);
  return 1;
}

// Both arrays must have eight elements. Every element of out is filled, a missing option with its
// id and the kInvalidOption text, but the result is 1 only when all eight were found.
int CTable::FindOption(const int16_t* ids, OPTIONS* out) {
  if (!ids || !out) return 0;
  std::memset(out, 0, sizeof(OPTIONS) * 8);
  int found = 0;
  for (int i = 0; i < 8; ++i) {
    if (const OPTIONS* r = FindOptionRecord(ids[i])) {
      std::memcpy(&out[i], r, sizeof(OPTIONS));
      ++found;
    } else {
      out[i].id = ids[i];
      std::strcpy(out[i].name, kInvalidOption);
    }
  }
  return found == 8 ? 1 : 0;
}

int CTable::FindSkill(int id, SSkill* out) {
  const void* r = FindSkillRecord(id);
  if (!r) return 0;
  if (out) std::memcpy(out, r, m_Layout.skillSize < sizeof *out ? m_Layout.skillSize : sizeof *out);
  return 1;
}

int CTable::FindSpecial(int key, SPECIAL* out) {
  LISTPOS pos = m_SpecialList.GetFirstItem();
  while (void* r = m_SpecialList.GetNextItem(pos)) {
    if (ReadAt<int32_t>(r, offsetof(SPECIAL, itemId)) != key) continue;
    if (out) std::memcpy(out, r, sizeof *out);
    return 1;
  }
  return 0;
}

// Gives the level of the first record whose experience exceeds exp, which relies on ascending
// records. 0 means no such record: the top is reached or the table is empty.
int CTable::GetExpToLevel(double exp) {
  LISTPOS pos = m_ExpList.GetFirstItem();
  while (void* r = m_ExpList.GetNextItem(pos))
    if (ReadAt<double>(r, offsetof(EXPINFO, experience)) > exp) return ReadAt<int32_t>(r, offsetof(EXPINFO, level));
  return 0;
}

double CTable::GetLevelToExp(int level) {
  if (level == 0 && m_Layout.levelZeroIsZero) return 0.0;
  LISTPOS pos = m_ExpList.GetFirstItem();
  while (void* r = m_ExpList.GetNextItem(pos))
    if (ReadAt<int32_t>(r, offsetof(EXPINFO, level)) == level) return ReadAt<double>(r, offsetof(EXPINFO, experience));
  return 0.0;
}

double CTable::GetPercentFromExp(double exp) {
  int level = GetExpToLevel(exp);
  // With level 1 at 100 and level 2 at 200, exp 150 gives level 2, low 100, high 200 and 50
  // percent.
  double low = GetLevelToExp(level - 1 >= 1 ? level - 1 : 1);
  double high = GetLevelToExp(level);
  double numerator = exp - low;
  if (numerator < 0) numerator = 0;
  double span = high - low;
  // Avoids dividing by zero when both ends are the same record, as at level 1.
  if (span < 1) span = 1;
  double percent = numerator * 100 / span;
  // At and above the top level no record lies ahead and the span would be
  // measured against nothing: the level counts as complete (an empty table
  // knows no level at all).
  if (level == 0) return m_ExpList.GetCurrentCount() > 0 ? 100.0 : 0.0;
  return percent > 100.0 ? 100.0 : percent;
}

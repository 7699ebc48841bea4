/*
 * Keeps typed binary records in a linked list and in a file marked "UD". Each list item is one
 * allocation, a TABLERECORD header with the data right behind it; lookups hand out the data
 * pointer, and RecordOf steps back to the header. OpenTable fills the list and remembers the path
 * that SaveTable writes. Next, both Find calls and both Delete calls share one cursor, so a lookup
 * also decides what Delete by direction removes and where the next walk goes on.
 */
#include "common/DataTable.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "DataInternal.h"
#include "platform/File.h"
#include "platform/Path.h"
#include "platform/Text.h"

namespace {

// Valid only for a data pointer handed out by this table, as it relies on the header lying
// directly in front.
TABLERECORD* RecordOf(void* data) {
  return reinterpret_cast<TABLERECORD*>(static_cast<uint8_t*>(data) - sizeof(TABLERECORD));
}
uint8_t* DataOf(void* item) { return static_cast<uint8_t*>(item) + sizeof(TABLERECORD); }

// The header stores the type in one signed byte, so both sides are compared as unsigned bytes:
// type 200 is stored as -56 and still equals 200 here.
bool SameType(const TABLERECORD* rec, int type) {
  return static_cast<uint8_t>(rec->type) == static_cast<uint8_t>(type);
}

// The stored text of a record, never beyond its key field nor its data.
std::string_view StoredKey(void* item, int fieldSize) {
  const TABLERECORD* rec = static_cast<const TABLERECORD*>(item);
  size_t n = rec->length < fieldSize ? static_cast<size_t>(rec->length) : static_cast<size_t>(fieldSize);
  return platform::FieldText(reinterpret_cast<const char*>(DataOf(item)), n);
}

int KeyFieldSize(int type) {
  return type == CDataTable::TYPE_OPERATOR ? CDataTable::kOperatorKeySize : CDataTable::kAddressKeySize;
}

// The length a record of a known type must have; -1 for any other type.
int RequiredLength(int type) {
  if (type == CDataTable::TYPE_OPERATOR) return CDataTable::kOperatorSize;
  if (type == CDataTable::TYPE_ADDRESS) return CDataTable::kAddressSize;
  return -1;
}

}  // namespace

CDataTable::CDataTable() : m_posCursor(0) { m_szPath[0] = 0; }

CDataTable::~CDataTable() { FreeRecords(); }

void CDataTable::FreeRecords() {
  if (!IsInitialize()) return;
  LISTPOS pos = GetFirstItem();
  while (void* item = GetNextItem(pos)) std::free(item);
  Clear();
  m_posCursor = 0;
}

// The length must not be negative, as it would turn into a huge size; the callers check that. Once
// the item is in the list, the list's owner frees it; when adding fails it is freed here.
int CDataTable::AppendRecord(int type, int16_t length, const void* data) {
  void* item = std::malloc(sizeof(TABLERECORD) + static_cast<size_t>(length));
  if (!item) return 0;
  TABLERECORD* rec = static_cast<TABLERECORD*>(item);
  rec->type = static_cast<int8_t>(type);
  rec->length = length;
  if (length) std::memcpy(DataOf(item), data, static_cast<size_t>(length));
  if (!AddListToTail(item)) {
    std::free(item);
    return 0;
  }
  return 1;
}

int CDataTable::OpenTable(const char* path) {
  // The old records go before the path is checked, so a failed open leaves an empty table.
  FreeRecords();
  Initialize(0, 0);
  m_posCursor = GetFirstItem();
  m_szPath[0] = 0;
  // A longer path would be cut to another file's name: refuse it instead.
  if (!path || std::strlen(path) > static_cast<size_t>(kMaxPath)) return 0;
  // Stored before the file is read: even after a 0 for an unreadable file, SaveTable has a name to
  // write to.
  std::strcpy(m_szPath, path);

  std::string bytes;
  if (!platform::ReadWholeFile(platform::ToLocalPath(path), bytes)) return 0;
  if (bytes.size() < 2 || bytes[0] != 'U' || bytes[1] != 'D') return 0;
  size_t p = 2;
  while (bytes.size() - p >= sizeof(TABLERECORD)) {
    int type = static_cast<int8_t>(bytes[p]);
    int16_t length;
    std::memcpy(&length, bytes.data() + p + 1, sizeof length);
    // A negative length or one running past the end stops the load quietly; the records before it
    // stay and the result is still 1.
    if (length < 0 || static_cast<size_t>(length) > bytes.size() - p - sizeof(TABLERECORD)) break;
    const char* data = bytes.data() + p + sizeof(TABLERECORD);
    // Moved on before the length check below, so that skipping a record continues at the next one.
    p += sizeof(TABLERECORD) + static_cast<size_t>(length);
    // A record of a known type with another length would be read past its
    // end by every lookup: skip it.
    int required = RequiredLength(type);
    if (required >= 0 && length != required) continue;
    if (!AppendRecord(type, length, data)) break;
  }
  return 1;
}

int CDataTable::HasOperatorRecords() {
  LISTPOS pos = GetFirstItem();
  while (void* item = GetNextItem(pos))
    if (SameType(static_cast<TABLERECORD*>(item), TYPE_OPERATOR)) return 1;
  return 0;
}

int CDataTable::SaveTable() {
  if (!m_szPath[0]) return 0;
  std::string bytes = "UD";
  LISTPOS pos = GetFirstItem();
  while (void* item = GetNextItem(pos)) {
    const TABLERECORD* rec = static_cast<const TABLERECORD*>(item);
    // Header and data go out exactly as they lie in memory, so the layout of TABLERECORD is the
    // file format.
    bytes.append(static_cast<const char*>(item), sizeof(TABLERECORD) + static_cast<size_t>(rec->length));
  }
  // Operator records carry passwords: such a file is readable by its owner only.
  mode_t mode = HasOperatorRecords() ? 0600 : 0644;
  return platform::ReplaceFile(platform::ToLocalPath(m_szPath), bytes, mode) ? 1 : 0;
}

// Takes any type, but a record of a known type needs its required length, or the next OpenTable
// skips it.
int CDataTable::Insert(int type, int16_t length, const void* data, int save) {
  if (!data || length < 0) return 0;
  if (!AppendRecord(type, length, data)) return 0;
  if (save && !SaveTable()) {
    // Keep memory and file alike: a change that could not be stored is undone.
    void* item = GetAt(GetCurrentCount() - 1);
    // The new record was appended, so the last index names it. It is unlinked first and then
    // freed.
    DeleteAt(item);
    std::free(item);
    return 0;
  }
  return 1;
}

int CDataTable::Insert(int type, const void* data, int save) {
  if (!data) return 0;
  if (type == TYPE_OPERATOR) {
    // The key starts at the first byte, and Find refuses an empty key, so a nameless operator
    // could not be looked up.
    if (static_cast<const uint8_t*>(data)[0] == 0) return 0;
    return Insert(type, static_cast<int16_t>(kOperatorSize), data, save);
  }
  if (type == TYPE_ADDRESS) return Insert(type, static_cast<int16_t>(kAddressSize), data, save);
  return 0;
}

void CDataTable::Home() { m_posCursor = GetFirstItem(); }

// Leaves the cursor on the record returned, which is the one both Delete calls then remove.
void* CDataTable::Next(int type) {
  while (void* item = GetNextItem(m_posCursor))
    if (SameType(static_cast<TABLERECORD*>(item), type)) return DataOf(item);
  return nullptr;
}

void* CDataTable::Find(int type, int restart) {
  if (restart) Home();
  return Next(type);
}

void* CDataTable::Find(int type, const char* key) {
  if (!key || !*key) return nullptr;
  if (type != TYPE_OPERATOR && type != TYPE_ADDRESS) return nullptr;
  Home();
  const uint32_t address = type == TYPE_ADDRESS ? AddressToDword(key) : 0;
  while (void* data = Next(type)) {
    // The copy supplies the terminating NUL that the calls below need; the view itself promises
    // none.
    std::string stored(StoredKey(RecordOf(data), KeyFieldSize(type)));
    if (type == TYPE_OPERATOR) {
      if (platform::CompareNoCase(stored.c_str(), key) == 0) return data;
    } else if (common_internal::AddressMatches(AddressToDword(stored.c_str()), address)) {
      return data;
    }
  }
  return nullptr;
}

// Removes the record at the cursor from memory only; the file keeps it until SaveTable runs.
int CDataTable::Delete(int direction) {
  void* item = GetCurItem(m_posCursor);
  if (!item) return 0;
  if (!DeleteItem(m_posCursor, direction)) return 0;
  std::free(item);
  return 1;
}

int CDataTable::Delete(int type, const char* key) {
  if (!key || !*key) return 0;
  if (type != TYPE_OPERATOR && type != TYPE_ADDRESS) return 0;
  Home();
  while (void* data = Next(type)) {
    void* item = RecordOf(data);
    if (StoredKey(item, KeyFieldSize(type)) != std::string_view(key)) continue;
    if (!DeleteItem(m_posCursor, 0)) return 0;
    if (!SaveTable()) {
      // The cursor names the record before the deleted one: put it back there.
      if (!InsertItem(m_posCursor, item, 1)) std::free(item);
      return 0;
    }
    // Freed only after the save succeeded, because a failed save needs the item to put it back.
    std::free(item);
    return 1;
  }
  return 0;
}

int CDataTable::AddrCmp(const char* pattern, const char* address) {
  return common_internal::AddressMatches(AddressToDword(pattern), AddressToDword(address));
}

uint32_t CDataTable::AddressToDword(const char* text) { return common_internal::DottedToDword(text); }

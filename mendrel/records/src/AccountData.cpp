/*
 * Holds one account record in memory in two forms: the raw bytes as they are stored and sent, and
 * slot tables over its characters and items. Unpack copies a record into the buffer and fills both
 * tables from it, character edits then change only the character table, and Pack writes that table
 * back into the buffer. Create has to succeed before Unpack can. Saving writes the record it is
 * given, so Pack must run first for character edits to reach a file.
 */
#include "mendrel/records/AccountData.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/File.h"
#include "platform/Text.h"

namespace mendrel {

const char* AccountClassName(uint8_t cls) {
  switch (cls) {
    case 1: return "Fighter";
    case 2: return "Valkyrie";
    case 3: return "Magician";
    case 4: return "Savage";
    default: return "Wrong class.";
  }
}

// ---- CSlotTable ----

bool CSlotTable::Create(int count, int size) {
  Destroy();
  // A negative value must stop here, because the casts below would turn it into a huge size.
  if (count <= 0 || size <= 0) return false;
  // calloc zeroes both blocks, so every slot starts blank and free.
  m_data = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(count), static_cast<size_t>(size)));
  m_used = static_cast<uint32_t*>(std::calloc(static_cast<size_t>(count), sizeof(uint32_t)));
  if (!m_data || !m_used) {
    // Either allocation may have succeeded alone; Destroy releases whichever exists, as freeing
    // null does nothing.
    Destroy();
    return false;
  }
  m_count = count;
  m_size = size;
  m_cursor = 0;
  return true;
}

void CSlotTable::Destroy() {
  std::free(m_data);
  std::free(m_used);
  m_data = nullptr;
  m_used = nullptr;
  m_count = m_size = m_cursor = 0;
}

// Slots lie back to back, so with 64-byte slots index 2 starts at byte 128. The pointer is valid
// only until Destroy or the next Create.
uint8_t* CSlotTable::GetSlot(int index) {
  return Valid(index) ? m_data + static_cast<size_t>(index) * m_size : nullptr;
}
const uint8_t* CSlotTable::GetSlot(int index) const {
  return Valid(index) ? m_data + static_cast<size_t>(index) * m_size : nullptr;
}

// Copies a full slot size from the source, which must hold at least that many bytes. The used flag
// is the caller's choice and is not derived from the content.
bool CSlotTable::Set(int index, const void* source, bool used) {
  if (!Valid(index) || !source) return false;
  std::memcpy(GetSlot(index), source, static_cast<size_t>(m_size));
  m_used[index] = used ? 1u : 0u;
  return true;
}

bool CSlotTable::Clear(int index) {
  if (!Valid(index)) return false;
  std::memset(GetSlot(index), 0, static_cast<size_t>(m_size));
  m_used[index] = 0;
  return true;
}

int CSlotTable::FindFree() const {
  for (int i = 0; i < m_count; ++i)
    if ((m_used[i] & 0xFF) == 0) return i;
  return -1;
}

int CSlotTable::AddToFree(const void* source) {
  int i = FindFree();
  if (i < 0 || !Set(i, source, true)) return -1;
  return i;
}

bool CSlotTable::IsEmpty(int index) const { return !Valid(index) || (m_used[index] & 0xFF) == 0; }

// Walks the table one slot per call. With three slots it returns slots 0, 1 and 2, then null on
// further calls, since the cursor stops at the count.
uint8_t* CSlotTable::Next() {
  uint8_t* p = GetSlot(m_cursor);
  if (m_cursor < m_count) ++m_cursor;
  return p;
}

// ---- CDataBuffer ----

bool CDataBuffer::Alloc(int size) {
  Free();
  if (size <= 0) return false;
  // The trailing parentheses zero the bytes, and nothrow turns lack of memory into a false return
  // instead of an exception.
  m_data = new (std::nothrow) uint8_t[static_cast<size_t>(size)]();
  if (!m_data) return false;
  m_size = size;
  return true;
}

bool CDataBuffer::CopyIn(const void* source) {
  if (!m_data || !source) return false;
  std::memcpy(m_data, source, static_cast<size_t>(m_size));
  return true;
}

void CDataBuffer::Free() {
  delete[] m_data;
  m_data = nullptr;
  m_size = 0;
}

// ---- CAccountData ----

bool CAccountData::Create() {
  m_loaded = false;
  if (!Alloc(static_cast<int>(kAccountRecordSize))) return false;
  if (!m_items.Create(kAccountItemSlots, 64)) return false;
  return m_characters.Create(kAccountCharacterSlots, sizeof(ACCOUNT_CHARACTER));
}

void CAccountData::Destroy() {
  Free();
  m_items.Destroy();
  m_characters.Destroy();
  m_loaded = false;
}

ACCOUNTDATA* CAccountData::GetRecord() {
  // The size is checked as well as the pointer, so the cast never covers a buffer shorter than the
  // record.
  return m_data && m_size == static_cast<int>(kAccountRecordSize) ? reinterpret_cast<ACCOUNTDATA*>(m_data) : nullptr;
}
const ACCOUNTDATA* CAccountData::GetRecord() const {
  return m_data && m_size == static_cast<int>(kAccountRecordSize) ? reinterpret_cast<const ACCOUNTDATA*>(m_data)
                                                                  : nullptr;
}

// Goes through Unpack, so the tables are reset along with the record: all characters become free
// and the account counts as loaded.
bool CAccountData::ResetWithName(std::string_view account) {
  ACCOUNTDATA blank{};
  size_t n = platform::Cp949CutLength(account.data(), account.size(), kAccountNameMax);
  std::memcpy(blank.account, account.data(), n);
  return Unpack(&blank);
}

bool CAccountData::Unpack(const void* source) {
  ACCOUNTDATA* record = GetRecord();
  // All checks come before the first write, so a refused call leaves the record and tables as they
  // were.
  if (!source || !record || m_characters.GetCount() != kAccountCharacterSlots ||
      m_items.GetCount() != kAccountItemSlots)
    return false;
  // Copy first: the source may be this very buffer (a reload of what is held).
  ACCOUNTDATA in;
  std::memcpy(&in, source, sizeof in);
  for (int i = 0; i < kAccountCharacterSlots; ++i) {
    ACCOUNT_CHARACTER entry{};
    std::string_view name = platform::FieldText(in.characterName[i], sizeof in.characterName[i]);
    std::memcpy(entry.name, name.data(), name.size());
    entry.cls = in.characterClass[i];
    entry.level = in.characterLevel[i];
    // Characters keep their place: an empty name leaves a free slot at that index, and later
    // characters do not move up.
    m_characters.Set(i, &entry, !name.empty());
  }
  // Item slots are marked used even when their bytes are zero, so this flag does not tell whether
  // an item is there.
  for (int i = 0; i < kAccountItemSlots; ++i) m_items.Set(i, in.items[i], true);
  std::memcpy(record, &in, sizeof in);
  m_loaded = true;
  return true;
}

// Writes back characters only; the item table is not copied into the record.
ACCOUNTDATA* CAccountData::Pack() {
  ACCOUNTDATA* record = GetRecord();
  if (!record) return nullptr;
  for (int i = 0; i < kAccountCharacterSlots; ++i) {
    const ACCOUNT_CHARACTER* entry = GetCharacter(i);
    if (!entry) continue;
    std::string_view name = platform::FieldText(entry->name, sizeof entry->name);
    // Only the text and its terminator are written: the bytes after the NUL
    // keep what the game server sent, as the record always carried them.
    std::memcpy(record->characterName[i], name.data(), name.size());
    // A name that fills the whole field has no room for a NUL, and writing one would land past its
    // end.
    if (name.size() < sizeof record->characterName[i]) record->characterName[i][name.size()] = 0;
    record->characterClass[i] = entry->cls;
    record->characterLevel[i] = entry->level;
  }
  return record;
}

bool CAccountData::AddCharacter(std::string_view name, uint8_t level, uint8_t cls) {
  ACCOUNT_CHARACTER entry{};
  size_t n = platform::Cp949CutLength(name.data(), name.size(), sizeof entry.name);
  std::memcpy(entry.name, name.data(), n);
  entry.cls = cls;
  entry.level = level;
  return m_characters.AddToFree(&entry) >= 0;
}

// Leaves a gap that AddCharacter can fill again, as it takes the lowest free slot. The record
// itself keeps the character until Pack.
void CAccountData::RemoveCharacter(int index) { m_characters.Clear(index); }

void CAccountData::ClearCharacters() {
  for (int i = 0; i < m_characters.GetCount(); ++i) m_characters.Clear(i);
}

// Points into the record itself, so changes made through it need no Pack, but they do not show in
// the item table.
uint8_t* CAccountData::GetItems() {
  ACCOUNTDATA* record = GetRecord();
  return record ? &record->items[0][0] : nullptr;
}

std::string CAccountData::AccountName() const {
  const ACCOUNTDATA* record = GetRecord();
  if (!record) return std::string();
  return std::string(platform::FieldText(record->account, sizeof record->account));
}

const ACCOUNT_CHARACTER* CAccountData::GetCharacter(int index) const {
  return reinterpret_cast<const ACCOUNT_CHARACTER*>(m_characters.GetSlot(index));
}

// ---- ".acc" files ----

bool SaveAccountFile(const std::string& path, const ACCOUNTDATA& record) {
  return platform::ReplaceFile(path, std::string_view(reinterpret_cast<const char*>(&record), sizeof record));
}

AccountFileResult LoadAccountFile(const std::string& path, CAccountData& out) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return kAccountFileCannotOpen;
  // One byte more than a record is enough to tell a longer file; a huge file
  // dropped on the page by mistake is never read whole.
  uint8_t buf[kAccountRecordSize + 1];
  size_t got = 0;
  bool failed = false;
  // A read may return fewer bytes than asked, so it repeats until end of file or a full buffer; a
  // call interrupted by a signal is tried again.
  while (got < sizeof buf) {
    ssize_t r = ::read(fd, buf + got, sizeof buf - got);
    if (r < 0) {
      if (errno == EINTR) continue;
      failed = true;
      break;
    }
    if (r == 0) break;
    got += static_cast<size_t>(r);
  }
  ::close(fd);
  if (failed) return kAccountFileCannotOpen;
  // A longer file fills the extra byte and a shorter one stops early, so both differ from the
  // record size and leave the account untouched.
  if (got != kAccountRecordSize) return kAccountFileWrongSize;
  return out.Unpack(buf) ? kAccountFileOk : kAccountFileWrongSize;
}

}  // namespace mendrel

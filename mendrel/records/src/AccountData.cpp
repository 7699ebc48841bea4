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
  if (count <= 0 || size <= 0) return false;
  data_ = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(count), static_cast<size_t>(size)));
  used_ = static_cast<uint32_t*>(std::calloc(static_cast<size_t>(count), sizeof(uint32_t)));
  if (!data_ || !used_) {
    Destroy();
    return false;
  }
  count_ = count;
  size_ = size;
  cursor_ = 0;
  return true;
}

void CSlotTable::Destroy() {
  std::free(data_);
  std::free(used_);
  data_ = nullptr;
  used_ = nullptr;
  count_ = size_ = cursor_ = 0;
}

uint8_t* CSlotTable::GetSlot(int index) { return Valid(index) ? data_ + static_cast<size_t>(index) * size_ : nullptr; }
const uint8_t* CSlotTable::GetSlot(int index) const {
  return Valid(index) ? data_ + static_cast<size_t>(index) * size_ : nullptr;
}

bool CSlotTable::Set(int index, const void* source, bool used) {
  if (!Valid(index) || !source) return false;
  std::memcpy(GetSlot(index), source, static_cast<size_t>(size_));
  used_[index] = used ? 1u : 0u;
  return true;
}

bool CSlotTable::Clear(int index) {
  if (!Valid(index)) return false;
  std::memset(GetSlot(index), 0, static_cast<size_t>(size_));
  used_[index] = 0;
  return true;
}

int CSlotTable::FindFree() const {
  for (int i = 0; i < count_; ++i)
    if ((used_[i] & 0xFF) == 0) return i;
  return -1;
}

int CSlotTable::AddToFree(const void* source) {
  int i = FindFree();
  if (i < 0 || !Set(i, source, true)) return -1;
  return i;
}

bool CSlotTable::IsEmpty(int index) const { return !Valid(index) || (used_[index] & 0xFF) == 0; }

uint8_t* CSlotTable::Next() {
  uint8_t* p = GetSlot(cursor_);
  if (cursor_ < count_) ++cursor_;
  return p;
}

// ---- CDataBuffer ----

bool CDataBuffer::Alloc(int size) {
  Free();
  if (size <= 0) return false;
  data_ = new (std::nothrow) uint8_t[static_cast<size_t>(size)]();
  if (!data_) return false;
  size_ = size;
  return true;
}

bool CDataBuffer::CopyIn(const void* source) {
  if (!data_ || !source) return false;
  std::memcpy(data_, source, static_cast<size_t>(size_));
  return true;
}

void CDataBuffer::Free() {
  delete[] data_;
  data_ = nullptr;
  size_ = 0;
}

// ---- CAccountData ----

bool CAccountData::Create() {
  loaded_ = false;
  if (!Alloc(static_cast<int>(kAccountRecordSize))) return false;
  if (!items_.Create(kAccountItemSlots, 64)) return false;
  return characters_.Create(kAccountCharacterSlots, sizeof(ACCOUNT_CHARACTER));
}

void CAccountData::Destroy() {
  Free();
  items_.Destroy();
  characters_.Destroy();
  loaded_ = false;
}

ACCOUNTDATA* CAccountData::GetRecord() {
  return data_ && size_ == static_cast<int>(kAccountRecordSize) ? reinterpret_cast<ACCOUNTDATA*>(data_) : nullptr;
}
const ACCOUNTDATA* CAccountData::GetRecord() const {
  return data_ && size_ == static_cast<int>(kAccountRecordSize) ? reinterpret_cast<const ACCOUNTDATA*>(data_) : nullptr;
}

bool CAccountData::ResetWithName(std::string_view account) {
  ACCOUNTDATA blank{};
  size_t n = platform::Cp949CutLength(account.data(), account.size(), kAccountNameMax);
  std::memcpy(blank.account, account.data(), n);
  return Unpack(&blank);
}

bool CAccountData::Unpack(const void* source) {
  ACCOUNTDATA* record = GetRecord();
  if (!source || !record || characters_.GetCount() != kAccountCharacterSlots || items_.GetCount() != kAccountItemSlots)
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
    characters_.Set(i, &entry, !name.empty());
  }
  for (int i = 0; i < kAccountItemSlots; ++i) items_.Set(i, in.items[i], true);
  std::memcpy(record, &in, sizeof in);
  loaded_ = true;
  return true;
}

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
  return characters_.AddToFree(&entry) >= 0;
}

void CAccountData::RemoveCharacter(int index) { characters_.Clear(index); }

void CAccountData::ClearCharacters() {
  for (int i = 0; i < characters_.GetCount(); ++i) characters_.Clear(i);
}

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
  return reinterpret_cast<const ACCOUNT_CHARACTER*>(characters_.GetSlot(index));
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
  if (got != kAccountRecordSize) return kAccountFileWrongSize;
  return out.Unpack(buf) ? kAccountFileOk : kAccountFileWrongSize;
}

}  // namespace mendrel

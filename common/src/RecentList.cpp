/*
 * Keeps a bounded list of recent byte strings, oldest at the head, and moves it to and from a
 * file. A node holds only a pointer to one malloc'd block, a RECENTITEM header followed by the
 * bytes, so the code here frees the block whenever it drops a node. Initialize has to come first:
 * InsertData refuses an uninitialized list, and SaveFile and LoadFile return 0 without a file
 * name. Saved records are laid out as in memory.
 */
#include "common/RecentList.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/File.h"
#include "platform/Path.h"

namespace {

uint8_t* DataOf(void* item) { return static_cast<uint8_t*>(item) + sizeof(RECENTITEM); }

// strncmp over the held entry's length, the new bytes ending where they end.
bool SameText(const uint8_t* held, uint32_t heldLength, const uint8_t* bytes, uint32_t length) {
  for (uint32_t i = 0; i < heldLength; ++i) {
    uint8_t a = held[i];
    // Past its end the new text reads as zero, so a held "abc" with its terminator equals the
    // three bytes "abc".
    uint8_t b = i < length ? bytes[i] : 0;
    if (a != b) return false;
    if (a == 0) return true;
  }
  return true;
}

void* NewRecord(const void* bytes, uint32_t length) {
  void* item = std::malloc(sizeof(RECENTITEM) + length);
  if (!item) return nullptr;
  static_cast<RECENTITEM*>(item)->length = length;
  std::memcpy(DataOf(item), bytes, length);
  return item;
}

}  // namespace

CRecentList::CRecentList() : m_bDuplicate(0) { m_szFileName[0] = 0; }

CRecentList::~CRecentList() { Destroy(); }

int CRecentList::Initialize(int maxCount, const char* fileName, int duplicatesAllowed) {
  if (!fileName || std::strlen(fileName) > static_cast<size_t>(kMaxFileName)) return 0;
  // A list initialized again would drop its nodes but not the records.
  LISTPOS pos = m_List.GetFirstItem();
  while (void* item = m_List.GetNextItem(pos)) std::free(item);
  std::strcpy(m_szFileName, fileName);
  m_bDuplicate = duplicatesAllowed;
  return m_List.Initialize(maxCount, 0);
}

int CRecentList::InsertData(const void* bytes, uint32_t length) {
  if (!bytes || length == 0 || length > kMaxItemSize) return 0;
  if (!m_List.IsInitialize()) return 0;
  const uint8_t* in = static_cast<const uint8_t*>(bytes);
  if (!m_bDuplicate) {
    LISTPOS pos = m_List.GetFirstItem();
    while (void* item = m_List.GetNextItem(pos))
      if (SameText(DataOf(item), static_cast<RECENTITEM*>(item)->length, in, length)) return 0;
  }
  // Allocate before dropping the oldest entry, so a failed malloc loses nothing.
  void* record = NewRecord(bytes, length);
  if (!record) return 0;
  if (m_List.IsFull()) {
    // Take the pointer first: once the node is deleted nothing else leads to the block.
    void* oldest = m_List.GetAt(0);
    m_List.DeleteAt(0);
    std::free(oldest);
  }
  if (!m_List.AddListToTail(record)) {
    std::free(record);
    return 0;
  }
  return 1;
}

int CRecentList::InsertString(const char* text) {
  if (!text) return 0;
  // The terminator is stored too: "abc" takes 4 bytes, and an empty string takes 1, which passes
  // InsertData's zero-length test.
  size_t n = std::strlen(text) + 1;
  if (n > kMaxItemSize) return 0;
  return InsertData(text, static_cast<uint32_t>(n));
}

LISTPOS CRecentList::GetFirstItem() { return m_List.GetFirstItem(); }

void* CRecentList::GetNextItem(LISTPOS& pos) {
  void* item = m_List.GetNextItem(pos);
  return item ? DataOf(item) : nullptr;
}

int CRecentList::SaveFile() {
  if (!m_szFileName[0]) return 0;
  std::string bytes;
  LISTPOS pos = m_List.GetFirstItem();
  while (void* item = m_List.GetNextItem(pos))
    bytes.append(static_cast<const char*>(item), sizeof(RECENTITEM) + static_cast<RECENTITEM*>(item)->length);
  return platform::ReplaceFile(platform::ToLocalPath(m_szFileName), bytes) ? 1 : 0;
}

int CRecentList::LoadFile() {
  if (!m_szFileName[0]) return 0;
  std::string path = platform::ToLocalPath(m_szFileName);
  // Creates an empty file on first use; the read below then finds no bytes and the result is 0.
  int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return 0;
  ::close(fd);
  std::string bytes;
  if (!platform::ReadWholeFile(path, bytes) || bytes.empty()) return 0;
  size_t p = 0;
  while (p < bytes.size()) {
    if (bytes.size() - p < sizeof(RECENTITEM)) break;
    uint32_t length;
    std::memcpy(&length, bytes.data() + p, sizeof length);
    // The test above proves that the header fits, so this subtraction cannot wrap. A bad length
    // ends the reading but keeps the records before it.
    if (length > kMaxItemSize || length > bytes.size() - p - sizeof(RECENTITEM)) break;
    void* record = NewRecord(bytes.data() + p + sizeof(RECENTITEM), length);
    if (record && !m_List.AddListToTail(record)) std::free(record);
    p += sizeof(RECENTITEM) + length;
  }
  return 1;
}

void CRecentList::Destroy() {
  LISTPOS pos = m_List.GetFirstItem();
  while (void* item = m_List.GetNextItem(pos)) std::free(item);
  m_List.Destroy();
  Clean();
}

void CRecentList::Clean() {
  m_szFileName[0] = 0;
  m_bDuplicate = 0;
}

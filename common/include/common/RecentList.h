// A bounded list of the most recently used entries (path texts, as a rule),
// oldest first, kept in a file between runs: the operators' server remembers
// its last destination folders with it. New entries go to the end; a full
// list drops its oldest entry to make room.
//
// Not thread-safe: one dialog at a time owns it.
//
// File: RECENTITEMs back to back from offset 0 to the end, no header, no
// count. The file is rewritten whole through a temporary file renamed over
// the old one.
#pragma once
#include <cstdint>

#include "common/LinkedList.h"

#pragma pack(push, 1)
struct RECENTITEM {
  uint32_t length;  // 0  number of data bytes (text entries: with the NUL)
  // 4  data[length]
};
#pragma pack(pop)
static_assert(sizeof(RECENTITEM) == 4);

class CRecentList {
 public:
  // The loader reads no longer entry, so none longer is accepted either.
  static constexpr uint32_t kMaxItemSize = 512;
  // The file name holds at most this many characters.
  static constexpr int kMaxFileName = 254;

  CRecentList();
  // Frees the records (an owner that forgot Destroy leaks nothing).
  ~CRecentList();
  CRecentList(const CRecentList&) = delete;
  CRecentList& operator=(const CRecentList&) = delete;

  // Keeps the file name and the duplicates flag, then initializes the list
  // with that maximum count (0: unlimited); the list's result. 0 for a null
  // file name or one longer than kMaxFileName.
  int Initialize(int maxCount, const char* fileName, int duplicatesAllowed);
  // Appends a copy of the bytes as the newest entry, first dropping the
  // oldest when the list is full. 0 when bytes is null, length is 0 or above
  // kMaxItemSize, when duplicates are not allowed and a held entry equals the
  // bytes (compared as text over at most the held entry's length; the list
  // is then unchanged), or out of memory.
  int InsertData(const void* bytes, uint32_t length);
  // InsertData of the text with its terminator.
  int InsertString(const char* text);

  // Walk from the oldest: GetNextItem yields the data of each entry (past its
  // length field), null after the newest. Valid until the entry is dropped
  // or Destroy.
  LISTPOS GetFirstItem();
  void* GetNextItem(LISTPOS& pos);
  int GetCount() { return m_List.GetCurrentCount(); }

  // Rewrites the file with every entry, oldest first. 0 when it cannot be
  // written (the old file is then unchanged).
  int SaveFile();
  // Appends the entries of the file (the list is not emptied first, nor are
  // duplicates checked; entries beyond the maximum count are dropped),
  // stopping quietly at an entry longer than kMaxItemSize or one that runs
  // past the end of the file. Creates an empty file when there is none.
  // 0 for an empty or unreadable file; else 1.
  int LoadFile();

  // Frees every entry and the list, then Clean.
  void Destroy();
  // Empties the file name and clears the duplicates flag.
  void Clean();

 private:
  CLinkedList m_List;  // RECENTITEM headers followed by their data
  char m_szFileName[255];
  int32_t m_bDuplicate;
};

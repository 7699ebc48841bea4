// The sectioned data-list text file, prepared by hand and never written by
// the system: server endpoints, zones, block reasons, folders, admitted
// addresses, names and the server's own entry, each section kept in a list,
// with the lookups on them. The operators' server reads "ServerInfo.ini" with
// it; the operator tool's version (two more sections) derives from it.
//
// Not thread-safe: load it before other threads look, or guard it.
//
// Format (read as a Windows text-mode file, so CR LF arrives as LF; every
// pattern matched by the scanf rules): a header word ("%s\n", compared
// without regard to ASCII case) and its records, each read with the
// section's pattern while the pattern yields at least its first field, so the
// next header or the end of the file ends a section:
//   [ServerList]    Name:%s\nIP:%s\nPort:%d\n        name: '_' -> ' '
//   [ZoneList] or [SeqList]  Number:%d\nName:%s\n   name
//   [BlockInfoList] Code:%d\nDay:%d\nDesc:%s\n       desc
//   [FolderList]    Name:%s\nFolder:%s\n             folder
//   [DeniedList]    IP:%s\n                          (the admitted addresses)
//   [NameList]      Name:%s\nData:%s\n               data
//   [ServerInfo]    Name:%s\nCount:%d\nPort:%d\n, read once
// Texts cannot hold blanks: they are written with underscores, turned into
// blanks in the columns named above (never the second byte of a double-byte
// character). A text token is read whole and then cut to its field, on a
// character boundary, to the field's width less one.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>

#include "common/LinkedList.h"

struct SERVERLIST {
  char name[256];
  char ip[16];  // dotted address text
  int32_t port;
};

struct ZONELIST {
  int32_t number;
  char name[256];
};

struct BLOCKINFOLIST {
  int32_t code;
  int32_t day;
  char desc[256];
};

struct FOLDERLIST {
  char name[256];
  char folder[256];
};

struct NAMELIST {
  char name[256];
  char data[256];
  uint32_t address;  // not set by the reader (0); free for the caller
};

struct SERVERINFO {
  char name[256];
  int32_t count;  // 0..255
  int32_t port;
};

namespace common {

// The scanf rules over the bytes of a text file, as the data-list readers
// need them: a blank or line feed in a pattern skips any amount of white
// space (also none), "%s" takes a run of non-white characters whole, "%d" a
// signed decimal number, every other character must match exactly. A
// mismatching character is left for the next read.
class DataScanner {
 public:
  // One output of a pattern, in the order of its conversions.
  struct Out {
    std::string* text = nullptr;  // for %s
    int32_t* number = nullptr;    // for %d
    Out(std::string* t) : text(t) {}
    Out(int32_t* n) : number(n) {}
  };

  explicit DataScanner(std::string bytes) : m_bytes(std::move(bytes)) {}
  // The number of conversions made; -1 when the data ended before the first.
  int Scan(const char* pattern, std::initializer_list<Out> outs);
  bool AtEnd() const { return m_pos >= m_bytes.size(); }

 private:
  void SkipWhite();
  std::string m_bytes;
  size_t m_pos = 0;
};

}  // namespace common

class CDataList {
 public:
  CDataList();
  virtual ~CDataList();
  CDataList(const CDataList&) = delete;
  CDataList& operator=(const CDataList&) = delete;

  // Reads the file's sections into the lists. A list section first empties
  // its list, so a later section of the same kind replaces an earlier one
  // ([ZoneList] and [SeqList] share a list); [ServerInfo] is zeroed first and
  // its count clamped to 0..255. 0 when the file cannot be opened (nothing
  // changed), at a header that is not known, or when a record cannot be
  // allocated (what was read before stays); else 1. An empty file gives 1.
  // The search flag asked Windows to retry from "C:\" and the Windows folder;
  // those have no meaning here, and the file is read as with search 0.
  int OpenDataFile(const char* path, int search);

  // First server entry whose name equals name without regard to ASCII case.
  SERVERLIST* FindServerList(const char* name);
  // First folder entry whose name equals name without regard to ASCII case.
  FOLDERLIST* FindServerFolder(const char* name);
  // The data of the first name entry whose name equals name exactly; name
  // itself when there is none.
  const char* FindNameData(const char* name);
  // 1 when the address list is empty or some entry admits the address
  // (AddrCmp, entry as pattern); else 0. address: the four octets, the first
  // in the lowest byte (an in_addr's s_addr on this machine).
  int IsAllow(uint32_t address);

  // Frees every record, empties every list and zeroes the server info.
  void Destroy();

  // What the reader took last as a record's first and second text field and
  // first and second number field (empty or 0 when none): shown to the
  // operator when a file cannot be read.
  const std::string& GetLastText1() const { return m_strLastText1; }
  const std::string& GetLastText2() const { return m_strLastText2; }
  int32_t GetLastNumber1() const { return m_nLastNumber1; }
  int32_t GetLastNumber2() const { return m_nLastNumber2; }

  // The lists; the records belong to the data list and stay valid until
  // Destroy, a load that replaces their section, or the data list's end.
  CLinkedList m_ZoneList;       // ZONELIST
  CLinkedList m_ServerList;     // SERVERLIST
  CLinkedList m_FolderList;     // FOLDERLIST
  CLinkedList m_BlockInfoList;  // BLOCKINFOLIST
  CLinkedList m_DeniedList;     // uint32_t addresses
  CLinkedList m_NameList;       // NAMELIST
  SERVERINFO m_ServerInfo;

 protected:
  // Result of a section reader.
  enum { SECTION_FAILED = 0, SECTION_READ = 1, SECTION_UNKNOWN = -1 };
  // Called for a header the library does not know; a version of the class
  // with more sections reads them here. SECTION_UNKNOWN ends the load with 0.
  virtual int ReadOtherSection(const std::string& header, common::DataScanner& in);
  // Called by Destroy; a version with more lists frees them here.
  virtual void DestroyOther() {}

  // Frees the records of a list (each allocated with new T) and empties it.
  template <typename T>
  static void FreeList(CLinkedList& list) {
    LISTPOS pos = list.GetFirstItem();
    while (void* item = list.GetNextItem(pos)) delete static_cast<T*>(item);
    list.Clear();
  }
  // Appends a record; frees it and gives 0 when the list refuses it.
  template <typename T>
  static int Keep(CLinkedList& list, T* record) {
    if (!record) return 0;
    if (!list.AddListToTail(record)) {
      delete record;
      return 0;
    }
    return 1;
  }
  // Copies a token into a field of size bytes, cut on a character boundary.
  static void CopyText(char* field, size_t size, const std::string& token);
  // Remembers the fields of the last record for GetLastText1 and friends.
  void NoteTexts(const std::string* first, const std::string* second);
  void NoteNumbers(const int32_t* first, const int32_t* second);

  // Every '_' becomes a blank, but never a byte of a double-byte character.
  static void ConvertString(char* text);
  // The octets of a dotted text, the first in the lowest byte; missing 0.
  static uint32_t AddressToDword(const char* text);
  // 1 when address matches pattern: all four octets, or only the first three
  // when the pattern's fourth octet is 0.
  static int AddrCmp(uint32_t pattern, uint32_t address);
  static int AddrCmp(const char* pattern, const char* address);

 private:
  int ReadSection(const std::string& header, common::DataScanner& in);

  std::string m_strLastText1, m_strLastText2;
  int32_t m_nLastNumber1 = 0, m_nLastNumber2 = 0;
};

/*
 * Loads a sectioned text file into one linked list per kind of section plus a single server
 * record, and answers lookups on them. OpenDataFile turns the raw bytes into text-mode form, then
 * alternates between scanning a section header and handing the scanner to ReadSection, which takes
 * entries until the next one does not match. The scanner position is the shared state: where a
 * section stops is where the next header is read. Headers not known here go to ReadOtherSection. A
 * section that is read replaces its earlier content, while a section absent from the file leaves
 * its list as it was.
 */
#include "common/DataList.h"

#include <climits>
#include <cstring>
#include <new>

#include "DataInternal.h"
#include "common/Functions.h"
#include "platform/File.h"
#include "platform/Path.h"
#include "platform/Text.h"

namespace common {

void DataScanner::SkipWhite() {
  while (m_pos < m_bytes.size() && IsSpaceChar(m_bytes[m_pos])) ++m_pos;
}

// A small scanf. White space in the pattern skips any run of it, even an empty one; %s and %d skip
// white space and convert; other characters must match exactly. Returns the number of conversions
// done, or -1 when the data ends before the first. What was matched before a mismatch stays
// consumed.
int DataScanner::Scan(const char* pattern, std::initializer_list<Out> outs) {
  const Out* out = outs.begin();
  int converted = 0;
  for (const char* p = pattern; *p; ++p) {
    if (IsSpaceChar(*p)) {
      SkipWhite();
      continue;
    }
    if (p[0] == '%' && (p[1] == 's' || p[1] == 'd')) {
      ++p;
      SkipWhite();
      if (AtEnd()) return converted ? converted : -1;
      if (*p == 's') {
        size_t start = m_pos;
        while (m_pos < m_bytes.size() && !IsSpaceChar(m_bytes[m_pos])) ++m_pos;
        // A conversion without a target still consumes its token and counts. The token has at
        // least one character, so a value left empty in the file takes the next word, even from
        // the following line.
        if (out != outs.end() && out->text) out->text->assign(m_bytes, start, m_pos - start);
      } else {
        size_t start = m_pos;
        bool negative = false;
        if (m_bytes[m_pos] == '+' || m_bytes[m_pos] == '-') negative = m_bytes[m_pos++] == '-';
        size_t digits = m_pos;
        long long v = 0;
        while (m_pos < m_bytes.size() && m_bytes[m_pos] >= '0' && m_bytes[m_pos] <= '9') {
          // Digits are no longer added once v has passed INT_MAX, so a long run cannot overflow 64
          // bits, yet it is consumed to its end. 99999999999 stops at 9999999999 after ten digits
          // and is then clamped to 2147483647.
          if (v <= INT_MAX) v = v * 10 + (m_bytes[m_pos] - '0');
          ++m_pos;
        }
        // Without a digit this is no number: the position goes back to before the sign, so the
        // next scan sees it again.
        if (m_pos == digits) {
          m_pos = start;
          return converted;
        }
        if (negative) v = -v;
        if (v > INT_MAX) v = INT_MAX;
        if (v < INT_MIN) v = INT_MIN;
        if (out != outs.end() && out->number) *out->number = static_cast<int32_t>(v);
      }
      if (out != outs.end()) ++out;
      ++converted;
      continue;
    }
    if (AtEnd()) return converted ? converted : -1;
    // The mismatching character is not consumed. That lets a section end cleanly: the '[' of the
    // next header fails against the first letter of an entry and is still there for the header
    // scan.
    if (m_bytes[m_pos] != *p) return converted;
    ++m_pos;
  }
  return converted;
}

}  // namespace common

namespace {

bool HeaderIs(const std::string& header, const char* name) {
  return platform::CompareNoCase(header.c_str(), name) == 0;
}

}  // namespace

CDataList::CDataList() {
  std::memset(&m_ServerInfo, 0, sizeof m_ServerInfo);
  for (CLinkedList* l : {&m_ZoneList, &m_ServerList, &m_FolderList, &m_BlockInfoList, &m_DeniedList, &m_NameList})
    l->Initialize(0, 0);
}

CDataList::~CDataList() {
  // The derived part is gone already; its own destructor freed its lists.
  CDataList::Destroy();
}

void CDataList::Destroy() {
  FreeList<ZONELIST>(m_ZoneList);
  FreeList<SERVERLIST>(m_ServerList);
  FreeList<FOLDERLIST>(m_FolderList);
  FreeList<BLOCKINFOLIST>(m_BlockInfoList);
  FreeList<uint32_t>(m_DeniedList);
  FreeList<NAMELIST>(m_NameList);
  std::memset(&m_ServerInfo, 0, sizeof m_ServerInfo);
  DestroyOther();
}

void CDataList::CopyText(char* field, size_t size, const std::string& token) {
  platform::CopyCp949(field, size, token);
}

// A null argument leaves the earlier value, so an entry lacking its second text does not wipe the
// one noted before. At most 255 bytes are kept.
void CDataList::NoteTexts(const std::string* first, const std::string* second) {
  if (first) m_strLastText1 = first->substr(0, 255);
  if (second) m_strLastText2 = second->substr(0, 255);
}

void CDataList::NoteNumbers(const int32_t* first, const int32_t* second) {
  if (first) m_nLastNumber1 = *first;
  if (second) m_nLastNumber2 = *second;
}

int CDataList::OpenDataFile(const char* path, int search) {
  // The search of Windows ("C:\", then the Windows folder) has no meaning on
  // this machine: the path is read as given.
  (void)search;
  if (!path) return 0;
  std::string raw;
  if (!platform::ReadWholeFile(platform::ToLocalPath(path), raw)) return 0;
  // Reached only once the file has been read, so a failed read leaves the noted values as they
  // were.
  m_strLastText1.clear();
  m_strLastText2.clear();
  m_nLastNumber1 = m_nLastNumber2 = 0;
  common::DataScanner in(common_internal::TextModeBytes(raw));
  for (;;) {
    std::string header;
    // No further word means the end of the data, which is the successful end; an empty file
    // therefore also gives 1.
    if (in.Scan("%s\n", {&header}) < 1) return 1;
    int r = ReadSection(header, in);
    if (r == SECTION_UNKNOWN) r = ReadOtherSection(header, in);
    // An unknown header ends the load, as nothing tells where its entries stop. Sections read
    // before it stay loaded. Stray text behind an entry ends up here too: in "Port:80 extra" the
    // word "extra" is taken for a header.
    if (r != SECTION_READ) return 0;
  }
}

int CDataList::ReadOtherSection(const std::string&, common::DataScanner&) { return SECTION_UNKNOWN; }

// The list sections share one pattern: an entry counts once its first field was read, later fields
// that are missing stay empty or 0, and the first scan without a conversion ends the section.
int CDataList::ReadSection(const std::string& header, common::DataScanner& in) {
  std::string t1, t2;
  int32_t n1 = 0, n2 = 0;
  if (HeaderIs(header, "[ServerList]")) {
    FreeList<SERVERLIST>(m_ServerList);
    for (;;) {
      // Scan does not touch targets it does not reach, so without clearing them a short entry
      // would inherit the values of the one before.
      t1.clear(), t2.clear(), n1 = 0;
      // With "Name:A" directly followed by "Port:5" the scan stops at the P with one conversion: A
      // is kept with an empty ip and port 0, and "Port:5" is then read as a header.
      int got = in.Scan("Name:%s\nIP:%s\nPort:%d\n", {&t1, &t2, &n1});
      if (got < 1) return SECTION_READ;
      NoteTexts(&t1, got >= 2 ? &t2 : nullptr);
      NoteNumbers(got >= 3 ? &n1 : nullptr, nullptr);
      auto* r = new (std::nothrow) SERVERLIST{};
      if (!r) return SECTION_FAILED;
      CopyText(r->name, sizeof r->name, t1);
      // A token ends at white space, so a name containing spaces is written with '_' in the file
      // and turned back here.
      ConvertString(r->name);
      CopyText(r->ip, sizeof r->ip, t2);
      r->port = n1;
      if (!Keep(m_ServerList, r)) return SECTION_FAILED;
    }
  }
  // Both headers fill the same list; when a file has both, the later one replaces the earlier.
  if (HeaderIs(header, "[ZoneList]") || HeaderIs(header, "[SeqList]")) {
    FreeList<ZONELIST>(m_ZoneList);
    for (;;) {
      t1.clear(), n1 = 0;
      int got = in.Scan("Number:%d\nName:%s\n", {&n1, &t1});
      if (got < 1) return SECTION_READ;
      NoteNumbers(&n1, nullptr);
      NoteTexts(got >= 2 ? &t1 : nullptr, nullptr);
      auto* r = new (std::nothrow) ZONELIST{};
      if (!r) return SECTION_FAILED;
      r->number = n1;
      CopyText(r->name, sizeof r->name, t1);
      ConvertString(r->name);
      if (!Keep(m_ZoneList, r)) return SECTION_FAILED;
    }
  }
  if (HeaderIs(header, "[BlockInfoList]")) {
    FreeList<BLOCKINFOLIST>(m_BlockInfoList);
    for (;;) {
      t1.clear(), n1 = 0, n2 = 0;
      int got = in.Scan("Code:%d\nDay:%d\nDesc:%s\n", {&n1, &n2, &t1});
      if (got < 1) return SECTION_READ;
      NoteNumbers(&n1, got >= 2 ? &n2 : nullptr);
      NoteTexts(got >= 3 ? &t1 : nullptr, nullptr);
      auto* r = new (std::nothrow) BLOCKINFOLIST{};
      if (!r) return SECTION_FAILED;
      r->code = n1;
      r->day = n2;
      CopyText(r->desc, sizeof r->desc, t1);
      ConvertString(r->desc);
      if (!Keep(m_BlockInfoList, r)) return SECTION_FAILED;
    }
  }
  if (HeaderIs(header, "[FolderList]")) {
    FreeList<FOLDERLIST>(m_FolderList);
    for (;;) {
      t1.clear(), t2.clear();
      int got = in.Scan("Name:%s\nFolder:%s\n", {&t1, &t2});
      if (got < 1) return SECTION_READ;
      NoteTexts(&t1, got >= 2 ? &t2 : nullptr);
      auto* r = new (std::nothrow) FOLDERLIST{};
      if (!r) return SECTION_FAILED;
      // Only the folder gets its spaces back. The name keeps its underscores, and FindServerFolder
      // has to be given it that way.
      CopyText(r->name, sizeof r->name, t1);
      CopyText(r->folder, sizeof r->folder, t2);
      ConvertString(r->folder);
      if (!Keep(m_FolderList, r)) return SECTION_FAILED;
    }
  }
  if (HeaderIs(header, "[DeniedList]")) {
    FreeList<uint32_t>(m_DeniedList);
    for (;;) {
      t1.clear();
      if (in.Scan("IP:%s\n", {&t1}) < 1) return SECTION_READ;
      NoteTexts(&t1, nullptr);
      auto* r = new (std::nothrow) uint32_t(AddressToDword(t1.c_str()));
      if (!Keep(m_DeniedList, r)) return SECTION_FAILED;
    }
  }
  if (HeaderIs(header, "[NameList]")) {
    FreeList<NAMELIST>(m_NameList);
    for (;;) {
      t1.clear(), t2.clear();
      int got = in.Scan("Name:%s\nData:%s\n", {&t1, &t2});
      if (got < 1) return SECTION_READ;
      NoteTexts(&t1, got >= 2 ? &t2 : nullptr);
      auto* r = new (std::nothrow) NAMELIST{};
      if (!r) return SECTION_FAILED;
      CopyText(r->name, sizeof r->name, t1);
      CopyText(r->data, sizeof r->data, t2);
      ConvertString(r->data);
      if (!Keep(m_NameList, r)) return SECTION_FAILED;
    }
  }
  if (HeaderIs(header, "[ServerInfo]")) {
    std::memset(&m_ServerInfo, 0, sizeof m_ServerInfo);
    // One record, so no loop. Fields that do not match stay empty or 0, and the section still
    // counts as read.
    int got = in.Scan("Name:%s\nCount:%d\nPort:%d\n", {&t1, &n1, &n2});
    if (got >= 1) NoteTexts(&t1, nullptr);
    NoteNumbers(got >= 2 ? &n1 : nullptr, got >= 3 ? &n2 : nullptr);
    CopyText(m_ServerInfo.name, sizeof m_ServerInfo.name, t1);
    // The count is held to 0..255: 300 becomes 255 and -5 becomes 0.
    m_ServerInfo.count = n1 > 255 ? 255 : (n1 < 1 ? 0 : n1);
    m_ServerInfo.port = n2;
    return SECTION_READ;
  }
  return SECTION_UNKNOWN;
}

// Ignores case. Stored names have spaces where the file has '_', so the caller passes spaces. The
// record belongs to the list and is gone after Destroy or another read of the section.
SERVERLIST* CDataList::FindServerList(const char* name) {
  if (!name) return nullptr;
  LISTPOS pos = m_ServerList.GetFirstItem();
  while (auto* r = static_cast<SERVERLIST*>(m_ServerList.GetNextItem(pos)))
    if (platform::CompareNoCase(r->name, name) == 0) return r;
  return nullptr;
}

FOLDERLIST* CDataList::FindServerFolder(const char* name) {
  if (!name) return nullptr;
  LISTPOS pos = m_FolderList.GetFirstItem();
  while (auto* r = static_cast<FOLDERLIST*>(m_FolderList.GetNextItem(pos)))
    if (platform::CompareNoCase(r->name, name) == 0) return r;
  return nullptr;
}

// Case matters here. A name without an entry is returned itself, so the result can be used
// directly; it is null only for a null name.
const char* CDataList::FindNameData(const char* name) {
  if (!name) return name;
  LISTPOS pos = m_NameList.GetFirstItem();
  while (auto* r = static_cast<NAMELIST*>(m_NameList.GetNextItem(pos)))
    if (std::strcmp(r->name, name) == 0) return r->data;
  return name;
}

// An empty list lets every address through. Once it holds an entry, only an address matching one
// of them gets 1.
int CDataList::IsAllow(uint32_t address) {
  if (m_DeniedList.GetCurrentCount() == 0) return 1;
  LISTPOS pos = m_DeniedList.GetFirstItem();
  while (auto* pattern = static_cast<uint32_t*>(m_DeniedList.GetNextItem(pos)))
    if (AddrCmp(*pattern, address)) return 1;
  return 0;
}

void CDataList::ConvertString(char* text) {
  if (!text) return;
  for (unsigned char* p = reinterpret_cast<unsigned char*>(text); *p; ++p) {
    if (*p & 0x80) {
      // Lead byte: the trail byte may look like '_' and stays as it is.
      if (!p[1]) break;
      // Together with the loop's own step this passes both bytes of the character. A lead byte
      // right before the NUL has ended the loop above, since this step would run past the
      // terminator.
      ++p;
      continue;
    }
    if (*p == '_') *p = ' ';
  }
}

uint32_t CDataList::AddressToDword(const char* text) { return common_internal::DottedToDword(text); }

int CDataList::AddrCmp(uint32_t pattern, uint32_t address) { return common_internal::AddressMatches(pattern, address); }

// A text pattern with fewer than four octets has 0 as its fourth, so "192.168.5" matches
// 192.168.5.77.
int CDataList::AddrCmp(const char* pattern, const char* address) {
  return AddrCmp(AddressToDword(pattern), AddressToDword(address));
}

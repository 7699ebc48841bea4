/*
 * Adds the operator tool's two sections to the library's option file reader and looks up numeric
 * options. ReadOtherSection receives a section header, reads records until one no longer matches,
 * and keeps them in one of two owned lists. FindOption then searches the option list, so the file
 * must be read first.
 */
#include "mendrel/data/DataList.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/Text.h"

namespace mendrel {

CDataList::CDataList() {
  m_OptionList.Initialize(0, 0);
  m_GameServerList.Initialize(0, 0);
}

// The base destructor can no longer reach this override, so both lists are freed here.
CDataList::~CDataList() { DestroyOther(); }

void CDataList::DestroyOther() {
  FreeList<OPTIONLIST>(m_OptionList);
  FreeList<GAMESERVERLIST>(m_GameServerList);
}

int CDataList::ReadOtherSection(const std::string& header, common::DataScanner& in) {
  std::string t1, t2;
  int32_t n1 = 0, n2 = 0;
  if (platform::CompareNoCase(header.c_str(), "[GameServerList]") == 0) {
    // A repeated section replaces the earlier one instead of adding to it.
    FreeList<GAMESERVERLIST>(m_GameServerList);
    for (;;) {
      // Cleared each round, so a record cut short gets empty text or zeros, not its predecessor's
      // values.
      t1.clear(), t2.clear(), n1 = 0, n2 = 0;
      int got = in.Scan("Name:%s\nIP:%s\nGroupKey:%d\nMemberKey:%d\n", {&t1, &t2, &n1, &n2});
      if (got < 1) return SECTION_READ;
      NoteTexts(&t1, got >= 2 ? &t2 : nullptr);
      NoteNumbers(got >= 3 ? &n1 : nullptr, got >= 4 ? &n2 : nullptr);
      auto* r = new (std::nothrow) GAMESERVERLIST{};
      if (!r) return SECTION_FAILED;
      CopyText(r->name, sizeof r->name, t1);
      ConvertString(r->name);
      CopyText(r->ip, sizeof r->ip, t2);
      r->groupKey = n1;
      r->memberKey = n2;
      if (!Keep(m_GameServerList, r)) return SECTION_FAILED;
    }
  }
  if (platform::CompareNoCase(header.c_str(), "[Option]") == 0) {
    FreeList<OPTIONLIST>(m_OptionList);
    for (;;) {
      t1.clear(), t2.clear();
      int got = in.Scan("Key: %s\nValue: %s\n", {&t1, &t2});
      if (got < 1) return SECTION_READ;
      NoteTexts(&t1, got >= 2 ? &t2 : nullptr);
      auto* r = new (std::nothrow) OPTIONLIST{};
      if (!r) return SECTION_FAILED;
      CopyText(r->key, sizeof r->key, t1);
      CopyText(r->value, sizeof r->value, t2);
      if (!Keep(m_OptionList, r)) return SECTION_FAILED;
    }
  }
  return SECTION_UNKNOWN;
}

int CDataList::FindOption(const char* key, int def) {
  if (!key) return def;
  LISTPOS pos = m_OptionList.GetFirstItem();
  while (auto* r = static_cast<OPTIONLIST*>(m_OptionList.GetNextItem(pos))) {
    if (std::strcmp(r->key, key) != 0) continue;
    // Text such as "80x" gives 80 and "abc" gives 0. Larger numbers are clamped, so 3000000000
    // becomes INT_MAX.
    long long v = std::strtoll(r->value, nullptr, 10);
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
  }
  return def;
}

}  // namespace mendrel

#include "common/StringTable.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "DataInternal.h"
#include "platform/File.h"
#include "platform/Path.h"

namespace {

constexpr char kEndMark[] = "#End#";
constexpr size_t kEndMarkSize = 5;
// "#Start:" and the ten digits of the largest number, with room to spare.
constexpr size_t kHeaderScan = 32;

// The number of a header; 0 when the bytes do not match "#Start:%u#".
uint32_t HeaderNumber(const std::string& b, size_t p) {
  char head[kHeaderScan + 1] = {};
  b.copy(head, kHeaderScan, p);
  unsigned number = 0;
  if (std::sscanf(head, "#Start:%u#", &number) != 1) return 0;
  return number;
}

}  // namespace

CStringTable::CStringTable() = default;

CStringTable::~CStringTable() { FreeEntries(); }

void CStringTable::FreeEntries() {
  LISTPOS pos = GetFirstItem();
  while (auto* item = static_cast<STRINGITEM*>(GetNextItem(pos))) {
    delete[] item->text;
    delete item;
  }
  if (IsInitialize()) Clear();
}

void CStringTable::Destroy() {
  FreeEntries();
  CLinkedList::Destroy();
}

int CStringTable::LoadStringTable(const char* path) {
  FreeEntries();
  Initialize(0, 0);
  if (!path) return 0;
  std::string raw;
  if (!platform::ReadWholeFile(platform::ToLocalPath(path), raw)) return 0;
  const std::string b = common_internal::TextModeBytes(raw);
  const size_t n = b.size();
  size_t p = 0;
  while (p < n) {
    if (b[p] != '#') {
      ++p;
      continue;
    }
    uint32_t number = HeaderNumber(b, p);
    // The header's closing mark: the next '#' from eight bytes on.
    size_t close = b.find('#', p + 8);
    if (p + 8 >= n || close == std::string::npos) return 0;
    // The text starts after the closing mark and its line break.
    size_t start = close + 2;
    size_t end = start < n ? b.find(kEndMark, start, kEndMarkSize) : std::string::npos;
    if (end == std::string::npos) return 0;
    size_t length = end > start ? end - start - 1 : 0;
    char* text = new (std::nothrow) char[length + 1];
    auto* item = text ? new (std::nothrow) STRINGITEM{number, text} : nullptr;
    if (!item) {
      delete[] text;
      return 0;
    }
    std::memcpy(item->text, b.data() + start, length);
    item->text[length] = 0;
    if (!AddListToTail(item)) {
      delete[] item->text;
      delete item;
      return 0;
    }
    p = end + kEndMarkSize;
  }
  return 1;
}

const char* CStringTable::FindStringTable(uint32_t number) {
  LISTPOS pos = GetFirstItem();
  while (auto* item = static_cast<STRINGITEM*>(GetNextItem(pos)))
    if (item->number == number) return item->text;
  return nullptr;
}

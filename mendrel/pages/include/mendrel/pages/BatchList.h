// The text lists of the collection and macro batches: one character per
// line, "server account character" (the macro adds a whole number that it
// reads and never uses). The file is read as a stream of words separated by
// any white space, so a group of words makes an entry whatever the line ends.
//
// A list names folders and files that a collection writes below its
// destination folder, so every word an entry carries must be one plain path
// component; an entry with any other word is kept (it counts as read) but
// marked unusable, and a run skips it and counts it.
//
// Plain data; no state beyond the entries.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mendrel::pages {

#pragma pack(push, 1)
// One list entry, CP949 texts as the file holds them, each NUL-terminated.
struct BATCH_ENTRY {
  char server[64];     // 0
  char account[64];    // 64
  char character[64];  // 128
};
#pragma pack(pop)
static_assert(sizeof(BATCH_ENTRY) == 192);

// The longest word an entry's field holds.
constexpr size_t kBatchWordMax = 63;

enum BatchListFormat {
  kCollectionList,  // "%s %s %s": a last group of one or two words is taken with the missing words empty
  kMacroList,       // "%s %s %s %d": only whole groups whose fourth word is a whole number
};

struct BatchListItem {
  BATCH_ENTRY entry{};
  // Every word is a single path component of at most 63 bytes (see
  // IsSinglePathComponent); a run passes over an item that is not.
  bool usable = false;
};

struct BatchListRead {
  std::vector<BatchListItem> items;
  // A group that the format does not accept stopped the reading; the items
  // before it stay. Completed otherwise.
  bool error = false;
};

// Reads the groups of words of a list file's bytes.
BatchListRead ReadBatchList(std::string_view bytes, BatchListFormat format);

// True for a word that names one entry inside a folder and nothing else: not
// empty, not "." or "..", no slash or backslash, no drive prefix (no colon),
// no control character, at most 63 bytes. Checked byte by byte: CP949 trail
// bytes never take these values, so a Korean name passes whole.
bool IsSinglePathComponent(std::string_view word);

// The texts the load reports, "Completed! line: %d" and "Error! line: %d",
// each with the number of entries read.
std::string BatchListReport(const BatchListRead& read);

}  // namespace mendrel::pages

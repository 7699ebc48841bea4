/*
 * Turns the text of a batch list into items of server, account and character. Words splits the
 * bytes at white space, and ReadBatchList takes the words in groups of three, or of four when the
 * format is kMacroList, whose fourth word must be a whole number and is checked but not stored. A
 * line break counts like a space, so grouping depends on word count alone. The result holds the
 * items read plus an error flag, which BatchListReport turns into one sentence.
 */
#include "mendrel/pages/BatchList.h"

#include <cstdio>
#include <cstring>

namespace mendrel::pages {
namespace {

bool IsWhite(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The returned views point into the caller's bytes, so that buffer must outlive them.
std::vector<std::string_view> Words(std::string_view bytes) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < bytes.size()) {
    while (i < bytes.size() && IsWhite(static_cast<unsigned char>(bytes[i]))) ++i;
    size_t start = i;
    while (i < bytes.size() && !IsWhite(static_cast<unsigned char>(bytes[i]))) ++i;
    // White space at the end of the text leaves start equal to i, and this test keeps that empty
    // word out.
    if (i > start) out.push_back(bytes.substr(start, i - start));
  }
  return out;
}

// One sign may lead, but at least one digit must follow: "-12" passes, "+" and "" do not. The size
// of the number is not checked.
bool IsWholeNumber(std::string_view w) {
  size_t i = (!w.empty() && (w[0] == '+' || w[0] == '-')) ? 1 : 0;
  if (i >= w.size()) return false;
  for (; i < w.size(); ++i)
    if (w[i] < '0' || w[i] > '9') return false;
  return true;
}

// A word too long for its field is kept cut; IsSinglePathComponent has
// already made such an item unusable, so the cut text is only ever shown.
void Put(char (&field)[64], std::string_view word) {
  size_t n = word.size() < kBatchWordMax ? word.size() : kBatchWordMax;
  // An absent word is a default view whose data pointer is null, which memcpy must not be given.
  if (n) std::memcpy(field, word.data(), n);
  field[n] = 0;
}

}  // namespace

bool IsSinglePathComponent(std::string_view w) {
  if (w.empty() || w.size() > kBatchWordMax || w == "." || w == "..") return false;
  for (unsigned char c : w)
    if (c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':') return false;
  return true;
}

BatchListRead ReadBatchList(std::string_view bytes, BatchListFormat format) {
  BatchListRead read;
  std::vector<std::string_view> words = Words(bytes);
  const size_t group = format == kMacroList ? 4 : 3;
  for (size_t at = 0; at < words.size(); at += group) {
    // Seven words in groups of three give 3, 3 and 1: the last item then has two empty words and
    // is unusable. In a macro list the same shortage is an error.
    size_t have = words.size() - at < group ? words.size() - at : group;
    // The length test must stand first, because words[at + 3] exists only in a full group.
    if (format == kMacroList && (have < group || !IsWholeNumber(words[at + 3]))) {
      read.error = true;
      break;
    }
    BatchListItem item;
    std::string_view w[3];
    for (size_t k = 0; k < 3 && k < have; ++k) w[k] = words[at + k];
    Put(item.entry.server, w[0]);
    Put(item.entry.account, w[1]);
    Put(item.entry.character, w[2]);
    // The test runs on the full words, not on the cut copies in item.entry, so a cut name cannot
    // pass as usable.
    item.usable = IsSinglePathComponent(w[0]) && IsSinglePathComponent(w[1]) && IsSinglePathComponent(w[2]);
    read.items.push_back(item);
  }
  return read;
}

// The number is the count of items kept: a macro list whose third group is bad reports "Error!
// line: 2".
std::string BatchListReport(const BatchListRead& read) {
  char text[64];
  std::snprintf(text, sizeof text, read.error ? "Error! line: %d" : "Completed! line: %d",
                static_cast<int>(read.items.size()));
  return text;
}

}  // namespace mendrel::pages

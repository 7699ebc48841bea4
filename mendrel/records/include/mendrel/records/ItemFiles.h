// The three item files of the tool, raw records without checksums:
//   ".itm"  one GROWTHITEM (84 bytes), named "%u%u.itm" (ItmFileName)
//   ".iml"  ITEMDATA records back to back, no header
//   ".ixl"  a 10-byte header (IXL_HEADER), then each item record followed,
//           for a growth item and a growth size other than 0, by its growth
//           record; the record sizes come from the header
// A file is checked whole against its size before anything of it is taken:
// a short, long or damaged file is refused with a message that says why, and
// the caller's lists stay as they were. Writers replace or extend a file
// through a temporary file, so a crash never leaves half a file.
//
// Stateless; safe from any thread.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "mendrel/records/ItemData.h"

namespace mendrel {

#pragma pack(push, 1)
struct IXL_HEADER {
  uint16_t magic;        // 0  0x4958, the bytes "X", "I"
  uint16_t version;      // 2  1
  uint16_t count;        // 4  items the buffer held when written (not the records in the file)
  uint16_t item_size;    // 6  64
  uint16_t growth_size;  // 8  84; 0: no growth records follow the growth items
};
#pragma pack(pop)
static_assert(sizeof(IXL_HEADER) == 10);

constexpr uint16_t kIxlMagic = 0x4958;
constexpr uint16_t kIxlVersion = 1;

}  // namespace mendrel

namespace mendrel::records {

enum ItemFileStatus {
  ITEMFILE_OK = 0,
  ITEMFILE_UNREADABLE,  // missing or cannot be opened: callers pass over it silently
  ITEMFILE_DAMAGED,     // refused; the message says why
};

// One item of a list file with its growth record, when the file held one.
struct ItemFileEntry {
  ITEMDATA item{};
  bool hasGrowth = false;
  GROWTHITEM growth{};
};

struct ItemFileResult {
  ItemFileStatus status = ITEMFILE_UNREADABLE;
  std::string message;  // for ITEMFILE_DAMAGED: the file's name and what is wrong
  std::vector<ItemFileEntry> entries;
};

// Parsers of a file's bytes; `name` is only used in the message.
ItemFileResult ParseImlBytes(std::string_view bytes, const std::string& name);
ItemFileResult ParseIxlBytes(std::string_view bytes, const std::string& name);
// Reads an item list file: ".ixl" (extension compared without case) or else ".iml".
ItemFileResult ReadItemListFile(const std::string& path);
// True when the path's extension is "ixl" without regard to case.
bool IsIxlPath(const std::string& path);

// Appends the items to an ".iml" file, making it when missing. False when
// the file cannot be made, or when an existing file is not a whole number of
// item records (appending would only bury the damage).
bool AppendImlFile(const std::string& path, const std::vector<ITEMDATA>& items);
// The ".ixl" bytes: header with `count`, then each entry's item and, for a
// growth item, its growth record; a growth item without one gets a record
// that is zero but for the item's two serial words, so the file stays readable.
std::string BuildIxlBytes(uint16_t count, const std::vector<ItemFileEntry>& entries);
// Replaces the file with BuildIxlBytes. False when it cannot be written.
bool WriteIxlFile(const std::string& path, uint16_t count, const std::vector<ItemFileEntry>& entries);

// ".itm": exactly one growth record.
ItemFileResult ReadItmFile(const std::string& path, GROWTHITEM* out);
bool WriteItmFile(const std::string& path, const GROWTHITEM& growth);

}  // namespace mendrel::records

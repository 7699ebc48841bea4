/*
 * Reads and writes three kinds of item file. An IML file is a bare run of 64-byte items, an IXL
 * file has a header and may put a growth record after an item, and an ITM file is a single growth
 * record. ReadItemListFile picks the parser by extension. The parsers work on bytes already in
 * memory and report damage through the result's status and message, without handing back the items
 * read up to that point.
 */
#include "mendrel/records/ItemFiles.h"

#include <cstdio>
#include <cstring>

#include "platform/File.h"
#include "platform/Text.h"

namespace mendrel::records {

namespace {

// An item record shorter than this would not even carry the item id, and the
// reader could not tell whether a growth record follows.
constexpr uint16_t kIxlMinItemSize = offsetof(ITEMDATA, id) + sizeof(int16_t);

std::string BaseName(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

ItemFileResult Damaged(const std::string& name, const std::string& why) {
  ItemFileResult r;
  r.status = ITEMFILE_DAMAGED;
  r.message = "The item file " + name + " is damaged and was not read: " + why;
  return r;
}

std::string Num(size_t n) { return std::to_string(n); }

}  // namespace

// The extension is looked for in the base name only, so a dot in a directory name does not count.
// Case is ignored.
bool IsIxlPath(const std::string& path) {
  std::string base = BaseName(path);
  size_t dot = base.find_last_of('.');
  return dot != std::string::npos && platform::CompareNoCase(std::string_view(base).substr(dot + 1), "ixl") == 0;
}

ItemFileResult ParseImlBytes(std::string_view bytes, const std::string& name) {
  // 130 bytes would be two items and 2 bytes over, so the file is refused. An empty file passes
  // and gives an empty list.
  if (bytes.size() % sizeof(ITEMDATA) != 0)
    return Damaged(name, Num(bytes.size()) + " bytes are not a whole number of 64-byte items.");
  ItemFileResult r;
  r.status = ITEMFILE_OK;
  r.entries.resize(bytes.size() / sizeof(ITEMDATA));
  for (size_t i = 0; i < r.entries.size(); ++i)
    std::memcpy(&r.entries[i].item, bytes.data() + i * sizeof(ITEMDATA), sizeof(ITEMDATA));
  return r;
}

ItemFileResult ParseIxlBytes(std::string_view bytes, const std::string& name) {
  IXL_HEADER h;
  if (bytes.size() < sizeof h) return Damaged(name, "shorter than its 10-byte header.");
  std::memcpy(&h, bytes.data(), sizeof h);
  if (h.magic != kIxlMagic) return Damaged(name, "it does not begin with an item list header.");
  // The header's sizes drive the copies below, so they are bounded by the structs here. The lower
  // bound also keeps the loop moving forward.
  if (h.item_size < kIxlMinItemSize || h.item_size > sizeof(ITEMDATA))
    return Damaged(name, "its item record size " + Num(h.item_size) + " is not between 7 and 64.");
  if (h.growth_size > sizeof(GROWTHITEM))
    return Damaged(name, "its growth record size " + Num(h.growth_size) + " is above 84.");

  ItemFileResult r;
  size_t pos = sizeof h;
  while (pos < bytes.size()) {
    ItemFileEntry e;
    // Written as a subtraction from what is left, which cannot wrap because pos never passes the
    // end.
    if (bytes.size() - pos < h.item_size)
      return Damaged(name, "it ends inside item record " + Num(r.entries.size() + 1) + ".");
    std::memcpy(&e.item, bytes.data() + pos, h.item_size);
    pos += h.item_size;
    // Whether a growth record follows depends on the id just copied. With sizes 64 and 84, a plain
    // item takes 64 bytes and a growth item 148, so a file with one of each has 10 + 64 + 148 =
    // 222 bytes.
    if (IsGrowthItemId(e.item.id) && h.growth_size != 0) {
      if (bytes.size() - pos < h.growth_size)
        return Damaged(name, "it ends inside the growth record of item " + Num(r.entries.size() + 1) + ".");
      std::memcpy(&e.growth, bytes.data() + pos, h.growth_size);
      e.hasGrowth = true;
      pos += h.growth_size;
    }
    r.entries.push_back(e);
  }
  // The count is the number of items the writer's buffer held, of which it
  // saved a selection: never fewer than the records that follow.
  if (r.entries.size() > h.count)
    return Damaged(name, "it holds " + Num(r.entries.size()) + " items but its header counts " + Num(h.count) + ".");
  r.status = ITEMFILE_OK;
  return r;
}

ItemFileResult ReadItemListFile(const std::string& path) {
  std::string bytes;
  // An unreadable file gives a default result without a message, unlike a damaged one.
  if (!platform::ReadWholeFile(path, bytes)) return ItemFileResult{};
  return IsIxlPath(path) ? ParseIxlBytes(bytes, BaseName(path)) : ParseImlBytes(bytes, BaseName(path));
}

// Reads the old list, adds the new items behind it and replaces the file in one go. A missing file
// counts as an empty list.
bool AppendImlFile(const std::string& path, const std::vector<ITEMDATA>& items) {
  std::string bytes;
  if (!platform::ReadWholeFile(path, bytes)) {
    bytes.clear();
    // A file that exists but cannot be read must not be replaced by a new one.
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
      std::fclose(f);
      return false;
    }
  }
  // Appending after a partial item would put the new items out of step with the 64-byte grid.
  if (bytes.size() % sizeof(ITEMDATA) != 0) return false;
  for (const ITEMDATA& it : items) bytes.append(reinterpret_cast<const char*>(&it), sizeof it);
  return platform::ReplaceFile(path, bytes);
}

// The count goes into the header as given and may exceed the number of entries; ParseIxlBytes
// refuses a file where it is lower.
std::string BuildIxlBytes(uint16_t count, const std::vector<ItemFileEntry>& entries) {
  IXL_HEADER h{kIxlMagic, kIxlVersion, count, static_cast<uint16_t>(sizeof(ITEMDATA)),
               static_cast<uint16_t>(sizeof(GROWTHITEM))};
  std::string bytes(reinterpret_cast<const char*>(&h), sizeof h);
  for (const ItemFileEntry& e : entries) {
    bytes.append(reinterpret_cast<const char*>(&e.item), sizeof e.item);
    if (!IsGrowthItemId(e.item.id)) continue;
    // The header announces growth records, so the reader expects one after each growth item. An
    // entry without its own gets a zeroed one that carries the item's serial numbers.
    GROWTHITEM g{};
    if (e.hasGrowth) {
      g = e.growth;
    } else {
      g.serial_count = e.item.serial_count;
      g.serial_time = e.item.serial_time;
    }
    bytes.append(reinterpret_cast<const char*>(&g), sizeof g);
  }
  return bytes;
}

bool WriteIxlFile(const std::string& path, uint16_t count, const std::vector<ItemFileEntry>& entries) {
  return platform::ReplaceFile(path, BuildIxlBytes(count, entries));
}

// Leaves *out untouched unless the file has exactly the size of a growth record.
ItemFileResult ReadItmFile(const std::string& path, GROWTHITEM* out) {
  std::string bytes;
  if (!platform::ReadWholeFile(path, bytes)) return ItemFileResult{};
  if (bytes.size() != sizeof(GROWTHITEM))
    return Damaged(BaseName(path), Num(bytes.size()) + " bytes where a growth item has 84.");
  ItemFileResult r;
  r.status = ITEMFILE_OK;
  std::memcpy(out, bytes.data(), sizeof *out);
  return r;
}

bool WriteItmFile(const std::string& path, const GROWTHITEM& growth) {
  return platform::ReplaceFile(path, std::string_view(reinterpret_cast<const char*>(&growth), sizeof growth));
}

}  // namespace mendrel::records

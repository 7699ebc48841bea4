/*
 * Builds readable multi-line text from item, table and growth records. BaseItemLines gives the
 * part that the picker, buffer and inventory descriptions share, and each of them adds its own
 * lines around it. The text is gathered in CP949, the encoding of the names in the records, and
 * converted to UTF-8 once at the end. LookUpForDescription prepares the base record and the eight
 * options that the buffer and inventory descriptions take, and leaves the option half to
 * LookUpOptions.
 */
#include "mendrel/pages/ItemText.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/Text.h"
#include "platform/Time.h"

namespace mendrel::pages {

namespace {

// Appends one printf-style line to the CP949 text built so far.
void Add(std::string& s, const char* fmt, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  // vsnprintf returns the length the full text would need, not what it wrote. For a 600-byte line
  // the buffer holds 511 bytes and a NUL, so 511 are appended; a negative result appends nothing.
  if (n > 0) s.append(buf, static_cast<size_t>(n) < sizeof buf ? static_cast<size_t>(n) : sizeof buf - 1);
}

std::string Field(const char* f, size_t n) { return std::string(platform::FieldText(f, n)); }

void AddOptions(std::string& s, const ITEMDATA& item, const OPTIONS options[8], bool stopAtEmpty) {
  for (int k = 0; k < 8; ++k) {
    // With stopAtEmpty the first empty place ends the list; otherwise later options are still
    // printed. They keep their place number, so an option in the third place reads Opt3 even when
    // the second is empty.
    if (options[k].id <= 0) {
      if (stopAtEmpty) break;
      continue;
    }
    int v = item.option_value[k];
    // The sign is a separate character because %d prints a minus but no plus: 5 gives "+5", -3
    // gives " -3" and 0 gives " 0".
    Add(s, "Opt%d [%4d]: %c%d %s\r\n", k + 1, options[k].id, v > 0 ? '+' : ' ', v,
        Field(options[k].name, sizeof options[k].name).c_str());
  }
}

}  // namespace

std::string LocalDateText(uint32_t time, bool withTime) {
  // The stored time is unsigned, so widening it keeps values above 2147483647 positive where
  // time_t has 64 bits.
  return platform::FormatLocalTime(static_cast<std::time_t>(time), withTime ? "%y-%m-%d %H:%M:%S" : "%y-%m-%d");
}

// A zero field is left out as not applying to the item, but weight and price are printed even when
// zero. The result is still CP949, for the caller to convert.
std::string BaseItemLines(const BASEITEM& b, bool picker) {
  std::string s;
  if (b.weaponClass) Add(s, "Weapon class : %d\r\n", b.weaponClass);
  if (b.weaponStyle) Add(s, "Weapon style : %d\r\n", b.weaponStyle);
  // The maximum alone decides whether the damage line appears, so a minimum with a zero maximum is
  // not shown.
  if (b.damageMax) Add(s, "Damage : %d - %d\r\n", b.damageMin, b.damageMax);
  if (b.attackRate) Add(s, "Attack rate : %d\r\n", b.attackRate);
  if (b.attackRange) Add(s, "Attack range : %d\r\n", b.attackRange);
  if (b.durability) Add(s, "Durability : %d\r\n", b.durability);
  Add(s, "Weight : %d\r\nPrice : %d\r\n", b.weight, b.price);
  if (b.requiredLevel) Add(s, "Required level : %d\r\n", b.requiredLevel);
  if (b.requiredStr) Add(s, "Required Str : %d\r\n", b.requiredStr);
  if (b.requiredDex) Add(s, "Required Dex : %d\r\n", b.requiredDex);
  if (b.requiredInt) Add(s, "Required Int : %d\r\n", b.requiredInt);
  if (b.requiredCon) Add(s, "Required Con : %d\r\n", b.requiredCon);
  // A negative value is hidden in the picker but printed in the other descriptions.
  if (picker ? b.requiredVir > 0 : b.requiredVir != 0) Add(s, "Required Vir: %d\r\n", b.requiredVir);
  if (b.defence) Add(s, "Defence : %d\r\n", b.defence);
  if (b.defenseRate) Add(s, "Defenserate : %d\r\n", b.defenseRate);
  if (b.itemClass) Add(s, "Class : %d\r\n", b.itemClass);
  if (b.itemType) Add(s, "Item Type : %d\r\n", b.itemType);
  if (b.itemType == 1)
    Add(s, "Attack speed: F%d V%d M%d S%d\r\n", b.attackSpeed[0], b.attackSpeed[1], b.attackSpeed[2], b.attackSpeed[3]);
  return s;
}

std::string PickerDescription(const BASEITEM& base) {
  return platform::Cp949ToUtf8(BaseItemLines(base, true) + "\r\n");
}

std::string BufferDescription(const ITEMDATA& item, const BASEITEM& b, const OPTIONS options[8]) {
  std::string s;
  Add(s, "ID : %d, Grade : %d\r\n", b.id, item.grade);
  Add(s, "Serial count : %u\r\n", item.serial_count);
  Add(s, "Creation Time : %s\r\n", LocalDateText(item.serial_time).c_str());
  Add(s, "Name : %s(%s)\r\n", Field(b.name, sizeof b.name).c_str(), Field(b.name2, sizeof b.name2).c_str());
  Add(s, "Amount : %d\r\n", item.amount);
  s += BaseItemLines(b, false);
  s += "\r\n";
  AddOptions(s, item, options, true);
  // The names inside are raw CP949 bytes, so the conversion must come last and cover the whole
  // text; converting earlier pieces as well would garble them.
  return platform::Cp949ToUtf8(s);
}

std::string InventoryDescription(const ITEMDATA& item, const BASEITEM& b, const OPTIONS options[8],
                                 const GROWTHITEM* growth, CStringTable* colors) {
  std::string s;
  Add(s, "ID : %d, Grade : %d\r\n", item.id, item.grade);
  Add(s, "Serial count : %u\r\n", item.serial_count);
  Add(s, "Creation Time : %u (%s)\r\n", item.serial_time, LocalDateText(item.serial_time).c_str());
  Add(s, "Name : %s(%s)\r\n", Field(b.name, sizeof b.name).c_str(), Field(b.name2, sizeof b.name2).c_str());
  s += BaseItemLines(b, false);
  // Values below 1 print no colour line. From 1 up the line shows the table's text, or the bare
  // number when there is no table or no entry.
  if (item.color >= 1) {
    // The library's lookup, which misses with null, not the tool's placeholder.
    const char* text = colors ? colors->::CStringTable::FindStringTable(static_cast<uint32_t>(item.color)) : nullptr;
    if (text)
      Add(s, "Color: %s\r\n", text);
    else
      Add(s, "Color: %d\r\n", item.color);
  }
  s += "\r\n";
  AddOptions(s, item, options, false);
  if (growth) {
    Add(s, "\r\nAdditional Growth Item\r\nLevel: %d\r\nExp: %d\r\nHitPoint: %d\r\nRemove Time: %s\r\n", growth->level,
        static_cast<int>(growth->exp), growth->hit_point, LocalDateText(growth->remove_time, true).c_str());
    if (growth->name[0])
      Add(s, "Name: %s\r\nPetName: %s\r\n", Field(growth->name, sizeof growth->name).c_str(),
          Field(growth->pet_name, sizeof growth->pet_name).c_str());
  }
  return platform::Cp949ToUtf8(s);
}

void LookUpForDescription(CTable& table, const ITEMDATA& item, BASEITEM* base, OPTIONS options[8],
                          IToolPrompt& prompt) {
  if (!table.FindItem(item.id, base)) {
    prompt.MessageBox("Not found item (version check)", "error", BUTTONS_OK);
    // The description is still built after a miss, so the record is zeroed to give it defined
    // fields and an empty name.
    std::memset(base, 0, sizeof *base);
  }
  // Only a nonzero id that the table lacks is a version problem; empty places are not.
  if (!LookUpOptions(table, item, options)) prompt.MessageBox("Not found option(version check).", "error", BUTTONS_OK);
}

bool LookUpOptions(CTable& table, const ITEMDATA& item, OPTIONS out[8]) {
  // The ids sit unaligned in the packed record: the lookup gets an aligned copy.
  int16_t ids[8];
  std::memcpy(ids, item.option_id, sizeof ids);
  table.FindOption(ids, out);
  bool ok = true;
  for (int k = 0; k < 8; ++k) {
    if (item.option_id[k] == 0) {
      // An empty place stays empty: no invalid-option marker in the text.
      std::memset(&out[k], 0, sizeof out[k]);
    } else if (!table.GetOption(item.option_id[k])) {
      // The loop goes on after a miss so that later empty places are still cleared.
      ok = false;
    }
  }
  return ok;
}

}  // namespace mendrel::pages

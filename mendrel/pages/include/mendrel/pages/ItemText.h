// The read-only descriptions the item dialogs show: the base item's lines
// (item picker), the item buffer's text with serial, names and options, and
// the inventory page's text with colour and growth record. Lines end in
// "\r\n" as the edit controls take them; the texts come back in UTF-8 (the
// tables' names are CP949).
//
// Stateless but for the tables passed in; user-interface thread.
#pragma once
#include <cstdint>
#include <string>

#include "mendrel/data/StringTable.h"
#include "mendrel/data/Table.h"
#include "mendrel/pages/ToolPrompt.h"
#include "mendrel/records/ItemData.h"

namespace mendrel::pages {

// Local date of a time word, "%y-%m-%d"; with `withTime` "%y-%m-%d %H:%M:%S".
std::string LocalDateText(uint32_t time, bool withTime = false);

// The base item's lines, from "Weapon class" to "Attack speed", CP949. The
// picker shows "Required Vir" only when it is above 0, the others when it is
// not 0.
std::string BaseItemLines(const BASEITEM& base, bool picker);
// The item picker's description of a base item.
std::string PickerDescription(const BASEITEM& base);

// The item buffer's description: header lines, base lines, a blank line and
// the options up to the first empty place. `options` are the looked-up
// records of the item's eight option ids.
std::string BufferDescription(const ITEMDATA& item, const BASEITEM& base, const OPTIONS options[8]);

// The inventory page's description; `growth` may be null. `colors` names the
// colour ids (null: the number is shown).
std::string InventoryDescription(const ITEMDATA& item, const BASEITEM& base, const OPTIONS options[8],
                                 const GROWTHITEM* growth, CStringTable* colors);

// Looks the item's eight option ids up. Returns false only when a nonzero id
// is missing from the table: an empty place (id 0) is no lookup failure.
bool LookUpOptions(CTable& table, const ITEMDATA& item, OPTIONS out[8]);

// What a description of the item needs from the table: its base record
// (zeroed when the table lacks it) and its options. Each one missing is told
// to the operator as a version mismatch.
void LookUpForDescription(CTable& table, const ITEMDATA& item, BASEITEM* base, OPTIONS options[8], IToolPrompt& prompt);

}  // namespace mendrel::pages

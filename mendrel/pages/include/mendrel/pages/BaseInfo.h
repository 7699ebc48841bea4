// What the character sheet's "User Info" page decides: which control shows
// which field of the 10,240-byte character record, the texts the page shows
// for a record, which typed values a field takes, and how the values go
// back into the record. The widgets only show the texts and hand typed text
// in; a value is refused where it is typed, so the page only ever holds
// values that fit their fields, and storing never wraps one.
//
// Texts are UTF-8 here and CP949 in the record; length limits are counted in
// CP949 bytes. User-interface thread only.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace mendrel {
class CTable;
struct CHARDATA;
}  // namespace mendrel

namespace mendrel::pages {

// The page's controls, with the tool's numbers.
enum BaseInfoControl : int {
  kBaseName = 1028,
  kBaseClass = 1009,
  kBaseHp = 1010,
  kBaseMp = 1011,
  kBaseLevel = 1013,
  kBaseAdminLevel = 1015,
  kBaseZone = 1014,
  kBaseStr = 1017,
  kBaseDex = 1018,
  kBaseCon = 1019,
  kBaseInt = 1020,
  kBaseVersion = 1021,
  kBaseStatPoint = 1022,
  kBaseSkillPoint = 1023,
  kBaseGold = 1024,
  kBaseAccount = 1000,
  kBaseGuild = 1032,
  kBaseUnion = 1033,
  kBaseAlignment = 1029,
  kBaseVirtue = 1030,
  kBaseRemain = 1031,
  kBaseCreation = 1016,
  kBaseLogoutTime = 1026,
  kBaseLogoutIp = 1027,
  kBaseExp = 1012,
  kBasePercent = 1107,
  // Buttons beside their fields.
  kBaseAccountButton = 1044,
  kBaseGuildButton = 1089,
  kBaseUnionButton = 1090,
  kBaseExpButton = 1071,
  kBaseInitQuest = 1134,
};

enum BaseFieldType {
  kBaseFieldText,      // CP949 text of width - 1 bytes at most
  kBaseFieldSigned,    // signed integer of `width` bytes
  kBaseFieldUnsigned,  // unsigned integer of `width` bytes
  kBaseFieldDouble,    // IEEE double
  kBaseFieldList,      // a drop-down list whose position is the value
  kBaseFieldShown,     // read-only, derived or formatted
};

struct BaseInfoField {
  int control;
  const char* label;  // the label (or button caption) the page sets
  int32_t offset;     // in the character record; -1 for a derived text
  uint8_t width;      // bytes of the field
  BaseFieldType type;
};

// Every field control of the page, in the page's order (its tab order).
const std::vector<BaseInfoField>& BaseInfoFields();
const BaseInfoField* FindBaseInfoField(int control);

// The class list, whose positions are the class values.
const std::vector<std::string>& BaseClassNames();
// "Ext Chaotic" .. "Ext Lawful" for a signed alignment value.
const char* AlignmentGrade(int32_t alignment);
// Seconds since 1970 as local time "%y%m%d %H:%M:%S".
std::string FormatRecordTime(uint32_t seconds);

class CBaseInfo {
 public:
  // The zone names of the option file's zone list, in list order.
  void SetZones(std::vector<std::string> zones) { m_zones = std::move(zones); }
  const std::vector<std::string>& Zones() const { return m_zones; }

  // Takes every value of the record; the percent text
  // comes from the exp table when one is given.
  void Show(const mendrel::CHARDATA& record, mendrel::CTable* table);
  // Writes the values back into the record; the read-only and derived
  // texts are not written, and a list without a selection keeps the
  // record's value.
  void Store(mendrel::CHARDATA* record) const;

  // The text a control shows (UTF-8); "" for a list.
  std::string Text(int control) const;
  // A list's selected position, -1 for none.
  int Selection(int control) const;
  void Select(int control, int position);

  // Takes the text typed into a control. A text that does not fit the field
  // (not a number, out of the field's range, too long, characters without a
  // CP949 form) is refused: false with the message to show, and the page
  // keeps its earlier value.
  bool Accept(int control, const std::string& text, std::string* message);

  // "Exp": the level becomes the exp table's level of the experience; a
  // lookup that gives 0 (above the table) leaves the level alone. False
  // with a message when that level does not fit the level field.
  bool OnExp(mendrel::CTable* table, std::string* message);
  // The level the exp calculator opens with: the exp table's level of the
  // current experience.
  int CalculatorLevel(mendrel::CTable* table) const;
  // The calculator's result is added to the experience.
  void AddExperience(double amount, mendrel::CTable* table);
  // Clears both quest blocks of the record in place.
  static void InitQuest(mendrel::CHARDATA* record);

  // The name a jump carries: the guild text cut to 19 CP949 bytes, the
  // account text cut to 14 (as their record fields hold them), CP949.
  std::string JumpName(int buttonControl) const;

 private:
  void SetPercent(mendrel::CTable* table);
  std::map<int, std::string> m_texts;
  std::map<int, std::string> m_shown;  // the texts as the last Show gave them
  std::map<int, int> m_selections;
  std::vector<std::string> m_zones;
};

}  // namespace mendrel::pages

/*
 * Turns the fields of a character record into texts and list positions for editing, and back,
 * driven by the single table kFields. Show fills the texts from a record, Accept checks what is
 * typed and keeps it, and Store writes the kept values into a record. Show has to come first,
 * since Store works from the texts it left. The virtue grade and the experience percentage have no
 * place in the record; they are worked out from alignment and experience.
 */
#include "mendrel/pages/BaseInfo.h"

#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>

#include "mendrel/data/Table.h"
#include "mendrel/records/CharData.h"
#include "platform/Text.h"
#include "platform/Time.h"

namespace mendrel::pages {
namespace {

// The table's offsets are signed so that -1 can mark a field with no place of its own in the
// record.
constexpr int32_t At(size_t offset) { return static_cast<int32_t>(offset); }

// The width is the field's size in bytes, for texts including the closing NUL. Show and Store pick
// the conversion by type, so type and width must fit the member. A kBaseFieldShown row is not
// written back, and its text has to be set separately in Show.
const std::vector<BaseInfoField> kFields = {
    {kBaseName, "Name", At(offsetof(CHARDATA, name)), 15, kBaseFieldText},
    {kBaseClass, "Class", At(offsetof(CHARDATA, cls)), 1, kBaseFieldList},
    {kBaseHp, "HP", At(offsetof(CHARDATA, hp)), 2, kBaseFieldSigned},
    {kBaseMp, "MP", At(offsetof(CHARDATA, mp)), 2, kBaseFieldSigned},
    {kBaseLevel, "Level", At(offsetof(CHARDATA, level)), 1, kBaseFieldSigned},
    {kBaseAdminLevel, "Admin Level", At(offsetof(CHARDATA, adminLevel)), 1, kBaseFieldSigned},
    {kBaseZone, "Last zone", At(offsetof(CHARDATA, lastZone)), 2, kBaseFieldList},
    {kBaseStr, "Str", At(offsetof(CHARDATA, str)), 2, kBaseFieldSigned},
    {kBaseDex, "Dex", At(offsetof(CHARDATA, dex)), 2, kBaseFieldSigned},
    {kBaseCon, "Con", At(offsetof(CHARDATA, con)), 2, kBaseFieldSigned},
    {kBaseInt, "Int", At(offsetof(CHARDATA, intel)), 2, kBaseFieldSigned},
    {kBaseVersion, "Version", At(offsetof(CHARDATA, versionNumber)), 1, kBaseFieldShown},
    {kBaseStatPoint, "Stat Point", At(offsetof(CHARDATA, statPoints)), 2, kBaseFieldSigned},
    {kBaseSkillPoint, "Skill Point", At(offsetof(CHARDATA, skillPoints)), 2, kBaseFieldSigned},
    {kBaseGold, "Gold", At(offsetof(CHARDATA, gold)), 4, kBaseFieldSigned},
    {kBaseAccount, "Account", At(offsetof(CHARDATA, account)), 15, kBaseFieldText},
    {kBaseGuild, "Guild", At(offsetof(CHARDATA, guild)), 20, kBaseFieldText},
    {kBaseUnion, "Union", At(offsetof(CHARDATA, unionCode)), 4, kBaseFieldUnsigned},
    {kBaseAlignment, "Alignment", At(offsetof(CHARDATA, alignment)), 4, kBaseFieldSigned},
    {kBaseVirtue, "Virtue Class", -1, 0, kBaseFieldShown},
    {kBaseRemain, "Remain", At(offsetof(CHARDATA, remainTime)), 2, kBaseFieldSigned},
    {kBaseCreation, "CreationTime", At(offsetof(CHARDATA, createTime)), 4, kBaseFieldShown},
    {kBaseLogoutTime, "Out on time", At(offsetof(CHARDATA, logoutTime)), 4, kBaseFieldShown},
    {kBaseLogoutIp, "Out on IP", At(offsetof(CHARDATA, logoutAddress)), 4, kBaseFieldShown},
    {kBaseExp, "Exp", At(offsetof(CHARDATA, exp)), 8, kBaseFieldDouble},
    {kBasePercent, "", -1, 0, kBaseFieldShown},
};

// The position is the class number stored in the record, so the order must not change.
const std::vector<std::string> kClasses = {"No Class", "Fighter", "Valkyrie", "Magician", "Savage"};

// Going through the signed type of the same width keeps the sign: a one-byte 0xFF reads as -1, not
// 255. Widths other than 1 and 2 are read as four bytes.
int64_t ReadSigned(const uint8_t* p, int width) {
  switch (width) {
    case 1: return static_cast<int8_t>(p[0]);
    case 2: {
      int16_t v;
      std::memcpy(&v, p, 2);
      return v;
    }
    default: {
      int32_t v;
      std::memcpy(&v, p, 4);
      return v;
    }
  }
}
// Reads four bytes whatever the row's width says; the one unsigned row, the union code, has that
// width.
uint32_t ReadUnsigned(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
// The low bytes are kept, so negative values survive: -1 in a one-byte field is stored as 0xFF,
// which ReadSigned turns back into -1.
void WriteInteger(uint8_t* p, int width, int64_t value) {
  // Values were range-checked when typed; the cast keeps the field's width.
  switch (width) {
    case 1: p[0] = static_cast<uint8_t>(value); break;
    case 2: {
      int16_t v = static_cast<int16_t>(value);
      std::memcpy(p, &v, 2);
      break;
    }
    default: {
      uint32_t v = static_cast<uint32_t>(value);
      std::memcpy(p, &v, 4);
      break;
    }
  }
}

// Works out the limits from the width: one signed byte gives -128 to 127, two give -32768 to
// 32767, and four unsigned bytes give 0 to 4294967295. The shifts are made in 64 bits, so width 4
// fits but width 8 would not.
void Range(const BaseInfoField& f, int64_t* lo, int64_t* hi) {
  if (f.type == kBaseFieldUnsigned) {
    *lo = 0;
    *hi = (int64_t{1} << (8 * f.width)) - 1;
  } else {
    *lo = -(int64_t{1} << (8 * f.width - 1));
    *hi = (int64_t{1} << (8 * f.width - 1)) - 1;
  }
}

bool ParseInteger(const std::string& text, int64_t* out) {
  size_t b = text.find_first_not_of(" \t");
  size_t e = text.find_last_not_of(" \t");
  if (b == std::string::npos) return false;
  std::string t = text.substr(b, e - b + 1);
  size_t i = (t[0] == '+' || t[0] == '-') ? 1 : 0;
  // A sign with no digit after it is refused. The limit of 20 counts the sign as well.
  if (i >= t.size() || t.size() > 20) return false;
  for (size_t k = i; k < t.size(); ++k)
    if (t[k] < '0' || t[k] > '9') return false;
  errno = 0;
  long long v = std::strtoll(t.c_str(), nullptr, 10);
  // Twenty characters can still exceed 64 bits: twenty nines pass the tests above and are caught
  // here.
  if (errno == ERANGE) return false;
  *out = v;
  return true;
}

bool ParseDouble(const std::string& text, double* out) {
  const char* s = text.c_str();
  char* end = nullptr;
  errno = 0;
  double v = std::strtod(s, &end);
  // strtod also takes "inf" and "nan", which must not get into the record, so the value has to be
  // finite. No progress in the text means there was no number at all.
  if (end == s || errno == ERANGE || !std::isfinite(v)) return false;
  while (*end == ' ' || *end == '\t') ++end;
  // Blanks may follow the number but nothing else, so "12x" is refused and not read as 12.
  if (*end) return false;
  *out = v;
  return true;
}

std::string FormatDouble(double v) {
  // The fewest digits that read back as the same value.
  char buf[64];
  // Whole numbers are written out in full, since the loop below would turn 1500000 into "1.5e+06".
  // Below 1e17 the digits fit the buffer easily.
  if (v == std::floor(v) && std::fabs(v) < 1e17) {
    std::snprintf(buf, sizeof buf, "%.0f", v);
    return buf;
  }
  // Seventeen significant digits are enough to bring back any double, so the loop ends with an
  // exact text. 0.1 already stops at one digit.
  for (int digits = 1; digits <= 17; ++digits) {
    std::snprintf(buf, sizeof buf, "%.*g", digits, v);
    if (std::strtod(buf, nullptr) == v) break;
  }
  return buf;
}

std::string RecordText(const uint8_t* p, size_t width) {
  return platform::Cp949ToUtf8(platform::FieldText(reinterpret_cast<const char*>(p), width));
}

}  // namespace

const std::vector<BaseInfoField>& BaseInfoFields() { return kFields; }

const BaseInfoField* FindBaseInfoField(int control) {
  for (const auto& f : kFields)
    if (f.control == control) return &f;
  return nullptr;
}

const std::vector<std::string>& BaseClassNames() { return kClasses; }

// The bands are 80000 wide and a limit belongs to the band above it: 79999 is "Chaotic" and 80000
// "Mid Chaotic". Zero and below share the lowest grade.
const char* AlignmentGrade(int32_t a) {
  if (a <= 0) return "Ext Chaotic";
  if (a < 80000) return "Chaotic";
  if (a < 160000) return "Mid Chaotic";
  if (a < 240000) return "Normal";
  if (a < 320000) return "Mid Lawful";
  if (a < 400000) return "Lawful";
  return "Ext Lawful";
}

std::string FormatRecordTime(uint32_t seconds) {
  return platform::FormatLocalTime(static_cast<std::time_t>(seconds), "%y%m%d %H:%M:%S");
}

// Copies the record into the texts and selections; the record itself is not kept. Rows of type
// kBaseFieldShown are passed over in the loop and filled after it.
void CBaseInfo::Show(const CHARDATA& c, mendrel::CTable* table) {
  const uint8_t* r = reinterpret_cast<const uint8_t*>(&c);
  m_texts.clear();
  m_shown.clear();
  for (const auto& f : kFields) {
    // Rows without a place in the record get a null pointer; they are of type kBaseFieldShown,
    // whose case does not read it.
    const uint8_t* p = f.offset >= 0 ? r + f.offset : nullptr;
    switch (f.type) {
      case kBaseFieldText:
        m_texts[f.control] = RecordText(p, f.width);
        // Remembered so that Store can tell an edited text from an untouched one.
        m_shown[f.control] = m_texts[f.control];
        break;
      case kBaseFieldSigned: m_texts[f.control] = std::to_string(ReadSigned(p, f.width)); break;
      case kBaseFieldUnsigned: m_texts[f.control] = std::to_string(ReadUnsigned(p)); break;
      case kBaseFieldDouble: {
        double v;
        std::memcpy(&v, p, 8);
        m_texts[f.control] = FormatDouble(v);
        break;
      }
      case kBaseFieldList: {
        int64_t v = ReadSigned(p, f.width);
        size_t n = f.control == kBaseClass ? kClasses.size() : m_zones.size();
        // A number outside the list shows as no selection, and Store then leaves the field alone.
        // Class 7 with five class names gives -1 here, and the record keeps its 7.
        m_selections[f.control] = (v >= 0 && static_cast<size_t>(v) < n) ? static_cast<int>(v) : -1;
        break;
      }
      case kBaseFieldShown: break;
    }
  }
  m_texts[kBaseVersion] = std::to_string(c.versionNumber);
  m_texts[kBaseVirtue] = AlignmentGrade(c.alignment);
  m_texts[kBaseCreation] = FormatRecordTime(c.createTime);
  m_texts[kBaseLogoutTime] = FormatRecordTime(c.logoutTime);
  const uint8_t* ip = r + offsetof(CHARDATA, logoutAddress);  // network byte order: the first octet first
  char dotted[20];
  std::snprintf(dotted, sizeof dotted, "%u.%u.%u.%u", ip[0], ip[1], ip[2], ip[3]);
  m_texts[kBaseLogoutIp] = dotted;
  // Comes after the loop because the percentage is computed from the experience text.
  SetPercent(table);
}

// Writes what can be read and skips the rest: a number that does not parse or a list without a
// selection leaves the record's bytes unchanged, and no error is reported. Without an earlier Show
// the missing texts would count as empty and blank the text fields.
void CBaseInfo::Store(CHARDATA* c) const {
  uint8_t* r = reinterpret_cast<uint8_t*>(c);
  for (const auto& f : kFields) {
    if (f.offset < 0) continue;
    uint8_t* p = r + f.offset;
    switch (f.type) {
      case kBaseFieldText: {
        // An unchanged text keeps its bytes, also those a conversion to
        // UTF-8 and back would not give again.
        auto shown = m_shown.find(f.control);
        if (shown != m_shown.end() && shown->second == Text(f.control)) break;
        std::string cp = platform::Utf8ToCp949(Text(f.control));
        // The whole field is cleared first, so no tail of a longer old text remains behind a
        // shorter new one.
        std::memset(p, 0, f.width);
        platform::CopyCp949(reinterpret_cast<char*>(p), f.width, cp);
        break;
      }
      case kBaseFieldSigned:
      case kBaseFieldUnsigned: {
        int64_t v;
        if (ParseInteger(Text(f.control), &v)) WriteInteger(p, f.width, v);
        break;
      }
      case kBaseFieldDouble: {
        double v;
        if (ParseDouble(Text(f.control), &v)) std::memcpy(p, &v, 8);
        break;
      }
      case kBaseFieldList: {
        int s = Selection(f.control);
        if (s >= 0) WriteInteger(p, f.width, s);
        break;
      }
      case kBaseFieldShown: break;
    }
  }
}

std::string CBaseInfo::Text(int control) const {
  auto it = m_texts.find(control);
  return it == m_texts.end() ? std::string() : it->second;
}

int CBaseInfo::Selection(int control) const {
  auto it = m_selections.find(control);
  return it == m_selections.end() ? -1 : it->second;
}

// A position outside the list is kept as -1, no selection, which Store takes as leave the field as
// it is.
void CBaseInfo::Select(int control, int position) {
  size_t n = control == kBaseClass ? kClasses.size() : m_zones.size();
  m_selections[control] = (position >= 0 && static_cast<size_t>(position) < n) ? position : -1;
}

// Checks typed text and keeps it if the field can hold it; on false the former text stays.
// Unknown, display and list controls are refused without a message, and message itself may be
// null.
bool CBaseInfo::Accept(int control, const std::string& text, std::string* message) {
  const BaseInfoField* f = FindBaseInfoField(control);
  if (!f || f->type == kBaseFieldShown || f->type == kBaseFieldList) return false;
  char buf[256];
  switch (f->type) {
    case kBaseFieldText: {
      std::string cp = platform::Utf8ToCp949(text);
      // Converting there and back shows whether anything was lost: a character CP949 does not have
      // would come back different.
      if (platform::Cp949ToUtf8(cp) != text) {
        std::snprintf(buf, sizeof buf, "%s: some characters have no form the game can store.", f->label);
        if (message) *message = buf;
        return false;
      }
      // One byte is kept for the closing NUL, so the 15-byte name takes 14 bytes, or seven Korean
      // characters.
      if (cp.size() > static_cast<size_t>(f->width - 1)) {
        std::snprintf(buf, sizeof buf, "%s takes at most %d bytes (a Korean character takes two).", f->label,
                      f->width - 1);
        if (message) *message = buf;
        return false;
      }
      break;
    }
    case kBaseFieldSigned:
    case kBaseFieldUnsigned: {
      int64_t lo, hi, v = 0;
      Range(*f, &lo, &hi);
      if (!ParseInteger(text, &v) || v < lo || v > hi) {
        std::snprintf(buf, sizeof buf, "%s must be a whole number from %lld to %lld.", f->label,
                      static_cast<long long>(lo), static_cast<long long>(hi));
        if (message) *message = buf;
        return false;
      }
      // The number is kept in its plain form, so " +007" becomes "7". Text and experience fields
      // keep what was typed.
      m_texts[control] = std::to_string(v);
      // The grade depends on the alignment, so it is renewed at once and does not wait for the
      // next Show.
      if (control == kBaseAlignment) m_texts[kBaseVirtue] = AlignmentGrade(static_cast<int32_t>(v));
      return true;
    }
    case kBaseFieldDouble: {
      double v;
      if (!ParseDouble(text, &v)) {
        std::snprintf(buf, sizeof buf, "%s must be a number.", f->label);
        if (message) *message = buf;
        return false;
      }
      break;
    }
    default: return false;
  }
  m_texts[control] = text;
  return true;
}

void CBaseInfo::SetPercent(mendrel::CTable* table) {
  double exp = 0;
  // Text that is not a number leaves exp at 0, so the percentage is then that of no experience.
  ParseDouble(Text(kBaseExp), &exp);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%3.2f %%", table ? table->GetPercentFromExp(exp) : 0.0);
  m_texts[kBasePercent] = buf;
}

// Sets the level that belongs to the typed experience. A level of 0, as without a table, changes
// nothing and still counts as success.
bool CBaseInfo::OnExp(mendrel::CTable* table, std::string* message) {
  double exp = 0;
  ParseDouble(Text(kBaseExp), &exp);
  int level = table ? table->GetExpToLevel(exp) : 0;
  if (level == 0) return true;
  // Going through Accept applies the level field's limit of 127. A higher level is refused with a
  // message and the percentage is not renewed.
  if (!Accept(kBaseLevel, std::to_string(level), message)) return false;
  SetPercent(table);
  return true;
}

// The same lookup as OnExp, but it just reports the level and leaves the fields as they are.
int CBaseInfo::CalculatorLevel(mendrel::CTable* table) const {
  double exp = 0;
  ParseDouble(Text(kBaseExp), &exp);
  return table ? table->GetExpToLevel(exp) : 0;
}

void CBaseInfo::AddExperience(double amount, mendrel::CTable* table) {
  double exp = 0;
  ParseDouble(Text(kBaseExp), &exp);
  double sum = exp + amount;
  // A sum too large for a double is dropped and the old experience stays, because Accept and Store
  // take finite numbers only.
  if (std::isfinite(sum)) m_texts[kBaseExp] = FormatDouble(sum);
  SetPercent(table);
}

void CBaseInfo::InitQuest(CHARDATA* record) { ClearQuestData(record); }

std::string CBaseInfo::JumpName(int button) const {
  int control = button == kBaseGuildButton ? kBaseGuild : kBaseAccount;
  // The limits are the record's field widths less the closing NUL: 20 bytes for the guild and 15
  // for the account. Each button other than kBaseGuildButton gives the account name.
  size_t max = button == kBaseGuildButton ? 19 : 14;
  std::string cp = platform::Utf8ToCp949(Text(control));
  // The cut length comes from Cp949CutLength, as a plain cut at max bytes could split a two-byte
  // character.
  return cp.substr(0, platform::Cp949CutLength(cp.data(), cp.size(), max));
}

}  // namespace mendrel::pages

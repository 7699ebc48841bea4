#include "DemoInstall.h"

#include <cstring>
#include <memory>
#include <vector>

#include "common/Table.h"
#include "mendrel/data/Table.h"
#include "platform/File.h"
#include "platform/Text.h"

namespace mendrel::install {

namespace {

using Bytes = std::string;

template <typename T>
void Append(Bytes& out, const T& record) {
  out.append(reinterpret_cast<const char*>(&record), sizeof record);
}
// A UTF-8 text into a CP949 field, cut on a character boundary.
void Text(char* field, size_t size, const char* utf8) { platform::CopyCp949(field, size, platform::Utf8ToCp949(utf8)); }

int Put(const std::string& dir, const char* name, const Bytes& bytes, std::string* error) {
  std::string path = dir + "/" + name;
  if (platform::ReplaceFile(path, bytes)) return 1;
  if (error) *error = "cannot write " + path;
  return 0;
}

// ---- base items: ".\baseitem.dat", a 4-byte header, then 163-byte records.
struct BaseItemRow {
  int16_t id;
  const char* name;
  const char* name2;
  int8_t itemClass, itemType;
  int16_t damageMin, damageMax, defence, durability, weight;
  int32_t price;
  int8_t requiredLevel;
};
const BaseItemRow kBaseItems[] = {
    {1201, "체력 물약", "Healing Potion", 5, 1, 0, 0, 0, 1, 1, 50, 1},
    {1202, "마나 물약", "Mana Potion", 5, 1, 0, 0, 0, 1, 1, 60, 1},
    {2105, "기사의 장검", "Knight's Longsword", 1, 2, 24, 38, 0, 120, 45, 18000, 30},
    {2106, "연습용 목검", "Practice Sword", 1, 2, 3, 6, 0, 40, 20, 300, 1},
    {3110, "발키리 창", "Valkyrie Spear", 1, 3, 20, 44, 0, 110, 52, 21000, 28},
    {4120, "현자의 지팡이", "Sage's Staff", 1, 4, 12, 20, 0, 90, 18, 26000, 40},
    {5001, "가죽 갑옷", "Leather Armour", 2, 5, 0, 0, 14, 80, 60, 2500, 5},
    {6012, "늑대 펫 알", "Wolf Pet Egg", 6, 9, 0, 0, 0, 1, 2, 90000, 20},
    {6105, "부엉이 펫 알", "Owl Pet Egg", 6, 9, 0, 0, 0, 1, 2, 95000, 20},
};

Bytes BaseItems() {
  Bytes out(4, '\0');
  int32_t n = static_cast<int32_t>(std::size(kBaseItems));
  std::memcpy(out.data(), &n, 4);
  for (const BaseItemRow& r : kBaseItems) {
    mendrel::BASEITEM b;
    std::memset(&b, 0, sizeof b);
    b.id = r.id;
    Text(b.name, sizeof b.name, r.name);
    Text(b.name2, sizeof b.name2, r.name2);
    b.itemClass = r.itemClass;
    b.itemType = r.itemType;
    b.damageMin = r.damageMin;
    b.damageMax = r.damageMax;
    b.defence = r.defence;
    b.durability = r.durability;
    b.weight = r.weight;
    b.price = r.price;
    b.requiredLevel = r.requiredLevel;
    Append(out, b);
  }
  return out;
}

// ---- item options: ".\Optionv1.opt", a 29-byte header, then 171-byte records.
struct OptionRow {
  int16_t id, group;
  const char* name;
  int16_t minimum, maximum, level;
};
const OptionRow kOptions[] = {
    {1, 1, "공격력 증가", 1, 20, 1},
    {2, 1, "명중률 증가", 1, 15, 1},
    {3, 2, "방어력 증가", 1, 20, 1},
    {4, 3, "최대 체력 증가", 10, 200, 2},
    {5, 3, "최대 마나 증가", 10, 200, 2},
    {6, 4, "이동 속도 증가", 1, 5, 3},
};

Bytes Options() {
  Bytes out(29, '\0');
  for (const OptionRow& r : kOptions) {
    OPTIONS o;
    std::memset(&o, 0, sizeof o);
    o.id = r.id;
    o.group = r.group;
    Text(o.name, sizeof o.name, r.name);
    o.minimum = r.minimum;
    o.maximum = r.maximum;
    o.level = r.level;
    Append(out, o);
  }
  return out;
}

// ---- skills: ".\skill.dat", a 4-byte header, then 2,573-byte records.
struct SkillRow {
  int32_t id;
  const char* name;
};
const SkillRow kSkills[] = {
    {101, "강타"}, {102, "방패 막기"}, {201, "찌르기"}, {301, "화염구"}, {302, "치유"}, {401, "은신"},
};

Bytes Skills() {
  Bytes out(4, '\0');
  int32_t n = static_cast<int32_t>(std::size(kSkills));
  std::memcpy(out.data(), &n, 4);
  for (const SkillRow& r : kSkills) {
    auto s = std::make_unique<mendrel::SSkill>();
    std::memset(s.get(), 0, sizeof *s);
    s->id = r.id;
    Text(s->name, sizeof s->name, r.name);
    Append(out, *s);
  }
  return out;
}

// ---- specials: ".\Special.dat", a 4-byte header, then 127-byte records:
// the options an item always carries.
struct SpecialRow {
  int32_t itemId;
  int16_t options[8];
};
const SpecialRow kSpecials[] = {
    {2105, {1, 2, 0, 0, 0, 0, 0, 0}},
    {4120, {5, 0, 0, 0, 0, 0, 0, 0}},
};

Bytes Specials() {
  Bytes out(4, '\0');
  int32_t n = static_cast<int32_t>(std::size(kSpecials));
  std::memcpy(out.data(), &n, 4);
  for (const SpecialRow& r : kSpecials) {
    SPECIAL s;
    std::memset(&s, 0, sizeof s);
    s.itemId = r.itemId;
    std::memcpy(s.optionId, r.options, sizeof s.optionId);
    Append(out, s);
  }
  return out;
}

// ---- levels: ".\Exp.tbl", 16-byte records, rising experience (the demo
// characters hold 1,500 x level x level).
Bytes Experience() {
  Bytes out;
  for (int32_t level = 1; level <= 60; ++level) {
    EXPINFO e{};
    e.level = level;
    e.experience = 1500.0 * (level - 1) * (level - 1);
    e.value = level / 10;
    Append(out, e);
  }
  return out;
}

// ---- growth records: "Growth.dat", 42-byte records.
struct GrowthRow {
  int32_t itemId;
  int32_t options[4];
};
const GrowthRow kGrowth[] = {
    {6012, {4, 1, 0, 0}},
    {6105, {5, 6, 0, 0}},
};

Bytes Growth() {
  Bytes out;
  for (const GrowthRow& r : kGrowth) {
    mendrel::GROWTHINFO g;
    std::memset(&g, 0, sizeof g);
    g.itemId = r.itemId;
    std::memcpy(g.optionEntry, r.options, sizeof g.optionEntry);
    Append(out, g);
  }
  return out;
}

// ---- colour strings: "colorstrings.tbl", numbered text blocks.
struct ColorRow {
  uint32_t number;
  const char* text;
};
const ColorRow kColors[] = {
    {0, "흰색"}, {1, "빨간색"}, {2, "주황색"}, {3, "노란색"}, {4, "초록색"}, {5, "파란색"}, {6, "보라색"}, {7, "검은색"},
};

Bytes Colors() {
  std::string text;
  for (const ColorRow& r : kColors)
    text += "#Start:" + std::to_string(r.number) + "#\r\n" + platform::Utf8ToCp949(r.text) + "\r\n#End#\r\n";
  return text;
}

}  // namespace

int WriteOptionIni(const std::string& dir, const Ports& p, std::string* error) {
  auto entry = [](const char* name, uint16_t port) {
    return std::string("Name:") + name + "\r\nIP:127.0.0.1\r\nPort:" + std::to_string(port) + "\r\n";
  };
  std::string ini = "[ServerList]\r\n";
  ini += entry("!GameCertify", p.certify);
  ini += entry("!FileCertify", p.operators);
  ini += entry("!Backup", p.backup);
  ini += entry("!Web", p.web);
  ini += entry("Server01", p.game);
  ini += entry("@Server01", p.remote);
  ini += "[NameList]\r\nName:127.0.0.1\r\nData:Demo_Game_Server\r\n";
  ini +=
      "[BlockInfoList]\r\n"
      "Code:0\r\nDay:0\r\nDesc:Release\r\n"
      "Code:5\r\nDay:0\r\nDesc:Permanent_block\r\n"
      "Code:7\r\nDay:7\r\nDesc:Seven_days\r\n"
      "Code:30\r\nDay:30\r\nDesc:Thirty_days\r\n"
      "Code:450\r\nDay:3\r\nDesc:Web_notice_only\r\n";
  ini += "[Option]\r\nKey: WebHost\r\nValue: localhost\r\nKey: WebPort\r\nValue: " + std::to_string(p.web) + "\r\n";
  return Put(dir, "Option.ini", ini, error);
}

int WriteDemoTables(const std::string& dir, std::string* error) {
  return Put(dir, "colorstrings.tbl", Colors(), error) && Put(dir, "baseitem.dat", BaseItems(), error) &&
         Put(dir, "Optionv1.opt", Options(), error) && Put(dir, "skill.dat", Skills(), error) &&
         Put(dir, "Special.dat", Specials(), error) && Put(dir, "Exp.tbl", Experience(), error) &&
         Put(dir, "Growth.dat", Growth(), error);
}

}  // namespace mendrel::install

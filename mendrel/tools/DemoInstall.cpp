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
    // What the item wizard tells apart: weapons (type 1) whose "+N" names
    // centre their options' level, stacks that ask their amount (14, 16),
    // the grades of the id ranges, a special item, and growth items up to
    // and past level 50.
    {2107, "+3 기사의 장검", "Knight's Longsword +3", 1, 1, 28, 42, 0, 130, 46, 36000, 30},
    {2110, "+10 용사의 대검", "Hero's Greatsword +10", 1, 1, 60, 90, 0, 200, 80, 250000, 60},
    {1203, "화살 묶음", "Arrow Bundle", 5, 14, 0, 0, 0, 1, 1, 20, 1},
    {5010, "퀘스트 두루마리", "Quest Scroll", 7, 16, 0, 0, 0, 1, 1, 0, 1},
    {3500, "신성한 반지", "Divine Ring", 3, 5, 0, 0, 2, 30, 1, 48000, 5},
    {800, "세트 투구", "Set Helm", 2, 8, 0, 0, 12, 60, 30, 7000, 10},
    {6020, "용 펫 알", "Dragon Pet Egg", 6, 9, 0, 0, 0, 1, 2, 150000, 20},
    {6050, "불사조 펫 알", "Phoenix Pet Egg", 6, 9, 0, 0, 0, 1, 2, 500000, 40},
    {6051, "고대 펫 알", "Ancient Pet Egg", 6, 9, 0, 0, 0, 1, 2, 900000, 50},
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
    // Options of the higher levels, in groups of their id / 100, so that a
    // second option of a chosen group is refused.
    {101, 1, "힘 증가", 1, 5, 20},
    {102, 1, "힘 대폭 증가", 3, 9, 25},
    {201, 2, "민첩 증가", 2, 6, 30},
    {301, 3, "화염 속성", 10, 20, 35},
    {401, 4, "생명력 흡수", 1, 3, 5},
    {402, 4, "마나 흡수", 1, 3, 8},
    {501, 5, "치명타 확률", 1, 3, 85},
    {502, 5, "치명타 피해", 5, 15, 88},
    {601, 6, "경험치 증가", 1, 10, 12},
};

// Growth options, ids 9001 to 9060, of a level no other item is offered.
const char* const kGrowthSkills[] = {"물기", "할퀴기", "울부짖기", "돌진", "비행", "독침", "보호막", "회복"};
constexpr int kGrowthOptions = 60;

Bytes Options() {
  Bytes out(29, '\0');
  std::vector<OptionRow> rows(std::begin(kOptions), std::end(kOptions));
  std::vector<std::string> names;
  names.reserve(kGrowthOptions);
  for (int i = 0; i < kGrowthOptions; ++i)
    names.push_back(std::string(kGrowthSkills[i % 8]) + " " + std::to_string(i / 8 + 1) + "단계");
  for (int i = 0; i < kGrowthOptions; ++i)
    rows.push_back({static_cast<int16_t>(9001 + i), 90, names[i].c_str(), static_cast<int16_t>(1 + i / 8),
                    static_cast<int16_t>(10 + 5 * (i / 8)), 99});
  for (const OptionRow& r : rows) {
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
    {800, {301, 401, 0, 0, 0, 0, 0, 0}},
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

// ---- growth records: "Growth.dat", 42-byte records. The growth page counts
// the records of an item's family (ids from the hundred below it to the one
// above) and offers, from the k-th, the options "level - k + entry": these
// rows give a growth item of level L the options 9000 + 4k - 3 + (L - 12) to
// 9000 + 4k + (L - 12) (family 6000; L - 5 for family 6100), so the demo's
// pets of levels 5 to 50 all find four growth options a level.
struct GrowthRow {
  int32_t itemId;
  int32_t options[4];
};
const GrowthRow kGrowth[] = {
    {6001, {8990, 8991, 8992, 8993}}, {6002, {8995, 8996, 8997, 8998}}, {6003, {9000, 9001, 9002, 9003}},
    {6004, {9005, 9006, 9007, 9008}}, {6101, {8997, 8998, 8999, 9000}}, {6102, {9002, 9003, 9004, 9005}},
    {6103, {9007, 9008, 9009, 9010}},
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
    {0, "흰색"},   {1, "빨간색"}, {2, "주황색"}, {3, "노란색"},
    {4, "초록색"}, {5, "파란색"}, {6, "보라색"}, {7, "검은색"},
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

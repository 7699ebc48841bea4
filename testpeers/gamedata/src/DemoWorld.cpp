// A small believable world for trying the operator tool by hand: every byte
// is made here, field by field, at the offsets the records carry.
#include <cstring>
#include <string>

#include "platform/Text.h"
#include "testpeers/gamedata/GameDataServer.h"

namespace testpeers {
namespace {

using Bytes = std::vector<uint8_t>;

// Copies bytes because many offsets, such as 5 or 53, are not aligned for the type. T sets how
// many bytes are written, so callers name it: a plain int literal would put four bytes into a
// two-byte field. The value must end inside the record.
template <typename T>
void Set(Bytes& r, size_t at, T v) {
  std::memcpy(r.data() + at, &v, sizeof v);
}
// The text must be CP949 already. The width includes the terminator, so a 15-byte field holds at
// most 14 bytes of text.
void SetText(Bytes& r, size_t at, size_t width, std::string_view text) {
  platform::CopyCp949(reinterpret_cast<char*>(r.data() + at), width, text);
}

// Filled by position in the tables below. The time comes before the count here, while GrowthItem
// and PutGrowthItem take the count first; both are uint32_t, so a swap would compile.
struct DemoItem {
  int16_t id;
  int32_t amount;
  int8_t grade;
  uint32_t serialTime, serialCount;
};

// One 64-byte item record at `at`.
void PutItem(Bytes& r, size_t at, uint8_t slot, const DemoItem& it) {
  r[at] = slot;
  Set<int32_t>(r, at + 1, it.amount);
  Set<int16_t>(r, at + 5, it.id);
  r[at + 40] = static_cast<uint8_t>(it.grade);
  Set<int16_t>(r, at + 41, 100);
  Set<uint32_t>(r, at + 43, it.serialTime);
  Set<uint32_t>(r, at + 47, it.serialCount);
}

// The figures follow from the level. Item 6105 gives level 5, hence 1200 * 5 = 6000 at offset 54,
// 80 + 50 = 130 at 58 and 1 at 70.
Bytes GrowthItem(uint32_t serialCount, uint32_t serialTime, std::string_view name, std::string_view pet, int level) {
  Bytes g(84, 0);
  Set<uint32_t>(g, 0, serialCount);
  Set<uint32_t>(g, 4, serialTime);
  SetText(g, 8, 21, name);
  SetText(g, 29, 21, pet);
  Set<int32_t>(g, 50, level);
  Set<uint32_t>(g, 54, 1200u * static_cast<uint32_t>(level));
  Set<int32_t>(g, 58, 80 + 10 * level);
  Set<int32_t>(g, 70, level % 2);
  return g;
}

struct DemoCharacter {
  const char* name;  // UTF-8; stored as CP949
  const char* account;
  int8_t cls, level;
  int32_t gold;
  const char* guild;
  DemoItem items[3];
};

Bytes Character(const DemoCharacter& d) {
  Bytes r(10240, 0);
  SetText(r, 0, 15, "2002.07.01");
  r[16] = 1;
  SetText(r, 17, 15, platform::Utf8ToCp949(d.name));
  r[32] = static_cast<uint8_t>(d.cls);
  r[33] = static_cast<uint8_t>(d.level);
  // The four 16-bit fields at 36, 38, 40 and 42 get the same value; level 42 gives 14 + 42 / 4 =
  // 24, as the division drops the remainder.
  for (size_t at = 36; at <= 42; at += 2) Set<int16_t>(r, at, static_cast<int16_t>(14 + d.level / 4));
  r[44] = 100;
  Set<int16_t>(r, 45, static_cast<int16_t>(100 + 12 * d.level));
  Set<int16_t>(r, 47, static_cast<int16_t>(40 + 6 * d.level));
  // The leading 1500.0 makes the whole product a double; level 42 gives 2,646,000.
  Set<double>(r, 53, 1500.0 * d.level * d.level);
  Set<int32_t>(r, 61, d.gold);
  // All 120 entries start with 0xFF, and PutItem then replaces that byte with the slot number
  // where there is an item. The loops must stay in this order, or filled slots would be
  // overwritten.
  for (int i = 0; i < 120; ++i) r[1785 + 64 * static_cast<size_t>(i)] = 0xFF;
  for (int i = 0; i < 3; ++i)
    if (d.items[i].id) PutItem(r, 1785 + 64 * static_cast<size_t>(i), static_cast<uint8_t>(i), d.items[i]);
  Set<uint32_t>(r, 9737, 1765000000u);
  Set<uint32_t>(r, 9745, 1766000000u);
  Set<int32_t>(r, 9756, 320000);
  SetText(r, 9760, 15, d.account);
  SetText(r, 9775, 20, d.guild);
  return r;
}

// Picks the characters whose account matches and packs them without gaps, so tester01 gets
// Knight01 in slot 0 and Valkyr02 in slot 1. Names start at 123 in steps of 15 and the next array
// starts at 183, which leaves room for four; a fifth would run into it.
Bytes Account(const char* name, const DemoCharacter* chars, int n, int32_t stashGold) {
  Bytes r(3495, 0);
  SetText(r, 0, 15, name);
  int slot = 0;
  for (int i = 0; i < n; ++i) {
    if (std::strcmp(chars[i].account, name) != 0) continue;
    SetText(r, 123 + 15 * static_cast<size_t>(slot), 15, platform::Utf8ToCp949(chars[i].name));
    r[183 + static_cast<size_t>(slot)] = static_cast<uint8_t>(chars[i].cls);
    r[187 + static_cast<size_t>(slot)] = static_cast<uint8_t>(chars[i].level);
    ++slot;
  }
  Set<int32_t>(r, 291, stashGold);
  // Here every entry gets its slot number, filled or not, unlike in a character record. Fifty
  // entries of 64 bytes from 295 end at 3495, exactly the record's size.
  for (int i = 0; i < 50; ++i) r[295 + 64 * static_cast<size_t>(i)] = static_cast<uint8_t>(i);
  PutItem(r, 295, 0, DemoItem{1201, 5, 0, 1765100000u, 41});
  return r;
}

// Empty braces leave an item id of 0, which the loops take as no item. The serial pairs must stay
// distinct, because growth items are stored under them. Names are UTF-8 here and are converted
// where a record or a key needs CP949.
const DemoCharacter kCharacters[] = {
    {"Knight01",
     "tester01",
     1,
     42,
     125000,
     "Dragons",
     {{2105, 1, 1, 1765200000u, 101}, {6012, 1, 0, 1765200100u, 102}, {1201, 20, 0, 1765200200u, 103}}},
    {"Valkyr02", "tester01", 2, 35, 64000, "Dragons", {{3110, 1, 4, 1765300000u, 201}, {}, {}}},
    {"Mage03",
     "tester02",
     3,
     51,
     990000,
     "Dragons",
     {{6105, 1, 0, 1765400000u, 301}, {4120, 1, 5, 1765400100u, 302}, {}}},
    {"\xED\x99\x8D\xEA\xB8\xB8\xEB\x8F\x99", "hong", 4, 28, 3000, "", {{1201, 3, 0, 1765500000u, 401}, {}, {}}},
};
const int kCharacterCount = static_cast<int>(sizeof kCharacters / sizeof kCharacters[0]);
const char* const kAccounts[] = {"tester01", "tester02", "hong"};
// Read by the summary only; the guild records themselves are written out one by one in
// SeedDemoWorld, so a new name here needs a record there.
const char* const kGuilds[] = {"Dragons", "Ravens"};
const char* const kDates[] = {"2026-12-15", "2026-12-16"};
const char* const kPlaying = "Mage03";

}  // namespace

void SeedDemoWorld(GameDataServer& game, GameDataServer* backup, std::string_view serverName,
                   std::string_view serverAddress) {
  const DemoCharacter* chars = kCharacters;
  const int n = kCharacterCount;

  // Put refuses a record whose size is wrong for its kind, so the buffer sizes in the builders
  // have to follow RecordSize.
  for (const char* a : kAccounts) game.Put(GameDataServer::kAccount, a, Account(a, chars, n, 50000));
  for (const auto& c : kCharacters) {
    game.Put(GameDataServer::kCharacter, platform::Utf8ToCp949(c.name), Character(c));
    // Ids from 6000 to 6999 have a second record of their own, found by the serial pair in the
    // item. Knight01's item 6012 gets one at level 12, from id % 100.
    for (const auto& it : c.items)
      if (it.id >= 6000 && it.id <= 6999)
        game.PutGrowthItem(it.serialCount, it.serialTime,
                           GrowthItem(it.serialCount, it.serialTime, "Pet of " + platform::Utf8ToCp949(c.name),
                                      c.cls == 3 ? "Owl" : "Wolf", it.id % 100));
  }
  game.SetPlaying(kPlaying, serverAddress);

  Bytes guild(12570, 0);
  SetText(guild, 0, 20, "Dragons");
  Set<uint32_t>(guild, 20, 1764000000u);
  int pos = 0;
  // Members are packed from offset 24 in steps of 48 and numbered from 1, so the three here start
  // at 24, 72 and 120. Forty would end at 1944, where the next field begins. Their names are
  // copied without conversion, which works because these three are plain ASCII.
  for (const auto& c : kCharacters) {
    if (std::strcmp(c.guild, "Dragons") != 0) continue;
    size_t at = 24 + 48 * static_cast<size_t>(pos);
    guild[at] = static_cast<uint8_t>(pos + 1);
    SetText(guild, at + 1, 15, c.name);
    guild[at + 46] = static_cast<uint8_t>(c.cls);
    guild[at + 47] = static_cast<uint8_t>(c.level);
    ++pos;
  }
  Set<int32_t>(guild, 1944, 2500000);
  SetText(guild, 8348, 300, "Siege practice on Saturday evening.");
  SetText(guild, 8348 + 300, 19, "Knight01");
  // The numbers tie records together: 7 here and 8 in the second guild reappear in the union
  // record, and 1001 is the number that union is stored under, repeated in the castle. Change them
  // together.
  Set<int32_t>(guild, 11546, 7);
  Set<uint32_t>(guild, 11550, 1001);
  game.Put(GameDataServer::kGuild, "Dragons", guild);

  Bytes guild2(12570, 0);
  SetText(guild2, 0, 20, "Ravens");
  Set<uint32_t>(guild2, 20, 1764500000u);
  Set<int32_t>(guild2, 11546, 8);
  Set<uint32_t>(guild2, 11550, 1001);
  game.Put(GameDataServer::kGuild, "Ravens", guild2);

  Bytes castle(2065, 0);
  Set<uint32_t>(castle, 0, 1001);
  castle[4] = 10;
  Set<int32_t>(castle, 5, 1);
  SetText(castle, 9, 16, "Knight01");
  SetText(castle, 25, 20, "Dragons");
  Set<int16_t>(castle, 245, 5);
  Set<int16_t>(castle, 247, 8);
  Set<int16_t>(castle, 249, 3);
  Set<double>(castle, 2057, 12500000.0);
  game.PutNumber(GameDataServer::kCastle, 1, castle);

  Bytes unionRec(1566, 0);
  Set<uint32_t>(unionRec, 4, 7);
  Set<uint32_t>(unionRec, 8, 8);
  SetText(unionRec, 24, 20, "Dragons");
  SetText(unionRec, 44, 20, "Ravens");
  game.PutNumber(GameDataServer::kUnion, 1001, unionRec);

  if (!backup) return;
  // Each date gets a full set that differs from the live one: accounts carry 40000 in place of
  // 50000, and growth items are a level lower, 11 against 12 for item 6012. Live and archived
  // records can thus be told apart.
  for (const char* date : kDates) {
    for (const char* a : kAccounts)
      backup->AddBackup(GameDataServer::kAccount, serverName, a, date, Account(a, chars, n, 40000));
    for (const auto& c : kCharacters) {
      backup->AddBackup(GameDataServer::kCharacter, serverName, platform::Utf8ToCp949(c.name), date, Character(c));
      for (const auto& it : c.items)
        if (it.id >= 6000 && it.id <= 6999)
          backup->AddBackupGrowthItem(serverName, date, it.serialCount, it.serialTime,
                                      GrowthItem(it.serialCount, it.serialTime,
                                                 "Pet of " + platform::Utf8ToCp949(c.name), "Wolf", it.id % 100 - 1));
    }
    backup->AddBackup(GameDataServer::kGuild, serverName, "Dragons", date, guild);
  }
}

// Accounts, characters and dates come from the tables used for seeding, but castle 1 and union
// 1001 are fixed words that must be kept in step by hand. Names are added unconverted, since the
// line is UTF-8.
std::string DemoWorldSummary(std::string_view serverName) {
  std::string s = "demo world: accounts";
  for (const char* a : kAccounts) s += std::string(" ") + a;
  s += "; characters";
  for (const auto& c : kCharacters) s += std::string(" ") + c.name;
  s += std::string(" (") + kPlaying + " on the field)";
  s += "; guilds";
  for (const char* g : kGuilds) s += std::string(" ") + g;
  s += "; castle 1; union 1001; backups of " + std::string(serverName) + " dated";
  for (const char* d : kDates) s += std::string(" ") + d;
  return s;
}

}  // namespace testpeers

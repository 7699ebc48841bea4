// Game tables for the item tests, made here field by field and loaded from
// files in a folder the test owns: base items of every kind the item dialogs
// tell apart, options in several groups and levels, a special item, growth
// items with their growth table, an experience table and colour names.
#pragma once
#include <cstring>
#include <fstream>
#include <string>

#include "mendrel/data/StringTable.h"
#include "mendrel/data/Table.h"
#include "platform/Text.h"

namespace mendrel::pages::testing {

struct ItemTestTables {
  // Ids the tests name.
  enum : int16_t {
    kSword = 100,         // type 1, three options fit
    kPlus3Sword = 2105,   // type 1, "+3 ...": options of level 17..37
    kPlus10Sword = 2110,  // type 1, "+10 ...": options of level 80..90
    kPotion = 1201,       // type 14: asks the amount
    kRing = 3500,         // type 5, required level 5
    kStone = 4120,        // type 3
    kQuestScroll = 5010,  // type 16
    kSetHelm = 800,       // type 8 with a special record
    kArrow = 900,         // type 9
    kPetEgg = 6012,       // growth level 12
    kPetDragon = 6050,    // growth level 50
    kOldPet = 6051,       // growth level 51: refused
  };

  CTable table;
  CStringTable colors;

  static std::string Bytes(const void* p, size_t n) { return std::string(static_cast<const char*>(p), n); }

  static BASEITEM Item(int16_t id, const char* name, int8_t type, int16_t durability, int8_t level = 0) {
    BASEITEM b;
    std::memset(&b, 0, sizeof b);
    b.id = id;
    platform::CopyCp949(b.name, sizeof b.name, platform::Utf8ToCp949(name));
    platform::CopyCp949(b.name2, sizeof b.name2, "second");
    b.itemType = type;
    b.durability = durability;
    b.requiredLevel = level;
    b.weight = 10;
    b.price = 250;
    return b;
  }
  static OPTIONS Option(int16_t id, const char* name, int16_t level, int16_t min, int16_t max) {
    OPTIONS o;
    std::memset(&o, 0, sizeof o);
    o.id = id;
    o.group = static_cast<int16_t>(id / 100);
    platform::CopyCp949(o.name, sizeof o.name, platform::Utf8ToCp949(name));
    o.level = level;
    o.minimum = min;
    o.maximum = max;
    return o;
  }

  // Writes the files into `dir` and loads them. False when a file fails.
  bool Load(const std::string& dir) { return LoadInto(dir, table, colors); }
  // The same into another table (the tool state's, say).
  static bool LoadInto(const std::string& dir, CTable& table, CStringTable& colors) {
    std::string items(4, '\0');
    BASEITEM list[] = {
        Item(kSword, "Short Sword", 1, 50),
        Item(kPlus3Sword, "+3 Long Sword", 1, 80),
        Item(kPlus10Sword, "+10 Great Sword", 1, 120),
        Item(kPotion, "Red Potion", 14, 0),
        Item(kRing, "Divine Ring", 5, 30, 5),
        Item(kStone, "Combine Stone", 3, 0),
        Item(kQuestScroll, "Quest Scroll", 16, 0),
        Item(kSetHelm, "Set Helm", 8, 60),
        Item(kArrow, "Arrow", 9, 0),
        Item(kPetEgg, "Pet Egg", 20, 90),
        Item(kPetDragon, "Pet Dragon", 20, 300),
        Item(kOldPet, "Old Pet", 20, 300),
        Item(1300, "\xED\x99\x8D\xEA\xB8\xB8\xEB\x8F\x99 Cape", 2, 40),  // Korean name
    };
    list[0].damageMin = 5;
    list[0].damageMax = 9;
    list[0].attackSpeed[0] = 3;
    list[0].requiredStr = 12;
    for (const BASEITEM& b : list) items += Bytes(&b, sizeof b);

    std::string options(29, '\0');
    OPTIONS opts[] = {
        Option(101, "Str +", 20, 1, 5),  Option(102, "Str ++", 25, 3, 9), Option(201, "Dex +", 30, 2, 6),
        Option(301, " Fire", 5, 10, 20), Option(401, "Life", 15, 4, 8),   Option(501, "Critical", 85, 1, 3),
        Option(601, "Guard", 50, 1, 2),  Option(701, "Mana", 22, 1, 4),   Option(9001, "Bite", 0, 1, 10),
        Option(9002, "Hide", 0, 2, 12),  Option(9003, "Howl", 0, 3, 14),  Option(9011, "Claw", 0, 5, 15),
    };
    for (const OPTIONS& o : opts) options += Bytes(&o, sizeof o);

    std::string specials(4, '\0');
    SPECIAL sp;
    std::memset(&sp, 0, sizeof sp);
    sp.itemId = kSetHelm;
    sp.optionId[0] = 401;
    sp.optionId[1] = 201;
    specials += Bytes(&sp, sizeof sp);

    std::string exp;
    for (int level = 1; level <= 10; ++level) {
      EXPINFO e{level, 100.0 * level * level, 0};
      exp += Bytes(&e, sizeof e);
    }

    // Growth records for the items 6000..6100: each grants the options
    // whose ids are Level - number + entry for the growth page's level.
    std::string growth;
    auto addGrowth = [&](int32_t item, int32_t e0, int32_t e1) {
      GROWTHINFO g;
      std::memset(&g, 0, sizeof g);
      g.itemId = item;
      g.optionEntry[0] = e0;
      g.optionEntry[1] = e1;
      growth += Bytes(&g, sizeof g);
    };
    // For level 12: record 1 offers 9001 and 9002, record 2 none, record 3 9003 and 9011.
    addGrowth(6001, 9001 - 11, 9002 - 11);
    addGrowth(6002, 0, 0);
    addGrowth(6003, 9003 - 9, 9011 - 9);
    addGrowth(7000, 9001, 9002);  // outside the range of these items

    std::string colorText = "#Start:1#\nRed\n#End#\n#Start:2#\nBlue\n#End#\n#Start:5#\nGold\n#End#\n";

    auto put = [&](const char* name, const std::string& bytes) {
      std::ofstream(dir + "/" + name, std::ios::binary) << bytes;
      return dir + "/" + name;
    };
    std::string pItems = put("baseitem.dat", items), pOptions = put("Optionv1.opt", options),
                pSkills = put("skill.dat", std::string(4, '\0')), pSpecial = put("Special.dat", specials),
                pExp = put("Exp.tbl", exp), pGrowth = put("Growth.dat", growth),
                pColors = put("colorstrings.tbl", colorText);
    return table.OpenTable(pItems.c_str(), pOptions.c_str(), pSkills.c_str(), pSpecial.c_str(), pExp.c_str()) == 1 &&
           table.LoadGrowthTable(pGrowth.c_str()) == 1 && colors.LoadStringTable(pColors.c_str()) == 1;
  }
};

}  // namespace mendrel::pages::testing

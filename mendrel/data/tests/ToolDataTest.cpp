/*
 * Each test builds its own input bytes, writes them to a file in the temporary directory, loads
 * that file through one of the tool's loaders and checks what the lookups return. Text files are
 * spelled out as string literals, while record files are put together from raw struct images.
 * Expected values therefore follow from bytes visible in the same test. No test depends on a file
 * or a loader object of another. Two compile-time checks on the shape of the data list class stand
 * ahead of the tests.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <type_traits>

#include "mendrel/data/DataList.h"
#include "mendrel/data/StringTable.h"
#include "mendrel/data/Table.h"
#include "testsupport/TempDir.h"

namespace {

class ToolDataTest : public testsupport::TempDirTest {
 protected:
  // Binary mode keeps line ends and bytes above 0x7F exactly as the test spells them. The unnamed
  // stream closes at the end of its statement, so the file is complete before its path is
  // returned.
  std::string Write(const std::string& name, const std::string& bytes) {
    std::string p = m_dir + "/" + name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
  template <typename T>
  static std::string Bytes(const T& r) {
    // The explicit size keeps embedded zero bytes, so the string is a full image of the record and
    // pieces can be joined with + into a file.
    return std::string(reinterpret_cast<const char*>(&r), sizeof r);
  }
};

// The tool's data list offers neither of the two lookups it has no use for.
template <typename T>
concept HasIsAllow = requires(T t) {
  // A requires expression only asks whether the call would compile; nothing is executed.
  t.IsAllow(0u);
};
template <typename T>
concept HasFindServerFolder = requires(T t) {
  t.FindServerFolder("");
};
// The library's list has to satisfy both concepts first. Otherwise a misspelt call inside a
// concept would make the negative check below pass for the wrong reason.
static_assert(HasIsAllow<::CDataList> && HasFindServerFolder<::CDataList>);
static_assert(!HasIsAllow<mendrel::CDataList> && !HasFindServerFolder<mendrel::CDataList>);

TEST_F(ToolDataTest, OptionFileWithEverySection) {
  // Underscores in names and descriptions are expected back as spaces, but 0x5F right after 0xB0
  // is the second half of a double-byte pair and has to survive. A plain byte-by-byte replacement
  // would break the World name.
  std::string path = Write("Option.ini",
                           "[ServerList]\r\n"
                           "Name:!GameCertify\r\nIP:10.0.0.1\r\nPort:9999\r\n"
                           "Name:@Manager_One\r\nIP:10.0.0.9\r\nPort:5559\r\n"
                           "[GameServerList]\r\n"
                           "Name:World_\xB0\x5F_1\r\nIP:10.0.1.1\r\nGroupKey:3\r\nMemberKey:-4\r\n"
                           "[Option]\r\n"
                           "Key: Port\r\nValue: 80\r\n"
                           "Key:Timeout\r\nValue:15s\r\n"
                           "Key: Name\r\nValue: abc\r\n"
                           "Key: Port\r\nValue: 81\r\n"
                           "[FolderList]\r\nName:Logs\r\nFolder:C:\\my_logs\r\n"
                           "[BlockInfoList]\r\nCode:1\r\nDay:3\r\nDesc:\xBF\xE5_\xBC\xB3\r\n");
  mendrel::CDataList d;
  ASSERT_EQ(d.OpenDataFile(path.c_str(), 0), 1);
  EXPECT_EQ(d.FindOption("Port", 5), 80);  // the first of two equal keys
  // Leading digits count, so "15s" gives 15. A value without digits gives 0 and not the default 5,
  // because the key itself was found; the default is for a missing or null key.
  EXPECT_EQ(d.FindOption("Timeout", 5), 15);
  EXPECT_EQ(d.FindOption("Name", 5), 0);
  EXPECT_EQ(d.FindOption("port", 5), 5);  // keys compare exactly
  EXPECT_EQ(d.FindOption("Missing", -1), -1);
  EXPECT_EQ(d.FindOption(nullptr, 7), 7);

  ASSERT_EQ(d.m_GameServerList.GetCurrentCount(), 1);
  LISTPOS pos = d.m_GameServerList.GetFirstItem();
  // The cast has to name the record type this list holds, since the list hands its items out
  // untyped.
  auto* g = static_cast<mendrel::GAMESERVERLIST*>(d.m_GameServerList.GetNextItem(pos));
  EXPECT_STREQ(g->name, "World \xB0\x5F 1");
  EXPECT_STREQ(g->ip, "10.0.1.1");
  EXPECT_EQ(g->groupKey, 3);
  EXPECT_EQ(g->memberKey, -4);

  // Server lookups ignore case, unlike option keys, and compare with the stored name, in which the
  // underscore has already become a space.
  ASSERT_NE(d.FindServerList("!gamecertify"), nullptr);
  EXPECT_EQ(d.FindServerList("@manager one")->port, 5559);
  ASSERT_EQ(d.m_FolderList.GetCurrentCount(), 1);
  pos = d.m_BlockInfoList.GetFirstItem();
  auto* b = static_cast<BLOCKINFOLIST*>(d.m_BlockInfoList.GetNextItem(pos));
  EXPECT_STREQ(b->desc, "\xBF\xE5 \xBC\xB3");
}

TEST_F(ToolDataTest, ToolSectionsAreUnknownToTheLibraryAndReplacedOnReload) {
  // [Option] stands ahead of [ServerList], so the library's list refuses the file before any
  // server entry is stored.
  std::string path = Write("Option.ini", "[Option]\nKey: A\nValue: 1\n[ServerList]\nName:s\nIP:1\nPort:1\n");
  ::CDataList library;
  EXPECT_EQ(library.OpenDataFile(path.c_str(), 0), 0);
  EXPECT_EQ(library.m_ServerList.GetCurrentCount(), 0);

  mendrel::CDataList d;
  ASSERT_EQ(d.OpenDataFile(path.c_str(), 0), 1);
  EXPECT_EQ(d.FindOption("A", 0), 1);
  std::string second = Write("Option2.ini", "[Option]\nKey: B\nValue: 2\n[GameServerList]\n[Bad]\n");
  // A failed load is not rolled back: A from the first file is gone, and B stays because it was
  // read before the unknown section [Bad].
  EXPECT_EQ(d.OpenDataFile(second.c_str(), 0), 0);
  EXPECT_EQ(d.FindOption("A", 0), 0);
  EXPECT_EQ(d.FindOption("B", 0), 2);
  // The last two texts still hold the final key and value read, even though the load failed after
  // them.
  EXPECT_EQ(d.GetLastText1(), "B");
  EXPECT_EQ(d.GetLastText2(), "2");
  d.Destroy();
  EXPECT_EQ(d.m_OptionList.GetCurrentCount(), 0);
  EXPECT_EQ(d.m_ServerList.GetCurrentCount(), 0);
  // After Destroy the object can still be asked, and answers with the caller's default.
  EXPECT_EQ(d.FindOption("B", 9), 9);
}

TEST_F(ToolDataTest, StringTableYieldsAPlaceholderForAMissingNumber) {
  mendrel::CStringTable empty;
  EXPECT_STREQ(empty.FindStringTable(7), "#7#");

  std::string path = Write("colorstrings.tbl", "#Start:1#\r\n\xBB\xA1\xB0\xA3\r\n#End#\r\n");
  mendrel::CStringTable t;
  ASSERT_EQ(t.LoadStringTable(path.c_str()), 1);
  EXPECT_STREQ(t.FindStringTable(1), "\xBB\xA1\xB0\xA3");
  // The pointer is kept on purpose, to be looked at again after a miss in a different table.
  const char* first = t.FindStringTable(12);
  EXPECT_STREQ(first, "#12#");
  // One buffer for every table: the next miss overwrites it.
  empty.FindStringTable(3000000000u);
  // The number is printed as a signed 32-bit value: 3000000000 - 4294967296 = -1294967296.
  EXPECT_STREQ(first, "#-1294967296#");
}

TEST_F(ToolDataTest, RecordLayoutsOfTheTool) {
  // The loaders are fed raw record images, so these offsets are part of the file format. A changed
  // field type or packing that moves one of them would misread existing files.
  EXPECT_EQ(offsetof(mendrel::BASEITEM, name2), 42u);
  EXPECT_EQ(offsetof(mendrel::BASEITEM, durability), 96u);
  EXPECT_EQ(offsetof(mendrel::BASEITEM, price), 102u);
  EXPECT_EQ(offsetof(mendrel::BASEITEM, requiredLevel), 112u);
  EXPECT_EQ(offsetof(mendrel::BASEITEM, requiredVir), 121u);
  EXPECT_EQ(offsetof(mendrel::BASEITEM, itemClass), 126u);
  EXPECT_EQ(offsetof(mendrel::BASEITEM, itemType), 136u);
  EXPECT_EQ(offsetof(mendrel::SSkill, name), 55u);
  EXPECT_EQ(offsetof(mendrel::GROWTHINFO, optionEntry), 14u);
  EXPECT_EQ(offsetof(OPTIONS, name), 54u);
  EXPECT_EQ(offsetof(OPTIONS, level), 159u);
  EXPECT_EQ(offsetof(SPECIAL, optionId), 110u);
}

TEST_F(ToolDataTest, TablesWithTheToolsRecordsAndGrowth) {
  mendrel::BASEITEM item{};
  item.id = 6050;
  std::strcpy(item.name, "Growth_Sword");
  item.itemType = 1;
  mendrel::BASEITEM other{};
  other.id = -2;
  // Four bytes lead, then come whole records. The 100 trailing bytes are less than one record, as
  // itemType alone starts at 136, and must not be counted as a third item.
  std::string items = Write("baseitem.dat", std::string(4, 'h') + Bytes(item) + Bytes(other) + std::string(100, 'p'));

  OPTIONS opt{};
  opt.id = 9001;
  std::strcpy(opt.name, "Fire");
  // Here 29 bytes precede the first record, against four in the item, skill and special files and
  // none in the experience and growth files.
  std::string options = Write("Optionv1.opt", std::string(29, 'h') + Bytes(opt));

  mendrel::SSkill skill{};
  skill.id = 70000;  // beyond 16 bits: the tool's key is int32
  std::strcpy(skill.name, "Slash");
  mendrel::SSkill skill2{};
  skill2.id = 4;
  std::string skills = Write("skill.dat", std::string(4, 'h') + Bytes(skill) + Bytes(skill2));

  SPECIAL sp{};
  sp.itemId = 6050;
  std::string specials = Write("Special.dat", std::string(4, 'h') + Bytes(sp));

  // Level 0 carries 5 so that the 0.0 expected for it below cannot have come from the record.
  EXPINFO e0{0, 5, 0}, e1{1, 10, 0}, e2{2, 30, 0};
  std::string exp = Write("Exp.tbl", Bytes(e0) + Bytes(e1) + Bytes(e2));

  mendrel::GROWTHINFO g{};
  g.itemId = 6001;
  g.optionEntry[0] = 9001;
  // Both records have the same id and both are expected in the list, so duplicates are kept; the
  // 41 bytes after them add nothing.
  std::string growth = Write("Growth.dat", Bytes(g) + Bytes(g) + std::string(41, 'x'));

  mendrel::CTable t;
  ASSERT_EQ(t.OpenTable(items.c_str(), options.c_str(), skills.c_str(), specials.c_str(), exp.c_str()), 1);
  EXPECT_EQ(t.m_ItemList.GetCurrentCount(), 2);
  mendrel::BASEITEM out{};
  ASSERT_EQ(t.FindItem(6050, &out), 1);
  EXPECT_EQ(Bytes(out), Bytes(item));
  // -2 and 65534 share the low 16 bits 0xFFFE, so this pair tells a signed key from an unsigned
  // one. A null output record asks only whether the item exists.
  EXPECT_EQ(t.FindItem(-2, nullptr), 1);
  EXPECT_EQ(t.FindItem(65534, nullptr), 0);  // the key is signed

  mendrel::SSkill sout{};
  ASSERT_EQ(t.FindSkill(70000, &sout), 1);
  EXPECT_STREQ(sout.name, "Slash");
  // 70000 & 0xFFFF is 4464, the id under which the skill would turn up if its key were cut to 16
  // bits.
  EXPECT_EQ(t.FindSkill(70000 & 0xFFFF, nullptr), 0);
  EXPECT_EQ(t.m_SkillList.GetCurrentCount(), 2);

  ASSERT_NE(t.GetOption(9001), nullptr);
  EXPECT_STREQ(t.GetOption(9001)->name, "Fire");
  // Pointers are compared here, so 74537 has to reach the very same record and not just an equal
  // one.
  EXPECT_EQ(t.GetOption(9001 + 65536), t.GetOption(9001));  // low 16 bits
  EXPECT_EQ(t.GetOption(9002), nullptr);
  EXPECT_EQ(t.FindSpecial(6050, nullptr), 1);

  // Level 0 needs nothing in the tool, whatever the table holds.
  EXPECT_DOUBLE_EQ(t.GetLevelToExp(0), 0.0);
  EXPECT_DOUBLE_EQ(t.GetLevelToExp(1), 10.0);
  // 20 lies between the 10 of level 1 and the 30 of level 2, which counts as level 2. The
  // percentage is (20 - 10) / (30 - 10), or 50, and stops at 100 beyond the last entry.
  EXPECT_EQ(t.GetExpToLevel(20), 2);
  EXPECT_DOUBLE_EQ(t.GetPercentFromExp(20), 50.0);
  EXPECT_DOUBLE_EQ(t.GetPercentFromExp(1000), 100.0);

  EXPECT_EQ(t.LoadGrowthTable(nullptr), 0);
  ASSERT_EQ(t.LoadGrowthTable(growth.c_str()), 1);
  EXPECT_EQ(t.m_GrowthList.GetCurrentCount(), 2);
  LISTPOS pos = t.m_GrowthList.GetFirstItem();
  auto* rec = static_cast<mendrel::GROWTHINFO*>(t.m_GrowthList.GetNextItem(pos));
  // The braces copy the field into an int, so the check refers to an aligned temporary and not to
  // a field that may lie unaligned in the record.
  EXPECT_EQ(int{rec->itemId}, 6001);
  EXPECT_EQ(int{rec->optionEntry[0]}, 9001);
  // A missing file still empties the growth list first.
  EXPECT_EQ(t.LoadGrowthTable((m_dir + "/none.dat").c_str()), 0);
  EXPECT_EQ(t.m_GrowthList.GetCurrentCount(), 0);
}

}  // namespace

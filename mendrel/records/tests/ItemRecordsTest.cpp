// The item records byte for byte, their keys, and the three item files with
// a damaged file of each kind.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "mendrel/records/ItemData.h"
#include "mendrel/records/ItemFiles.h"
#include "mendrel/records/RecordText.h"

using namespace mendrel;
using namespace mendrel::records;

namespace {

template <typename T>
T At(const void* rec, size_t off) {
  // Copying avoids an unaligned read, needed for instance for the 32-bit amount at offset 1. The
  // value comes out in the host's byte order, so the offsets below assume a little-endian machine.
  T v;
  std::memcpy(&v, static_cast<const uint8_t*>(rec) + off, sizeof v);
  return v;
}

// The serial is passed count first, then time, as growth records, keys and .itm names order it.
// ITEMDATA itself stores the time at 43 and the count at 47, so the two are easily swapped.
ITEMDATA Item(int16_t id, uint32_t count, uint32_t time) {
  ITEMDATA it{};
  it.id = id;
  it.amount = 1;
  it.serial_count = count;
  it.serial_time = time;
  return it;
}

class ItemFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name together keep tests that run at the same time in separate
    // processes out of each other's folder.
    dir = std::filesystem::temp_directory_path() / ("itemfiles-" + std::to_string(getpid()) + "-" +
                                                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
  }
  // Runs after a failed ASSERT as well, so a broken test does not leave its files for a later run.
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::string Path(const std::string& n) { return (dir / n).string(); }
  // The stream is a temporary that closes at the end of the statement, so the bytes are in the
  // file before the next call opens it. Opening also truncates, which lets a test reuse one name.
  void Write(const std::string& n, const std::string& bytes) { std::ofstream(Path(n), std::ios::binary) << bytes; }
  std::string Read(const std::string& n) {
    // A file that cannot be opened reads as an empty string, so size checks on the result also
    // catch a missing file.
    std::ifstream f(Path(n), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  std::filesystem::path dir;
};

}  // namespace

TEST(ItemRecords, ItemDataFieldsSitAtTheirOffsets) {
  ITEMDATA it{};
  it.slot = 0xFE;
  it.amount = 0x01020304;
  it.id = 6051;
  it.option_id[0] = 501;
  it.option_id[7] = -2;
  it.option_value[0] = 7;
  it.option_value[7] = -3;
  it.color = 5;
  it.grade = 6;
  it.durability = 300;
  it.serial_time = 0xA1B2C3D4;
  it.serial_count = 0xFF000001;
  it.reserved[12] = 0x77;
  EXPECT_EQ(At<uint8_t>(&it, 0), 0xFE);
  EXPECT_EQ(At<int32_t>(&it, 1), 0x01020304);
  EXPECT_EQ(At<int16_t>(&it, 5), 6051);
  EXPECT_EQ(At<int16_t>(&it, 7), 501);
  // Eight 2-byte option ids run from 7 to 23 and eight values from 23 to 39. Checking the first
  // and last of each fixes both the count and the width.
  EXPECT_EQ(At<int16_t>(&it, 21), -2);
  EXPECT_EQ(At<int16_t>(&it, 23), 7);
  EXPECT_EQ(At<int16_t>(&it, 37), -3);
  EXPECT_EQ(At<int8_t>(&it, 39), 5);
  EXPECT_EQ(At<int8_t>(&it, 40), 6);
  EXPECT_EQ(At<int16_t>(&it, 41), 300);
  EXPECT_EQ(At<uint32_t>(&it, 43), 0xA1B2C3D4u);
  EXPECT_EQ(At<uint32_t>(&it, 47), 0xFF000001u);
  // The reserved tail starts at 51, so its thirteenth byte is at 63, the last of a 64-byte record.
  EXPECT_EQ(At<uint8_t>(&it, 63), 0x77);
}

TEST(ItemRecords, GrowthItemFieldsSitAtTheirOffsetsAndItsKeyIsTheOwnersSerial) {
  GROWTHITEM g{};
  g.serial_count = 12;
  g.serial_time = 345;
  SetField(g.name, "Pet");
  SetField(g.pet_name, "Owl");
  g.level = 50;
  // The value is above the signed 32-bit maximum, so a field read as signed would come back
  // negative.
  g.exp = 4000000000u;
  g.hit_point = -1;
  g.sleep_time = 9;
  g.remove_time = 1766000000u;
  g.temper = 1;
  g.reserved[9] = 0x55;
  EXPECT_EQ(At<uint32_t>(&g, 0), 12u);
  EXPECT_EQ(At<uint32_t>(&g, 4), 345u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&g) + 8), "Pet");
  // The name takes 21 bytes from offset 8, which puts the pet name at 29 and the level at 50.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&g) + 29), "Owl");
  EXPECT_EQ(At<int32_t>(&g, 50), 50);
  EXPECT_EQ(At<uint32_t>(&g, 54), 4000000000u);
  EXPECT_EQ(At<int32_t>(&g, 58), -1);
  EXPECT_EQ(At<uint32_t>(&g, 62), 9u);
  EXPECT_EQ(At<uint32_t>(&g, 66), 1766000000u);
  EXPECT_EQ(At<int32_t>(&g, 70), 1);
  EXPECT_EQ(At<uint8_t>(&g, 83), 0x55);

  // The key: serial count at 0, serial time at 4, twelve zero bytes; the
  // item's and its growth record's keys are the same bytes.
  ITEMDATA owner = Item(6050, 12, 345);
  GAME_KEY k = GrowthKey(owner);
  // The count 12 fits in one byte, and 345 is 0x159, stored as 59 01. The elements not listed are
  // zero and give the twelve trailing zero bytes.
  uint8_t want[20] = {12, 0, 0, 0, 0x59, 0x01, 0, 0};
  EXPECT_EQ(std::memcmp(k.bytes, want, 20), 0);
  GAME_KEY kg = GrowthKey(g);
  EXPECT_EQ(std::memcmp(kg.bytes, want, 20), 0);
  EXPECT_TRUE(GrowthBelongsTo(g, owner));
  // Changing one half of the serial is enough to break the match, so both count and time take part
  // in it.
  owner.serial_time = 346;
  EXPECT_FALSE(GrowthBelongsTo(g, owner));
}

TEST(ItemRecords, IdRangesGradesAndItmNames) {
  // The level starts again at each hundred: 6050 gives 50, while 6100 gives 0 like 6000.
  EXPECT_EQ(GrowthLevelOfId(6000), 0);
  EXPECT_EQ(GrowthLevelOfId(6100), 0);
  EXPECT_EQ(GrowthLevelOfId(6050), 50);
  EXPECT_EQ(GrowthLevelOfId(6051), 51);
  EXPECT_TRUE(IsGrowthItemId(6000));
  EXPECT_TRUE(IsGrowthItemId(6999));
  EXPECT_FALSE(IsGrowthItemId(5999));
  EXPECT_FALSE(IsGrowthItemId(7000));
  struct {
    int id, options;
    int8_t grade;
  } cases[] = {{3500, 0, 4}, {3999, 5, 4}, {4000, 0, 5}, {5999, 0, 8}, {100, 3, 1}, {100, 2, 0}, {2999, 8, 1}};
  // For the low ids the option count matters: id 100 is grade 0 with two options and 1 with three.
  // In the 3500 to 3999 cases the grade is 4 with no options and with five.
  for (const auto& c : cases) EXPECT_EQ(GradeFromId(c.id, c.options), c.grade) << c.id << "/" << c.options;
  EXPECT_STREQ(kGradeNames[0], "General");
  EXPECT_STREQ(kGradeNames[6], "Upgradeable");
  EXPECT_STREQ(kGradeNames[8], "Quest");
  EXPECT_EQ(ItmFileName(12, 345), "12345.itm");
  // Count and time are joined without a separator, so 12 with 345 and 1 with 2345 share one file
  // name. The name alone cannot identify a record.
  EXPECT_EQ(ItmFileName(1, 2345), "12345.itm");
  // 0xFF000000 is printed as the unsigned 4278190080; a signed conversion would put a minus sign
  // into the name.
  EXPECT_EQ(ItmFileName(0xFF000000u, 1766000000u), "42781900801766000000.itm");
}

TEST(RecordText, FieldsAreCutOnACharacterBoundaryAndTerminated) {
  // "홍길동" is six CP949 bytes; a 6-byte field holds five plus NUL, so only
  // two characters (four bytes) fit.
  char f[6];
  std::memset(f, 'x', sizeof f);
  // False reports that the text was cut, but what fits is still stored. Callers must not take it
  // to mean that the field was left unchanged.
  EXPECT_FALSE(SetField(f, "\xED\x99\x8D\xEA\xB8\xB8\xEB\x8F\x99"));
  EXPECT_EQ(std::strlen(f), 4u);
  EXPECT_EQ(f[4], 0);
  EXPECT_EQ(f[5], 0);
  // The field holds four CP949 bytes, yet the text read back has six, because each of the two
  // characters takes three bytes in UTF-8.
  EXPECT_EQ(FieldText(f), "\xED\x99\x8D\xEA\xB8\xB8");
  EXPECT_TRUE(SetField(f, "abc"));
  EXPECT_EQ(std::string(f, 6), std::string("abc\0\0\0", 6)) << "the rest of the field is zeroed";
  EXPECT_FALSE(SetFieldCp949(f, 6, "abcdefgh"));
  EXPECT_EQ(std::string(f), "abcde");
  // A field read back whole when its last byte is not a NUL.
  char full[3] = {'a', 'b', 'c'};
  // The width ends the read here. A reader that looked for a NUL would run past the array.
  EXPECT_EQ(FieldCp949(full, 3), "abc");
  // The literal is split because the letter a is a hex digit and would be taken into the escape
  // before it. The result is two CP949 bytes for the character plus one for the letter.
  EXPECT_EQ(Cp949Length("\xED\x99\x8D"
                        "a"),
            3u);
  // The limit counts CP949 bytes while the strings are UTF-8: the letter and the first character
  // take 3, and the next would make 5, over the limit of 4.
  EXPECT_EQ(CutUtf8ToCp949Bytes("a\xED\x99\x8D\xEA\xB8\xB8", 4), "a\xED\x99\x8D");
}

TEST(RecordText, NumbersOutsideTheirFieldAreRefused) {
  struct {
    const char* text;
    bool ok;
    long long value;
  } cases[] = {{"12", true, 12},       {" -7 ", true, -7},
               {"32767", true, 32767}, {"32768", false, 0},
               {"-32769", false, 0},   {"", false, 0},
               {"  ", false, 0},       {"1x", false, 0},
               {"0x10", false, 0},     {"99999999999999999999", false, 0}};
  for (const auto& c : cases) {
    // The preset 99 shows that a refused text leaves the output variable as it was, so a caller
    // keeps its old value.
    int16_t v = 99;
    EXPECT_EQ(ParseFieldNumber<int16_t>(c.text, &v), c.ok) << c.text;
    EXPECT_EQ(v, c.ok ? c.value : 99) << c.text;
  }
  uint32_t u = 5;
  // A minus sign is refused for an unsigned field and does not wrap round to 4294967295.
  EXPECT_FALSE(ParseFieldNumber<uint32_t>("-1", &u));
  EXPECT_TRUE(ParseFieldNumber<uint32_t>("4278190080", &u));
  EXPECT_EQ(u, 0xFF000000u);
  long long n;
  // Both limits belong to the range: 99 passes and 100 does not.
  EXPECT_FALSE(ParseNumberInRange("100", 1, 99, &n));
  EXPECT_TRUE(ParseNumberInRange("99", 1, 99, &n));
}

TEST_F(ItemFileTest, ImlRoundTripGrowsOnEachSaveAndAWholeFileIsRequired) {
  std::vector<ITEMDATA> items = {Item(100, 1, 2), Item(6012, 3, 4), Item(2105, 5, 6)};
  ASSERT_TRUE(AppendImlFile(Path("a.iml"), items));
  ASSERT_TRUE(AppendImlFile(Path("a.iml"), items));
  EXPECT_EQ(Read("a.iml").size(), 6 * 64u) << "saving twice doubles the records";
  ItemFileResult r = ReadItemListFile(Path("a.iml"));
  ASSERT_EQ(r.status, ITEMFILE_OK);
  ASSERT_EQ(r.entries.size(), 6u);
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(std::memcmp(&r.entries[i].item, &items[i % 3], 64), 0);
    // Item 6012 has a growth id, but an .iml file holds bare 64-byte items, so no growth record is
    // expected behind it.
    EXPECT_FALSE(r.entries[i].hasGrowth);
  }

  Write("empty.iml", "");
  r = ReadItemListFile(Path("empty.iml"));
  // Zero bytes are a whole number of records, so an empty list is a valid file and not a damaged
  // one.
  EXPECT_EQ(r.status, ITEMFILE_OK);
  EXPECT_TRUE(r.entries.empty());

  // 200 bytes: three items and an 8-byte tail that no writer leaves behind.
  Write("tail.iml", Read("a.iml").substr(0, 200));
  r = ReadItemListFile(Path("tail.iml"));
  EXPECT_EQ(r.status, ITEMFILE_DAMAGED);
  EXPECT_TRUE(r.entries.empty());
  EXPECT_NE(r.message.find("tail.iml"), std::string::npos) << r.message;
  EXPECT_NE(r.message.find("200 bytes"), std::string::npos) << r.message;
  EXPECT_FALSE(AppendImlFile(Path("tail.iml"), items)) << "a damaged file is not extended";
  EXPECT_EQ(Read("tail.iml").size(), 200u);

  // A file that cannot be opened has a status of its own, apart from one whose content is wrong.
  EXPECT_EQ(ReadItemListFile(Path("missing.iml")).status, ITEMFILE_UNREADABLE);
}

TEST_F(ItemFileTest, IxlRoundTripKeepsGrowthRecordsBehindTheirItems) {
  GROWTHITEM g{};
  g.serial_count = 3;
  g.serial_time = 4;
  g.level = 12;
  SetField(g.name, "Pet of Knight01");
  std::vector<ItemFileEntry> in(3);
  in[0].item = Item(100, 1, 2);
  in[1].item = Item(6012, 3, 4);
  in[1].hasGrowth = true;
  in[1].growth = g;
  // 6020 is a growth id, and the reader expects a growth record behind such an item. The writer
  // must therefore add one even when the entry has none, or the rest of the file would be read out
  // of step.
  in[2].item = Item(6020, 7, 8);  // no growth record in the buffer
  // The old content is longer than the 10 + 192 + 168 = 370 bytes to be written, so a writer that
  // did not truncate would leave a tail of z.
  Write("b.ixl", std::string(500, 'z'));
  ASSERT_TRUE(WriteIxlFile(Path("b.ixl"), 5, in));
  std::string bytes = Read("b.ixl");
  ASSERT_EQ(bytes.size(), 10 + 3 * 64 + 2 * 84u) << "an existing longer file holds only the new content";
  // The length is given because the header contains NULs. The count is the 5 passed in, not the
  // three entries, and 0x40 and 0x54 are the record sizes 64 and 84. Reading it back succeeds, so
  // a count above the records present is accepted.
  EXPECT_EQ(bytes.substr(0, 10), std::string("XI\x01\0\x05\0\x40\0\x54\0", 10));

  ItemFileResult r = ReadItemListFile(Path("b.ixl"));
  ASSERT_EQ(r.status, ITEMFILE_OK) << r.message;
  ASSERT_EQ(r.entries.size(), 3u);
  EXPECT_FALSE(r.entries[0].hasGrowth);
  ASSERT_TRUE(r.entries[1].hasGrowth);
  EXPECT_EQ(std::memcmp(&r.entries[1].growth, &g, 84), 0);
  ASSERT_TRUE(r.entries[2].hasGrowth);
  EXPECT_TRUE(GrowthBelongsTo(r.entries[2].growth, r.entries[2].item)) << "a stand-in record keeps the item readable";
  EXPECT_EQ(r.entries[2].growth.level, 0);
}

TEST_F(ItemFileTest, IxlWithoutGrowthRecordsAndWithShorterItemRecords) {
  // Growth size 0: item records only, also behind growth items.
  IXL_HEADER h{kIxlMagic, 1, 9, 64, 0};
  std::string bytes(reinterpret_cast<const char*>(&h), 10);
  ITEMDATA a = Item(6012, 3, 4), b = Item(100, 1, 2);
  bytes.append(reinterpret_cast<const char*>(&a), 64);
  bytes.append(reinterpret_cast<const char*>(&b), 64);
  ItemFileResult r = ParseIxlBytes(bytes, "x.ixl");
  ASSERT_EQ(r.status, ITEMFILE_OK) << r.message;
  ASSERT_EQ(r.entries.size(), 2u);
  EXPECT_FALSE(r.entries[0].hasGrowth);
  EXPECT_EQ(r.entries[1].item.id, 100);

  // Item records of 51 bytes: the reserved tail the header leaves out reads as zero.
  IXL_HEADER s{kIxlMagic, 1, 1, 51, 84};
  std::string shortRecs(reinterpret_cast<const char*>(&s), 10);
  ITEMDATA c = Item(2105, 9, 10);
  // The tail is filled before the record is cut to 51 bytes, so the fill never reaches the file
  // and the zero checked below is the reader's own.
  std::memset(c.reserved, 0x33, sizeof c.reserved);
  shortRecs.append(reinterpret_cast<const char*>(&c), 51);
  r = ParseIxlBytes(shortRecs, "s.ixl");
  ASSERT_EQ(r.status, ITEMFILE_OK) << r.message;
  ASSERT_EQ(r.entries.size(), 1u);
  EXPECT_EQ(r.entries[0].item.serial_count, 9u);
  EXPECT_EQ(r.entries[0].item.reserved[0], 0);
}

TEST_F(ItemFileTest, DamagedIxlFilesAreRefusedWhole) {
  std::vector<ItemFileEntry> in(2);
  in[0].item = Item(6012, 3, 4);
  in[1].item = Item(100, 1, 2);
  // The file is 10 + 64 + 84 + 64 = 222 bytes, as only the first item has a growth id. The cut
  // positions in the table depend on this layout.
  const std::string good = BuildIxlBytes(2, in);
  ASSERT_EQ(ParseIxlBytes(good, "g.ixl").status, ITEMFILE_OK);
  // Puts a new header before the unchanged records, so each header case differs from the good file
  // in one value.
  auto withHeader = [&](uint16_t magic, uint16_t count, uint16_t item, uint16_t growth) {
    IXL_HEADER h{magic, 1, count, item, growth};
    return std::string(reinterpret_cast<const char*>(&h), 10) + good.substr(10);
  };
  struct {
    const char* what;
    std::string bytes;
    const char* says;
  } cases[] = {
      {"shorter than the header", good.substr(0, 9), "header"},
      {"not an item list", withHeader(0x1234, 2, 64, 84), "header"},
      {"item size above 64", withHeader(kIxlMagic, 2, 65, 84), "item record size 65"},
      {"item size 0", withHeader(kIxlMagic, 2, 0, 84), "item record size 0"},
      {"growth size above 84", withHeader(kIxlMagic, 2, 64, 85), "growth record size 85"},
      {"cut inside the growth record", good.substr(0, 10 + 64 + 40), "growth record of item 1"},
      {"cut inside the second item", good.substr(0, good.size() - 1), "item record 2"},
      {"a long tail", good + std::string(30, '\0'), "item record 3"},
      {"more records than its count", withHeader(kIxlMagic, 1, 64, 84), "counts 1"},
  };
  // Each case must yield no entries, even where the first item was readable, and a message that
  // names both the file and the place of the damage.
  for (const auto& c : cases) {
    Write("d.ixl", c.bytes);
    ItemFileResult r = ReadItemListFile(Path("d.ixl"));
    EXPECT_EQ(r.status, ITEMFILE_DAMAGED) << c.what;
    EXPECT_TRUE(r.entries.empty()) << c.what;
    EXPECT_NE(r.message.find("d.ixl"), std::string::npos) << c.what << ": " << r.message;
    EXPECT_NE(r.message.find(c.says), std::string::npos) << c.what << ": " << r.message;
  }
  // The extension decides the reader, without regard to case.
  Write("G.IXL", good);
  EXPECT_EQ(ReadItemListFile(Path("G.IXL")).entries.size(), 2u);
  Write("g.iml", good);
  // 222 bytes are three items of 64 and 30 left over, so the size alone gives the wrong format
  // away.
  EXPECT_EQ(ReadItemListFile(Path("g.iml")).status, ITEMFILE_DAMAGED) << "an .ixl read as .iml is not whole items";
}

TEST_F(ItemFileTest, ItmHoldsExactlyOneGrowthRecord) {
  GROWTHITEM g{};
  g.serial_count = 12;
  g.serial_time = 345;
  g.level = 7;
  ASSERT_TRUE(WriteItmFile(Path(ItmFileName(12, 345)), g));
  EXPECT_EQ(Read("12345.itm").size(), 84u);
  GROWTHITEM back{};
  ASSERT_EQ(ReadItmFile(Path("12345.itm"), &back).status, ITEMFILE_OK);
  EXPECT_EQ(std::memcmp(&back, &g, 84), 0);
  // The later file of another pair with the same name replaces the earlier.
  g.serial_count = 1;
  g.serial_time = 2345;
  ASSERT_TRUE(WriteItmFile(Path(ItmFileName(1, 2345)), g));
  ASSERT_EQ(ReadItmFile(Path("12345.itm"), &back).status, ITEMFILE_OK);
  // The count is now 1, which shows that the record inside tells the two pairs apart when their
  // file names do not.
  EXPECT_EQ(back.serial_count, 1u);

  // Empty, one byte short and one byte long: the size must be exactly 84, so a longer file is not
  // read for its first record.
  for (size_t n : {0u, 83u, 85u}) {
    Write("bad.itm", std::string(n, '\1'));
    GROWTHITEM keep{};
    keep.level = 99;
    ItemFileResult r = ReadItmFile(Path("bad.itm"), &keep);
    EXPECT_EQ(r.status, ITEMFILE_DAMAGED) << n;
    EXPECT_EQ(keep.level, 99) << "a damaged file changes nothing";
  }
  EXPECT_EQ(ReadItmFile(Path("none.itm"), &back).status, ITEMFILE_UNREADABLE);
}

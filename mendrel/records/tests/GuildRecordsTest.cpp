// Guild, castle and union records byte for byte, ".gld" files, the history
// file and the member editing of the first 30 slots.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "mendrel/records/CastleData.h"
#include "mendrel/records/GuildData.h"
#include "mendrel/records/GuildEditBuffer.h"
#include "mendrel/records/GuildHistory.h"
#include "mendrel/records/UnionData.h"
#include "testsupport/TempDir.h"

namespace mendrel {
namespace {

namespace fs = std::filesystem;

// Little-endian readers over raw record bytes, apart from the structs.
template <class T>
T At(const void* rec, size_t offset) {
  // The value is copied out because many offsets, such as the castle number at 5, are not aligned
  // for their type, where a cast pointer would be undefined. The caller must keep offset plus the
  // size of T inside the record, since no bound is checked.
  T v;
  std::memcpy(&v, static_cast<const uint8_t*>(rec) + offset, sizeof v);
  return v;
}
std::string TextAt(const void* rec, size_t offset, size_t width) {
  // strnlen stops at the width, so a field filled to its last byte without a NUL is returned whole
  // and never runs on into the next field.
  const char* p = static_cast<const char*>(rec) + offset;
  return std::string(p, strnlen(p, width));
}

// A fresh folder for each test, removed with its content.
class TempDir : public testsupport::TempDirTest {
 protected:
  std::string Path(const char* name) const { return m_temp.File(name); }
  static void WriteBytes(const std::string& path, const std::string& bytes) { testsupport::WriteFile(path, bytes); }
  static std::string ReadBytes(const std::string& path) { return testsupport::ReadFile(path); }
};

// Writes through the struct and reads back through raw offsets, so a field that moves or changes
// size fails here. The blocks meet exactly: 40 slots of 48 bytes from 24 end at 1944, where gold
// starts, and 10 notices of 319 bytes from 8348 end at 11538, where nonpayment starts.
TEST(GuildRecord, EveryFieldAtItsOffset) {
  GUILDDATA g{};
  SetGuildField(g.name, "Dawnguard");
  g.creationTime = 0x11223344;
  // The arguments run level, then class, while the slot stores class at byte 46 and level at byte
  // 47. Two different values, 55 and 3, reveal a swap.
  GuildFillSlot(g, 0, "Master01", 55, 3);
  GuildFillSlot(g, 39, "Last", 7, 4);
  g.gold = -123456;
  SetGuildField(g.notices[9].text, "hello");
  SetGuildField(g.notices[9].writer, "Writer");
  g.nonpayment = 77;
  g.nonpaymentValue = -5;
  g.guildCode = 4242;
  g.unionCode = 0xA0B0C0D0u;

  EXPECT_EQ(TextAt(&g, 0, 20), "Dawnguard");
  EXPECT_EQ(At<uint32_t>(&g, 20), 0x11223344u);
  // The position is the slot index plus one, so slot 0 holds 1 and slot 39 holds 40. That leaves
  // zero free to mean an empty slot.
  EXPECT_EQ(At<uint8_t>(&g, 24), 1);  // slot 0 position
  EXPECT_EQ(TextAt(&g, 25, 15), "Master01");
  EXPECT_EQ(At<uint8_t>(&g, 24 + 46), 3);        // class
  EXPECT_EQ(At<uint8_t>(&g, 24 + 47), 55);       // level
  EXPECT_EQ(At<uint8_t>(&g, 24 + 39 * 48), 40);  // slot 39 position
  EXPECT_EQ(TextAt(&g, 24 + 39 * 48 + 1, 15), "Last");
  EXPECT_EQ(At<int32_t>(&g, 1944), -123456);
  EXPECT_EQ(TextAt(&g, 8348 + 9 * 319, 300), "hello");
  // Notice 9 starts at 8348 + 2871 = 11219. Its text takes 300 bytes, so the writer starts at
  // 11519 and its 19 bytes end at 11538.
  EXPECT_EQ(TextAt(&g, 8348 + 9 * 319 + 300, 19), "Writer");
  EXPECT_EQ(At<int32_t>(&g, 11538), 77);
  EXPECT_EQ(At<int32_t>(&g, 11542), -5);
  EXPECT_EQ(At<int32_t>(&g, 11546), 4242);
  EXPECT_EQ(At<uint32_t>(&g, 11550), 0xA0B0C0D0u);
  // The bytes the tool never reads travel unchanged.
  std::vector<uint8_t> raw(sizeof g);
  // Since 7 is odd, the pattern runs through 256 different values before it repeats, so a block
  // shifted by a few bytes cannot compare equal.
  for (size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<uint8_t>(i * 7 + 1);
  GUILDDATA copy;
  std::memcpy(&copy, raw.data(), raw.size());
  EXPECT_EQ(std::memcmp(copy.unused1, raw.data() + 1948, 6400), 0);
  EXPECT_EQ(std::memcmp(copy.unused2, raw.data() + 11554, 1016), 0);
  EXPECT_EQ(std::memcmp(copy.members[5].unused, raw.data() + 24 + 5 * 48 + 16, 30), 0);
}

TEST(GuildRecord, ClassNames) {
  EXPECT_STREQ(GuildClassName(1), "Fighter");
  EXPECT_STREQ(GuildClassName(2), "Valkyrie");
  EXPECT_STREQ(GuildClassName(3), "Magician");
  EXPECT_STREQ(GuildClassName(4), "Savage");
  // The numbers on both sides of the range 1 to 4 give a fixed text, not a null pointer, so a
  // damaged class byte can still be shown.
  EXPECT_STREQ(GuildClassName(0), "Wrong class.");
  EXPECT_STREQ(GuildClassName(5), "Wrong class.");
}

TEST(GuildRecord, FieldsCutOnACharacterBoundary) {
  char f[20];
  // The filler makes bytes that SetGuildField did not write visible, so the zero checked at the
  // end must come from the call.
  std::memset(f, 'x', sizeof f);
  SetGuildField(f, std::string(25, 'A'));
  EXPECT_EQ(GuildFieldText(f), std::string(19, 'A'));
  EXPECT_EQ(f[19], 0);
  // 18 ASCII bytes and a double-byte character: the character would need
  // bytes 18 and 19, so it is left out whole.
  std::string name = std::string(18, 'B') + "\xB0\xA1";
  SetGuildField(f, name);
  EXPECT_EQ(GuildFieldText(f), std::string(18, 'B'));
  // Byte 18 still held an 'A' from the first call, so this zero shows that the second call cleared
  // what the shorter text no longer covers.
  EXPECT_EQ(f[18], 0);
  EXPECT_EQ(f[19], 0);
}

TEST(CastleRecord, EveryFieldAtItsOffset) {
  CASTLEDATA c{};
  c.ownerUnion = 900;
  // The weight tax is a single signed byte at offset 4, which pushes the castle number to the odd
  // offset 5 and leaves the fields behind it unaligned as well.
  c.weightTax = -100;
  c.castleNumber = 3;
  // strcpy does not cut, so these literals must stay shorter than their fields: 16 bytes for a
  // master and 20 for a guild.
  std::strcpy(c.ownerMaster, "Lord");
  std::strcpy(c.ownerGuild, "Owners");
  c.potionTax = 10;
  c.weaponTax = 20;
  c.warpTax = 100;
  c.siegeState = kSiegeApplied;
  c.applyTime = 1700000000u;
  c.applicantUnion = 901;
  std::strcpy(c.applicantMaster, "Rival");
  std::strcpy(c.applicantGuild, "Rivals");
  std::strcpy(c.entries[7].name, "Entry7");
  std::strcpy(c.entries[7].master, "Keeper");
  c.gold = 1234.5;

  EXPECT_EQ(At<uint32_t>(&c, 0), 900u);
  EXPECT_EQ(At<int8_t>(&c, 4), -100);
  EXPECT_EQ(At<int32_t>(&c, 5), 3);
  EXPECT_EQ(TextAt(&c, 9, 16), "Lord");
  EXPECT_EQ(TextAt(&c, 25, 20), "Owners");
  EXPECT_EQ(At<int16_t>(&c, 245), 10);
  EXPECT_EQ(At<int16_t>(&c, 247), 20);
  EXPECT_EQ(At<int16_t>(&c, 249), 100);
  EXPECT_EQ(At<int32_t>(&c, 985), 1);
  EXPECT_EQ(At<uint32_t>(&c, 989), 1700000000u);
  EXPECT_EQ(At<uint32_t>(&c, 993), 901u);
  EXPECT_EQ(TextAt(&c, 997, 16), "Rival");
  EXPECT_EQ(TextAt(&c, 1013, 20), "Rivals");
  // An entry is 46 bytes, 27 for the name and 19 for the master. Entry 7 therefore starts at 1041
  // + 322 = 1363 and its master at 1390.
  EXPECT_EQ(TextAt(&c, 1041 + 7 * 46, 27), "Entry7");
  EXPECT_EQ(TextAt(&c, 1041 + 7 * 46 + 27, 19), "Keeper");
  EXPECT_EQ(At<double>(&c, 2057), 1234.5);
}

TEST(CastleRecord, ClearSiegeZeroesItsFortyEightBytesOnly) {
  std::vector<uint8_t> raw(sizeof(CASTLEDATA), 0xEE);
  CASTLEDATA c;
  std::memcpy(&c, raw.data(), raw.size());
  ClearSiege(c);
  const uint8_t* p = reinterpret_cast<const uint8_t*>(&c);
  // The cleared range is the siege state, apply time and applicant union at 4 bytes each, then the
  // 16-byte master and the 20-byte guild: 985 + 48 = 1033. The 0xEE fill shows a write on either
  // side of it, such as into the entries from 1041.
  for (size_t i = 0; i < sizeof c; ++i) EXPECT_EQ(p[i], (i >= 985 && i < 1033) ? 0 : 0xEE) << "byte " << i;
}

TEST(UnionRecord, EveryFieldAtItsOffset) {
  UNIONDATA u{};
  u.guildCodes[0] = 11;
  u.guildCodes[4] = 55;
  std::strcpy(u.guildNames[0], "Master");
  std::strcpy(u.guildNames[4], "Fifth");
  EXPECT_EQ(At<uint32_t>(&u, 4), 11u);
  // Five 4-byte codes run from 4 to 24, where the five 20-byte names begin; the last code sits at
  // 20 and the last name at 104.
  EXPECT_EQ(At<uint32_t>(&u, 20), 55u);
  EXPECT_EQ(TextAt(&u, 24, 20), "Master");
  EXPECT_EQ(TextAt(&u, 24 + 4 * 20, 20), "Fifth");
}

TEST(UnionRecord, InsertFillsTheFirstEmptyPlaceAndDeleteEmptiesByExactName) {
  UNIONDATA u{};
  UnionInsert(u, 10, "Zero");
  // Place 2 is filled by hand to leave a gap at 1. The next insert must return 1, which shows that
  // it looks for an empty place and does not append behind the last one.
  u.guildCodes[2] = 30;
  std::strcpy(u.guildNames[2], "Two");
  EXPECT_EQ(UnionInsert(u, 20, "One"), 1);
  EXPECT_EQ(GuildFieldText(u.guildNames[2]), "Two");
  EXPECT_EQ(UnionDelete(u, "zero"), -1);  // case matters
  EXPECT_EQ(UnionDelete(u, "Zero"), 0);
  // The unary plus hands the macro a plain value instead of a reference to the record's field.
  EXPECT_EQ(+u.guildCodes[0], 0u);
  // The whole 20-byte name is compared, because a delete that wrote just the first NUL would leave
  // old letters in the saved record.
  EXPECT_EQ(std::string(u.guildNames[0], 20), std::string(20, '\0'));
  EXPECT_EQ(UnionInsert(u, 40, std::string(20, 'N')), 0);  // the emptied master place is next
  EXPECT_EQ(GuildFieldText(u.guildNames[0]), std::string(19, 'N'));
  EXPECT_EQ(UnionInsert(u, 50, "Three"), 3);
  EXPECT_EQ(UnionInsert(u, 60, "Four"), 4);
  // With all five places taken the next insert must return -1 and leave each byte as it was, so a
  // copy is kept for comparison.
  UNIONDATA before = u;
  EXPECT_EQ(UnionInsert(u, 70, "Sixth"), -1);
  EXPECT_EQ(std::memcmp(&before, &u, sizeof u), 0);
}

using GuildFile = TempDir;

TEST_F(GuildFile, SavesAndLoadsTheWholeRecord) {
  GUILDDATA g;
  // The pattern puts meaningless values into names, positions and unused areas alike. An equal
  // result shows that saving and loading carry raw bytes without checking or tidying them.
  for (size_t i = 0; i < sizeof g; ++i) reinterpret_cast<uint8_t*>(&g)[i] = static_cast<uint8_t>(i * 13 + 5);
  std::string path = Path("Guild.gld");
  ASSERT_TRUE(SaveGuildFile(path, g));
  EXPECT_EQ(ReadBytes(path).size(), 12570u);
  GUILDDATA back{};
  ASSERT_TRUE(LoadGuildFile(path, back));
  EXPECT_EQ(std::memcmp(&g, &back, sizeof g), 0);
  // No temporary file is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()), 1);
}

TEST_F(GuildFile, ALoadOfAnyOtherSizeLeavesTheRecordAlone) {
  GUILDDATA g;
  std::memset(&g, 0x5A, sizeof g);
  // The sizes are empty, far too short, and one byte to either side of the 12570 a record needs,
  // so a loader that accepted a longer file would fail too.
  for (size_t size : {size_t{0}, size_t{100}, size_t{12569}, size_t{12571}}) {
    std::string path = Path("bad.gld");
    WriteBytes(path, std::string(size, '\x01'));
    EXPECT_FALSE(LoadGuildFile(path, g)) << size;
  }
  EXPECT_FALSE(LoadGuildFile(Path("missing.gld"), g));
  // Checked after all five refused loads, so a loader that read into the caller's record before
  // testing the size would be caught here.
  for (size_t i = 0; i < sizeof g; ++i) ASSERT_EQ(reinterpret_cast<uint8_t*>(&g)[i], 0x5A);
}

using GuildHistoryFile = TempDir;

TEST_F(GuildHistoryFile, IsCreatedKeptAcrossRestartsAndMatchedWithoutCase) {
  std::string path = Path("History.dat");
  {
    CGuildHistory h;
    // Loading a file that does not exist counts as success and creates it empty, so a first start
    // needs no separate step.
    ASSERT_EQ(h.Load(path), 1);
    EXPECT_TRUE(fs::exists(path));
    EXPECT_EQ(h.Count(), 0u);
    EXPECT_EQ(h.Add("Dawnguard"), 1);
    EXPECT_EQ(h.Add(std::string(25, 'L')), 1);
  }
  std::string bytes = ReadBytes(path);
  ASSERT_EQ(bytes.size(), 40u);
  // Records are 20 bytes with zero padding and no header: 9 letters and 11 zeros here, then 19
  // letters and a NUL for the name that was too long.
  EXPECT_EQ(bytes.substr(0, 20), std::string("Dawnguard") + std::string(11, '\0'));
  EXPECT_EQ(bytes.substr(20, 20), std::string(19, 'L') + '\0');

  CGuildHistory again;
  ASSERT_EQ(again.Load(path), 1);
  EXPECT_EQ(again.Count(), 2u);
  EXPECT_TRUE(again.Contains("DAWNGUARD"));
  // The stored name has 19 letters, so a 25-letter query can match only if it is cut the same way
  // before comparing. The next check shows that a mere prefix does not match.
  EXPECT_TRUE(again.Contains(std::string(25, 'L')));
  EXPECT_FALSE(again.Contains("Dawn"));
  EXPECT_EQ(again.Add("Third"), 1);
  EXPECT_EQ(ReadBytes(path).size(), 60u);
  EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()), 1);
}

TEST_F(GuildHistoryFile, AShortLastRecordIsPaddedAndTheListStopsAtItsLimit) {
  std::string path = Path("History.dat");
  std::string bytes;
  // Records of zeros still count towards the limit, so a single place is left for the short tail.
  for (size_t i = 0; i < CGuildHistory::kMaxRecords - 1; ++i) bytes += std::string(20, '\0');
  bytes += "Tail";  // a record cut short by an old crash
  WriteBytes(path, bytes);
  CGuildHistory h;
  ASSERT_EQ(h.Load(path), 1);
  EXPECT_EQ(h.Count(), CGuildHistory::kMaxRecords);
  EXPECT_EQ(h.Name(CGuildHistory::kMaxRecords - 1), "Tail");
  EXPECT_EQ(h.Add("More"), 0);
  // The refused Add writes nothing, and loading did not pad the file either: the four bytes of the
  // tail are filled up in memory only.
  EXPECT_EQ(ReadBytes(path), bytes);
}

TEST(GuildHistory, AddWithoutALoadedFileIsRefused) {
  CGuildHistory h;
  // Without a loaded file there is nowhere to write, so the name is refused and not kept in memory
  // either.
  EXPECT_EQ(h.Add("Name"), 0);
  EXPECT_FALSE(h.Contains("Name"));
}

// Member rows as "name:position" for the taken slots, in slot order.
std::string Members(const GUILDDATA& g) {
  // The slot index is written before the name, as in "1=N:2 ", so a hole between slots or a
  // position that is not index plus one shows up in the compared string.
  std::string s;
  for (int i = 0; i < kGuildMemberSlots; ++i)
    if (g.members[i].position)
      s += std::to_string(i) + "=" + GuildFieldText(g.members[i].name) + ":" + std::to_string(g.members[i].position) +
           " ";
  return s;
}

TEST(GuildEditBuffer, AppendsIntoTheFirstFreeManagedSlot) {
  GUILDDATA g{};
  // Slots 35 to 39 lie beyond the 30 the buffer edits. They must neither count as taken in its
  // search nor change when it appends.
  for (int i = 35; i < 40; ++i) GuildFillSlot(g, i, "Late" + std::to_string(i), 1, 1);
  CGuildEditBuffer b;
  EXPECT_EQ(b.Append("X", 1, 1), 0);  // not valid yet
  ASSERT_EQ(b.Set(g), 1);
  // A second Set is refused while the buffer already holds a record, so edits in progress are not
  // overwritten.
  EXPECT_EQ(b.Set(g), 0);
  EXPECT_EQ(b.FirstFree(), 0);
  ASSERT_EQ(b.Append("New", 9, 2), 1);
  const GUILD_MEMBER& m = b.Get()->members[0];
  EXPECT_EQ(m.position, 1);
  EXPECT_EQ(GuildFieldText(m.name), "New");
  EXPECT_EQ(m.level, 9);
  EXPECT_EQ(m.charClass, 2);
  EXPECT_EQ(b.Get()->members[35].position, 36);
}

TEST(GuildEditBuffer, InsertMovesLaterMembersUpOrAppends) {
  GUILDDATA g{};
  for (int i = 0; i < 3; ++i) GuildFillSlot(g, i, std::string(1, static_cast<char>('A' + i)), 1, 1);
  CGuildEditBuffer b;
  b.Set(g);
  // B and C move from slots 1 and 2 to 2 and 3, and their positions are rewritten to 3 and 4 to
  // keep the index-plus-one rule.
  ASSERT_EQ(b.Insert(1, "N", 5, 3), 1);
  EXPECT_EQ(Members(*b.Get()), "0=A:1 1=N:2 2=B:3 3=C:4 ");
  ASSERT_EQ(b.Insert(20, "Far", 5, 3), 1);  // beyond the taken slots: appended
  EXPECT_EQ(Members(*b.Get()), "0=A:1 1=N:2 2=B:3 3=C:4 4=Far:5 ");
  EXPECT_EQ(b.Insert(-1, "Bad", 1, 1), 0);
  EXPECT_EQ(b.Insert(30, "Bad", 1, 1), 0);
}

TEST(GuildEditBuffer, InsertWithSlot29TakenOrAFullBufferChangesNothing) {
  GUILDDATA g{};
  GuildFillSlot(g, 0, "A", 1, 1);
  GuildFillSlot(g, 29, "Z", 1, 1);
  CGuildEditBuffer b;
  b.Set(g);
  // Inserting shifts members towards slot 29, and the one already there has nowhere to go. The
  // call is refused even though slots 1 to 28 are free.
  EXPECT_EQ(b.Insert(0, "N", 1, 1), 0);
  EXPECT_EQ(std::memcmp(b.Get(), &g, sizeof g), 0);

  GUILDDATA full{};
  for (int i = 0; i < 30; ++i) GuildFillSlot(full, i, "M" + std::to_string(i), 1, 1);
  CGuildEditBuffer f;
  f.Set(full);
  // Thirty members make the buffer full although slots 30 to 39 of the record are still empty.
  EXPECT_TRUE(f.IsFull());
  EXPECT_EQ(f.Append("N", 1, 1), 0);
  EXPECT_EQ(f.Insert(3, "N", 1, 1), 0);
  EXPECT_EQ(std::memcmp(f.Get(), &full, sizeof full), 0);
}

TEST(GuildMembers, DeleteCompactsAndRenumbers) {
  GUILDDATA g{};
  for (int i = 0; i < 3; ++i) GuildFillSlot(g, i, std::string(1, static_cast<char>('A' + i)), 1, 1);
  // Unlike the edit buffer, deleting works on all 40 slots: the member in slot 38 is pulled down
  // to slot 2 and renumbered 3.
  GuildFillSlot(g, 38, "Tail", 1, 1);
  int first = 0;
  GuildDeleteMembers(g, &first, 1);
  EXPECT_EQ(Members(g), "0=B:1 1=C:2 2=Tail:3 ");
  // The indexes name slots as they stood before the call. Slots 0 and 2 are B and Tail, so C
  // remains; compacting after the first removal would have moved Tail to slot 1.
  int two[] = {0, 2};
  GuildDeleteMembers(g, two, 2);
  EXPECT_EQ(Members(g), "0=C:1 ");
  // Vacated slots are zeroed over all 48 bytes, so no old name, level or class stays behind a
  // position of zero.
  for (int i = 1; i < 40; ++i)
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&g.members[i]), 48), std::string(48, '\0'));
}

}  // namespace
}  // namespace mendrel

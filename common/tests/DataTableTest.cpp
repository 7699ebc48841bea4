/*
 * Checks CDataTable, a typed record table kept in memory and in one file that begins with "UD".
 * The tests build file bytes by hand, open or fill a table and compare its contents, its cursor or
 * the file afterwards. OpenTable has to come before any other use, yet its 0 for a missing or
 * foreign file still leaves an empty table ready for inserts. The last argument of Insert asks for
 * an immediate save; a keyed Delete saves on its own, while a delete at the cursor changes memory
 * only.
 */
#include "common/DataTable.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/File.h"

#include "testsupport/TempDir.h"

using testsupport::TempDirTest;

namespace {

class DataTableTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    m_path = m_dir + "/UserTable.dat";
  }
  void TearDown() override {
    // A test that stops at a failed ASSERT would otherwise leave the forced failure on for the
    // next.
    platform::SetReplaceFailBeforeRename(false);
    TempDirTest::TearDown();
  }
  // Starts the file anew; the stream closes at the end of the statement, before a table opens it.
  void Write(const std::string& bytes) { std::ofstream(m_path, std::ios::binary) << bytes; }
  std::string Read() {
    std::string s;
    platform::ReadWholeFile(m_path, s);
    return s;
  }
  // One type byte, a two-byte signed length in the machine's own byte order, then the data: type 0
  // with "ab" is 00 02 00 61 62 on a little-endian machine.
  static std::string Record(int type, const std::string& data) {
    std::string r(1, static_cast<char>(type));
    int16_t len = static_cast<int16_t>(data.size());
    r.append(reinterpret_cast<const char*>(&len), 2);
    return r + data;
  }
  // The account takes the first 16 bytes, padded with zeros, and fill the rest. A 16-letter
  // account leaves no terminator, so fill follows it directly.
  static std::string Operator(const std::string& account, char fill = 'p') {
    std::string d(CDataTable::kOperatorSize, fill);
    std::memset(d.data(), 0, 16);
    std::memcpy(d.data(), account.data(), account.size() < 16 ? account.size() : 16);
    return d;
  }
  // The text must not be longer than kAddressSize, since it is copied whole.
  static std::string Address(const std::string& dotted) {
    std::string d(CDataTable::kAddressSize, '\0');
    std::memcpy(d.data(), dotted.data(), dotted.size());
    return d;
  }
  std::string m_path;
};

TEST_F(DataTableTest, LoadsEveryTypeAndSavesItBackByteForByte) {
  std::string option("\x01\x00\x01\x00\x00\x00", 6);
  option += std::string(16, '\0');
  // The type 7 record has no data at all; it still has to survive loading and saving.
  std::string file = "UD" + Record(0, Operator("director")) + Record(1, Address("10.0.0")) + Record(3, option) +
                     Record(7, "") + Record(0, Operator("\xB0\xA1\xB3\xAA"));
  Write(file);
  CDataTable t;
  ASSERT_EQ(t.OpenTable(m_path.c_str()), 1);
  EXPECT_EQ(t.GetCurrentCount(), 5);
  auto* opt = static_cast<char*>(t.Find(3, 1));
  ASSERT_NE(opt, nullptr);
  EXPECT_EQ(std::string(opt, 22), option);
  ASSERT_EQ(t.SaveTable(), 1);
  EXPECT_EQ(Read(), file);
}

TEST_F(DataTableTest, OnlyTheMarkIsAnEmptyTable) {
  Write("UD");
  CDataTable t;
  EXPECT_EQ(t.OpenTable(m_path.c_str()), 1);
  EXPECT_EQ(t.GetCurrentCount(), 0);
  EXPECT_EQ(t.Find(0, 1), nullptr);
}

TEST_F(DataTableTest, ForeignOrMissingFileGivesAnEmptyTableThatAnInsertCreates) {
  for (bool missing : {false, true}) {
    if (missing)
      std::filesystem::remove(m_path);
    else
      Write("XD" + Record(1, Address("1.2.3.4")));
    CDataTable t;
    EXPECT_EQ(t.OpenTable(m_path.c_str()), 0);
    EXPECT_EQ(t.GetCurrentCount(), 0);
    std::string addr = Address("10.1.2.3");
    ASSERT_EQ(t.Insert(1, addr.data(), 1), 1);
    EXPECT_EQ(Read(), "UD" + Record(1, addr));
  }
}

TEST_F(DataTableTest, DamagedTailKeepsTheRecordsBeforeIt) {
  std::string good = Record(1, Address("10.0.0.1")) + Record(3, std::string(22, 'o'));
  // The lengths read 100 with 40 bytes left, then -1, then not at all for want of a second length
  // byte. Each ends the loading without failing it: the two records before it stay.
  struct Row {
    const char* what;
    std::string tail;
  } rows[] = {
      {"claims 100 bytes, holds 40", std::string("\x03\x64\x00", 3) + std::string(40, 'x')},
      {"negative length", std::string("\x03\xff\xff", 3) + std::string(40, 'x')},
      {"two header bytes only", std::string("\x03\x01", 2)},
  };
  for (const Row& r : rows) {
    Write("UD" + good + r.tail);
    CDataTable t;
    EXPECT_EQ(t.OpenTable(m_path.c_str()), 1) << r.what;
    EXPECT_EQ(t.GetCurrentCount(), 2) << r.what;
  }
}

TEST_F(DataTableTest, RecordOfTheWrongLengthForItsTypeIsSkipped) {
  // A short operator record and a long address record are passed over; the
  // records after them still load.
  Write("UD" + Record(0, "ab") + Record(1, Address("1.2.3.4") + "xxxx") + Record(0, Operator("alice")) +
        Record(1, Address("10.0.0.5")));
  CDataTable t;
  ASSERT_EQ(t.OpenTable(m_path.c_str()), 1);
  // The skipped records are stepped over by their own stated length, or the two behind them would
  // not be found.
  EXPECT_EQ(t.GetCurrentCount(), 2);
  EXPECT_NE(t.Find(0, "alice"), nullptr);
  EXPECT_NE(t.Find(1, "10.0.0.5"), nullptr);
  EXPECT_EQ(t.Find(1, "1.2.3.4"), nullptr);
}

TEST_F(DataTableTest, TypedInsertChecksItsRecords) {
  CDataTable t;
  // Returns 0, as the file does not exist yet, but readies the table; several tests ignore the
  // result for the same reason.
  t.OpenTable(m_path.c_str());
  std::string empty = Operator("");
  EXPECT_EQ(t.Insert(0, empty.data(), 1), 0);
  EXPECT_EQ(t.GetCurrentCount(), 0);
  EXPECT_FALSE(std::filesystem::exists(m_path));
  // Without a length only types with a known record size are accepted; type 3 needs the overload
  // that takes one.
  EXPECT_EQ(t.Insert(3, empty.data(), 0), 0);
  EXPECT_EQ(t.Insert(0, nullptr, 0), 0);
  EXPECT_EQ(t.Insert(5, static_cast<int16_t>(-1), "x", 0), 0);
  EXPECT_EQ(t.Insert(5, static_cast<int16_t>(0), "", 0), 1);
  std::string op = Operator("bob");
  EXPECT_EQ(t.Insert(0, op.data(), 0), 1);
  EXPECT_EQ(t.Insert(256 + 3, static_cast<int16_t>(2), "zz", 0), 1);  // low 8 bits of the type
  EXPECT_NE(t.Find(3, 1), nullptr);
}

TEST_F(DataTableTest, OperatorFoundWithoutCaseButDeletedOnlyExactly) {
  CDataTable t;
  t.OpenTable(m_path.c_str());
  std::string a = Operator("Director"), b = Operator("editor");
  ASSERT_EQ(t.Insert(0, a.data(), 1), 1);
  ASSERT_EQ(t.Insert(0, b.data(), 1), 1);
  auto* found = static_cast<char*>(t.Find(0, "DIRECTOR"));
  ASSERT_NE(found, nullptr);
  EXPECT_STREQ(found, "Director");
  EXPECT_EQ(t.Delete(0, "DIRECTOR"), 0);
  EXPECT_EQ(t.GetCurrentCount(), 2);
  EXPECT_EQ(t.Find(0, ""), nullptr);
  EXPECT_EQ(t.Find(0, static_cast<const char*>(nullptr)), nullptr);
  EXPECT_EQ(t.Delete(0, "Director"), 1);
  EXPECT_EQ(t.GetCurrentCount(), 1);
  // A second table reads the file, which shows that Delete saved without being asked.
  CDataTable reread;
  ASSERT_EQ(reread.OpenTable(m_path.c_str()), 1);
  EXPECT_EQ(reread.Find(0, "director"), nullptr);
  EXPECT_NE(reread.Find(0, "EDITOR"), nullptr);
}

TEST_F(DataTableTest, AccountFillingItsFieldIsComparedWithinTheField) {
  // 16 letters and no terminator: the password that follows is not part of it.
  std::string op = Operator("abcdefghijklmnop", 'q');
  CDataTable t;
  t.OpenTable(m_path.c_str());
  ASSERT_EQ(t.Insert(0, op.data(), 0), 1);
  EXPECT_NE(t.Find(0, "ABCDEFGHIJKLMNOP"), nullptr);
  // Run past the 16 bytes, the comparison would meet the q that follows and match this 17-letter
  // name.
  EXPECT_EQ(t.Find(0, "abcdefghijklmnopq"), nullptr);
  EXPECT_EQ(t.Delete(0, "abcdefghijklmnopqqqq"), 0);
  EXPECT_EQ(t.Delete(0, "abcdefghijklmnop"), 1);
}

TEST_F(DataTableTest, AddressPatternsAdmitButDeleteOnlyTheirOwnText) {
  struct Row {
    const char* pattern;
    const char* address;
    bool found;
  } rows[] = {
      {"10.0.0", "10.0.0.77", true},  {"10.0.0.0", "10.0.0.77", true}, {"10.0.0.0", "10.0.1.5", false},
      {"10.0.0.9", "10.0.0.9", true}, {"10.0.0.9", "10.0.0.8", false}, {"192.168.1.20", "192.168.1.20", true},
  };
  for (const Row& r : rows) {
    CDataTable t;
    t.OpenTable(m_path.c_str());
    std::string a = Address(r.pattern);
    ASSERT_EQ(t.Insert(1, a.data(), 0), 1);
    // Find treats the stored text as a pattern whose last part matches anything when it is 0 or
    // absent; Delete compares the text itself.
    EXPECT_EQ(t.Find(1, r.address) != nullptr, r.found) << r.pattern << " / " << r.address;
    if (std::strcmp(r.pattern, r.address) != 0) {
      EXPECT_EQ(t.Delete(1, r.address), 0) << r.pattern;
      EXPECT_EQ(t.GetCurrentCount(), 1);
    }
    EXPECT_EQ(t.Delete(1, r.pattern), 1) << r.pattern;
  }
}

TEST_F(DataTableTest, AddrCmpAndAddressToDword) {
  EXPECT_EQ(CDataTable::AddressToDword("1.2.3.4"), 0x04030201u);
  EXPECT_EQ(CDataTable::AddressToDword("10.0.0"), 0x0000000Au);
  // 256 keeps only its low byte, 0, and the fifth part is ignored.
  EXPECT_EQ(CDataTable::AddressToDword("256.1.2.3.9"), 0x03020100u);
  EXPECT_EQ(CDataTable::AddressToDword(""), 0u);
  EXPECT_EQ(CDataTable::AddrCmp("10.0.0", "10.0.0.77"), 1);
  EXPECT_EQ(CDataTable::AddrCmp("10.0.0.77", "10.0.0.78"), 0);
}

TEST_F(DataTableTest, NextWalksOneTypeAndKeyedCallsRestartIt) {
  CDataTable t;
  t.OpenTable(m_path.c_str());
  std::string a = Operator("a"), b = Operator("b"), x = Address("1.1.1.1");
  t.Insert(0, a.data(), 0);
  t.Insert(1, x.data(), 0);
  t.Insert(0, b.data(), 0);
  auto name = [](void* p) { return p ? std::string(static_cast<char*>(p)) : std::string("(none)"); };
  // Positions count from 1 within one type, and Next passes over the address that stands between
  // the two operators; position 0 finds nothing.
  EXPECT_EQ(name(t.Find(0, 1)), "a");
  EXPECT_EQ(name(t.Next(0)), "b");
  EXPECT_EQ(name(t.Next(0)), "(none)");
  EXPECT_EQ(name(t.Next(0)), "(none)");  // stays past the end until restarted
  EXPECT_EQ(name(t.Find(0, 0)), "(none)");
  EXPECT_EQ(name(t.Find(0, 1)), "a");
  EXPECT_NE(t.Find(1, "1.1.1.1"), nullptr);  // a keyed find restarts the walk...
  EXPECT_EQ(name(t.Next(0)), "b");           // ...and leaves the cursor on its record
}

TEST_F(DataTableTest, CursorDeleteFreesTheRecordAndKeepsTheWalkGoing) {
  CDataTable t;
  t.OpenTable(m_path.c_str());
  for (const char* n : {"a", "b", "c"}) {
    std::string op = Operator(n);
    t.Insert(0, op.data(), 0);
  }
  EXPECT_EQ(t.Delete(0), 0);  // the cursor stands before the first record
  ASSERT_NE(t.Find(0, 1), nullptr);
  ASSERT_NE(t.Next(0), nullptr);  // on b
  EXPECT_EQ(t.Delete(0), 1);
  // Deleting b must leave the cursor so that Next gives c, neither skipping it nor reading the
  // freed record.
  EXPECT_STREQ(static_cast<char*>(t.Next(0)), "c");
  EXPECT_EQ(t.GetCurrentCount(), 2);
  EXPECT_FALSE(std::filesystem::exists(m_path));  // never written
}

TEST_F(DataTableTest, FailedSaveLeavesTheOldFileAndUndoesTheChange) {
  CDataTable t;
  t.OpenTable(m_path.c_str());
  std::string a = Operator("alice"), b = Operator("bob");
  ASSERT_EQ(t.Insert(0, a.data(), 1), 1);
  ASSERT_EQ(t.Insert(0, b.data(), 1), 1);
  std::string before = Read();

  // As a crash between writing the temporary file and the rename would.
  platform::SetReplaceFailBeforeRename(true);
  std::string c = Operator("carol");
  // The record goes in, the save fails, and the insert is taken back, so memory and file still
  // agree.
  EXPECT_EQ(t.Insert(0, c.data(), 1), 0);
  EXPECT_EQ(t.GetCurrentCount(), 2);
  EXPECT_EQ(t.Find(0, "carol"), nullptr);
  EXPECT_EQ(t.Delete(0, "alice"), 0);
  EXPECT_EQ(t.GetCurrentCount(), 2);
  EXPECT_EQ(t.SaveTable(), 0);
  EXPECT_EQ(Read(), before);
  platform::SetReplaceFailBeforeRename(false);

  // The record put back stands where it stood.
  EXPECT_STREQ(static_cast<char*>(t.Find(0, 1)), "alice");
  EXPECT_STREQ(static_cast<char*>(t.Next(0)), "bob");
  ASSERT_EQ(t.SaveTable(), 1);
  EXPECT_EQ(Read(), before);
}

TEST_F(DataTableTest, OperatorFileIsPrivateToItsOwner) {
  CDataTable t;
  t.OpenTable(m_path.c_str());
  std::string x = Address("1.2.3.4");
  ASSERT_EQ(t.Insert(1, x.data(), 1), 1);
  struct stat st;
  ASSERT_EQ(stat(m_path.c_str(), &st), 0);
  // 0044 are the read bits for group and others; at least one must be set, which assumes a umask
  // that allows it.
  EXPECT_NE(st.st_mode & 0044, 0u);  // addresses only: readable as usual
  std::string a = Operator("alice");
  ASSERT_EQ(t.Insert(0, a.data(), 1), 1);
  ASSERT_EQ(stat(m_path.c_str(), &st), 0);
  // One operator record is enough to narrow the whole file to its owner, even when it existed with
  // wider rights.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(DataTableTest, OverlongPathIsRefused) {
  // With the directory in front the path is well over 70 characters, more than a table accepts;
  // the saving insert below therefore fails and is undone.
  std::string longPath = m_dir + "/" + std::string(70, 'n');
  CDataTable t;
  EXPECT_EQ(t.OpenTable(longPath.c_str()), 0);
  std::string a = Operator("alice");
  EXPECT_EQ(t.Insert(0, a.data(), 1), 0);  // nowhere to save to
  EXPECT_EQ(t.GetCurrentCount(), 0);
  EXPECT_EQ(t.SaveTable(), 0);
}

TEST_F(DataTableTest, NotOpenedTableRefusesEverything) {
  CDataTable t;
  std::string a = Operator("alice");
  // Even an insert without saving is refused before OpenTable, unlike after an OpenTable that
  // returned 0 for a missing file.
  EXPECT_EQ(t.Insert(0, a.data(), 0), 0);
  EXPECT_EQ(t.Find(0, 1), nullptr);
  EXPECT_EQ(t.Find(0, "alice"), nullptr);
  EXPECT_EQ(t.Delete(0, "alice"), 0);
  EXPECT_EQ(t.Delete(1), 0);
}

}  // namespace

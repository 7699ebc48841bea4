// The tool's start-up over missing and broken files (each message box, and
// start-up going on), "DB Reload", and the exp table converter.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "ScriptedPrompt.h"
#include "ServersForTests.h"
#include "common/Table.h"
#include "mendrel/pages/StartUp.h"
#include "platform/File.h"

using namespace mendrel;
using namespace mendrel::pages;

namespace {

// Binary mode keeps the record bytes untranslated. An existing file is replaced, and the temporary
// stream closes at the end of the statement, so the next line can already read the file.
void Write(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Builds a table file of a zero header and count zero records whose first bytes are 1, 2, 3 and so
// on, so none is entirely zero. Records(4, 10, 2) gives 24 bytes, with a 1 at offset 4 and a 2 at
// offset 14.
std::string Records(size_t header, size_t size, int count) {
  std::string s(header, '\0');
  for (int i = 0; i < count; ++i) {
    std::string r(size, '\0');
    r[0] = static_cast<char>(i + 1);
    s += r;
  }
  return s;
}

// Every file of an installation, each readable.
void WriteInstallation() {
  Write("Option.ini", "[ServerList]\nName:!FileCertify\nIP:127.0.0.1\nPort:5000\n");
  // The first argument is the length of the file's header: 4 or 29 bytes here, and 0 for the exp
  // and growth tables, which begin with their first record.
  Write("baseitem.dat", Records(4, sizeof(mendrel::BASEITEM), 2));
  Write("Optionv1.opt", Records(29, sizeof(OPTIONS), 2));
  Write("skill.dat", Records(4, sizeof(mendrel::SSkill), 1));
  Write("Special.dat", Records(4, sizeof(SPECIAL), 1));
  Write("Exp.tbl", Records(0, sizeof(EXPINFO), 3));
  Write("Growth.dat", Records(0, sizeof(mendrel::GROWTHINFO), 1));
  Write("colorstrings.tbl", "#Start:1#\nred\n#End#\n");
}

class StartUpTest : public ::testing::Test {
 protected:
  void SetUp() override { state.SetPrompt(&prompt); }
  // Texts only, in the order shown, so comparing the list checks the wording, the number and the
  // order of the boxes together.
  std::vector<std::string> Boxes() const {
    std::vector<std::string> v;
    for (const auto& m : prompt.messages) v.push_back(m.text);
    return v;
  }
  mendrel::testing::CTestWorkDir dir;
  CToolState state;
  mendrel::pages::testing::ScriptedPrompt prompt;
};

}  // namespace

TEST_F(StartUpTest, AWholeInstallationStartsWithoutABox) {
  WriteInstallation();
  // Dirties one byte beforehand; without this the zero expected further down would prove nothing
  // about the clearing.
  state.CharacterRecord()[5] = 1;
  EXPECT_EQ(InitApplicationData(state), 1);
  EXPECT_TRUE(prompt.messages.empty()) << prompt.LastMessage();
  // The file spells the name "!FileCertify", so finding it in lower case shows that the lookup
  // ignores case.
  EXPECT_NE(state.DataList().FindServerList("!filecertify"), nullptr);
  EXPECT_EQ(state.Tables().m_ExpList.GetCurrentCount(), 3);
  EXPECT_EQ(state.Tables().m_GrowthList.GetCurrentCount(), 1);
  EXPECT_EQ(state.CharacterRecord()[5], 0) << "the working records start cleared";
  EXPECT_EQ(LoadColorStrings(state), 1);
  EXPECT_STREQ(state.ColorStrings().FindStringTable(1), "red");
}

TEST_F(StartUpTest, EachBrokenFileHasItsBoxAndStartUpGoesOn) {
  struct Case {
    const char* what;
    std::function<void()> breakIt;
    // The exact list, so one box too many fails as well. The option file's box shows what was
    // parsed before the error: nothing when the file is missing, but Lanos with its address and
    // port when an unknown section follows it.
    std::vector<std::string> boxes;
  } cases[] = {
      {"no option file", [] { std::remove("Option.ini"); }, {"Pasing Error Option.ini : , , , 0, 0"}},
      {"an unknown section",
       [] { Write("Option.ini", "[ServerList]\nName:Lanos\nIP:10.0.0.1\nPort:6100\n[Nonsense]\n"); },
       {"Pasing Error Option.ini : Lanos, 10.0.0.1, , 6100, 0"}},
      {"no special table",
       [] { std::remove("Special.dat"); },
       {"Table Loading error (.\\baseitem.dat, .\\Optionv1.opt, .\\skill.dat, .\\Special.dat, .\\Exp.tbl)"}},
      {"no growth table", [] { std::remove("Growth.dat"); }, {"Table Loading Error : Growth.Dat"}},
      {"nothing at all",
       [] {
         for (const char* f :
              {"Option.ini", "baseitem.dat", "Optionv1.opt", "skill.dat", "Special.dat", "Exp.tbl", "Growth.dat"})
           std::remove(f);
       },
       {"Pasing Error Option.ini : , , , 0, 0",
        "Table Loading error (.\\baseitem.dat, .\\Optionv1.opt, .\\skill.dat, .\\Special.dat, .\\Exp.tbl)",
        "Table Loading Error : Growth.Dat"}},
  };
  for (const Case& c : cases) {
    // Puts all files back before each break, so the damage of one case does not reach the next.
    // The fresh state does the same for tables already loaded.
    WriteInstallation();
    c.breakIt();
    prompt.Clear();
    CToolState fresh;
    fresh.SetPrompt(&prompt);
    // The result is 1 even with every table missing: a broken file is reported but does not stop
    // start-up.
    EXPECT_EQ(InitApplicationData(fresh), 1) << c.what;
    EXPECT_EQ(Boxes(), c.boxes) << c.what;
  }
  // The special table missing: what came before it is loaded.
  WriteInstallation();
  std::remove("Special.dat");
  InitApplicationData(state);
  // The tables load in the order the box names them. Special.dat is fourth, so the items before it
  // are there with their 2 records, while the exp table after it stays empty.
  EXPECT_EQ(state.Tables().m_ItemList.GetCurrentCount(), 2);
  EXPECT_EQ(state.Tables().m_ExpList.GetCurrentCount(), 0);
}

TEST_F(StartUpTest, DbReloadLoadsTheFiveTablesButNotTheGrowthTable) {
  WriteInstallation();
  InitApplicationData(state);
  // Both files change after start-up, growth from 1 record to 4 and exp from 3 to 5. Afterwards
  // only the exp count may have moved.
  Write("Growth.dat", Records(0, sizeof(mendrel::GROWTHINFO), 4));
  Write("Exp.tbl", Records(0, sizeof(EXPINFO), 5));
  prompt.Clear();
  EXPECT_EQ(ReloadTables(state), 1);
  EXPECT_EQ(prompt.LastMessage(), "Table Load OK.");
  EXPECT_EQ(prompt.messages.back().caption, kAppTitle);
  EXPECT_EQ(state.Tables().m_ExpList.GetCurrentCount(), 5);
  EXPECT_EQ(state.Tables().m_GrowthList.GetCurrentCount(), 1);
  std::remove("skill.dat");
  // Unlike start-up, a reload returns 0 when a table is missing.
  EXPECT_EQ(ReloadTables(state), 0);
  EXPECT_EQ(prompt.LastMessage(), "Table Load error (Baseitem.dat, Optionv1.opt, SInfo.tbl, Special.dat, Exp.tbl)");
}

TEST_F(StartUpTest, TheExpConverterWritesSixteenByteRecords) {
  std::string records;
  ASSERT_EQ(ConvertExpText("5\t1234.5\t7\n6\t2000\n", &records), 1);
  // Two lines of text give two records of 4 + 8 + 4 = 16 bytes.
  ASSERT_EQ(records.size(), 32u);
  EXPINFO r[2];
  // Copied out rather than cast, since the string's bytes need not be aligned for the struct.
  std::memcpy(r, records.data(), 32);
  EXPECT_EQ(r[0].level, 5);
  EXPECT_EQ(r[0].experience, 1234.5);
  EXPECT_EQ(r[0].value, 7);
  EXPECT_EQ(r[1].level, 6);
  EXPECT_EQ(r[1].experience, 2000.0);
  EXPECT_EQ(r[1].value, 7) << "a field the line lacks keeps the line before's value";
  // Byte layout: int32, float64, int32, no padding.
  int32_t level;
  // Read by bare offsets, without EXPINFO, so padding that slipped into the struct would show: the
  // float64 has to begin at byte 4.
  double exp;
  std::memcpy(&level, records.data(), 4);
  std::memcpy(&exp, records.data() + 4, 8);
  EXPECT_EQ(level, 5);
  EXPECT_EQ(exp, 1234.5);
  // A token longer than the bound is cut, never overruns.
  ASSERT_EQ(ConvertExpText("1\t" + std::string(500, '9') + "\t3\n", &records), 1);
  // A line that does not begin with a number fails the whole conversion; it is not skipped as a
  // heading.
  EXPECT_EQ(ConvertExpText("level\tx\t1\n", &records), 0);
}

TEST_F(StartUpTest, ConvertReplacesTheTableOnlyAfterTheWholeTextParsed) {
  Write("old.bin", "");
  Write("Exp.tbl", "OLD TABLE");
  Write("good.txt", "1\t0\t0\n2\t100\t1\n");
  // The first line is good on purpose: a converter that wrote as it parsed would have replaced the
  // table before it met the second.
  Write("bad.txt", "1\t0\t0\nnot a number\n");
  Write("empty.txt", "");

  // Names the file that the scripted dialog hands back, in place of an operator's choice.
  prompt.files = {"bad.txt"};
  EXPECT_EQ(ConvertExpTable(state), 0);
  EXPECT_EQ(prompt.LastMessage(), "Pasing Error.");
  EXPECT_EQ(prompt.messages.back().caption, "Error");
  std::string table;
  ASSERT_TRUE(platform::ReadWholeFile("Exp.tbl", table));
  EXPECT_EQ(table, "OLD TABLE");

  prompt.files = {"good.txt"};
  EXPECT_EQ(ConvertExpTable(state), 1);
  EXPECT_EQ(prompt.LastMessage(), "Convert OK.");
  EXPECT_EQ(prompt.messages.back().caption, "OK");
  ASSERT_TRUE(platform::ReadWholeFile("Exp.tbl", table));
  EXPECT_EQ(table.size(), 32u);
  EXPECT_EQ(prompt.fileDialogs.back().filter, "Exp Table (*.txt)|*.txt||");
  EXPECT_EQ(prompt.fileDialogs.back().defaultExt, "Exp");

  // An empty text is no error: it parses to zero records, and the table is replaced by a file of
  // zero bytes.
  prompt.files = {"empty.txt"};
  EXPECT_EQ(ConvertExpTable(state), 1);
  ASSERT_TRUE(platform::ReadWholeFile("Exp.tbl", table));
  EXPECT_TRUE(table.empty());

  // Clearing leaves the dialog no file to hand back, which counts as a cancel.
  prompt.Clear();
  EXPECT_EQ(ConvertExpTable(state), 0) << "cancelled file dialog";
  prompt.files = {"missing.txt"};
  EXPECT_EQ(ConvertExpTable(state), 0);
  // The prompt was last cleared before the cancelled dialog, so this covers both that call and the
  // missing file.
  EXPECT_TRUE(prompt.messages.empty()) << "a file that cannot be opened ends silently";

  // A file that opens but cannot be read whole (here a folder, which opens
  // and fails its read) is told, and the table stays.
  Write("Exp.tbl", "OLD TABLE");
  std::filesystem::create_directory("folder.txt");
  prompt.files = {"folder.txt"};
  EXPECT_EQ(ConvertExpTable(state), 0);
  // No box had been shown up to here, so this one comes from the failed read alone.
  ASSERT_EQ(prompt.messages.size(), 1u);
  EXPECT_EQ(prompt.LastMessage(), "Exp Table converting error.");
  EXPECT_EQ(prompt.messages.back().caption, kAppTitle);
  ASSERT_TRUE(platform::ReadWholeFile("Exp.tbl", table));
  EXPECT_EQ(table, "OLD TABLE");
}

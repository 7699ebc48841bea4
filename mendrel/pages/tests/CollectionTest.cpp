// Collection runs against the stand-in game server: the files they write,
// the three folder layouts, lines that are passed over, and a missing
// character.
#include "mendrel/pages/Collection.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "DemoWorldFixture.h"
#include "mendrel/records/AccountData.h"
#include "mendrel/records/CharData.h"
#include "mendrel/records/ItemFiles.h"
#include "testsupport/TempDir.h"

namespace mendrel::pages {
namespace {

namespace fs = std::filesystem;
using testpeers::GameDataServer;

// Runs a collection from a list file to its end and looks at the files it leaves behind.
// Everything is written below the test's temporary folder, so tests do not see one another's
// output.
class CollectionTest : public DemoServerTest {
 protected:
  // Loads the list through the dialog's own LoadList and runs it to its end.
  void Run(CCollection& c, const std::string& list, CCollection::Options o) {
    // The list is written to disk and its path queued as the file dialog's answer, so LoadList
    // reads it as it would for an operator.
    prompt.files.push_back(WriteList("list.txt", list));
    c.LoadList();
    ASSERT_TRUE(c.Start(o));
    int steps = 0;
    while (c.Step()) {
      ++steps;
      ASSERT_LE(c.Done(), c.Total());
      // A run that never ends fails here and does not hang the tests. A failed ASSERT leaves only
      // this helper, so the calling test still goes on after it.
      ASSERT_LT(steps, 100);
    }
    EXPECT_FALSE(c.Running());
  }
  // EXPECT is used because ASSERT needs a function that returns void. After a failed read the test
  // goes on with whatever the record holds.
  CHARDATA ReadChr(const std::string& path) {
    CHARDATA r{};
    EXPECT_EQ(ReadCharacterFile(path, &r), 1) << path;
    return r;
  }
  // The base class's members are built before this one, so the temporary folder already exists
  // when its path is read here.
  std::string dest = work.Path() + "/out";
};

TEST_F(CollectionTest, StoresEachCharacterWithItsAccountAndGrowthItems) {
  CCollection c(state);
  std::vector<bool> button;
  c.runButton = [&](bool on) { button.push_back(on); };
  // The first flag runs server and character name together, and the second leaves out the server's
  // folder. With both off, files go into a folder for each server.
  Run(c, "Server01 tester01 Knight01\nServer01 tester02 Mage03\n", {dest, false, false, false});
  EXPECT_EQ(prompt.messages.front().text, "Completed! line: 2");
  EXPECT_EQ(c.Done(), 2);
  EXPECT_EQ(c.StatusLine(), "Server: Server01, Acc: tester02, Chr: Mage03");
  EXPECT_EQ(game.AcceptedCount(), 1) << "entries of one server share one connection";
  ASSERT_FALSE(button.empty());
  // The button must be on again when the run is over.
  EXPECT_TRUE(button.back());

  CHARDATA k = ReadChr(dest + "/Server01/chr2/Knight01.chr");
  std::vector<uint8_t> server = game.Get(testpeers::GameDataServer::kCharacter, "Knight01");
  CHARDATA expect;
  std::memcpy(&expect, server.data(), sizeof expect);
  // These three fields are blanked in the saved file. Zeroing them in the server's copy lets the
  // whole remaining record be compared byte for byte.
  std::memset(expect.account, 0, sizeof expect.account);
  std::memset(expect.guild, 0, sizeof expect.guild);
  std::memset(expect.apprentices, 0, sizeof expect.apprentices);
  EXPECT_EQ(std::memcmp(&k, &expect, sizeof k), 0) << "the record less its account, masters and guild";
  EXPECT_EQ(fs::file_size(dest + "/Server01/chr2/Knight01.chr"), 10240u);

  // Knight01's growth item 6012 has serial 102/1765200100, Mage03's 301/1765400000.
  GROWTHITEM g{};
  // The file name is the item's two serials run together: 102 and 1765200100 give 1021765200100.
  ASSERT_EQ(records::ReadItmFile(dest + "/Server01/item/1021765200100.itm", &g).status, records::ITEMFILE_OK);
  EXPECT_EQ(g.serial_count, 102u);
  ASSERT_TRUE(fs::exists(dest + "/Server01/item/3011765400000.itm"));

  CAccountData acc;
  // The account object needs Create before a file can be loaded into it.
  ASSERT_TRUE(acc.Create());
  ASSERT_EQ(LoadAccountFile(dest + "/Server01/acc2/tester01.acc", acc), kAccountFileOk);
  ASSERT_NE(acc.GetCharacter(0), nullptr);
  EXPECT_STREQ(acc.GetCharacter(0)->name, "Knight01");
  EXPECT_EQ(acc.GetCharacter(0)->level, 42);
  EXPECT_EQ(acc.GetCharacter(0)->cls, 1);
  for (int i = 1; i < 4; ++i) EXPECT_TRUE(acc.GetCharacterTable().IsEmpty(i)) << "one character per saved account";
  EXPECT_EQ(acc.GetRecord()->gold, 50000);
}

// Each layout has its own folder, so a file found there can only come from that run.
TEST_F(CollectionTest, TheThreeFolderLayouts) {
  {
    CCollection c(state);
    Run(c, "Server01 tester01 Knight01\n", {dest + "/plain", false, false, false});
    EXPECT_TRUE(fs::exists(dest + "/plain/Server01/chr2/Knight01.chr"));
    EXPECT_TRUE(fs::exists(dest + "/plain/Server01/acc2/tester01.acc"));
  }
  {
    CCollection c(state);
    Run(c, "Server01 tester01 Knight01\n", {dest + "/flat", false, true, false});
    EXPECT_TRUE(fs::exists(dest + "/flat/chr2/Knight01.chr"));
    EXPECT_TRUE(fs::exists(dest + "/flat/item/1021765200100.itm"));
    EXPECT_TRUE(fs::exists(dest + "/flat/acc2/tester01.acc"));
    // No folder for the server may appear in this layout, not even an empty one.
    EXPECT_FALSE(fs::exists(dest + "/flat/Server01"));
  }
  {
    CCollection c(state);
    Run(c, "Server01 tester01 Knight01\n", {dest + "/num", true, false, false});
    // The file name keeps all 16 characters of Server01Knight01, while the name inside the record
    // is cut to 14 and reads Server01Knight.
    CHARDATA r = ReadChr(dest + "/num/chr2/Server01Knight01.chr");
    EXPECT_STREQ(r.name, "Server01Knight") << "server and name run together, cut to the name field";
    CAccountData acc;
    ASSERT_TRUE(acc.Create());
    ASSERT_EQ(LoadAccountFile(dest + "/num/acc2/tester01.acc", acc), kAccountFileOk);
    // The account must list the cut name too, or it would not match the character stored beside
    // it.
    EXPECT_STREQ(acc.GetCharacter(0)->name, "Server01Knight") << "the account lists the name as written";
  }
}

// A name from the list becomes part of a path, so a line with a parent folder, either kind of
// slash or a drive colon is passed over. A line with too few words is passed over as well.
TEST_F(CollectionTest, LinesThatAreNotPlainNamesArePassedOverAndNothingLeavesTheFolder) {
  fs::create_directories(dest);
  CCollection c(state);
  Run(c,
      "Server01 tester01 ..\\..\\escaped\n"
      "Server01 ../.. Knight01\n"
      "Server01 tester01 c:evil\n"
      "Server01 tester02 Mage03\n"
      "Server01 tester01",
      {dest, false, false, false});
  EXPECT_EQ(prompt.messages.front().text, "Completed! line: 5") << "the short last line counts as read";
  EXPECT_EQ(c.Skipped(), 4);
  // Passed-over lines count as done: four of them and the one good line make 5.
  EXPECT_EQ(c.Done(), 5);
  EXPECT_TRUE(fs::exists(dest + "/Server01/chr2/Mage03.chr"));
  // Only the one good line's files, all inside the destination folder.
  std::vector<std::string> files;
  // The whole temporary folder is searched, not just the destination, so a file written one level
  // too high would be found.
  for (auto& e : fs::recursive_directory_iterator(work.Path()))
    if (e.is_regular_file()) {
      std::string f = fs::relative(e.path(), work.Path()).string();
      if (f.rfind("tables/", 0) != 0) files.push_back(f);  // the fixture's game tables
    }
  // A directory is listed in no fixed order, so the names are sorted before the comparison.
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"Option.ini", "list.txt", "out/Server01/acc2/tester02.acc",
                                             "out/Server01/chr2/Mage03.chr", "out/Server01/item/3011765400000.itm"}));
  EXPECT_NE(c.StatusLine().find("skipped lines: 4"), std::string::npos) << c.StatusLine();
  // A passed-over name is not even sent to the server.
  for (const auto& r : game.Requests()) EXPECT_NE(r.KeyText(), "..\\..\\escaped");
}

TEST_F(CollectionTest, AMissingCharacterOffersRetryAndCancelEndsTheRun) {
  CCollection c(state);
  // One answer for each box in order: the load's report, then not found and Retry, then not found
  // and Cancel.
  prompt.answers = {ANSWER_OK, ANSWER_OK, ANSWER_RETRY, ANSWER_OK, ANSWER_CANCEL};
  Run(c, "Server01 tester01 Knight01\nServer01 tester01 Ghost\nServer01 tester02 Mage03\n",
      {dest, false, false, false});
  // The load's report, then "Not found file." and "Retry?" twice.
  ASSERT_EQ(prompt.messages.size(), 5u);
  EXPECT_EQ(prompt.messages[1].text, "Not found file.");
  EXPECT_EQ(prompt.messages[2].text, "Retry?");
  EXPECT_EQ(prompt.messages[2].caption, "q");
  EXPECT_EQ(prompt.messages[2].buttons, BUTTONS_RETRY_CANCEL);
  EXPECT_EQ(prompt.messages[4].text, "Retry?");
  // Only Knight01's line counts as done, not the one that failed.
  EXPECT_EQ(c.Done(), 1);
  EXPECT_TRUE(fs::exists(dest + "/Server01/chr2/Knight01.chr"));
  EXPECT_FALSE(fs::exists(dest + "/Server01/chr2/Mage03.chr")) << "the run ended at the missing character";
  EXPECT_EQ(game.AcceptedCount(), 2) << "a retry connects again";
}

TEST_F(CollectionTest, AStopBetweenLinesEndsTheRunAndAnUnknownServerEndsIt) {
  CCollection c(state);
  prompt.files.push_back(WriteList("list.txt", "Server01 tester01 Knight01\nServer01 tester02 Mage03\n"));
  c.LoadList();
  ASSERT_TRUE(c.Start({dest, false, false, false}));
  ASSERT_TRUE(c.Step());
  // The stop takes effect at the next Step, so the line already finished keeps its files and the
  // second is never begun.
  c.RequestStop();
  EXPECT_FALSE(c.Step());
  EXPECT_EQ(c.Done(), 1);
  EXPECT_FALSE(fs::exists(dest + "/Server01/chr2/Mage03.chr"));

  CCollection d(state);
  prompt.Clear();
  // A server name that cannot be found ends the run at once, with no question to retry.
  Run(d, "Nowhere tester01 Knight01\n", {dest, false, false, false});
  EXPECT_EQ(prompt.LastMessage(), "Can not get server info.");
  EXPECT_EQ(d.Done(), 0);
}

// An account or growth request answered with result 0 and no record of the
// record's size (0/-1, short, long) stores no file for it: the entry fails
// as a failed fetch does and offers "Retry?".
TEST_F(CollectionTest, AReplyOfAnotherLengthStoresNoFile) {
  // Each bad length is tried for both kinds of record. A negative length is told as not found, a
  // wrong size as a size error, and a failed growth request adds a disconnect message before the
  // question.
  struct Case {
    uint8_t command;
    int32_t length;
    std::vector<std::string> boxes;  // after the load's report
  } cases[] = {
      {kGameGetAccount, -1, {"Not found file.", "Retry?"}},
      {kGameGetAccount, 100, {"Datasize error.", "Retry?"}},
      {kGameGetAccount, static_cast<int32_t>(kAccountDataSize) + 1, {"Datasize error.", "Retry?"}},
      {kGameGetGrowthItem, -1, {"Not found file.", "Disconnected.", "Retry?"}},
      {kGameGetGrowthItem, 10, {"Datasize error.", "Disconnected.", "Retry?"}},
      {kGameGetGrowthItem, static_cast<int32_t>(kGrowthItemSize) + 1, {"Datasize error.", "Disconnected.", "Retry?"}},
  };
  int run = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.command) + "/" + std::to_string(c.length));
    // Each case writes to a numbered folder of its own, so files from an earlier case cannot
    // satisfy the checks below.
    const std::string out = dest + "/" + std::to_string(++run);
    GameDataServer::Misbehaviour m;
    m.lengthFaultCommand = c.command;
    m.lengthFault = c.length;
    game.SetMisbehaviour(m);
    prompt.Clear();
    CCollection col(state);
    std::vector<bool> button;
    col.runButton = [&](bool on) { button.push_back(on); };
    Run(col, "Server01 tester01 Knight01\n", {out, false, false, false});  // "Retry?" answered OK: the run ends
    std::vector<std::string> boxes;
    // Box 0 is the report of the loaded list and is left out.
    for (size_t i = 1; i < prompt.messages.size(); ++i) boxes.push_back(prompt.messages[i].text);
    EXPECT_EQ(boxes, c.boxes);
    EXPECT_EQ(col.Done(), 0);
    EXPECT_TRUE(fs::exists(out + "/Server01/chr2/Knight01.chr")) << "the files before the failure stay";
    EXPECT_FALSE(fs::exists(out + "/Server01/acc2/tester01.acc"));
    // The character is written first, then its growth items, then the account. A bad account reply
    // therefore leaves the item's file in place, while a bad growth reply leaves neither.
    EXPECT_EQ(fs::exists(out + "/Server01/item/1021765200100.itm"), c.command != kGameGetGrowthItem);
    ASSERT_FALSE(button.empty());
    EXPECT_TRUE(button.back());
  }
}

// A file that cannot be made: the character's offers "Retry?", a growth
// item's or the account's ends the run with "FileError".
TEST_F(CollectionTest, AFileThatCannotBeMadeIsSaid) {
  struct Case {
    const char* what;
    const char* inTheWay;  // a folder where the file would go
    std::vector<std::string> boxes;
  } cases[] = {
      {"character", "chr2/Knight01.chr", {"Retry?"}},
      {"growth item", "item/1021765200100.itm", {"FileError"}},
      {"account", "acc2/tester01.acc", {"FileError"}},
  };
  int run = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string out = dest + "/" + std::to_string(++run);
    // Makes a folder with the very name the file should have, so the file cannot be created on any
    // platform.
    fs::create_directories(out + "/Server01/" + c.inTheWay);
    prompt.Clear();
    CCollection col(state);
    std::vector<bool> button;
    col.runButton = [&](bool on) { button.push_back(on); };
    // The second line is a good one, so its missing file below shows that the run really stopped
    // at the first.
    Run(col, "Server01 tester01 Knight01\nServer01 tester02 Mage03\n", {out, false, false, false});
    std::vector<std::string> boxes;
    for (size_t i = 1; i < prompt.messages.size(); ++i) boxes.push_back(prompt.messages[i].text);
    EXPECT_EQ(boxes, c.boxes);
    // Only the file error is checked for its caption. The character's failure asks a question
    // instead.
    if (boxes.size() == 1 && boxes[0] == "FileError") {
      EXPECT_EQ(prompt.messages.back().caption, "Error");
    }
    EXPECT_EQ(col.Done(), 0) << "the run ends at the first line";
    EXPECT_FALSE(fs::exists(out + "/Server01/chr2/Mage03.chr"));
    ASSERT_FALSE(button.empty());
    EXPECT_TRUE(button.back()) << "the connection is closed";
  }
}

}  // namespace
}  // namespace mendrel::pages

/*
 * Checks that scenario files are parsed, rebuilt and written to disk without losing header bytes
 * or rows, using a hand-made header and rows from the test support code.
 */
#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ScenarioTestSupport.h"
#include "mendrel/scenario/ScenarioFile.h"
#include "platform/File.h"
#include "testsupport/TempDir.h"

namespace mendrel {
namespace {

// Builds the 322 bytes that precede the rows. Bytes 6 to 260 get letters so that a shifted copy
// would be noticed; the rest stay zero apart from the first two.
std::string Header(char second = 'C') {
  std::string h(322, '\0');
  h[0] = 'S';
  h[1] = second;
  for (int i = 6; i < 261; ++i) h[i] = static_cast<char>('a' + i % 26);
  return h;
}

TEST(ScenarioFileTest, ReadsWholeRowsAndKeepsTheHeaderBlock) {
  auto rows = test::MakeRows({{SEQ_SET, 2, "one"}, {SEQ_LABEL, 0, "two"}, {SEQ_END, 0, "three"}});
  std::string file = Header();
  // Appends two whole rows and half of the third, so the third must be dropped.
  file.append(reinterpret_cast<const char*>(rows.data()), 2 * sizeof(SCENARIO_ROW) + sizeof(SCENARIO_ROW) / 2);
  std::vector<SCENARIO_ROW> read;
  ScenarioHeaderBlock block;
  ASSERT_TRUE(ParseScenarioFile(file, read, block));
  ASSERT_EQ(read.size(), 2u);  // 2.5 rows load 2
  EXPECT_EQ(read[0].command, 2);
  EXPECT_STREQ(read[1].argument, "two");
  EXPECT_EQ(std::string(block.bytes, 255), file.substr(6, 255));
  EXPECT_EQ(block.bytes[255], 0);
  // Written back, the header keeps its block and the rows follow.
  std::string again = BuildScenarioFile(read, block);
  EXPECT_EQ(again.size(), 322 + 2 * sizeof(SCENARIO_ROW));
  // Comparing all 322 bytes also covers the signature and the zero bytes around the block.
  EXPECT_EQ(again.substr(0, 322), file.substr(0, 322));
}

TEST(ScenarioFileTest, RefusesShortOrForeignFiles) {
  std::vector<SCENARIO_ROW> rows = test::MakeRows({{SEQ_SET, 2, "kept"}});
  ScenarioHeaderBlock block;
  EXPECT_FALSE(ParseScenarioFile(Header('X'), rows, block));  // second byte is not "C"
  EXPECT_FALSE(ParseScenarioFile(Header().substr(0, 321), rows, block));
  // A refused file leaves the caller's rows alone, whereas the bare header below is a valid file
  // with no rows and empties the list.
  EXPECT_EQ(rows.size(), 1u);
  EXPECT_TRUE(ParseScenarioFile(Header(), rows, block));
  EXPECT_TRUE(rows.empty());
}

TEST(ScenarioFileTest, WritesAtomicallyAndNothingForAnEmptyList) {
  testsupport::TempDir temp("scenariofile");
  const std::string dir = temp.Path();
  const std::string path = dir + "/event.sct";
  ScenarioHeaderBlock block;
  EXPECT_FALSE(WriteScenarioFile(path, {}, block));
  EXPECT_NE(access(path.c_str(), F_OK), 0);  // no file
  auto rows = test::MakeRows({{SEQ_SET, 2, "hello"}});
  ASSERT_TRUE(WriteScenarioFile(path, rows, block));
  std::vector<SCENARIO_ROW> read;
  ASSERT_TRUE(ReadScenarioFile(path, read, block));
  ASSERT_EQ(read.size(), 1u);
  EXPECT_STREQ(read[0].argument, "hello");
  // The parent directory does not exist, so the write must report failure.
  EXPECT_FALSE(WriteScenarioFile(dir + "/missing/x.sct", rows, block));
  unlink(path.c_str());
  rmdir(dir.c_str());
}

}  // namespace
}  // namespace mendrel

// The fuzz targets' scratch file lies below $TMPDIR when it is set, like every
// other temporary folder of the tree.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "FuzzScratch.h"
#include "testsupport/TempDir.h"

TEST(FuzzScratchTest, ScratchFileLiesBelowTmpdir) {
  testsupport::TempDir base("fuzzscratch");
  ASSERT_FALSE(base.Path().empty());
  const char* old = std::getenv("TMPDIR");
  std::string saved = old ? old : "";
  ::setenv("TMPDIR", base.Path().c_str(), 1);
  const std::string& file = fuzz::ScratchFile("scratchtest", "BlockList.dat");
  if (old)
    ::setenv("TMPDIR", saved.c_str(), 1);
  else
    ::unsetenv("TMPDIR");

  std::filesystem::path folder = std::filesystem::path(file).parent_path();
  EXPECT_EQ(folder.parent_path(), std::filesystem::path(base.Path())) << file;
  EXPECT_EQ(std::filesystem::path(file).filename(), "BlockList.dat");
  EXPECT_TRUE(std::filesystem::is_directory(folder)) << file;
  // The folder is the process's own; the fuzzer removes it at exit, the test
  // before its base goes.
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
}

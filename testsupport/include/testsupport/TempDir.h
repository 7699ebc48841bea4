// Private folders for tests: each made fresh below $TMPDIR (the system's
// temporary folder when it is unset) and removed with everything in it at the
// end, so tests running at the same time never meet.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace testsupport {

class TempDir {
 public:
  // `prefix` names the folder for whoever finds one left behind.
  explicit TempDir(const std::string& prefix = "obe");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // Below the system-wide temporary folder, never $TMPDIR: for a server run
  // under another account (the database server when the tests run as root),
  // which a private $TMPDIR may not let in.
  static TempDir SystemWide(const std::string& prefix);

  // Empty when the folder could not be made.
  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

  TempDir(TempDir&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }

 private:
  TempDir(const std::string& base, const std::string& prefix);
  std::string path_;
};

// A TempDir that is also the working directory while it lives: for code that
// keeps its files and day logs in the current folder.
class TempWorkDir {
 public:
  explicit TempWorkDir(const std::string& prefix = "obe");
  ~TempWorkDir();
  TempWorkDir(const TempWorkDir&) = delete;
  TempWorkDir& operator=(const TempWorkDir&) = delete;
  const std::string& Path() const { return dir_.Path(); }

 private:
  TempDir dir_;
  std::filesystem::path previous_;
};

bool WriteFile(const std::string& path, const std::string& bytes);
// Empty when the file cannot be read.
std::string ReadFile(const std::string& path);
bool FileExists(const std::string& path);

// Fixtures: a fresh folder for each test in `dir_`; WorkDirTest also makes
// it the working directory.
class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(dir_.empty()) << "no temporary folder"; }
  TempDir temp_{"test"};
  std::string dir_ = temp_.Path();
};

class WorkDirTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(dir_.empty()) << "no temporary folder"; }
  TempWorkDir work_{"test"};
  std::string dir_ = work_.Path();
};

}  // namespace testsupport

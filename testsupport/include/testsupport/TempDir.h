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
  const std::string& Path() const { return m_path; }
  std::string File(const std::string& name) const { return m_path + "/" + name; }

  TempDir(TempDir&& other) noexcept : m_path(std::move(other.m_path)) { other.m_path.clear(); }

 private:
  TempDir(const std::string& base, const std::string& prefix);
  std::string m_path;
};

// A TempDir that is also the working directory while it lives: for code that
// keeps its files and day logs in the current folder.
class TempWorkDir {
 public:
  explicit TempWorkDir(const std::string& prefix = "obe");
  ~TempWorkDir();
  TempWorkDir(const TempWorkDir&) = delete;
  TempWorkDir& operator=(const TempWorkDir&) = delete;
  const std::string& Path() const { return m_dir.Path(); }

 private:
  TempDir m_dir;
  std::filesystem::path m_previous;
};

bool WriteFile(const std::string& path, const std::string& bytes);
// Empty when the file cannot be read.
std::string ReadFile(const std::string& path);
bool FileExists(const std::string& path);

// Fixtures: a fresh folder for each test in `m_dir`; WorkDirTest also makes
// it the working directory.
class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(m_dir.empty()) << "no temporary folder"; }
  TempDir m_temp{"test"};
  std::string m_dir = m_temp.Path();
};

class WorkDirTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(m_dir.empty()) << "no temporary folder"; }
  TempWorkDir m_work{"test"};
  std::string m_dir = m_work.Path();
};

}  // namespace testsupport

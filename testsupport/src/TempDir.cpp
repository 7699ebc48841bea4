/*
 * Makes uniquely named temporary folders that are removed with their content when the owning
 * object ends, and reads and writes whole files. A folder that cannot be made raises no error: its
 * path stays empty, so callers check Path() first. TempWorkDir also makes its folder the current
 * one and goes back before the folder is removed.
 */
#include "testsupport/TempDir.h"

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <vector>

namespace testsupport {

TempDir::TempDir(const std::string& prefix) : TempDir("", prefix) {}

TempDir::TempDir(const std::string& base, const std::string& prefix) {
  std::error_code ec;
  // temp_directory_path reads $TMPDIR and falls back on the system's folder.
  std::string dir = base.empty() ? std::filesystem::temp_directory_path(ec).string() : base;
  if (dir.empty()) return;
  std::string tmpl = dir + "/" + prefix + "-XXXXXX";
  // mkdtemp writes the chosen name over the X's, so it needs a writable copy with a closing null.
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (::mkdtemp(buf.data())) m_path = buf.data();
}

// P_tmpdir is a constant of the C library, so $TMPDIR has no say here.
TempDir TempDir::SystemWide(const std::string& prefix) { return TempDir(P_tmpdir, prefix); }

TempDir::~TempDir() {
  std::error_code ec;
  if (!m_path.empty()) std::filesystem::remove_all(m_path, ec);
}

TempWorkDir::TempWorkDir(const std::string& prefix) : m_dir(prefix) {
  std::error_code ec;
  m_previous = std::filesystem::current_path(ec);
  if (!m_dir.Path().empty()) std::filesystem::current_path(m_dir.Path(), ec);
}

TempWorkDir::~TempWorkDir() {
  std::error_code ec;
  if (!m_previous.empty()) std::filesystem::current_path(m_previous, ec);
}

bool WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// A missing file and an empty one both give an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool FileExists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

}  // namespace testsupport

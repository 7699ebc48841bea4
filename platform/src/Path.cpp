/*
 * Turns Windows path text into POSIX paths and finds entries whose case differs on disk.
 * ToLocalPath swaps the separators and picks the base directory, then FindExistingNoCase walks the
 * result by components, each spelling found becoming part of the directory searched next. The root
 * directory is shared state; its once flag covers only the default, so it has to be set before
 * other threads read it.
 */
#include "platform/Path.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "platform/Text.h"

namespace platform {
namespace {

std::string& RootStorage() {
  static std::string root;
  return root;
}
std::once_flag rootOnce;

std::string CurrentDirectory() {
  char buf[4096];
  if (getcwd(buf, sizeof buf)) return buf;
  return ".";
}

bool Exists(const std::string& p) {
  struct stat st;
  return lstat(p.c_str(), &st) == 0;
}

// Matches one component inside `dir` without regard to ASCII case.
std::string MatchComponent(const std::string& dir, const std::string& name) {
  std::string full = dir.empty() ? name : (dir == "/" ? "/" + name : dir + "/" + name);
  // An exact match is taken first, so where "A.txt" and "a.txt" both exist the spelling asked for
  // wins, without a directory scan.
  if (Exists(full)) return full;
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (d) {
    while (dirent* e = readdir(d)) {
      if (CompareNoCase(std::string_view(e->d_name), std::string_view(name)) == 0) {
        std::string found = dir.empty() ? std::string(e->d_name) : (dir == "/" ? "/" : dir + "/") + e->d_name;
        closedir(d);
        return found;
      }
    }
    closedir(d);
  }
  return full;
}

}  // namespace

void SetRootDirectory(std::string dir) {
  // Uses up the flag, so that a later RootDirectory call does not run its default.
  std::call_once(rootOnce, [] {});
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  RootStorage() = std::move(dir);
}

const std::string& RootDirectory() {
  std::call_once(rootOnce, [] {
    if (RootStorage().empty()) RootStorage() = CurrentDirectory();
  });
  return RootStorage();
}

std::string FindExistingNoCase(std::string_view posixPath) {
  std::string path(posixPath);
  if (path.empty() || Exists(path)) return path;
  std::string out;
  size_t i = 0;
  if (path[0] == '/') {
    out = "/";
    i = 1;
  }
  while (i <= path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    std::string comp = path.substr(i, j - i);
    if (!comp.empty()) {
      if (comp == "." || comp == "..") {
        out = out.empty() ? comp : (out == "/" ? "/" + comp : out + "/" + comp);
      } else {
        out = MatchComponent(out, comp);
      }
    }
    i = j + 1;
  }
  return out;
}

std::string ToLocalPath(std::string_view windowsPath) {
  std::string p(windowsPath);
  for (char& c : p)
    if (c == '\\') c = '/';
  std::string base;
  // With the root "/srv/app", "c:\a\b" becomes "/srv/app/a/b"; the drive letter itself is dropped.
  if (p.size() >= 2 && p[1] == ':' && ((p[0] >= 'a' && p[0] <= 'z') || (p[0] >= 'A' && p[0] <= 'Z'))) {
    base = RootDirectory();
    p = p.substr(2);
    while (!p.empty() && p[0] == '/') p.erase(0, 1);
    p = p.empty() ? base : base + "/" + p;
  } else if (!p.empty() && p[0] == '/' && windowsPath[0] == '\\') {
    // Only a leading backslash means the root: "\a" is mapped, while a path given as "/a" stays
    // absolute.
    p = RootDirectory() + p;
  } else if (p.rfind("./", 0) == 0) {
    p = p.substr(2);
    if (p.empty()) p = ".";
  }
  return FindExistingNoCase(p);
}

bool MakeDirectories(const std::string& posixPath) {
  if (posixPath.empty()) return false;
  std::string cur;
  size_t i = 0;
  while (i <= posixPath.size()) {
    size_t j = posixPath.find('/', i);
    if (j == std::string::npos) j = posixPath.size();
    cur = posixPath.substr(0, j);
    // For "a/b/c" this makes "a", "a/b" and "a/b/c" in turn. EEXIST is also reported for a plain
    // file, hence the final check.
    if (!cur.empty() && mkdir(cur.c_str(), 0755) != 0 && errno != EEXIST) return false;
    i = j + 1;
  }
  struct stat st;
  return stat(posixPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace platform

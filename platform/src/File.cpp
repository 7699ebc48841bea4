/*
 * Reads files whole and replaces them so that a reader sees either the old contents or the new. A
 * replacement is written to a temporary file beside the target, flushed to disk and then renamed
 * over it; only after that are leftovers of dead processes cleared and the directory flushed. One
 * process-wide switch can stop a replacement just before the rename.
 */
#include "platform/File.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

namespace platform {
namespace {
std::atomic<bool> failBeforeRename{false};

// write may accept only part of the buffer, so p and n move on by what went out; an interrupted
// call is retried.
bool WriteAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// A process killed between writing and renaming leaves its temporary file
// behind (a block file save can be megabytes). Each save clears those of
// processes that no longer exist; a live writer's file is left alone.
void RemoveStaleTemporaries(const std::string& dir, const std::string& base) {
  const std::string prefix = base + ".tmp.";
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return;
  while (dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
    std::string digits = name.substr(prefix.size());
    if (digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 9) continue;
    pid_t pid = static_cast<pid_t>(std::stol(digits));
    // Signal 0 only tests for the process. A failure such as EPERM still means that it exists, so
    // ESRCH alone marks the file as left over.
    if (pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH) continue;
    ::unlink((dir.empty() ? name : dir + "/" + name).c_str());
  }
  ::closedir(d);
}

}  // namespace

void SetReplaceFailBeforeRename(bool fail) { failBeforeRename = fail; }

// A failed open leaves `out` as it was; a failed read leaves in it what had arrived so far.
bool ReadWholeFile(const std::string& path, std::string& out) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  out.clear();
  char buf[65536];
  for (;;) {
    ssize_t r = ::read(fd, buf, sizeof buf);
    if (r < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return false;
    }
    if (r == 0) break;
    out.append(buf, static_cast<size_t>(r));
  }
  ::close(fd);
  return true;
}

bool ReplaceFile(const std::string& path, std::string_view data, mode_t mode) {
  struct stat st;
  // An existing file can only narrow the mode: 0644 asked for over a 0600 file gives 0600.
  if (::stat(path.c_str(), &st) == 0) mode &= (st.st_mode & 07777);
  std::string tmp = path + ".tmp." + std::to_string(::getpid());
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return false;
  ::fchmod(fd, mode);
  // The data must reach the disk before the rename, or a crash could leave the target's name on an
  // incomplete file.
  bool ok = WriteAll(fd, data.data(), data.size()) && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  if (!ok || failBeforeRename) {
    // With the switch set the temporary file stays, as it would after a process was killed at this
    // point.
    if (!failBeforeRename) ::unlink(tmp.c_str());
    return false;
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    ::unlink(tmp.c_str());
    return false;
  }
  size_t slash = path.find_last_of('/');
  std::string dir = slash == std::string::npos ? "" : (slash == 0 ? "/" : path.substr(0, slash));
  RemoveStaleTemporaries(dir, slash == std::string::npos ? path : path.substr(slash + 1));
  // Make the rename itself durable.
  int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return true;
}

bool WriteDescriptor(int fd, std::string_view text) { return WriteAll(fd, text.data(), text.size()); }

bool WriteStandardError(std::string_view text) { return WriteAll(STDERR_FILENO, text.data(), text.size()); }

namespace {
void Take(const struct stat& st, FileStatus& out) {
  out.mode = st.st_mode & 07777;
  out.size = static_cast<uint64_t>(st.st_size);
}
}  // namespace

bool GetFileStatus(const std::string& path, FileStatus& out) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return false;
  Take(st, out);
  return true;
}

bool GetFileStatus(std::FILE* open, FileStatus& out) {
  struct stat st;
  if (!open || ::fstat(fileno(open), &st) != 0) return false;
  Take(st, out);
  return true;
}

}  // namespace platform

// Whole-file reads and crash-safe whole-file rewrites. A rewrite goes to a
// temporary file beside the target, is flushed to disk and renamed over the
// old file, so a crash leaves either the old or the new file, never half of one.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace platform {

bool ReadWholeFile(const std::string& path, std::string& out);

// What the system says of a file: its permission bits and its size.
struct FileStatus {
  mode_t mode = 0;  // permission bits only (07777)
  uint64_t size = 0;
};
// False when the file cannot be asked about.
bool GetFileStatus(const std::string& path, FileStatus& out);
bool GetFileStatus(std::FILE* open, FileStatus& out);
// Replaces `path` with `data`. `mode` applies when the file is created; an
// existing file keeps the stricter of its own mode and `mode`. False on any
// failure, the old file then left untouched.
bool ReplaceFile(const std::string& path, std::string_view data, mode_t mode = 0644);

// Writes the whole text to a descriptor (a log file, a pipe), going on after
// interrupted and short writes; false when the descriptor fails.
bool WriteDescriptor(int fd, std::string_view text);
// The same on standard error: one call per text, so the lines that threads
// write whole do not interleave mid-line.
bool WriteStandardError(std::string_view text);

// Test hook: when set, ReplaceFile stops after writing the temporary file and
// before the rename, reporting failure, as a crash at that point would.
void SetReplaceFailBeforeRename(bool fail);

}  // namespace platform

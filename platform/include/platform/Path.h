// The Windows design's paths (".\Exp.tbl", "c:\BlockList.dat") mapped onto
// this machine. Every local path goes through ToLocalPath: ".\a\b" and "a\b"
// are relative to the working directory, "c:\a\b" (any drive) and "\a\b" lie
// below the program's root directory. Each component that names an existing
// entry is matched without regard to ASCII case, as Windows file names are;
// missing tails are kept as written so they can be created. Paths that go to
// game servers stay backslash text and never pass through here.
#pragma once
#include <string>
#include <string_view>

namespace platform {

// The directory that "c:\" stands for. Defaults to the working directory at
// the first call; set it once at start-up, before other threads run.
void SetRootDirectory(std::string dir);
const std::string& RootDirectory();

std::string ToLocalPath(std::string_view windowsPath);
// Finds an existing file or directory by a POSIX path whose components may
// differ in case; returns the path as it is on disk, or the input when nothing
// matches.
std::string FindExistingNoCase(std::string_view posixPath);

// Creates a directory and its parents; true when it exists afterwards.
bool MakeDirectories(const std::string& posixPath);

}  // namespace platform

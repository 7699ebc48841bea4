// The registration switches of the command line: "UnregServer", "RegServer"
// and "Service", each after "-" or "/", compared without regard to case. A
// switch counts only when nothing follows it on the line; any other text
// behind a "-" or "/" makes the scan look for the next one.
#pragma once
#include <string>
#include <string_view>

namespace gatrion::service {

enum class Switch { kNone, kUnregServer, kRegServer, kService };

// The text just after the first character of `text` that occurs in `set`, or
// null when none does (the Win32 programs' FindOneOf).
const char* FindOneOf(const char* text, const char* set);

// Scans a whole command line (the arguments joined by single spaces).
Switch ScanSwitches(const std::string& commandLine);

// The arguments after the program name, joined as Windows passes a command line.
std::string JoinCommandLine(int argc, char** argv);

}  // namespace gatrion::service

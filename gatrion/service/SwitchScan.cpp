/*
 * Finds the registration switch by comparing the whole rest of the line after each "-" or "/", so
 * a switch matches only at the line's end.
 */
#include "SwitchScan.h"

#include <cstring>

#include "platform/Text.h"

namespace gatrion::service {

const char* FindOneOf(const char* text, const char* set) {
  for (; *text; ++text)
    if (std::strchr(set, *text)) return text + 1;
  return nullptr;
}

Switch ScanSwitches(const std::string& commandLine) {
  const char* token = FindOneOf(commandLine.c_str(), "-/");
  while (token) {
    if (platform::CompareNoCase(token, "UnregServer") == 0) return Switch::kUnregServer;
    if (platform::CompareNoCase(token, "RegServer") == 0) return Switch::kRegServer;
    if (platform::CompareNoCase(token, "Service") == 0) return Switch::kService;
    // Goes on inside the rejected text: "--Service" is first compared as "-Service", then as
    // "Service", which matches.
    token = FindOneOf(token, "-/");
  }
  return Switch::kNone;
}

std::string JoinCommandLine(int argc, char** argv) {
  std::string line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) line += ' ';
    line += argv[i];
  }
  return line;
}

}  // namespace gatrion::service

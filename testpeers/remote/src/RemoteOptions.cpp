/*
 * Turns command-line words into RemoteOptions, one option a call. The caller walks argv and steps
 * i between calls; ParseRemoteOption moves i only onto a value it takes, so a 0 leaves the word
 * for another parser. Accounts from the command line and from a file go through the same
 * ParseAccounts.
 */
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "testpeers/remote/RemoteControlServer.h"

namespace testpeers {
namespace {

// "name:password" items, separated by commas or line ends.
bool ParseAccounts(const std::string& all, std::vector<RemoteAccount>& out) {
  // A later account option replaces the earlier list instead of adding to it.
  out.clear();
  size_t start = 0;
  while (start <= all.size()) {
    size_t end = all.find_first_of(",\r\n", start);
    if (end == std::string::npos) end = all.size();
    std::string item = all.substr(start, end - start);
    // Skipping empty items lets "\r\n" and a last line end pass without making an account.
    if (!item.empty()) {
      // Split at the first colon, so a password may hold colons but no comma: "gm:a:b" is account
      // gm with password a:b. An empty name is refused, an empty password is not.
      size_t colon = item.find(':');
      if (colon == std::string::npos || colon == 0) return false;
      out.push_back({item.substr(0, colon), item.substr(colon + 1)});
    }
    start = end + 1;
  }
  return true;
}

bool ParsePort(const char* s, long* out) {
  char* end = nullptr;
  long v = std::strtol(s, &end, 10);
  // *end refuses trailing characters, as in "80x". -1 is let through because it switches the port
  // off.
  if (!*s || *end || v < -1 || v > 65535) return false;
  *out = v;
  return true;
}

}  // namespace

int ParseRemoteOption(int argc, char** argv, int& i, RemoteOptions& o) {
  const char* name = argv[i];
  static const char* const kNames[] = {"--remote-port",          "--debug-port",   "--remote-accounts",
                                       "--remote-accounts-file", "--remote-fault", "--debug-heartbeat"};
  bool known = false;
  for (const char* n : kNames) known |= std::strcmp(name, n) == 0;
  if (!known) return 0;
  // The option is the last word and has no value; i stays where it is.
  if (i + 1 >= argc) return -1;
  const char* v = argv[++i];
  if (!std::strcmp(name, "--remote-port")) return ParsePort(v, &o.port) ? 1 : -1;
  if (!std::strcmp(name, "--debug-port")) return ParsePort(v, &o.debugPort) ? 1 : -1;
  if (!std::strcmp(name, "--debug-heartbeat")) {
    char* end = nullptr;
    long ms = std::strtol(v, &end, 10);
    // The upper bound is 24 hours in milliseconds.
    if (!*v || *end || ms < 0 || ms > 86400000) return -1;
    o.heartbeatMs = ms;
    return 1;
  }
  if (!std::strcmp(name, "--remote-fault")) {
    if (!std::strcmp(v, "refuse-login"))
      o.fault = RemoteOptions::kRefuseLogin;
    else if (!std::strcmp(v, "close-mid-message"))
      o.fault = RemoteOptions::kCloseMidMessage;
    else if (!std::strcmp(v, "unknown-type"))
      o.fault = RemoteOptions::kUnknownType;
    else
      return -1;
    return 1;
  }
  if (!std::strcmp(name, "--remote-accounts-file")) {
    // The passwords stay out of the process list.
    std::ifstream in(v, std::ios::binary);
    if (!in) return -1;
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file without accounts is an error, because an empty list would admit everyone.
    return ParseAccounts(all, o.accounts) && !o.accounts.empty() ? 1 : -1;
  }
  return ParseAccounts(v, o.accounts) ? 1 : -1;
}

const char* RemoteUsage() {
  return "  --remote-port P    remote-control port, the port of the server's \"@\" entry (6110), -1 none\n"
         "  --debug-port P     debug output port (5559), -1 none\n"
         "  --remote-accounts a:p,b:q   operator accounts that may log in (any when not given)\n"
         "  --remote-accounts-file F    the same, one name:password a line, read from a file\n"
         "  --remote-fault F   refuse-login | close-mid-message | unknown-type\n"
         "  --debug-heartbeat MS   an idle line of the scenario engine this often (0: none)\n";
}

}  // namespace testpeers

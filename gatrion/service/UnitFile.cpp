/*
 * Builds the systemd unit's name, path and text from a UnitConfig, and runs systemctl as a child
 * process. UnitFileText refuses values with line ends before it touches its output, then doubles
 * percent signs and quotes the words that need it. Storing the text and asking for the reload are
 * left to the caller.
 */
#include "UnitFile.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/Text.h"

extern char** environ;

namespace gatrion::service {
namespace {

// A unit file expands "%" specifiers everywhere; a literal one is "%%".
std::string EscapePercent(const std::string& s) {
  std::string out;
  for (char c : s) {
    out += c;
    if (c == '%') out += '%';
  }
  return out;
}

// A word of ExecStart= or Environment=: quoted, with C escapes for the quote
// and the backslash.
std::string QuoteWord(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

bool HasLineEnd(const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; }

}  // namespace

std::string UnitName(const std::string& serviceName) { return platform::LowerAsciiCopy(serviceName) + ".service"; }

std::string UnitFilePath(const UnitConfig& config) { return config.directory + "/" + UnitName(config.serviceName); }

bool UnitFileText(const UnitConfig& c, std::string& text) {
  // A line end inside a value would end its directive and let the rest be read as another one.
  if (HasLineEnd(c.programPath) || HasLineEnd(c.rootDirectory) || HasLineEnd(c.serviceName)) return false;
  std::string root = EscapePercent(c.rootDirectory);
  text = "# Written by \"" + EscapePercent(c.serviceName) + " -Service\"; \"-UnregServer\" stops and removes it.\n";
  text += "[Unit]\n";
  text += "Description=" + EscapePercent(c.serviceName) + " certification service\n";
  text += "After=network-online.target\n";
  text += "Wants=network-online.target\n\n";
  text += "[Service]\n";
  text += "Type=notify\n";
  text += "NotifyAccess=main\n";
  text += "ExecStart=" + QuoteWord(EscapePercent(c.programPath)) + "\n";
  text += "WorkingDirectory=" + root + "\n";
  text += "Environment=" + QuoteWord("GATRION_ROOT=" + root) + "\n";
  const std::string varLib = "/var/lib/";
  // StateDirectory= takes a path relative to /var/lib: a root of "/var/lib/gatrion" gives
  // "gatrion", while a root elsewhere, or "/var/lib/" itself, gets no such line.
  if (c.rootDirectory.size() > varLib.size() && c.rootDirectory.compare(0, varLib.size(), varLib) == 0)
    text += "StateDirectory=" + EscapePercent(c.rootDirectory.substr(varLib.size())) + "\n";
  text += "UMask=0077\n";
  // 1,000 game servers beside the listener, wake-ups, log and database.
  text += "LimitNOFILE=8192\n";
  text += "KillMode=mixed\n";
  text += "KillSignal=SIGTERM\n";
  text += "Restart=no\n";
  return true;
}

// Waits for the child to end and returns its exit code, or -1 when it cannot be started or waited
// for, or was ended by a signal.
int RunSystemctl(const std::string& systemctl, std::initializer_list<std::string> args) {
  std::vector<std::string> words{systemctl};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers lead into `words`, which must not change before the spawn.
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, systemctl.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ProgramPath() {
  char buf[4096];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  // An empty result makes Install refuse to write a unit.
  if (n <= 0) return {};
  return std::string(buf, static_cast<size_t>(n));
}

}  // namespace gatrion::service

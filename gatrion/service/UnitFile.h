// The systemd unit that "-Service" installs in place of a service control
// manager entry: a notify-type service that systemd starts on demand only
// (no [Install] section, so it is never enabled), whose command is the
// program's path without switches and whose working and root directory is
// the directory the registration ran in. A root under /var/lib becomes the
// unit's state directory, which systemd then creates and keeps.
#pragma once
#include <initializer_list>
#include <string>

namespace gatrion::service {

struct UnitConfig {
  std::string directory;      // where unit files live, e.g. /etc/systemd/system
  std::string systemctl;      // the program that reloads and stops units
  std::string serviceName;    // "Gatrion"
  std::string programPath;    // absolute path of this program
  std::string rootDirectory;  // the service's root directory
};

// "gatrion.service" for the service name "Gatrion".
std::string UnitName(const std::string& serviceName);
std::string UnitFilePath(const UnitConfig& config);
// The unit file's text; false when a path holds a character a unit file
// cannot carry (a line end).
bool UnitFileText(const UnitConfig& config, std::string& text);

// Runs `systemctl args...` without a shell and waits; its exit status, or -1
// when it could not be started or ended by a signal.
int RunSystemctl(const std::string& systemctl, std::initializer_list<std::string> args);

// The absolute path of the running program.
std::string ProgramPath();

}  // namespace gatrion::service

// The settings of the certification service, read once at start from
// "gatrion.ini" in the service's root directory. Every entry is optional and
// has the default below; a missing file means all defaults. The file holds
// the database password, so it is meant to be readable by the service's
// account only (the service warns when others may read it).
//
//   [Database]  ConnectionString=dsn=vardune;   User=vardune   Password=kfx3851
//   [Service]   Port=9999   MailDomain=example.com
//               UnitDirectory=/etc/systemd/system   Systemctl=systemctl
#pragma once
#include <cstdint>
#include <string>

namespace gatrion::service {

constexpr const char* kSettingsFileName = "gatrion.ini";

struct DatabaseSettings {
  std::string connectionString = "dsn=vardune;";
  std::string user = "vardune";
  std::string password = "kfx3851";
};

struct ServiceSettings {
  DatabaseSettings database;
  uint16_t port = 9999;  // 0 lets the system pick a free port (tests)
  std::string mailDomain = "example.com";
  // Where "-Service" writes the unit file, and the program that reloads and
  // stops units; tests point both elsewhere.
  std::string unitDirectory = "/etc/systemd/system";
  std::string systemctl = "systemctl";

  // Reads `path` (a POSIX path). A missing file gives the defaults; a Port
  // outside 0..65535 keeps 9999. `othersMayRead` tells whether the file is
  // readable by group or others.
  static ServiceSettings Load(const std::string& path, bool* othersMayRead = nullptr);
  // "<root>/gatrion.ini".
  static std::string DefaultPath();
};

}  // namespace gatrion::service

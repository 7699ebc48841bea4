// The settings of the certification service, read once at start from
// "gatrion.ini" in the service's root directory. Every entry is optional and
// has the default below; a missing file means all defaults. The file holds
// the database password, so it is meant to be readable by the service's
// account only (the service warns when others may read it).
//
//   [Database]  ConnectionString=dsn=vardune;   User=vardune   Password=kfx3851
//               SqliteCacheKiB=65536
//   [Service]   Port=9999   MailDomain=example.com   SendThreads=(by processors)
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
  // Through the SQLite driver: the most memory, in KiB, that the
  // connection's page cache may take (SQLite's own default is 2,000 KiB).
  // Pages are cached as they are read, so a table smaller than this stays
  // in memory whole and a lookup reads no file. 0 keeps SQLite's default.
  int sqliteCacheKiB = 65536;
};

struct ServiceSettings {
  DatabaseSettings database;
  uint16_t port = 9999;  // 0 lets the system pick a free port (tests)
  std::string mailDomain = "example.com";
  // Threads that send the serving thread's replies (0: it sends them
  // itself); -1 chooses by the number of processors. At most 8.
  int sendThreads = -1;
  // Where "-Service" writes the unit file, and the program that reloads and
  // stops units; tests point both elsewhere.
  std::string unitDirectory = "/etc/systemd/system";
  std::string systemctl = "systemctl";
  // The Port entry as written when it was no port number (digits only, at
  // most 65535): 9999 is kept, and the service says so in its log, rather
  // than a typo reading as 0 and the service listening on a port of the
  // system's choice. Empty when the entry was fine or absent.
  std::string badPort;
  // The file exists but could not be read: every entry is its default.
  bool unreadable = false;
  // Lines of the file that are neither a section, a key=value pair nor a
  // comment (the profile reader skips them, as Windows did).
  int badLines = 0;

  // Reads `path` (a POSIX path). A missing file gives the defaults; a Port
  // that is not a number of 0..65535 keeps 9999 (see badPort). `othersMayRead` tells whether the file is
  // readable by group or others.
  static ServiceSettings Load(const std::string& path, bool* othersMayRead = nullptr);
  // "<root>/gatrion.ini".
  static std::string DefaultPath();
};

}  // namespace gatrion::service

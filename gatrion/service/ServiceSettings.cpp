/*
 * Turns the ini file into a ServiceSettings value. Load starts from the defaults and passes each
 * one as the fallback of its own lookup, so an absent entry changes nothing. Numbers out of range
 * are clamped, while a bad port is kept aside as text for the caller to log.
 */
#include "ServiceSettings.h"

#include <sys/stat.h>
#include <unistd.h>

#include "gatrion/LoginServer.h"
#include "platform/Path.h"
#include "platform/Profile.h"

namespace gatrion::service {

ServiceSettings ServiceSettings::Load(const std::string& path, bool* othersMayRead) {
  ServiceSettings s;
  if (othersMayRead) *othersMayRead = false;
  platform::CProfile ini;
  std::string file = platform::FindExistingNoCase(path);
  if (!ini.Load(file)) {
    // A failed load is flagged only when the file exists; a missing file just means defaults.
    s.unreadable = ::access(file.c_str(), F_OK) == 0;
    return s;
  }
  s.badLines = ini.BadLines();
  struct stat st;
  // Tests the read bits of group and others: mode 0640 leaves 040 and gives true, 0600 leaves 0.
  if (othersMayRead && ::stat(file.c_str(), &st) == 0) *othersMayRead = (st.st_mode & 044) != 0;
  s.database.connectionString = ini.GetString("Database", "ConnectionString", s.database.connectionString);
  s.database.user = ini.GetString("Database", "User", s.database.user);
  s.database.password = ini.GetString("Database", "Password", s.database.password);
  s.database.sqliteCacheKiB = ini.GetInt("Database", "SqliteCacheKiB", s.database.sqliteCacheKiB);
  if (s.database.sqliteCacheKiB < 0) s.database.sqliteCacheKiB = 0;
  s.sendThreads = ini.GetInt("Service", "SendThreads", s.sendThreads);
  if (s.sendThreads < -1) s.sendThreads = -1;
  if (s.sendThreads > kMaxSendThreads) s.sendThreads = kMaxSendThreads;
  if (const std::string* port = ini.Find("Service", "Port")) {
    // Only digits count: the profile reader's own number rules read "99o9"
    // as 99 and "abc" as 0.
    bool digits = !port->empty() && port->find_first_not_of("0123456789") == std::string::npos;
    unsigned long n = 0;
    for (char c : *port) {
      // Stopping above 65535 keeps a long digit string from overflowing: "99999999" ends the loop
      // at 99999, which the range check below then refuses.
      if (!digits || n > 65535) break;
      n = n * 10 + static_cast<unsigned long>(c - '0');
    }
    if (digits && n <= 65535)
      s.port = static_cast<uint16_t>(n);
    else
      s.badPort = port->empty() ? std::string("(empty)") : *port;
  }
  s.mailDomain = ini.GetString("Service", "MailDomain", s.mailDomain);
  s.unitDirectory = ini.GetString("Service", "UnitDirectory", s.unitDirectory);
  s.systemctl = ini.GetString("Service", "Systemctl", s.systemctl);
  return s;
}

std::string ServiceSettings::DefaultPath() { return platform::RootDirectory() + "/" + kSettingsFileName; }

}  // namespace gatrion::service

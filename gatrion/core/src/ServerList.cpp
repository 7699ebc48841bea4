#include "gatrion/ServerList.h"

#include <cstdio>

#include "NumberedKeys.h"
#include "gatrion/Log.h"
#include "platform/Path.h"
#include "platform/Profile.h"
#include "platform/Socket.h"

namespace gatrion {
namespace {

// GetPrivateProfileSectionNames into a buffer of 10,000 characters: names
// that do not fit behind the earlier ones are not seen.
constexpr size_t kSectionNamesBuffer = 10000;
// GetPrivateProfileString into a buffer of 100 characters.
constexpr size_t kValueMax = 99;

// A text that is no dotted IPv4 address converts to 255.255.255.255, as
// inet_addr gives it; the operator hears of it, since such an entry admits
// nobody (or, as a mask, only one address).
uint32_t ToAddress(const std::string& path, const std::string& section, const char* key, const std::string* value) {
  if (!value || value->empty()) return platform::kInaddrNone;
  std::string text = value->substr(0, kValueMax);
  uint32_t a = platform::InetAddr(text.c_str());
  if (a == platform::kInaddrNone && text != "255.255.255.255")
    LogEvent("%s: [%s] %s=%s is not an IPv4 address\n", path.c_str(), section.c_str(), key, text.c_str());
  return a;
}

}  // namespace

int CServerList::Load(const std::string& windowsDirectory) {
  return LoadFile(platform::ToLocalPath(windowsDirectory + "ServerList.ini"));
}

int CServerList::LoadFile(const std::string& path) {
  m_entries.clear();
  platform::CProfile ini;
  if (!ini.Load(path)) return 0;
  if (ini.BadLines() > 0) LogEvent("%s: %d lines could not be read\n", path.c_str(), ini.BadLines());
  size_t used = 0;
  for (const auto& section : ini.Sections()) {
    used += section.name.size() + 1;
    if (used + 1 > kSectionNamesBuffer) break;
    int count = ini.GetInt(section.name, "ServerCount", 0);
    for (int i : NumberedKeys(section, "IP", 1, count)) {
      char ipKey[32], maskKey[32];
      std::snprintf(ipKey, sizeof ipKey, "IP%d", i);
      std::snprintf(maskKey, sizeof maskKey, "SubnetMask%d", i);
      const std::string* ip = ini.Find(section.name, ipKey);
      if (!ip || ip->empty()) continue;  // an empty key is skipped, the numbering goes on
      if (m_entries.size() >= kMaxServerListEntries) return Count();
      uint32_t address = ToAddress(path, section.name, ipKey, ip);
      uint32_t mask = ToAddress(path, section.name, maskKey, ini.Find(section.name, maskKey));
      m_entries.push_back(IP_ENTRY{address & mask, mask});
    }
  }
  return Count();
}

int CServerList::Find(uint32_t address) const {
  for (size_t i = 0; i < m_entries.size(); ++i)
    if ((address & m_entries[i].mask) == m_entries[i].network) return static_cast<int>(i);
  return -1;
}

}  // namespace gatrion

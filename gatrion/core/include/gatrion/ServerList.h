// The admitted-address list: the game servers and operator tools that may
// connect, as networks with masks, read once from "ServerList.ini". A peer
// whose address matches no entry is disconnected as soon as it is accepted.
// Worker A owns it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace gatrion {

constexpr int kMaxServerListEntries = 10000;

struct IP_ENTRY {
  uint32_t network;  // address AND mask, network order
  uint32_t mask;     // network order
};

class CServerList {
 public:
  // Reads "<directory>ServerList.ini", the directory given the Windows way
  // ("c:\gameserver\") and mapped through platform::ToLocalPath.
  int Load(const std::string& windowsDirectory);
  // Reads one INI file at a local path: every section, in file order, with
  // "ServerCount" and "IP%d"/"SubnetMask%d" numbered from 1. Returns the
  // number of entries; a missing file gives none.
  int LoadFile(const std::string& path);
  // The first entry, in load order, that admits the address; -1 if none.
  int Find(uint32_t address) const;
  int Count() const { return static_cast<int>(m_entries.size()); }
  const IP_ENTRY& Entry(int i) const { return m_entries[static_cast<size_t>(i)]; }

 private:
  std::vector<IP_ENTRY> m_entries;
};

}  // namespace gatrion

#include "gatrion/BlockList.h"

#include <cstring>
#include <new>

#include "gatrion/Log.h"
#include "platform/File.h"
#include "platform/Path.h"
#include "platform/Time.h"

namespace gatrion {
namespace {

uint32_t SystemNow() { return platform::UnixTime32(); }

}  // namespace

CBlockList::CBlockList(std::string filePath, uint32_t (*now)())
    : m_path(std::move(filePath)),
      m_entries(new (std::nothrow) BLOCK_ENTRY[kMaxBlocks]()),
      m_now(now ? now : SystemNow) {
  m_free.reserve(kMaxBlocks);
  if (m_entries) Load();
}

CBlockList::~CBlockList() {
  // Only a table that differs from its file is written: a file that could not
  // be loaded must not be replaced by an empty table at shutdown.
  if (m_entries && m_dirty) Save();
}

std::string CBlockList::DefaultFile() { return platform::ToLocalPath("c:\\BlockList.dat"); }

int CBlockList::Load() {
  if (m_path.empty() || !m_entries) return Held();
  std::string data;
  if (!platform::ReadWholeFile(m_path, data)) return Held();  // missing: no blocks yet
  if (data.size() < 4) {
    LogEvent("%s: damaged (%zu bytes), no block loaded\n", m_path.c_str(), data.size());
    return Held();
  }
  int32_t count;
  std::memcpy(&count, data.data(), 4);
  // A file whose size disagrees with its count is damaged; half of it is
  // worse than none, since a half record would be taken as a block.
  if (count < 0 || count > kMaxBlocks || data.size() != 4 + static_cast<size_t>(count) * sizeof(BLOCK_ENTRY)) {
    LogEvent("%s: damaged (%zu bytes for a count of %d), no block loaded\n", m_path.c_str(), data.size(), count);
    return Held();
  }
  int slot = 0;
  for (int i = 0; i < count; ++i) {
    BLOCK_ENTRY& e = m_entries[slot];
    std::memcpy(&e, data.data() + 4 + static_cast<size_t>(i) * sizeof(BLOCK_ENTRY), sizeof e);
    if (e.type == 0) {
      std::memset(&e, 0, sizeof e);  // an empty slot: not a block
      m_dirty = true;
      continue;
    }
    if (AddIndex(slot)) {
      ++slot;
    } else if (e.type != 0) {
      // A second record of a name that is held already can never be found;
      // drop it instead of carrying it through every later save.
      std::memset(&e, 0, sizeof e);
      m_dirty = true;
    } else {
      // Expired: AddIndex freed the slot; take it back for the next record.
      m_free.pop_back();
    }
  }
  return Held();
}

bool CBlockList::Save() {
  if (m_path.empty() || !m_entries) return false;
  std::string data;
  data.reserve(4 + static_cast<size_t>(m_highWater) * sizeof(BLOCK_ENTRY));
  data.resize(4);
  int32_t count = 0;
  for (int i = 0; i < m_highWater; ++i) {
    if (m_entries[i].type == 0) continue;
    data.append(reinterpret_cast<const char*>(&m_entries[i]), sizeof(BLOCK_ENTRY));
    ++count;
  }
  std::memcpy(data.data(), &count, 4);
  if (!platform::ReplaceFile(m_path, data)) return false;
  m_dirty = false;
  return true;
}

int CBlockList::IsBlocked(std::string_view account) {
  auto it = m_index.find(account);
  if (it == m_index.end()) return 0;
  if (ExpireIfDue(it->second)) return 0;
  return m_entries[it->second].blockCode;
}

bool CBlockList::SetBlock(const BLOCK_ENTRY& entry) {
  if (!m_entries) return false;
  int slot;
  auto it = m_index.find(FieldName(entry.account));
  if (it != m_index.end()) {
    slot = it->second;
    // The new spelling of the name is stored; the index must key it too.
    m_index.erase(it);
  } else if (!m_free.empty()) {
    slot = m_free.back();
    m_free.pop_back();
  } else if (m_highWater < kMaxBlocks) {
    slot = m_highWater;
  } else {
    return false;
  }
  m_entries[slot] = entry;
  m_dirty = true;
  bool r = AddIndex(slot);
  Save();
  return r;
}

const BLOCK_ENTRY* CBlockList::Find(std::string_view account) const {
  auto it = m_index.find(account);
  return it == m_index.end() ? nullptr : &m_entries[it->second];
}

bool CBlockList::ExpireIfDue(int slot) {
  BLOCK_ENTRY& e = m_entries[slot];
  if (!e.timed || !(e.endTime < m_now())) return false;
  auto it = m_index.find(FieldName(e.account));
  if (it != m_index.end() && it->second == slot) m_index.erase(it);
  m_free.push_back(slot);
  std::memset(&e, 0, sizeof e);
  m_dirty = true;
  return true;
}

bool CBlockList::AddIndex(int slot) {
  if (ExpireIfDue(slot)) return false;
  if (!m_index.emplace(std::string(FieldName(m_entries[slot].account)), slot).second) return false;
  if (m_highWater < slot + 1) m_highWater = slot + 1;
  return true;
}

}  // namespace gatrion

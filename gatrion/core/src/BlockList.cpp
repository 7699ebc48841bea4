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
    : path_(std::move(filePath)), entries_(new (std::nothrow) BLOCK_ENTRY[kMaxBlocks]()), now_(now ? now : SystemNow) {
  free_.reserve(kMaxBlocks);
  if (entries_) Load();
}

CBlockList::~CBlockList() {
  // Only a table that differs from its file is written: a file that could not
  // be loaded must not be replaced by an empty table at shutdown.
  if (entries_ && dirty_) Save();
}

std::string CBlockList::DefaultFile() { return platform::ToLocalPath("c:\\BlockList.dat"); }

int CBlockList::Load() {
  if (path_.empty() || !entries_) return Held();
  std::string data;
  if (!platform::ReadWholeFile(path_, data)) return Held();  // missing: no blocks yet
  if (data.size() < 4) {
    LogEvent("%s: damaged (%zu bytes), no block loaded\n", path_.c_str(), data.size());
    return Held();
  }
  int32_t count;
  std::memcpy(&count, data.data(), 4);
  // A file whose size disagrees with its count is damaged; half of it is
  // worse than none, since a half record would be taken as a block.
  if (count < 0 || count > kMaxBlocks || data.size() != 4 + static_cast<size_t>(count) * sizeof(BLOCK_ENTRY)) {
    LogEvent("%s: damaged (%zu bytes for a count of %d), no block loaded\n", path_.c_str(), data.size(), count);
    return Held();
  }
  int slot = 0;
  for (int i = 0; i < count; ++i) {
    BLOCK_ENTRY& e = entries_[slot];
    std::memcpy(&e, data.data() + 4 + static_cast<size_t>(i) * sizeof(BLOCK_ENTRY), sizeof e);
    if (e.type == 0) {
      std::memset(&e, 0, sizeof e);  // an empty slot: not a block
      dirty_ = true;
      continue;
    }
    if (AddIndex(slot)) {
      ++slot;
    } else if (e.type != 0) {
      // A second record of a name that is held already can never be found;
      // drop it instead of carrying it through every later save.
      std::memset(&e, 0, sizeof e);
      dirty_ = true;
    } else {
      // Expired: AddIndex freed the slot; take it back for the next record.
      free_.pop_back();
    }
  }
  return Held();
}

bool CBlockList::Save() {
  if (path_.empty() || !entries_) return false;
  std::string data;
  data.reserve(4 + static_cast<size_t>(highWater_) * sizeof(BLOCK_ENTRY));
  data.resize(4);
  int32_t count = 0;
  for (int i = 0; i < highWater_; ++i) {
    if (entries_[i].type == 0) continue;
    data.append(reinterpret_cast<const char*>(&entries_[i]), sizeof(BLOCK_ENTRY));
    ++count;
  }
  std::memcpy(data.data(), &count, 4);
  if (!platform::ReplaceFile(path_, data)) return false;
  dirty_ = false;
  return true;
}

int CBlockList::IsBlocked(std::string_view account) {
  auto it = index_.find(account);
  if (it == index_.end()) return 0;
  if (ExpireIfDue(it->second)) return 0;
  return entries_[it->second].blockCode;
}

bool CBlockList::SetBlock(const BLOCK_ENTRY& entry) {
  if (!entries_) return false;
  int slot;
  auto it = index_.find(FieldName(entry.account));
  if (it != index_.end()) {
    slot = it->second;
    // The new spelling of the name is stored; the index must key it too.
    index_.erase(it);
  } else if (!free_.empty()) {
    slot = free_.back();
    free_.pop_back();
  } else if (highWater_ < kMaxBlocks) {
    slot = highWater_;
  } else {
    return false;
  }
  entries_[slot] = entry;
  dirty_ = true;
  bool r = AddIndex(slot);
  Save();
  return r;
}

const BLOCK_ENTRY* CBlockList::Find(std::string_view account) const {
  auto it = index_.find(account);
  return it == index_.end() ? nullptr : &entries_[it->second];
}

bool CBlockList::ExpireIfDue(int slot) {
  BLOCK_ENTRY& e = entries_[slot];
  if (!e.timed || !(e.endTime < now_())) return false;
  auto it = index_.find(FieldName(e.account));
  if (it != index_.end() && it->second == slot) index_.erase(it);
  free_.push_back(slot);
  std::memset(&e, 0, sizeof e);
  dirty_ = true;
  return true;
}

bool CBlockList::AddIndex(int slot) {
  if (ExpireIfDue(slot)) return false;
  if (!index_.emplace(std::string(FieldName(entries_[slot].account)), slot).second) return false;
  if (highWater_ < slot + 1) highWater_ = slot + 1;
  return true;
}

}  // namespace gatrion

#include "mendrel/records/GuildHistory.h"

#include <sys/stat.h>
#include <cerrno>
#include <cstring>

#include "platform/File.h"
#include "platform/Text.h"

namespace mendrel {

namespace {
std::array<char, CGuildHistory::kRecordSize> MakeRecord(std::string_view name) {
  std::array<char, CGuildHistory::kRecordSize> r{};
  name = name.substr(0, std::min(name.size(), name.find('\0')));
  platform::CopyCp949(r.data(), r.size(), name);
  return r;
}
}  // namespace

int CGuildHistory::Load(const std::string& path) {
  records_.clear();
  path_.clear();
  std::string bytes;
  if (!platform::ReadWholeFile(path, bytes)) {
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) return 0;  // there, but unreadable
    if (!platform::ReplaceFile(path, std::string_view())) return 0;
  }
  for (size_t at = 0; at < bytes.size() && records_.size() < kMaxRecords; at += kRecordSize) {
    std::array<char, kRecordSize> r{};
    std::memcpy(r.data(), bytes.data() + at, std::min(kRecordSize, bytes.size() - at));
    records_.push_back(r);
  }
  path_ = path;
  return 1;
}

int CGuildHistory::Add(std::string_view name) {
  if (path_.empty() || records_.size() >= kMaxRecords) return 0;
  records_.push_back(MakeRecord(name));
  std::string out;
  out.reserve(records_.size() * kRecordSize);
  for (const auto& r : records_) out.append(r.data(), r.size());
  if (!platform::ReplaceFile(path_, out)) {
    records_.pop_back();
    return 0;
  }
  return 1;
}

bool CGuildHistory::Contains(std::string_view name) const {
  auto wanted = MakeRecord(name);
  std::string_view w = platform::FieldText(wanted.data(), wanted.size());
  for (const auto& r : records_)
    if (platform::CompareNoCase(platform::FieldText(r.data(), r.size()), w) == 0) return true;
  return false;
}

std::string CGuildHistory::Name(size_t index) const {
  if (index >= records_.size()) return std::string();
  return std::string(platform::FieldText(records_[index].data(), kRecordSize));
}

}  // namespace mendrel

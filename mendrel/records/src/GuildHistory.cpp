/*
 * Keeps a list of names in memory and in a file of fixed-size records. Load must succeed first,
 * since it sets the path that Add writes to. Add rewrites the whole file, and Contains and Name
 * read only the memory copy.
 */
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
  // find gives npos when there is no NUL, and min turns that into the full length.
  name = name.substr(0, std::min(name.size(), name.find('\0')));
  platform::CopyCp949(r.data(), r.size(), name);
  return r;
}
}  // namespace

int CGuildHistory::Load(const std::string& path) {
  m_records.clear();
  m_path.clear();
  std::string bytes;
  if (!platform::ReadWholeFile(path, bytes)) {
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) return 0;  // there, but unreadable
    // A missing file is created empty, so a first run starts with an empty history.
    if (!platform::ReplaceFile(path, std::string_view())) return 0;
  }
  for (size_t at = 0; at < bytes.size() && m_records.size() < kMaxRecords; at += kRecordSize) {
    std::array<char, kRecordSize> r{};
    // A short last record is padded with zeros from the fresh array.
    std::memcpy(r.data(), bytes.data() + at, std::min(kRecordSize, bytes.size() - at));
    m_records.push_back(r);
  }
  m_path = path;
  return 1;
}

int CGuildHistory::Add(std::string_view name) {
  if (m_path.empty() || m_records.size() >= kMaxRecords) return 0;
  m_records.push_back(MakeRecord(name));
  std::string out;
  out.reserve(m_records.size() * kRecordSize);
  for (const auto& r : m_records) out.append(r.data(), r.size());
  if (!platform::ReplaceFile(m_path, out)) {
    // Takes the name back out so that memory still matches the file.
    m_records.pop_back();
    return 0;
  }
  return 1;
}

bool CGuildHistory::Contains(std::string_view name) const {
  // The wanted name is cut just as Add cuts it, so an overlong name still matches its stored form.
  auto wanted = MakeRecord(name);
  std::string_view w = platform::FieldText(wanted.data(), wanted.size());
  for (const auto& r : m_records)
    if (platform::CompareNoCase(platform::FieldText(r.data(), r.size()), w) == 0) return true;
  return false;
}

std::string CGuildHistory::Name(size_t index) const {
  if (index >= m_records.size()) return std::string();
  return std::string(platform::FieldText(m_records[index].data(), kRecordSize));
}

}  // namespace mendrel

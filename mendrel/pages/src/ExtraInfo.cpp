/*
 * Fills the apprentice, friend and skill lists from a character record and edits that record in
 * place, by zeroing entries or by importing apprentices from a file. The record is borrowed, not
 * copied, so it must stay alive until another one or null is shown. The lists are snapshots whose
 * rows carry the index of their record entry, so a change ends by showing the record again.
 * Changes and file transfer need a level that MenuAllowed() accepts.
 */
#include "mendrel/pages/ExtraInfo.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

#include "mendrel/data/Table.h"
#include "mendrel/records/CharData.h"
#include "platform/File.h"
#include "platform/Text.h"
#include "platform/Time.h"

namespace mendrel::pages {
namespace {

// Pairs of label and pattern are separated by single bars, and a double bar closes the filter.
const char* const kFilterExport = "Export Apprentice File (*.apr)|*.apr|Export Apprentice Count File (*.apc)|*.apc||";
const char* const kFilterImport = "Import Apprentice File (*.apr)|*.apr|Import Apprentice Count File (*.apc)|*.apc||";

std::string Utf8Field(const char* field, size_t width) {
  return platform::Cp949ToUtf8(platform::FieldText(field, width));
}

std::string LocalTime(uint32_t seconds) {
  return platform::FormatLocalTime(static_cast<std::time_t>(seconds), "%y-%m-%d %H:%M:%S");
}

// The text after the last dot of the file name, as typed (case kept).
std::string Extension(const std::string& path) {
  size_t slash = path.find_last_of('/');
  size_t dot = path.find_last_of('.');
  // A dot before the last slash belongs to a folder, so "/a.b/file" has no extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string();
  return path.substr(dot + 1);
}

}  // namespace

const std::vector<CExtraInfo::Column>& CExtraInfo::ApprenticeColumns() {
  static const std::vector<Column> c = {{"Name", 100}, {"Level", 50}, {"Relation", 70},
                                        {"fp", 50},    {"ofp", 50},   {"me", 120}};
  return c;
}
const std::vector<CExtraInfo::Column>& CExtraInfo::FriendColumns() {
  static const std::vector<Column> c = {{"Name", 100}};
  return c;
}
const std::vector<CExtraInfo::Column>& CExtraInfo::SkillColumns() {
  static const std::vector<Column> c = {{"Skill ID", 50}, {"Skill Name", 100}, {"Skill Point", 100}};
  return c;
}

void CExtraInfo::Show(CHARDATA* record, mendrel::CTable* table) {
  // Cleared before the null check, so showing no record empties the lists.
  m_apprentices.clear();
  m_friends.clear();
  m_skills.clear();
  m_record = record;
  if (!record) return;
  for (int i = 0; i < kCharApprentices; ++i) {
    // Empty apprentice slots are listed too. The relation is not stored in the entry but follows
    // from its position, and a link of 0 or less shows "broken" instead.
    const APPRENTICE& a = record->apprentices[i];
    m_apprentices.push_back(Row{{Utf8Field(a.name, sizeof a.name), std::to_string(a.level),
                                 a.link <= 0 ? std::string("broken") : std::string(kApprenticeRelations[i]),
                                 std::to_string(a.fp), std::to_string(a.ofp), LocalTime(a.me)},
                                i});
  }
  // Limits the message to one per call, however many skills are unknown. Without a table each used
  // skill counts as unknown.
  bool said = false;
  auto skill = std::make_unique<SSkill>();  // 2.5 KB: off the stack
  for (int i = 0; i < kCharSkills; ++i) {
    int32_t id = record->skillId[i];
    if (id == 0) continue;
    std::string name = "(Undefined Skill)";
    if (table && table->FindSkill(id, skill.get())) {
      name = Utf8Field(skill->name, sizeof skill->name);
    } else if (!said) {
      said = true;
      m_prompt.MessageBox("Not found skill(version check)", "Error", BUTTONS_OK);
    }
    // Empty skill slots are skipped, so row and slot can differ: with slots 0 and 2 in use, row 1
    // carries index 2. Delete() relies on that index.
    m_skills.push_back(Row{{std::to_string(id), name, std::to_string(record->skillPoint[i])}, i});
  }
  for (int i = 0; i < kCharFriends; ++i)
    if (record->friends[i][0]) m_friends.push_back(Row{{Utf8Field(record->friends[i], 15)}, i});
}

bool CExtraInfo::Delete(const std::vector<int>& rows, int level, mendrel::CTable* table) {
  if (!MenuAllowed(level) || !m_record) return false;
  const std::vector<Row>* list = m_mode == kModeApprentice ? &m_apprentices
                                 : m_mode == kModeFriend   ? &m_friends
                                 : m_mode == kModeSkill    ? &m_skills
                                                           : nullptr;
  if (!list) return false;
  bool changed = false;
  for (int r : rows) {
    // Row numbers refer to the lists as last shown. These are rebuilt only after the loop, so
    // deleting one row does not shift the others.
    if (r < 0 || static_cast<size_t>(r) >= list->size()) continue;
    int i = (*list)[r].index;
    switch (m_mode) {
      case kModeApprentice: std::memset(&m_record->apprentices[i], 0, sizeof(APPRENTICE)); break;
      case kModeFriend: std::memset(m_record->friends[i], 0, 15); break;
      case kModeSkill:
        m_record->skillId[i] = 0;
        m_record->skillPoint[i] = 0;
        break;
    }
    changed = true;
  }
  Show(m_record, table);
  return changed;
}

void CExtraInfo::Export(int markedRow, int level) {
  if (!MenuAllowed(level) || m_mode != kModeApprentice || !m_record) return;
  FileDialogSpec spec;
  spec.save = true;
  spec.filter = kFilterExport;
  std::string path = m_prompt.ChooseFile(spec);
  if (path.empty()) return;
  std::string bytes;
  // Exactly "apr" writes the whole array; other endings write one entry and therefore need a
  // marked row.
  if (Extension(path) == "apr") {
    // The entries are written as they lie in memory, so a change to the APPRENTICE layout would
    // change the file format as well.
    bytes.assign(reinterpret_cast<const char*>(m_record->apprentices), kAprSize);
  } else {
    if (markedRow < 0 || markedRow >= kCharApprentices) {
      m_prompt.MessageBox("Select the apprentice to export first; the file was not written.", "", BUTTONS_OK);
      return;
    }
    bytes.assign(reinterpret_cast<const char*>(&m_record->apprentices[m_apprentices[markedRow].index]), kApcSize);
  }
  if (!platform::ReplaceFile(path, bytes)) m_prompt.MessageBox("Export failed, try again.", "", BUTTONS_OK);
}

void CExtraInfo::Import(int level, const std::function<bool(int*)>& askPosition, mendrel::CTable* table) {
  if (!MenuAllowed(level) || !m_record) return;
  // In the other modes no file is asked for; the lists are only refreshed.
  if (m_mode != kModeApprentice) {
    Show(m_record, table);
    return;
  }
  FileDialogSpec spec;
  spec.filter = kFilterImport;
  std::string path = m_prompt.ChooseFile(spec);
  if (path.empty()) return;
  std::string bytes;
  if (!platform::ReadWholeFile(path, bytes)) return;
  if (Extension(path) == "apr") {
    // The size must match before the copy below, which reads kAprSize bytes without looking at the
    // string's length. The 256 bytes are eight entries of 32 bytes each.
    if (bytes.size() != kAprSize) {
      m_prompt.MessageBox("Import failed: an apprentice file holds exactly 256 bytes. Nothing was changed.", "",
                          BUTTONS_OK);
      return;
    }
    std::memcpy(m_record->apprentices, bytes.data(), kAprSize);
  } else {
    if (bytes.size() != kApcSize) {
      m_prompt.MessageBox("Import failed: an apprentice count file holds exactly 32 bytes. Nothing was changed.", "",
                          BUTTONS_OK);
      return;
    }
    int position = 0;
    // The position is asked for only after the file has proved to have the right size, and
    // declining leaves the record unchanged.
    if (!askPosition || !askPosition(&position)) return;
    if (position < 0 || position >= kCharApprentices) {
      m_prompt.MessageBox("The position must be from 0 (Master) to 7 (Big Master). Nothing was changed.", "",
                          BUTTONS_OK);
      return;
    }
    std::memcpy(&m_record->apprentices[position], bytes.data(), kApcSize);
  }
  Show(m_record, table);
}

}  // namespace mendrel::pages

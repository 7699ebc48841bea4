// What the character sheet's "Extra Info" page decides: the rows of its
// apprentice, skill and friend lists for a character record, and the
// deletions, exports and imports an Editor or Director makes on them. It
// works on the record in place; the character page stores the record whole.
//
// A deletion acts on the rows of the list its menu was opened on, nothing
// else. An export settles what it writes before it touches the file, and
// replaces the file whole; an import checks the file's size before it takes
// a byte of it, so a damaged file changes nothing.
//
// User-interface thread only.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "mendrel/pages/ToolPrompt.h"

namespace mendrel {
class CTable;
struct CHARDATA;
}  // namespace mendrel

namespace mendrel::pages {

class CExtraInfo {
 public:
  // The list the last popup menu was opened on; none until the first.
  enum ListMode { kModeNone = 0, kModeApprentice = 1, kModeFriend = 2, kModeSkill = 3 };

  struct Row {
    std::vector<std::string> columns;  // UTF-8, in the list's column order
    int index;                         // the entry's place in the record's array
  };

  // Column captions and widths (pixels) of the three lists.
  struct Column {
    const char* caption;
    int width;
  };
  static const std::vector<Column>& ApprenticeColumns();
  static const std::vector<Column>& FriendColumns();
  static const std::vector<Column>& SkillColumns();

  // Files of the apprentice block (eight entries) and of one entry.
  static constexpr size_t kAprSize = 256;
  static constexpr size_t kApcSize = 32;

  // The menu opens for Editors and Directors only.
  static bool MenuAllowed(int level) { return level >= 3; }

  explicit CExtraInfo(IToolPrompt& prompt) : m_prompt(prompt) {}

  // Refills the rows from the record and keeps it for the later actions.
  // An id the skill table lacks is listed as "(Undefined Skill)" and said
  // once per fill ("Not found skill(version check)").
  void Show(CHARDATA* record, mendrel::CTable* table);
  const std::vector<Row>& Apprentices() const { return m_apprentices; }
  const std::vector<Row>& Friends() const { return m_friends; }
  const std::vector<Row>& Skills() const { return m_skills; }
  CHARDATA* Record() const { return m_record; }

  void SetMode(int mode) { m_mode = mode; }
  int Mode() const { return m_mode; }

  // "Delete": empties the entries of the selected rows (positions in the
  // current mode's list) and refills. Nothing below level 3. True when
  // something was deleted.
  bool Delete(const std::vector<int>& selectedRows, int level, mendrel::CTable* table);
  // "Export" (apprentice mode only): asks for the file; "apr" (exactly)
  // writes the whole block, any other name the entry of the marked row
  // (-1: none, which is refused before any file is touched).
  void Export(int markedRow, int level);
  // "Import" (apprentice mode; any other mode only refills): asks for the
  // file; "apr" takes a 256-byte file over the block, any other name a
  // 32-byte file over the entry at the position askPosition gives (0 to 7;
  // false from it ends the import). Refills after.
  void Import(int level, const std::function<bool(int* position)>& askPosition, mendrel::CTable* table);

 private:
  IToolPrompt& m_prompt;
  CHARDATA* m_record = nullptr;
  int m_mode = kModeNone;
  std::vector<Row> m_apprentices, m_friends, m_skills;
};

}  // namespace mendrel::pages

// What the "Guild" page decides: fetching a guild directly from a game
// server or from the backup server's archive, showing its base values,
// members and notices, making a guild, storing it back or into a ".gld"
// file, remembering in "History.dat" the guilds looked at before, and the
// member list's editing (insert by name, delete, dropped ".chr" files, the
// jump to a member's character, the clipboard text). It works on the tool's
// working guild record. The window (CGuildPage) copies its controls into the
// fields before a command and shows the fields, rows and switches after it.
// User-interface thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "mendrel/records/GuildData.h"
#include "mendrel/records/GuildHistory.h"

namespace mendrel::pages {

// One row of the member list: the slot it shows and its four columns (UTF-8).
struct GuildMemberRow {
  int slot;
  std::string name, className, level, position;
};
// One row of the notice list: the notice it shows, the text and the writer.
struct GuildNoticeRow {
  int notice;
  std::string text, writer;
};

// The editable values of the page, as the controls hold them (UTF-8).
struct GuildPageFields {
  int server = -1;           // selection of the server combo
  std::string serverName;    // its text
  std::string guildName;     // "Guild Name": the guild to find or to make
  std::string name;          // "Name" (read-only)
  std::string creationTime;  // "Creation Time" (read-only)
  std::string gold, nonpayment, nonpaymentValue, guildCode, unionCode;
  std::string referenced;  // "Referenced" or "None" after a direct find
  int dataListSelection = -1;
};

// What the union button opens: the union dialog of this server and union.
struct UnionTarget {
  std::string serverName;  // UTF-8
  uint32_t unionCode;
};

class CGuildPageLogic {
 public:
  // The lowest operator level that may store anything.
  static constexpr int kStoreLevel = 3;

  // `guild` is the working guild record; it outlives the page.
  explicit CGuildPageLogic(GUILDDATA& guild);
  CGuildPageLogic(const CGuildPageLogic&) = delete;
  CGuildPageLogic& operator=(const CGuildPageLogic&) = delete;

  // The server combo (game servers of the data list: no "!" or "@" names,
  // first one selected), Direct mode, the history file (a local path), the
  // store buttons by level, and the values of the working record.
  void Init(const std::string& historyPath);

  GuildPageFields fields;
  std::vector<std::string> servers;   // the server combo's entries
  std::vector<std::string> dataList;  // the "Data List" combo's entries
  std::vector<GuildMemberRow> members;
  std::vector<GuildNoticeRow> notices;
  bool backupMode = false;
  bool saveEnabled = false;  // "(&S)Save" (and "New", the drop)
  // Caption of the find button: "Search" in Direct mode, "(&G)Get List" in Backup mode.
  std::string FindCaption() const { return backupMode ? "(&G)Get List" : "Search"; }

  // Asks for a text in the input dialog (prompt as shown, "" for none);
  // false when the operator cancelled. The window sets it; tests script it.
  std::function<bool(const std::string& prompt, std::string& text)> askText;
  // Enables or disables a control by its number while a request runs
  // (1101 the find button, 1012 "(&S)Save", 1105 "SetOwner", 1108 "Apply").
  std::function<void(int control, bool enabled)> enableControl;

  // Commands of the page's controls.
  void OnBackupMode();
  void OnDirectMode();
  void OnFind();
  void OnSelectBackupEntry(int index);
  void OnSave();
  void OnSaveFile();
  void OnLoadFile();
  void OnNewGuild();
  // The union dialog to open, after the controls were read.
  UnionTarget OnUnion() const;

  // Member editing. Rows are indexes into `members`.
  void OnInsertMember(int markedRow);
  void OnDeleteMember(const std::vector<int>& selectedRows);
  void OnDropFiles(const std::vector<std::string>& paths);
  void OnMemberDblClk(int selectedRow);
  // The clipboard text of the selected rows while Ctrl is held: one
  // "name\tlevel\r\n" line each, in list order; "" without Ctrl.
  std::string OnMemberKeyDown(bool ctrl, const std::vector<int>& selectedRows) const;

  // Refills the member list, and unless `membersOnly` also the base values
  // and the notices, from the working record.
  void ShowGuild(bool membersOnly);
  // Writes the editable values back into the working record.
  void StoreFields();

  const CGuildHistory& History() const { return m_history; }

 private:
  // What a request calls to disable control `id` and enable it again.
  std::function<void(bool)> Button(int id);
  bool MayStore();
  bool FetchBackupList();
  void FetchDirect();

  GUILDDATA& m_guild;
  CGuildHistory m_history;
  std::vector<std::string> m_backupPaths;  // the entries' paths, parallel to dataList (CP949)
};

// The tool's working guild record (ToolState's block, zero at start-up).
GUILDDATA& WorkingGuild();

// The game servers of the data list, in list order (UTF-8 names).
std::vector<std::string> GameServerNames();

}  // namespace mendrel::pages

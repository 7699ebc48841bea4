// What the "Castle" page decides: fetching a castle record by its number,
// showing the owner, the siege application, the taxes and the eight list
// entries, setting or moving the owner, recording, skipping or clearing a
// siege application, and storing the record back. The window (CDlgCastle)
// copies its controls into the fields before a command and shows the
// fields after it. User-interface thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "mendrel/pages/GuildPage.h"
#include "mendrel/records/CastleData.h"

namespace mendrel::pages {

struct CastleListRow {
  std::string name, master;  // UTF-8
};

class CDlgCastleLogic {
 public:
  // Entries of the tax combos: 0..100 for potion, weapon and warp, -100..100
  // for the weight tax; an entry's index is its number (plus 100 for weight).
  static constexpr int kTaxEntries = 101;
  static constexpr int kWeightEntries = 201;

  CDlgCastleLogic();

  // The server combo, Direct mode, a zeroed record, every tax combo on 0,
  // "(&S)Save" by level.
  void Init();

  int server = -1;
  std::string serverName;  // UTF-8
  std::vector<std::string> servers;
  std::string castleNumber;  // "Castle Zone" as typed
  bool backupMode = false;
  bool saveEnabled = false;
  std::string FindCaption() const { return backupMode ? "(&G)Get List" : "Search"; }
  // Shown values.
  std::string ownerText, siegeText, gold;
  // Selected entry of each tax combo, -1 for none.
  int potion = 0, weapon = 0, warp = 0, weight = 100;
  std::vector<CastleListRow> list;

  // Asks for a guild name (see CGuildPageLogic::askText).
  std::function<bool(const std::string& prompt, std::string& text)> askText;
  // Enables or disables a control by its number while a request runs
  // (1101 the find button, 1012 "(&S)Save", 1105 "SetOwner", 1108 "Apply").
  std::function<void(int control, bool enabled)> enableControl;

  void OnBackupMode() { backupMode = true; }
  void OnDirectMode() { backupMode = false; }
  void OnFind();
  void OnSave();
  void OnSetOwner();
  void OnApply();
  void OnMoveToOwner();
  void OnSkip();
  void OnClear();
  UnionTarget OnOwnerUnion() const { return {serverName, m_castle.ownerUnion}; }
  UnionTarget OnApplicantUnion() const { return {serverName, m_castle.applicantUnion}; }

  void ShowCastle();
  // The gold and the taxes from the controls into the record. A combo
  // without a selection keeps the record's value, and so does a gold field
  // still as ShowCastle left it.
  void StoreTax();

  const CASTLEDATA& Castle() const { return m_castle; }
  CASTLEDATA& Castle() { return m_castle; }

 private:
  // What a request calls to disable control `id` and enable it again.
  std::function<void(bool)> Button(int id);
  bool FetchGuild(const char* prompt, int control, GUILDDATA& guild);

  CASTLEDATA m_castle;
  std::string m_shownGold;  // the gold text ShowCastle made
};

}  // namespace mendrel::pages

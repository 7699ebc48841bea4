// What the "Character" page decides (window: CCharacterPage), for every
// operator level: fetching a character directly from a game server or from
// the backup server's archive into the working character record, with the
// growth records of the growth items among its 120 slots and its connected
// state; storing it back with those growth records; ".chr" files (save,
// load, drop); clearing its connected state; and the jumps the sheet asks
// for. The window copies its controls into `fields` before a command and
// shows the fields and lists after it.
//
// The growth list only ever holds records whose serials stand in the
// record's slots, so nothing of an earlier character is stored under this
// one. A store is reported done only when the server answered it with a
// length of 0 or more; "Save Chr" needs level 3, checked here as well as by
// the button. User-interface thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/LinkedList.h"
#include "mendrel/pages/CharSheet.h"
#include "mendrel/records/CharData.h"
#include "mendrel/records/ItemData.h"

namespace mendrel::pages {

class CToolState;

// Controls a command disables while its exchange runs.
enum CharacterControl : int {
  IDC_CHAR_GET_LIST = 1011,
  IDC_CHAR_SAVE = 1012,
  IDC_CHAR_SAVE_FILE = 1013,
  IDC_CHAR_LOAD_FILE = 1014,
  IDC_CHAR_RELEASE = 1098,
};

// The lowest operator level that may store a character.
constexpr int kCharacterStoreLevel = 3;
constexpr const char* kCharacterWrongSize = "Wrong character size(Broken)";
constexpr const char* kCharacterNotStored = "Save failed: the character was not stored.";

// The working character record of the tool's state, as the record it is.
CHARDATA& WorkingRecord(CToolState& state);

struct CharacterPageFields {
  int server = -1;        // selection of the game server combo (1004)
  std::string character;  // 1001 (UTF-8)
  std::string connected;  // 1068
  int backupEntry = -1;   // selection of the "Data List" combo (1005)
};

class CCharacterPageLogic {
 public:
  explicit CCharacterPageLogic(CToolState& state);
  ~CCharacterPageLogic();
  CCharacterPageLogic(const CCharacterPageLogic&) = delete;
  CCharacterPageLogic& operator=(const CCharacterPageLogic&) = delete;

  // Window creation: the server combo (first entry), Direct mode, an empty
  // growth list, "Save Chr" by the operator's level, and the record's
  // "Inventory" and "Stash" areas registered with the item buffer (removed
  // again when the logic ends).
  void Init();
  // "Save Chr" and the item functions by the level of the operator now
  // logged in.
  void OnLogin();

  CharacterPageFields fields;
  std::vector<std::string> servers;   // the server combo (UTF-8)
  std::vector<std::string> dataList;  // the "Data List" combo (UTF-8)
  bool backupMode = false;
  bool saveEnabled = false;
  std::string SearchCaption() const { return backupMode ? "(&G)Get List" : "(&G)Search"; }

  std::function<void(int control, bool enabled)> enableControl;

  void OnGetList();
  void OnSelectBackupEntry();
  void OnBackupMode();
  void OnDirectMode();
  void OnSave();
  void OnSaveFile();
  void OnLoadFile();
  // Local paths of files dropped on the page: the first one is loaded when
  // it is a ".chr" file of exactly 10,240 bytes.
  void OnDropFiles(const std::vector<std::string>& paths);
  void OnRelease();
  // A jump to this page: server entry, search text (CP949), then Direct and
  // the search as for a click.
  void OnJump(int32_t server, const std::string& name);

  CCharSheet& Sheet() { return m_sheet; }
  CHARDATA& Record();
  std::vector<GROWTHITEM>& GrowthList() { return m_growth; }
  // Drops the growth records whose serials stand in no growth item slot of
  // the record, keeping the others in slot order.
  void PruneGrowthList();

 private:
  bool ServerName(std::string* cp949) const;
  void Enable(int control, bool on) {
    if (enableControl) enableControl(control, on);
  }
  void Show();
  bool LoadFile(const std::string& path);
  void FetchDirect(const std::string& name, const std::string& server);
  void FetchBackupList(const std::string& name, const std::string& server);
  void OnSheetJump(int target, const std::string& name);

  CToolState& m_state;
  CCharSheet m_sheet;
  std::vector<std::string> m_serverNames;  // CP949, parallel to servers
  std::vector<GROWTHITEM> m_growth;
  CLinkedList m_backupList;   // REQUEST_LIST_ITEM, parallel to dataList
  bool m_registered = false;  // the record's areas are the item buffer's
};

}  // namespace mendrel::pages

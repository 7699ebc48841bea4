// What the "Account" page decides, apart from its blocking area
// (BlockArea.h): fetching an account directly from a game server (with the
// growth items of its stash and its connected state) or from the backup
// server's archive, the four character slots, the stash gold, storing the
// account back with the growth items that stand in its stash, ".acc" files
// (save, load, drop), clearing a stuck connected state, the jump to a
// character, and the make-account dialog's "Make". The page keeps its record
// in a CAccountData created with the page's window and destroyed with it.
// The window (CAccountPage) copies its controls into `fields` before a
// command and shows the fields, rows and switches after it.
// User-interface thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/LinkedList.h"
#include "mendrel/pages/InventoryPage.h"
#include "mendrel/records/AccountData.h"
#include "mendrel/records/ItemData.h"

namespace mendrel::pages {

// Controls a command disables while its exchange runs.
enum AccountControl : int {
  IDC_ACCOUNT_GET_LIST = 1011,
  IDC_ACCOUNT_INSERT = 1031,
  IDC_ACCOUNT_REFRESH = 1038,
  IDC_ACCOUNT_SAVE = 1034,
  IDC_ACCOUNT_RELEASE = 1098,
  IDC_ACCOUNT_MAKE = 1033,
};

// One row of the slot list (UTF-8): a free slot shows "None" and nothing else.
struct AccountSlotRow {
  std::string name, className, level;
};

// The page's values as its controls hold them (UTF-8).
struct AccountPageFields {
  int server = -1;         // selection of the game server combo (1004)
  std::string account;     // 1002: the account to fetch
  std::string gold = "0";  // 1025: unsigned decimal
  std::string connected;   // 1068: CR LF between lines
  int backupEntry = -1;    // selection of the "Data List" combo (1005)
  int selectedRow = -1;    // first selected row of the slot list
  int markedRow = -1;      // row with the selection mark
};

// The lowest operator level that may store an account, make one, or block.
constexpr int kAccountStoreLevel = 3;
constexpr const char* kAccountBufferEmpty = "Account buffer is empty";
// Account names are typed into fields that the records and the block entry
// hold in 15 bytes (16 with the NUL); a longer name would name another account.
constexpr const char* kAccountNameTooLong = "Account name is too long (at most 15 bytes).";
// Said when a command needs a higher operator level than the one logged in.
constexpr const char* kAccessDenied = "Access denied.";

// The game servers of the data list: the [ServerList] names that begin with
// neither "!" nor "@", in file order (CP949, as the list holds them).
std::vector<std::string> AccountServerNames();
// The account name of a field (UTF-8) as the wire and the records carry it
// (CP949); false with a message box when it does not fit 15 bytes.
bool AccountNameFromField(const std::string& utf8, std::string* cp949);

class CAccountPageLogic {
 public:
  CAccountPageLogic();
  ~CAccountPageLogic();
  CAccountPageLogic(const CAccountPageLogic&) = delete;
  CAccountPageLogic& operator=(const CAccountPageLogic&) = delete;

  // Window creation: the server combo, Direct mode, the record holder,
  // "Save Acc" by the operator's level, and the inventory over the stash,
  // registered once with the item buffer (when there is one) as "Common".
  // False when the holder cannot be had.
  bool Init();
  // Window destruction: the stash leaves the item buffer, then the holder
  // and both lists are freed.
  void Destroy();

  AccountPageFields fields;
  std::vector<std::string> servers;   // the server combo's entries (UTF-8)
  std::vector<std::string> dataList;  // the "Data List" combo's entries (UTF-8)
  AccountSlotRow rows[kAccountCharacterSlots];
  bool backupMode = false;
  bool saveEnabled = false;  // "Save Acc"
  std::string FindCaption() const { return backupMode ? "(&G)Get List" : "Search"; }

  // The input dialog ("Please input the character name"); false on Cancel.
  // The window sets it; tests script it.
  std::function<bool(const std::string& prompt, std::string& text)> askText;
  // Enables or disables a control (AccountControl) around an exchange.
  std::function<void(int control, bool enabled)> enableControl;
  // The stash or the growth list changed: the inventory page redraws.
  std::function<void()> itemsChanged;

  // Commands of the page's controls.
  void OnGetList();
  void OnSelectBackupEntry();
  void OnBackupMode();
  void OnDirectMode();
  void OnInsertCharacter();
  void OnDeleteCharacter();
  void OnRefreshCharacter();
  void OnSaveAccount();
  void OnSaveFile();
  void OnLoadFile();
  // Files dropped on the page (local paths): the first one is loaded when it
  // is an ".acc" file.
  void OnDropFiles(const std::vector<std::string>& paths);
  void OnRelease();
  void OnMoveToCharacter();
  // Rebuilds the rows and the gold field from the record.
  void FillCharacterList();

  CAccountData& Holder() { return m_account; }
  // The inventory page's logic over the stash ("Common"); null before Init.
  CInvenData* Inventory() { return m_inven; }
  // The window's inventory page to show the stash in, given before Init
  // (it outlives the page's logic); without one the logic keeps its own.
  void UseInventory(CInvenData* inven) { m_inven = inven; }
  // The growth items of the last direct fetch, and those the item buffer
  // placed into the stash since; the inventory page appends to it.
  std::vector<GROWTHITEM>& GrowthList() { return m_growth; }
  // Of the growth list, the records that belong to an item standing in the
  // stash now, in stash order: only those are stored with the account.
  std::vector<GROWTHITEM> GrowthItemsOfStash() const;

 private:
  bool ServerName(std::string* cp949) const;
  // A character's name, class and level as the game server reports them.
  struct CharacterSummary {
    std::string name;
    uint8_t cls = 0;
    uint8_t level = 0;
  };
  // Asks the selected game server for the summary of `name`, with `button`
  // disabled while it waits; false, told to the operator, when the server
  // cannot be reached or its answer is no summary.
  bool FetchSummary(const std::string& name, int button, CharacterSummary* summary);
  void Enable(int control, bool on) {
    if (enableControl) enableControl(control, on);
  }
  void LoadFile(const std::string& path);
  void FetchBackupList(const std::string& account);
  void FetchDirect(const std::string& account);

  CAccountData m_account;
  bool m_created = false;
  std::vector<GROWTHITEM> m_growth;
  CLinkedList m_backupList;  // REQUEST_LIST_ITEM, parallel to dataList
  std::unique_ptr<CInvenData> m_ownInven;
  CInvenData* m_inven = nullptr;
};

// The make-account dialog: a server (its combo: the game servers, sorted),
// an account name, "Make".
class CAccountMakeLogic {
 public:
  // The combo's entries (UTF-8, sorted) with the first one selected.
  void Init();
  std::vector<std::string> servers;
  std::string serverText;  // the combo's text (UTF-8): a listed name or one typed
  std::string account;     // UTF-8
  std::function<void(bool enabled)> enableMake;

  // Makes the account on the server unless it exists there: "OK" or "Error".
  void OnMake();
};

}  // namespace mendrel::pages

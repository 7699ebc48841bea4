// The item creation wizard: what its four dialogs decide, and the state
// machine that leads the operator through them and completes the item.
//   CItemPicker     the item picker (window: CDlgItemList), one per process
//   CItemOptions    the option page (window: CDlgItemOption)
//   CGrowthOptions  the growth page (window: CDlgItemWizard)
//   CInputNumber    the amount input (window: CDlgInput2, InputDlg.h)
// CItemWizard runs the dialogs through IItemWizardDialogs (the window's
// modal dialogs, or a test's script) and works on a copy of the item and of
// its growth record: only a completed run writes them back, so a Cancel or a
// dialog left half way changes nothing.
//
// User-interface thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "mendrel/data/StringTable.h"
#include "mendrel/data/Table.h"
#include "mendrel/pages/InputDlg.h"
#include "mendrel/pages/ToolPrompt.h"
#include "mendrel/records/ItemData.h"

namespace mendrel::pages {

// How each wizard dialog ends.
enum WizardResult : int { WIZARD_CREATE = 1, WIZARD_CANCEL = 2, WIZARD_NEXT = 6, WIZARD_PREV = 6 };

// The item picker: chooses the base item from the item table. Its current
// base item, search text and sort direction carry over from run to run.
class CItemPicker {
 public:
  enum SearchMode { BY_NAME = 0, BY_ID = 1 };
  explicit CItemPicker(CTable& table, IToolPrompt& prompt) : m_Table(table), m_Prompt(prompt) {}

  // Opening: the table's records by id ascending; the mode becomes by name;
  // the rows are filled at once when the search text is not empty.
  void Open();
  // "Find": the rows from the table in its order that match the search text.
  // By id, a text that is no item id (0 to 32767) is refused with a message
  // and leaves no rows.
  void Find();
  // Typing in the search text: the first row whose name begins with it, -1
  // when none (the window selects and shows it). The text is kept.
  int TypeSearch(const std::string& utf8);
  // "&>": the next row after the one marked last whose name begins with the
  // search text, from the start when nothing follows; -1 when none.
  int SearchOn();
  // A column header click (0 name, 1 id, 2 type): ascending at the first
  // click of the dialog's life, then by turns.
  void SortByColumn(int column);
  // Selecting a row: it becomes the current base item; returns its description.
  std::string SelectRow(int row);
  // "&Next": WIZARD_NEXT with a selected row; else "Please select item." and 0
  // (the dialog stays open).
  int Next(int selectedRow);

  void SetSearchText(const std::string& utf8) { m_Search = utf8; }
  const std::string& SearchText() const { return m_Search; }
  void SetMode(SearchMode m) { m_Mode = m; }
  SearchMode Mode() const { return m_Mode; }
  const std::vector<const BASEITEM*>& Rows() const { return m_Rows; }
  // A row's three column texts (UTF-8).
  std::string RowText(int row, int column) const;
  BASEITEM& Base() { return m_Base; }
  const BASEITEM& Base() const { return m_Base; }
  void SetBase(const BASEITEM& b) { m_Base = b; }

 private:
  CTable& m_Table;
  IToolPrompt& m_Prompt;
  BASEITEM m_Base{};
  std::string m_Search;
  SearchMode m_Mode = BY_NAME;
  bool m_bSortAscending = true;
  int m_nMarked = -1;
  std::vector<const BASEITEM*> m_Sorted;  // the item table as the dialog sorted it
  std::vector<const BASEITEM*> m_Rows;
};

// The option page: up to eight options with their values, the grade and
// the colour. Writes into the item it was given by SetItem.
class CItemOptions {
 public:
  enum ValueMode { VALUE_MINIMUM = 0, VALUE_AVERAGE = 1, VALUE_MAXIMUM = 2, VALUE_KEEP = 4 };
  struct ColorEntry {
    uint32_t id;
    std::string text;  // UTF-8
  };

  CItemOptions(CTable& table, CStringTable* colors, IToolPrompt& prompt)
      : m_Table(table), m_pColors(colors), m_Prompt(prompt) {}

  // Empties the eight places and values; sets the item id and level centre.
  void SetBaseItem(int id, int levelCentre);
  // Empties the places, takes the item's id, level centre 0, fills the places
  // from the item's options and values, and remembers the item.
  void SetItem(ITEMDATA* item);
  // Opening: the offered list (not for a growth item), a special item's
  // fixed options, the value mode applied, the colour list.
  void Open();
  // The insertion rule; shows "Already insert option." for an option of a
  // group already chosen. True when the option went into a place.
  bool Insert(const OPTIONS& option);
  // "&Insert ->" with the offered row selected (-1: "Please select item.").
  bool InsertOffered(int row);
  // "&Delete": empties the place shown in row `chosenRow` of the chosen list.
  void DeleteChosen(int chosenRow);
  // Selecting a chosen row: the values offered (minimum to maximum), the
  // index of the place's value among them (else 0), and the info text.
  struct PlaceInfo {
    std::vector<int> values;
    int selected = 0;
    std::string text;
  };
  PlaceInfo SelectChosen(int chosenRow) const;
  void SetChosenValue(int chosenRow, int value);
  // "Mi&nimum", "&Average", "&Maximum": the mode, applied to every place.
  void SetValueMode(int mode);
  // A column header click (0 name, 1 id) of the offered list.
  void SortByColumn(int column);
  // Typing in the search text / "&>", as in the picker, over the offered rows.
  int TypeSearch(const std::string& utf8);
  int SearchOn();
  // "&Create": writes the places, grade and colour into the item; WIZARD_CREATE.
  int Create();

  // The offered rows (UTF-8 name without a leading blank, id) and the chosen rows.
  const std::vector<const OPTIONS*>& Offered() const { return m_Offered; }
  std::string OfferedName(int row) const;
  std::vector<std::string> ChosenNames() const;
  const std::vector<ColorEntry>& Colors() const { return m_ColorEntries; }
  bool OfferedEnabled() const { return !IsGrowthItemId(m_nItemId); }

  int m_nGradeIndex = 0;
  int m_nColorPos = 0;
  int m_nValueMode = VALUE_AVERAGE;
  const OPTIONS& Place(int i) const { return m_Places[i]; }
  int16_t Value(int i) const { return m_Values[i]; }
  int ItemId() const { return m_nItemId; }
  int LevelCentre() const { return m_nLevelCentre; }
  std::string SearchText() const { return m_Search; }
  void SetSearchText(const std::string& s) { m_Search = s; }

 private:
  void FillOffered();
  void ApplyValueMode();
  int PlaceOfChosenRow(int row) const;

  CTable& m_Table;
  CStringTable* m_pColors;
  IToolPrompt& m_Prompt;
  OPTIONS m_Places[8]{};
  int16_t m_Values[8]{};
  int m_nItemId = 0;
  int m_nLevelCentre = 0;
  ITEMDATA* m_pItem = nullptr;
  bool m_bSortAscending = true;
  std::vector<const OPTIONS*> m_Sorted;
  std::vector<const OPTIONS*> m_Offered;
  std::vector<ColorEntry> m_ColorEntries;
  std::string m_Search;
  int m_nMarked = -1;
};

// The growth page: the growth record's values and up to eight growth
// options taken level by level from the growth table.
class CGrowthOptions {
 public:
  static constexpr int kPlaces = 8;
  CGrowthOptions(CTable& table, IToolPrompt& prompt) : m_Table(table), m_Prompt(prompt) {}

  // Opening: places emptied, candidates listed, "Gentle" chosen.
  void Open();
  // The candidates for the next growth option and the buttons' states.
  void ListCandidates();
  // "Next" (1169): the candidate at `index` into the next empty place.
  void AddCandidate(int index);
  // "Prev" (1170): empties the last chosen place.
  void RemoveLast();
  void SetTemper(int temper) { m_nTemper = temper ? 1 : 0; }
  // "Next" (1): reads the typed values; refuses (message, false) an Exp or
  // HP that is not a number of its field's range.
  bool Accept(const std::string& nameUtf8, const std::string& expText, const std::string& hpText,
              const std::string& sleepText);

  // Set by the wizard before the page runs.
  int m_nBiteId = 0;
  std::string m_ItemName;  // UTF-8
  int m_nLevel = 0;
  uint32_t m_nRemoveTime = 0;
  int32_t m_nHp = 0;
  // Kept from run to run.
  std::string m_Name;  // UTF-8
  uint32_t m_nExp = 0;
  std::string m_SleepTime;  // shown, not stored
  int m_nTemper = 0;

  const std::vector<const OPTIONS*>& Candidates() const { return m_Candidates; }
  int Count() const { return m_nCount; }
  const OPTIONS& Place(int i) const { return m_Places[i]; }
  // The chosen rows: name (UTF-8), id, "%d-%d".
  std::vector<std::vector<std::string>> ChosenRows() const;
  bool m_bNextOptionEnabled = false;  // "Next" 1169
  bool m_bPrevEnabled = false;        // "Prev" 1170
  bool m_bPageNextEnabled = false;    // "Next" 1

 private:
  CTable& m_Table;
  IToolPrompt& m_Prompt;
  OPTIONS m_Places[kPlaces]{};
  int m_nCount = 0;
  std::vector<const OPTIONS*> m_Candidates;
};

// The wizard's dialogs, run modally; each returns its WizardResult.
class IItemWizardDialogs {
 public:
  virtual ~IItemWizardDialogs() = default;
  virtual int RunPicker(CItemPicker& picker) = 0;
  virtual int RunOptions(CItemOptions& options) = 0;
  virtual int RunGrowth(CGrowthOptions& growth) = 0;
  virtual int RunAmount(CInputNumber& amount) = 0;
};

// The process-wide item picker; null until SetItemPicker.
CItemPicker* ItemPicker();
void SetItemPicker(CItemPicker* picker);

class CItemWizard {
 public:
  enum Mode { MODE_CREATE = 0, MODE_EDIT = 1 };
  CItemWizard(CTable& table, CStringTable* colors, IToolPrompt& prompt, CItemPicker& picker);

  void SetDialogs(IItemWizardDialogs* dialogs) { m_pDialogs = dialogs; }
  // The amount input's text: "Input value of item amount."
  void SetAmountPrompt();
  // Fills the item and, for a growth item, the growth record. 1 when the
  // wizard completes, 0 when the operator cancels (item and record are then
  // unchanged). *growthFilled tells whether the growth page was completed,
  // so the record holds new values (an edit that never reached that page
  // leaves the item's growth record as it was).
  int Run(ITEMDATA* item, int mode, GROWTHITEM* growth, bool* growthFilled = nullptr);

  CItemOptions& Options() { return m_Options; }
  CGrowthOptions& Growth() { return m_Growth; }
  CInputNumber& Amount() { return m_Amount; }

 private:
  void PrepareOptions(const BASEITEM& base);

  CTable& m_Table;
  IToolPrompt& m_Prompt;
  CItemPicker& m_Picker;
  CItemOptions m_Options;
  CGrowthOptions m_Growth;
  CInputNumber m_Amount;
  IItemWizardDialogs* m_pDialogs = nullptr;
};

}  // namespace mendrel::pages

/*
 * Creates or edits an item by looping over pages: pick a base item, choose options, set growth
 * data, then complete. CItemWizard::Run holds the page state and works on local copies, so a
 * cancel leaves the caller's item and growth record as they were. The pages hand over their
 * results through the picker's base record and the option page's eight places with their parallel
 * values, which completion reads. Lists on the pages hold pointers to table records, while chosen
 * records are copied, so choices outlast a rebuilt list.
 */
#include "mendrel/pages/ItemWizard.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "mendrel/pages/ItemText.h"
#include "mendrel/pages/TableRecords.h"
#include "mendrel/records/RecordText.h"
#include "platform/Text.h"

namespace mendrel::pages {

namespace {

std::string Cp949(const char* field, size_t n) { return std::string(platform::FieldText(field, n)); }
std::string Utf8(const char* field, size_t n) { return platform::Cp949ToUtf8(platform::FieldText(field, n)); }

bool BeginsWith(const std::string& s, const std::string& prefix) {
  return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

// The first row from `start` on (wrapping to the start once) whose name
// begins with the CP949 prefix; -1 when none.
template <typename Rec, typename NameOf>
int FindPrefix(const std::vector<const Rec*>& rows, const std::string& prefix, int start, NameOf nameOf) {
  int n = static_cast<int>(rows.size());
  if (n == 0) return -1;
  for (int k = 0; k < n; ++k) {
    // With 5 rows and row 4 marked, a search from 5 begins at (5 + 0) % 5 = 0. The start must not
    // be negative, or the index would be too.
    int i = (start + k) % n;
    if (BeginsWith(nameOf(rows[i]), prefix)) return i;
  }
  return -1;
}

}  // namespace

// ---- item picker ----------------------------------------------------------

void CItemPicker::Open() {
  // The rows are pointers, so the table's records must outlive them. Sorting once by id here gives
  // each later Find its results in id order.
  m_Sorted.clear();
  for (BASEITEM* b : ListRecords<BASEITEM>(m_Table.m_ItemList)) m_Sorted.push_back(b);
  std::stable_sort(m_Sorted.begin(), m_Sorted.end(),
                   [](const BASEITEM* a, const BASEITEM* b) { return a->id < b->id; });
  m_Mode = BY_NAME;
  m_Rows.clear();
  m_nMarked = -1;
  // A search text left from an earlier opening is applied again at once; without one the list
  // starts empty.
  if (!m_Search.empty()) Find();
}

void CItemPicker::Find() {
  m_Rows.clear();
  m_nMarked = -1;
  // Names are compared as CP949 bytes, so the UTF-8 search text is converted first.
  std::string key = platform::Utf8ToCp949(m_Search);
  long long id = 0;
  bool idOk = records::ParseNumberInRange(m_Search, 0, 32767, &id);
  // The rows were cleared before this check, so a bad id leaves an empty list and not the previous
  // results.
  if (m_Mode == BY_ID && !idOk) {
    m_Prompt.MessageBox("Item ID must be a whole number from 0 to 32767.", "Error", BUTTONS_OK);
    return;
  }
  for (const BASEITEM* b : m_Sorted) {
    if (m_Mode == BY_NAME) {
      // The key may stand anywhere in the name, unlike in TypeSearch, which matches the beginning.
      // An empty key matches every item.
      if (Cp949(b->name, sizeof b->name).find(key) != std::string::npos) m_Rows.push_back(b);
    } else if (idOk && b->id == id) {
      m_Rows.push_back(b);
    }
  }
}

// Searches from the top on each call, so a longer or changed text can move the mark upwards. When
// nothing matches, the old mark stays, but the text is kept for SearchOn.
int CItemPicker::TypeSearch(const std::string& utf8) {
  m_Search = utf8;
  std::string key = platform::Utf8ToCp949(utf8);
  int i = FindPrefix(m_Rows, key, 0, [](const BASEITEM* b) { return Cp949(b->name, sizeof b->name); });
  if (i >= 0) m_nMarked = i;
  return i;
}

int CItemPicker::SearchOn() {
  std::string key = platform::Utf8ToCp949(m_Search);
  // Starts below the marked row to reach the next match. With no mark, -1 + 1 starts at row 0;
  // with a single match the search wraps round and returns to it.
  int i = FindPrefix(m_Rows, key, m_nMarked + 1, [](const BASEITEM* b) { return Cp949(b->name, sizeof b->name); });
  if (i >= 0) m_nMarked = i;
  return i;
}

void CItemPicker::SortByColumn(int column) {
  bool asc = m_bSortAscending;
  auto key = [column](const BASEITEM* a, const BASEITEM* b) {
    // Names are compared as raw bytes and at most to the field's size, since a full field need not
    // end in a NUL.
    if (column == 0) return std::strncmp(a->name, b->name, sizeof a->name) < 0;
    if (column == 1) return a->id < b->id;
    return a->itemType < b->itemType;
  };
  std::stable_sort(m_Rows.begin(), m_Rows.end(),
                   [&](const BASEITEM* a, const BASEITEM* b) { return asc ? key(a, b) : key(b, a); });
  m_bSortAscending = !m_bSortAscending;
  // The mark is a row position, and the sort has just moved the rows.
  m_nMarked = -1;
}

std::string CItemPicker::SelectRow(int row) {
  if (row < 0 || row >= static_cast<int>(m_Rows.size())) return std::string();
  // Copied, so that the choice survives when Find or Open rebuilds the rows. CItemWizard::Run
  // reads this copy through Base().
  m_Base = *m_Rows[row];
  m_nMarked = row;
  return PickerDescription(m_Base);
}

int CItemPicker::Next(int selectedRow) {
  if (selectedRow < 0 || selectedRow >= static_cast<int>(m_Rows.size())) {
    m_Prompt.MessageBox("Please select item.", "Error", BUTTONS_OK);
    return 0;
  }
  // Takes the row afresh, so the passed row counts even if SelectRow was last called for another
  // one.
  m_Base = *m_Rows[selectedRow];
  return WIZARD_NEXT;
}

std::string CItemPicker::RowText(int row, int column) const {
  // The row is not checked here: it must be from 0 to below the number of rows.
  const BASEITEM* b = m_Rows[row];
  if (column == 0) return Utf8(b->name, sizeof b->name);
  return std::to_string(column == 1 ? b->id : b->itemType);
}

// ---- option page ----------------------------------------------------------

void CItemOptions::SetBaseItem(int id, int levelCentre) {
  std::memset(m_Places, 0, sizeof m_Places);
  std::memset(m_Values, 0, sizeof m_Values);
  m_nItemId = id;
  m_nLevelCentre = levelCentre;
}

void CItemOptions::SetItem(ITEMDATA* item) {
  std::memset(m_Places, 0, sizeof m_Places);
  m_nItemId = item->id;
  m_nLevelCentre = 0;
  // The places get the table's full records for the item's ids, because names, groups and ranges
  // are needed later and the item stores just ids and values.
  LookUpOptions(m_Table, *item, m_Places);
  std::memcpy(m_Values, item->option_value, sizeof m_Values);
  // The pointer is kept for Create to write through, so the item must outlive its use by this
  // page.
  m_pItem = item;
}

void CItemOptions::Open() {
  m_Sorted.clear();
  for (OPTIONS* o : ListRecords<OPTIONS>(m_Table.m_OptionList)) m_Sorted.push_back(o);
  // Sorted by descending id because FillOffered walks the list backwards: 3, 2, 1 here is offered
  // as 1, 2, 3.
  std::stable_sort(m_Sorted.begin(), m_Sorted.end(), [](const OPTIONS* a, const OPTIONS* b) { return a->id > b->id; });
  FillOffered();
  SPECIAL special;
  // An item in the special table has its own set of options, which replaces whatever was chosen
  // before. Insert still applies its group rule to them.
  if (m_Table.FindSpecial(m_nItemId, &special)) {
    std::memset(m_Places, 0, sizeof m_Places);
    std::memset(m_Values, 0, sizeof m_Values);
    for (int k = 0; k < 8; ++k) {
      const int16_t id = special.optionId[k];
      if (const OPTIONS* o = m_Table.GetOption(id)) Insert(*o);
    }
  }
  // Runs after the special options are in place so that they too get values for the current mode.
  ApplyValueMode();
  m_ColorEntries.clear();
  if (m_pColors) {
    for (STRINGITEM* s : ListRecords<STRINGITEM>(*m_pColors))
      m_ColorEntries.push_back({s->number, platform::Cp949ToUtf8(s->text ? s->text : "")});
  }
  m_nMarked = -1;
}

void CItemOptions::FillOffered() {
  m_Offered.clear();
  if (IsGrowthItemId(m_nItemId)) return;
  // The range is ten levels either way, held within 0 to 90. A centre of 27 gives 17 to 37, 0
  // gives 0 to 10, and 95 gives 85 to 90.
  int low = std::clamp(m_nLevelCentre - 10, 0, 90);
  int high = std::min(m_nLevelCentre + 10, 90);
  // Each row goes in at the top: the list shows the table in reverse.
  for (auto it = m_Sorted.rbegin(); it != m_Sorted.rend(); ++it) {
    const OPTIONS* o = *it;
    if (o->id == 0) continue;
    if (o->level >= low && o->level <= high) m_Offered.push_back(o);
  }
}

// Takes the first empty place, unless an occupied place met on the way has the same group. Returns
// false without a message for id 0 or when all eight places are taken.
bool CItemOptions::Insert(const OPTIONS& option) {
  if (option.id == 0) return false;
  for (int i = 0; i < 8; ++i) {
    if (m_Places[i].id == 0) {
      m_Places[i] = option;
      switch (m_nValueMode) {
        case VALUE_MINIMUM: m_Values[i] = option.minimum; break;
        // The shift halves and rounds down: a range of 3 to 8 gives 11 >> 1 = 5.
        case VALUE_AVERAGE: m_Values[i] = static_cast<int16_t>((option.minimum + option.maximum) >> 1); break;
        case VALUE_MAXIMUM: m_Values[i] = option.maximum; break;
        default: break;
      }
      return true;
    }
    // The hundreds of an option id are its group, so id 512 is refused when an earlier place has
    // group 5.
    if (m_Places[i].group == option.id / 100) {
      m_Prompt.MessageBox("Already insert option.", "Error", BUTTONS_OK);
      return false;
    }
  }
  return false;
}

bool CItemOptions::InsertOffered(int row) {
  if (row < 0 || row >= static_cast<int>(m_Offered.size())) {
    m_Prompt.MessageBox("Please select item.", "Error", BUTTONS_OK);
    return false;
  }
  return Insert(*m_Offered[row]);
}

int CItemOptions::PlaceOfChosenRow(int row) const {
  int n = 0;
  for (int i = 0; i < 8; ++i)
    if (m_Places[i].id != 0 && n++ == row) return i;
  return -1;
}

void CItemOptions::DeleteChosen(int chosenRow) {
  int i = PlaceOfChosenRow(chosenRow);
  if (i < 0) return;
  // The place is emptied where it stands and the others do not move, so each value stays beside
  // its option. The rows after it move up by one.
  std::memset(&m_Places[i], 0, sizeof m_Places[i]);
  m_Values[i] = 0;
}

CItemOptions::PlaceInfo CItemOptions::SelectChosen(int chosenRow) const {
  PlaceInfo info;
  int i = PlaceOfChosenRow(chosenRow);
  if (i < 0) return info;
  const OPTIONS& o = m_Places[i];
  // Lists the whole range, both ends included. A range of 3 to 6 with value 5 gives 3, 4, 5, 6 and
  // selected position 2; a value outside the range leaves selected at its default.
  for (int v = o.minimum; v <= o.maximum; ++v) {
    if (v == m_Values[i]) info.selected = static_cast<int>(info.values.size());
    info.values.push_back(v);
  }
  char buf[96];
  std::snprintf(buf, sizeof buf, "OptionID: %d\r\nValue: %d ~ %d", o.id, o.minimum, o.maximum);
  info.text = buf;
  return info;
}

void CItemOptions::SetChosenValue(int chosenRow, int value) {
  int i = PlaceOfChosenRow(chosenRow);
  if (i >= 0) m_Values[i] = static_cast<int16_t>(value);
}

// Minimum, average and maximum overwrite the values of all chosen options at once, including ones
// set by hand through SetChosenValue.
void CItemOptions::SetValueMode(int mode) {
  m_nValueMode = mode;
  ApplyValueMode();
}

void CItemOptions::ApplyValueMode() {
  // Any other mode, such as VALUE_KEEP, leaves the values alone; editing relies on this to show an
  // item's own values.
  if (m_nValueMode != VALUE_MINIMUM && m_nValueMode != VALUE_AVERAGE && m_nValueMode != VALUE_MAXIMUM) return;
  for (int i = 0; i < 8; ++i) {
    const OPTIONS& o = m_Places[i];
    if (o.id == 0) continue;
    m_Values[i] = m_nValueMode == VALUE_MINIMUM   ? o.minimum
                  : m_nValueMode == VALUE_MAXIMUM ? o.maximum
                                                  : static_cast<int16_t>((o.minimum + o.maximum) >> 1);
  }
}

void CItemOptions::SortByColumn(int column) {
  bool asc = m_bSortAscending;
  auto key = [column](const OPTIONS* a, const OPTIONS* b) {
    return column == 0 ? std::strncmp(a->name, b->name, sizeof a->name) < 0 : a->id < b->id;
  };
  // Sorts the full list, not the offered one, because FillOffered rebuilds the offered rows from
  // it. That walk reverses the order, so an ascending sort is offered descending.
  std::stable_sort(m_Sorted.begin(), m_Sorted.end(),
                   [&](const OPTIONS* a, const OPTIONS* b) { return asc ? key(a, b) : key(b, a); });
  m_bSortAscending = !m_bSortAscending;
  FillOffered();
  m_nMarked = -1;
}

std::string CItemOptions::OfferedName(int row) const {
  const OPTIONS* o = m_Offered[row];
  std::string n = Utf8(o->name, sizeof o->name);
  // Removes one leading space from the shown text; the record keeps it.
  if (!n.empty() && n[0] == ' ') n.erase(0, 1);
  return n;
}

int CItemOptions::TypeSearch(const std::string& utf8) {
  m_Search = utf8;
  std::string key = platform::Utf8ToCp949(utf8);
  int i = FindPrefix(m_Offered, key, 0, [](const OPTIONS* o) { return Cp949(o->name, sizeof o->name); });
  if (i >= 0) m_nMarked = i;
  return i;
}

int CItemOptions::SearchOn() {
  std::string key = platform::Utf8ToCp949(m_Search);
  int i = FindPrefix(m_Offered, key, m_nMarked + 1, [](const OPTIONS* o) { return Cp949(o->name, sizeof o->name); });
  if (i >= 0) m_nMarked = i;
  return i;
}

std::vector<std::string> CItemOptions::ChosenNames() const {
  std::vector<std::string> names;
  // Skips empty places just as PlaceOfChosenRow does, so a position in this list is the chosenRow
  // the other methods take.
  for (const OPTIONS& o : m_Places)
    if (o.id != 0) names.push_back(Utf8(o.name, sizeof o.name));
  return names;
}

int CItemOptions::Create() {
  // Without an item set by SetItem there is nothing to write, but the page still ends normally.
  if (!m_pItem) return WIZARD_CREATE;
  int count = 0;
  for (int i = 0; i < 8; ++i) {
    if (m_Places[i].id == 0) continue;
    m_pItem->option_id[i] = m_Places[i].id;
    m_pItem->option_value[i] = m_Values[i];
    ++count;
  }
  m_pItem->grade = static_cast<int8_t>(m_nGradeIndex);
  // The position is an index into the colour list, while the item stores that entry's number. A
  // position outside the list leaves the colour unchanged.
  if (m_nColorPos >= 0 && m_nColorPos < static_cast<int>(m_ColorEntries.size()))
    m_pItem->color = static_cast<int8_t>(m_ColorEntries[m_nColorPos].id);
  // A grade of zero or less means none was picked, so it is derived from the item id and the
  // number of options.
  if (m_pItem->grade <= 0) m_pItem->grade = GradeFromId(m_nItemId, count);
  return WIZARD_CREATE;
}

// ---- growth page ----------------------------------------------------------

void CGrowthOptions::Open() {
  std::memset(m_Places, 0, sizeof m_Places);
  m_nCount = 0;
  m_bPrevEnabled = false;
  // Needs m_nBiteId and m_nLevel set beforehand, and the count reset above, since it works out the
  // next option from all three.
  ListCandidates();
  m_nTemper = 0;
}

void CGrowthOptions::ListCandidates() {
  m_Candidates.clear();
  m_bNextOptionEnabled = false;
  m_bPageNextEnabled = false;
  // Eight places: a ninth growth option has nowhere to go.
  if (m_nCount >= kPlaces) {
    m_bPageNextEnabled = true;
    return;
  }
  // Taking the level off the id gives the start of the item's range. Id 1012 at level 12 gives
  // 1000, and growth records from 1000 to 1100 are considered.
  const int base = m_nBiteId - m_nLevel;
  int number = 0, n = 0;
  for (GROWTHINFO* g : ListRecords<GROWTHINFO>(m_Table.m_GrowthList)) {
    if (g->itemId < base || g->itemId > base + 100) continue;
    // Counts every record in the range, while n counts those that carry options. Both depend on
    // the order of the table's list.
    ++number;
    if (g->optionEntry[0] == 0) continue;
    ++n;
    // This record lies beyond the item's level, so no further option is due and the page can be
    // finished.
    if (number > m_nLevel) {
      m_bPageNextEnabled = true;
      return;
    }
    // Skips one option-bearing record for each option already chosen. With one chosen, the second
    // such record supplies the candidates.
    if (n > m_nCount) {
      for (int k = 0; k < 4; ++k) {
        const int32_t entry = g->optionEntry[k];
        // The low 16 bits of the entry are the option id for this record's own level, and each
        // level above it adds one. Level 12, record 10 and entry 300 give 302.
        int16_t id = static_cast<int16_t>(m_nLevel - number + static_cast<int16_t>(entry));
        const OPTIONS* o = m_Table.GetOption(id);
        if (o && o->id != 0) m_Candidates.push_back(o);
      }
      m_bNextOptionEnabled = true;
      return;
    }
  }
  // The records ran out before another option was due, so the page can be finished here too.
  m_bPageNextEnabled = true;
}

void CGrowthOptions::AddCandidate(int index) {
  if (index < 0 || index >= static_cast<int>(m_Candidates.size()) || m_nCount >= kPlaces) return;
  // The record is copied before ListCandidates clears the candidate list and fills it for the next
  // option.
  m_Places[m_nCount++] = *m_Candidates[index];
  m_bPrevEnabled = true;
  ListCandidates();
}

void CGrowthOptions::RemoveLast() {
  if (m_nCount > 0) std::memset(&m_Places[--m_nCount], 0, sizeof(OPTIONS));
  ListCandidates();
  m_bPrevEnabled = m_nCount > 0;
  // Must follow ListCandidates, which may have switched this on.
  m_bPageNextEnabled = false;
}

std::vector<std::vector<std::string>> CGrowthOptions::ChosenRows() const {
  std::vector<std::vector<std::string>> rows;
  for (int i = 0; i < m_nCount; ++i) {
    const OPTIONS& o = m_Places[i];
    rows.push_back({Utf8(o.name, sizeof o.name), std::to_string(o.id),
                    std::to_string(o.minimum) + "-" + std::to_string(o.maximum)});
  }
  return rows;
}

// Both numbers are parsed into locals before any member changes, so refused input leaves the
// earlier values whole.
bool CGrowthOptions::Accept(const std::string& nameUtf8, const std::string& expText, const std::string& hpText,
                            const std::string& sleepText) {
  uint32_t exp;
  int32_t hp;
  if (!records::ParseFieldNumber<uint32_t>(expText, &exp)) {
    m_Prompt.MessageBox("Exp must be a whole number from 0 to 4294967295.", "Error", BUTTONS_OK);
    return false;
  }
  if (!records::ParseFieldNumber<int32_t>(hpText, &hp)) {
    m_Prompt.MessageBox("HP must be a whole number from -2147483648 to 2147483647.", "Error", BUTTONS_OK);
    return false;
  }
  // The name field holds 20 bytes and its NUL.
  m_Name = records::CutUtf8ToCp949Bytes(nameUtf8, sizeof(GROWTHITEM::name) - 1);
  m_nExp = exp;
  m_nHp = hp;
  m_SleepTime = sleepText;
  return true;
}

// ---- the wizard -----------------------------------------------------------

namespace {
// Not owned: whoever sets the picker keeps it alive and can clear it with null. It is null until
// SetItemPicker is called.
CItemPicker* g_pPicker = nullptr;
}

CItemPicker* ItemPicker() { return g_pPicker; }
void SetItemPicker(CItemPicker* picker) { g_pPicker = picker; }

CItemWizard::CItemWizard(CTable& table, CStringTable* colors, IToolPrompt& prompt, CItemPicker& picker)
    : m_Table(table), m_Prompt(prompt), m_Picker(picker), m_Options(table, colors, prompt), m_Growth(table, prompt) {}

void CItemWizard::SetAmountPrompt() { m_Amount.m_Prompt = "Input value of item amount."; }

void CItemWizard::PrepareOptions(const BASEITEM& base) {
  int centre;
  if (base.itemType == 1) {
    int plus = 0;
    // For type 1 the centre comes from the plus number in the name: "+3 " gives 27, so levels 17
    // to 37 are offered. A name without a number after the plus gives 0.
    centre = (base.name[0] == '+' && std::sscanf(base.name, "+%d ", &plus) == 1) ? 9 * plus : 0;
  } else {
    centre = base.requiredLevel;
  }
  m_Options.SetBaseItem(base.id, centre);
}

int CItemWizard::Run(ITEMDATA* item, int mode, GROWTHITEM* growth, bool* growthFilled) {
  // Cleared first, so that a cancel also reports that no growth data was filled.
  if (growthFilled) *growthFilled = false;
  if (!m_pDialogs) return 0;
  // The run works on copies; only completion writes them back.
  ITEMDATA work{};
  GROWTHITEM g{};
  bool filled = false;
  int state;
  if (mode == MODE_EDIT) {
    work = *item;
    BASEITEM base{};
    m_Table.FindItem(work.id, &base);
    // Editing skips the picker page, yet completion takes the id, type and durability from the
    // picker's base record, so it is set here.
    m_Picker.SetBase(base);
    // Keeps the item's stored option values from being replaced by a minimum, average or maximum.
    m_Options.m_nValueMode = CItemOptions::VALUE_KEEP;
    m_Options.m_nColorPos = work.color;
    m_Options.m_nGradeIndex = work.grade;
    state = 1;
  } else {
    m_Options.m_nValueMode = CItemOptions::VALUE_AVERAGE;
    m_Options.m_nColorPos = 0;
    m_Options.m_nGradeIndex = 0;
    state = 0;
  }
  m_Options.SetItem(&work);

  for (;;) {
    // Fetched anew on each pass, since the picker page may have chosen another item.
    const BASEITEM& base = m_Picker.Base();
    if (state == 0) {
      int r = m_pDialogs->RunPicker(m_Picker);
      const BASEITEM& b = m_Picker.Base();
      if (r == WIZARD_CANCEL) return 0;
      if (r == WIZARD_NEXT) {
        if (IsGrowthItemId(b.id)) {
          // State 0 is the picker, 1 the options, 2 the growth page and 3 completion. Growth items
          // go to their own page whichever button was used.
          state = 2;
        } else if (b.itemType == 14 || b.itemType == 16) {
          // Types 14 and 16 skip the options page; completion asks for their amount instead.
          state = 3;
        } else {
          PrepareOptions(b);
          state = 1;
        }
      } else if (r == WIZARD_CREATE) {
        if (IsGrowthItemId(b.id)) {
          state = 2;
        } else if (m_Table.FindSpecial(b.id, nullptr)) {
          // Creating directly still visits the options page for a special item, whose options are
          // filled in when that page opens.
          PrepareOptions(b);
          state = 1;
        } else {
          // Clears options left from an earlier pass, which completion would otherwise write into
          // this item.
          m_Options.SetBaseItem(0, 0);
          state = (b.itemType == 8 || b.itemType == 9 || b.itemType == 11) ? 1 : 3;
        }
      }
    } else if (state == 1) {
      int r = m_pDialogs->RunOptions(m_Options);
      if (r == WIZARD_CANCEL) return 0;
      state = r == WIZARD_CREATE ? 3 : 0;
    } else if (state == 2) {
      // These must be set before the page runs: its candidates depend on the id and level, and its
      // starting HP is the base item's durability.
      m_Growth.m_nBiteId = base.id;
      m_Growth.m_ItemName = platform::Cp949ToUtf8(platform::FieldText(base.name, sizeof base.name));
      m_Growth.m_nLevel = GrowthLevelOfId(base.id);
      m_Growth.m_nRemoveTime = static_cast<uint32_t>(std::time(nullptr));
      m_Growth.m_nHp = base.durability;
      // Too high a level returns to the picker, so the user can choose another item without
      // starting over.
      if (m_Growth.m_nLevel > 50) {
        m_Prompt.MessageBox("Cannot create a growth item more 50 level.", "Error", BUTTONS_OK);
        state = 0;
        continue;
      }
      int r = m_pDialogs->RunGrowth(m_Growth);
      if (r == WIZARD_CANCEL) return 0;
      if (r == WIZARD_CREATE) {
        g.level = m_Growth.m_nLevel;
        g.hit_point = m_Growth.m_nHp;
        g.exp = m_Growth.m_nExp;
        records::SetField(g.name, m_Growth.m_Name);
        g.remove_time = m_Growth.m_nRemoveTime;
        g.temper = m_Growth.m_nTemper;
        filled = true;
        work.id = base.id;
        for (int i = 0; i < 8; ++i) {
          work.option_id[i] = m_Growth.Place(i).id;
          work.option_value[i] = 0;
        }
        // Comes after the ids are in the working item, because SetItem reads them from there. It
        // also gives the options page the growth item's id, for which FillOffered offers nothing
        // more.
        m_Options.SetItem(&work);
        state = 1;
      } else {
        state = 0;
      }
    } else {
      work.id = base.id;
      work.durability = base.durability;
      if (base.itemType == 14 || base.itemType == 16) {
        m_pDialogs->RunAmount(m_Amount);
        work.amount = m_Amount.m_nNumber;
      }
      // std::clamp takes references, which a field of the packed record cannot properly bind to,
      // so it gets a local copy. An amount of 0 becomes 1 and 250 becomes 99.
      const int32_t amount = work.amount;
      work.amount = std::clamp(amount, 1, 99);
      int count = 0;
      for (int i = 0; i < 8; ++i) {
        const OPTIONS& o = m_Options.Place(i);
        if (o.id == 0) continue;
        work.option_id[i] = o.id;
        work.option_value[i] = m_Options.Value(i);
        ++count;
      }
      work.grade = static_cast<int8_t>(m_Options.m_nGradeIndex);
      // Growth items get this grade whatever was picked. For others a grade of zero or less is
      // derived from the id and option count.
      if (IsGrowthItemId(work.id)) work.grade = GRADE_UPGRADEABLE;
      if (work.grade <= 0) work.grade = GradeFromId(work.id, count);
      *item = work;
      // The growth record is written when the growth page was completed and the caller asked for
      // it.
      if (growth && filled) *growth = g;
      if (growthFilled) *growthFilled = filled;
      return 1;
    }
  }
}

}  // namespace mendrel::pages

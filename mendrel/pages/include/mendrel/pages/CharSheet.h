// What the character sheet decides (window: CSheetView, three pages in this
// order: "User Info", "Item Info", "Extra Info"): it copies the working
// character record into the pages after every load and the base values back
// before every store. The inventory and extra info pages work on the record
// in place; the window shows the inventory page over the same slots.
//
// User-interface thread only.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "mendrel/pages/BaseInfo.h"
#include "mendrel/pages/ExtraInfo.h"
#include "mendrel/pages/InventoryPage.h"
#include "mendrel/records/CharData.h"
#include "mendrel/records/ItemData.h"

namespace mendrel::pages {

class CToolState;

class CCharSheet {
 public:
  explicit CCharSheet(CToolState& state);

  CBaseInfo& Base() { return m_base; }
  CExtraInfo& Extra() { return m_extra; }
  // The inventory page's logic over the record's 120 slots: the window's
  // page when one was given (before the character page's Init), else one of
  // the sheet's own.
  CInvenData& Inventory();
  void UseInventory(CInvenData* inventory) { m_inven = inventory; }
  CHARDATA* Record() const { return m_record; }
  std::vector<GROWTHITEM>* GrowthList() const { return m_growth; }

  // Copies the record into the pages; the window then shows them
  // (`shown`, with the inventory page over the record's 120 slots and the
  // growth list).
  void ShowCharacter(CHARDATA& record, std::vector<GROWTHITEM>* growth);
  // Copies the base page back into the record. The window first hands in
  // what is still being typed (`commit`); false when a typed value was
  // refused, and then nothing is written.
  bool StoreCharacter(CHARDATA* record);

  // Buttons of the base info page.
  // "Account", "Guild": a jump to that page with the record's text.
  void OnAccount();
  void OnGuild();
  // "Init Quest": clears both quest blocks of the record at once.
  void OnInitQuest();
  // "Exp": the level of the experience (a refused level is said).
  void OnExp();
  // The percent text: the exp calculator (the window runs it with
  // CalculatorLevel's level) gave `amount` to add.
  void OnExpCalculated(double amount);

  std::function<void()> shown;
  std::function<bool()> commit;
  // A jump the base page asks for: target JUMP_ACCOUNT or JUMP_GUILD, the
  // name (CP949). The character page adds its server and posts it.
  std::function<void(int target, const std::string& name)> jumpRequest;

 private:
  CToolState& m_state;
  CBaseInfo m_base;
  CExtraInfo m_extra;
  CHARDATA* m_record = nullptr;
  std::vector<GROWTHITEM>* m_growth = nullptr;
  std::unique_ptr<CInvenData> m_ownInven;
  CInvenData* m_inven = nullptr;
};

}  // namespace mendrel::pages

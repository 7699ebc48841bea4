#include "mendrel/pages/CharSheet.h"

#include "common/DataList.h"
#include "mendrel/pages/ToolState.h"
#include "platform/Text.h"

namespace mendrel::pages {

CCharSheet::CCharSheet(CToolState& state) : state_(state), extra_(state.Prompt()) {
  std::vector<std::string> zones;
  CLinkedList& list = state.DataList().m_ZoneList;
  LISTPOS pos = list.GetFirstItem();
  while (void* item = list.GetNextItem(pos)) zones.push_back(platform::Cp949ToUtf8(static_cast<ZONELIST*>(item)->name));
  base_.SetZones(std::move(zones));
}

CInvenData& CCharSheet::Inventory() {
  if (!inven_) {
    ownInven_ = std::make_unique<CInvenData>(state_.Tables(), &state_.ColorStrings(), state_.Prompt());
    inven_ = ownInven_.get();
  }
  return *inven_;
}

void CCharSheet::ShowCharacter(CHARDATA& record, std::vector<GROWTHITEM>* growth) {
  record_ = &record;
  growth_ = growth;
  base_.Show(record, &state_.Tables());
  CInvenData& inven = Inventory();
  inven.SetGrowthList(growth);
  inven.SetSlots(record.items, static_cast<int32_t>(sizeof record.items));
  inven.SetLevel(state_.Level());
  inven.ShowItems();
  extra_.Show(&record, &state_.Tables());
  if (shown) shown();
}

bool CCharSheet::StoreCharacter(CHARDATA* record) {
  if (commit && !commit()) return false;
  base_.Store(record);
  return true;
}

void CCharSheet::OnAccount() {
  if (jumpRequest) jumpRequest(JUMP_ACCOUNT, base_.JumpName(kBaseAccountButton));
}

void CCharSheet::OnGuild() {
  if (jumpRequest) jumpRequest(JUMP_GUILD, base_.JumpName(kBaseGuildButton));
}

void CCharSheet::OnInitQuest() {
  if (record_) CBaseInfo::InitQuest(record_);
  state_.Prompt().MessageBox("Init questdata.", "", BUTTONS_OK);
}

void CCharSheet::OnExp() {
  std::string message;
  if (!base_.OnExp(&state_.Tables(), &message)) state_.Prompt().MessageBox(message, "Error", BUTTONS_OK);
}

void CCharSheet::OnExpCalculated(double amount) { base_.AddExperience(amount, &state_.Tables()); }

}  // namespace mendrel::pages

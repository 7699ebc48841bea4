#include "mendrel/pages/CharSheet.h"

#include "common/DataList.h"
#include "mendrel/pages/ToolState.h"
#include "platform/Text.h"

namespace mendrel::pages {

CCharSheet::CCharSheet(CToolState& state) : state_(state), extra_(state.Prompt()) {
  std::vector<std::string> zones;
  CLinkedList& list = state.DataList().m_ZoneList;
  LISTPOS pos = list.GetFirstItem();
  while (void* item = list.GetNextItem(pos))
    zones.push_back(platform::Cp949ToUtf8(static_cast<ZONELIST*>(item)->name));
  base_.SetZones(std::move(zones));
}

void CCharSheet::ShowCharacter(CHARDATA& record, std::vector<GROWTHITEM>* growth) {
  record_ = &record;
  growth_ = growth;
  base_.Show(record, &state_.Tables());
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

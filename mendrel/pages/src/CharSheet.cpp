/*
 * Spreads one character record over the base, inventory and extra views, and writes the base
 * fields back on request. The sheet keeps plain pointers to the record and the growth list and
 * owns neither, so both must outlive their display. Jumps to an account or guild leave through
 * jumpRequest.
 */
#include "mendrel/pages/CharSheet.h"

#include "common/DataList.h"
#include "mendrel/pages/ToolState.h"
#include "platform/Text.h"

namespace mendrel::pages {

CCharSheet::CCharSheet(CToolState& state) : m_state(state), m_extra(state.Prompt()) {
  std::vector<std::string> zones;
  CLinkedList& list = state.DataList().m_ZoneList;
  LISTPOS pos = list.GetFirstItem();
  while (void* item = list.GetNextItem(pos)) zones.push_back(platform::Cp949ToUtf8(static_cast<ZONELIST*>(item)->name));
  m_base.SetZones(std::move(zones));
}

CInvenData& CCharSheet::Inventory() {
  // Built on first use and owned by m_ownInven; when m_inven is already set, that inventory is
  // used instead.
  if (!m_inven) {
    m_ownInven = std::make_unique<CInvenData>(m_state.Tables(), &m_state.ColorStrings(), m_state.Prompt());
    m_inven = m_ownInven.get();
  }
  return *m_inven;
}

void CCharSheet::ShowCharacter(CHARDATA& record, std::vector<GROWTHITEM>* growth) {
  m_record = &record;
  m_growth = growth;
  m_base.Show(record, &m_state.Tables());
  CInvenData& inven = Inventory();
  // The growth list, slots and level are set before ShowItems, so that it draws from the new
  // character's data.
  inven.SetGrowthList(growth);
  inven.SetSlots(record.items, static_cast<int32_t>(sizeof record.items));
  inven.SetLevel(m_state.Level());
  inven.ShowItems();
  m_extra.Show(&record, &m_state.Tables());
  if (shown) shown();
}

bool CCharSheet::StoreCharacter(CHARDATA* record) {
  // The commit hook can veto the store, and then the record is left unchanged by this call.
  // Without a hook the store goes ahead.
  if (commit && !commit()) return false;
  m_base.Store(record);
  return true;
}

void CCharSheet::OnAccount() {
  if (jumpRequest) jumpRequest(JUMP_ACCOUNT, m_base.JumpName(kBaseAccountButton));
}

void CCharSheet::OnGuild() {
  if (jumpRequest) jumpRequest(JUMP_GUILD, m_base.JumpName(kBaseGuildButton));
}

void CCharSheet::OnInitQuest() {
  if (m_record) CBaseInfo::InitQuest(m_record);
  m_state.Prompt().MessageBox("Init questdata.", "", BUTTONS_OK);
}

void CCharSheet::OnExp() {
  std::string message;
  if (!m_base.OnExp(&m_state.Tables(), &message)) m_state.Prompt().MessageBox(message, "Error", BUTTONS_OK);
}

void CCharSheet::OnExpCalculated(double amount) { m_base.AddExperience(amount, &m_state.Tables()); }

}  // namespace mendrel::pages

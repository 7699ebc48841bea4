/*
 * Looks up a growth item on a chosen game server by its two serial numbers and formats its level
 * and experience as text.
 */
#include "mendrel/pages/GrowthLookup.h"

#include <cstdio>
#include <cstring>

#include "mendrel/net/PacketBuffer.h"
#include "mendrel/pages/DlgRequest.h"
#include "mendrel/pages/TableRecords.h"
#include "mendrel/records/ItemData.h"
#include "mendrel/records/RecordText.h"
#include "platform/Text.h"

namespace mendrel::pages {

std::vector<std::string> CGrowthLookup::Servers() const {
  std::vector<std::string> names;
  for (SERVERLIST* s : ListRecords<SERVERLIST>(m_State.DataList().m_ServerList)) {
    // Keeps entries marked this way, such as the "!FileCertify" one used for logging in, out of
    // the choice.
    if (s->name[0] == '!' || s->name[0] == '@') continue;
    names.push_back(platform::Cp949ToUtf8(platform::FieldText(s->name, sizeof s->name)));
  }
  return names;
}

int CGrowthLookup::Make(const std::string& server, const std::string& serialCount, const std::string& serialTime) {
  IToolPrompt& prompt = m_State.Prompt();
  uint32_t count, time;
  if (!records::ParseFieldNumber<uint32_t>(serialCount, &count) ||
      !records::ParseFieldNumber<uint32_t>(serialTime, &time)) {
    prompt.MessageBox("A serial must be a whole number from 0 to 4294967295.", "Error", BUTTONS_OK);
    return 0;
  }
  // Unreadable serials leave the former result standing; from here on a failure leaves it empty.
  m_Result.clear();
  CDlgRequest dlg(m_State);
  // Servers() hands the names out as UTF-8, so the chosen one is turned back into CP949 for the
  // lookup.
  if (!dlg.Connect(platform::Utf8ToCp949(server).c_str())) return 0;
  GAME_KEY key = MakeGrowthKey(count, time);
  CPacketBuffer packet(1024);
  packet.Fill(kGameGetGrowthItem, &key, 0, nullptr);
  int ok = dlg.Transfer(packet, kGrowthItemSize, 0);
  prompt.MessageBox(ok ? "has it." : "Nothing", "", BUTTONS_OK);
  dlg.Close();
  if (!ok) return 0;
  GROWTHITEM g;
  // The packet belongs to this method and not to the dialog, so its payload can still be read
  // after Close().
  std::memcpy(&g, packet.GetPayload(), sizeof g);
  char buf[64];
  std::snprintf(buf, sizeof buf, "Level: %d\r\nExp: %d\r\n", g.level, static_cast<int>(g.exp));
  m_Result = buf;
  return 1;
}

}  // namespace mendrel::pages

#include "mendrel/pages/UnionDialog.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "mendrel/net/GamePacket.h"
#include "mendrel/pages/GuildPage.h"
#include "mendrel/pages/GuildRequests.h"
#include "mendrel/pages/ToolState.h"
#include "mendrel/records/GuildData.h"
#include "platform/Text.h"

namespace mendrel::pages {

CDlgUnionLogic::CDlgUnionLogic() { std::memset(&m_union, 0, sizeof m_union); }

void CDlgUnionLogic::SetTarget(const std::string& server, uint32_t unionCode) {
  m_server = server;
  m_unionCode = unionCode;
}

void CDlgUnionLogic::BuildText() {
  static const char* const kLabels[kUnionPlaces] = {"Master", "Guild1", "Guild2", "Guild3", "Guild4"};
  text.clear();
  for (int i = 0; i < kUnionPlaces; ++i) {
    char line[128];
    std::snprintf(
        line, sizeof line, "%s: %s(%u)\r\n", kLabels[i],
        platform::Cp949ToUtf8(platform::FieldText(m_union.guildNames[i], sizeof m_union.guildNames[i])).c_str(),
        m_union.guildCodes[i]);
    text += line;
  }
}

bool CDlgUnionLogic::OnInitDialog() {
  broadcastEnabled = ToolState().Level() >= CGuildPageLogic::kStoreLevel;
  std::vector<uint8_t> record;
  // The reply must be exactly as long as m_union before it is copied over it; on failure the old
  // record and text stay.
  if (RequestRecord(m_server, kGameGetUnion, MakeNumberKey(static_cast<int32_t>(m_unionCode)), nullptr, 0,
                    kUnionDataSize, &record) != kRecordOk ||
      record.size() != sizeof m_union)
    return false;
  std::memcpy(&m_union, record.data(), sizeof m_union);
  BuildText();
  return true;
}

void CDlgUnionLogic::OnInsert() {
  std::string typed;
  if (!askText || !askText("Select a guild to union", typed)) return;
  std::vector<uint8_t> record;
  // The guild is looked up for its code and its stored name. When the look-up fails the union
  // stays as it was and only the text is rebuilt.
  if (RequestRecord(m_server, kGameGetGuild, MakeNameKey(platform::Utf8ToCp949(typed)), nullptr, 0, kGuildDataSize,
                    &record) == kRecordOk &&
      record.size() == sizeof(GUILDDATA)) {
    GUILDDATA guild;
    std::memcpy(&guild, record.data(), sizeof guild);
    UnionInsert(m_union, static_cast<uint32_t>(guild.guildCode), platform::FieldText(guild.name, sizeof guild.name));
  }
  BuildText();
}

void CDlgUnionLogic::OnDelete() {
  std::string typed;
  if (!askText || !askText("Select a guild to union", typed)) return;
  // No server is asked here; the typed name is converted to CP949, the encoding the record's names
  // are held in.
  UnionDelete(m_union, platform::Utf8ToCp949(typed));
  BuildText();
}

bool CDlgUnionLogic::OnBroadcast() {
  if (ToolState().Level() < CGuildPageLogic::kStoreLevel) {
    ToolState().Prompt().MessageBox("Access denied.", "Error", BUTTONS_OK);
    return false;
  }
  int32_t length = 0;
  bool unsaid = false;
  int got = RequestStore(m_server, kGameSetUnion, MakeNumberKey(static_cast<int32_t>(m_unionCode)), &m_union,
                         sizeof m_union, &length, {}, &unsaid);
  // A dialog that stayed open without a word would look like a click missed.
  if ((got != kRecordOk && unsaid) || (got == kRecordOk && length < 0)) {
    ToolState().Prompt().MessageBox(kUnionNotStored, "Error", BUTTONS_OK);
    return false;
  }
  return got == kRecordOk;
}

}  // namespace mendrel::pages

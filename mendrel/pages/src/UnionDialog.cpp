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

CDlgUnionLogic::CDlgUnionLogic() { std::memset(&union_, 0, sizeof union_); }

void CDlgUnionLogic::SetTarget(const std::string& server, uint32_t unionCode) {
  server_ = server;
  unionCode_ = unionCode;
}

void CDlgUnionLogic::BuildText() {
  static const char* const kLabels[kUnionPlaces] = {"Master", "Guild1", "Guild2", "Guild3", "Guild4"};
  text.clear();
  for (int i = 0; i < kUnionPlaces; ++i) {
    char line[128];
    std::snprintf(line, sizeof line, "%s: %s(%u)\r\n", kLabels[i],
                  platform::Cp949ToUtf8(platform::FieldText(union_.guildNames[i], sizeof union_.guildNames[i])).c_str(),
                  union_.guildCodes[i]);
    text += line;
  }
}

bool CDlgUnionLogic::OnInitDialog() {
  broadcastEnabled = ToolState().Level() >= CGuildPageLogic::kStoreLevel;
  std::vector<uint8_t> record;
  if (RequestRecord(server_, kGameGetUnion, MakeNumberKey(static_cast<int32_t>(unionCode_)), nullptr, 0, kUnionDataSize,
                    &record) != kRecordOk ||
      record.size() != sizeof union_)
    return false;
  std::memcpy(&union_, record.data(), sizeof union_);
  BuildText();
  return true;
}

void CDlgUnionLogic::OnInsert() {
  std::string typed;
  if (!askText || !askText("Select a guild to union", typed)) return;
  std::vector<uint8_t> record;
  if (RequestRecord(server_, kGameGetGuild, MakeNameKey(platform::Utf8ToCp949(typed)), nullptr, 0, kGuildDataSize,
                    &record) == kRecordOk &&
      record.size() == sizeof(GUILDDATA)) {
    GUILDDATA guild;
    std::memcpy(&guild, record.data(), sizeof guild);
    UnionInsert(union_, static_cast<uint32_t>(guild.guildCode), platform::FieldText(guild.name, sizeof guild.name));
  }
  BuildText();
}

void CDlgUnionLogic::OnDelete() {
  std::string typed;
  if (!askText || !askText("Select a guild to union", typed)) return;
  UnionDelete(union_, platform::Utf8ToCp949(typed));
  BuildText();
}

bool CDlgUnionLogic::OnBroadcast() {
  if (ToolState().Level() < CGuildPageLogic::kStoreLevel) {
    ToolState().Prompt().MessageBox("Access denied.", "Error", BUTTONS_OK);
    return false;
  }
  int32_t length = 0;
  if (RequestStore(server_, kGameSetUnion, MakeNumberKey(static_cast<int32_t>(unionCode_)), &union_, sizeof union_,
                   &length) != kRecordOk)
    return false;
  return length != kGameLengthPlaying;
}

}  // namespace mendrel::pages

// The member list's editing on the guild page: insert by name, delete,
// dropped ".chr" files, the jump to a member's character and the clipboard.
#include <algorithm>
#include <cstring>

#include "mendrel/net/GamePacket.h"
#include "mendrel/pages/GuildPage.h"
#include "mendrel/pages/GuildRequests.h"
#include "mendrel/pages/ToolState.h"
#include "mendrel/records/CharData.h"
#include "mendrel/records/GuildEditBuffer.h"
#include "platform/Text.h"

namespace mendrel::pages {

namespace {

void Message(const char* text) { ToolState().Prompt().MessageBox(text, "", BUTTONS_OK); }
void Status(const char* text) { ToolState().Prompt().StatusText(text); }

bool EndsWithChr(const std::string& path) {
  if (path.size() < 4) return false;
  return platform::CompareNoCase(std::string_view(path).substr(path.size() - 4), ".chr") == 0;
}

}  // namespace

void CGuildPageLogic::OnInsertMember(int markedRow) {
  CGuildEditBuffer buffer;
  buffer.Set(m_guild);
  if (buffer.IsFull()) {
    Message("Slot is full.");
    return;
  }
  std::string typed;
  if (!askText || !askText("", typed)) return;
  CDirectSession session;
  int opened = session.Open(fields.serverName);
  if (opened == kDirectNoServer) {
    Message("Can not get server info.");
    return;
  }
  if (opened != kDirectOk) {
    Status("Can not connect server.");
    return;
  }
  DirectReply reply;
  int sent = session.Request(kGameCharacterSummary, MakeNameKey(platform::Utf8ToCp949(typed)), nullptr, 0, reply);
  session.Close();
  if (sent == kDirectSendFailed) Status("Disconnect.");
  if (sent != kDirectOk) return;
  if (reply.header.result == kGameResultAccessDenied) {
    Message("Access denied.");
    return;
  }
  if (reply.header.result != kGameResultOk) return;
  if (reply.header.length == kGameLengthNotFound) {
    Status("Not found character.");
    return;
  }
  if (reply.header.length != 2 || reply.payload.size() < 2) return;
  uint8_t charClass = reply.payload[0], level = reply.payload[1];
  std::string name = KeyName(reply.header.key);
  int done = markedRow >= 0 ? buffer.Insert(markedRow, name, level, charClass) : buffer.Append(name, level, charClass);
  // A refused insert leaves the working record, and so the list, as they were.
  if (!done) {
    Message("Slot is full.");
    return;
  }
  Status("Insert chracter completed.");
  std::memcpy(&m_guild, buffer.Get(), sizeof m_guild);
  ShowGuild(true);
}

void CGuildPageLogic::OnDeleteMember(const std::vector<int>& selectedRows) {
  std::vector<int> slots;
  for (int row : selectedRows)
    if (row >= 0 && row < static_cast<int>(members.size())) slots.push_back(members[static_cast<size_t>(row)].slot);
  if (slots.empty()) return;
  GuildDeleteMembers(m_guild, slots.data(), static_cast<int>(slots.size()));
  ShowGuild(true);
}

void CGuildPageLogic::OnDropFiles(const std::vector<std::string>& paths) {
  if (paths.empty()) return;
  // Each dropped character is stored on the game server with the guild's name.
  if (!MayStore()) return;
  // Without a guild the characters would be stored with an empty guild name,
  // taking them out of the guild they are in.
  if (m_guild.name[0] == 0) {
    Message("Not loaded guild data.");
    return;
  }
  CDirectSession session;
  int opened = session.Open(fields.serverName);
  if (opened == kDirectNoServer) {
    Status("Can not get server info.");
    return;
  }
  if (opened != kDirectOk) {
    Message("Can not connect server.");
    return;
  }
  for (size_t i = paths.size(); i-- > 0;) {
    CHARDATA character;
    if (!EndsWithChr(paths[i]) || ReadCharacterFile(paths[i], &character) != 1) break;
    // A full guild refuses before the character is changed or stored, so no
    // character carries the name of a guild that does not list it.
    int slot = GuildFirstFreeSlot(m_guild);
    if (slot < 0) {
      Message("Slot is full.");
      break;
    }
    SetGuildField(character.guild, platform::FieldText(m_guild.name, sizeof m_guild.name));
    std::string name(platform::FieldText(character.name, sizeof character.name));
    DirectReply reply;
    int sent = session.Request(kGameSetCharacter, MakeNameKey(name), &character, sizeof character, reply);
    if (sent == kDirectSendFailed) {
      Message("Can not connect server.");
      break;
    }
    if (sent != kDirectOk) break;
    if (reply.header.result == kGameResultAccessDenied) {
      Message("Access denied.");
      break;
    }
    if (reply.header.result == kGameResultOk && reply.header.length == kGameLengthNotFound) {
      Message("Not found character.");
      continue;
    }
    // Only a stored character joins the list; anything else is no "OK.".
    if (reply.header.result == kGameResultOk && reply.header.length == kGameLengthPlaying) {
      Message("Character is playing on the field.");
      continue;
    }
    if (reply.header.result != kGameResultOk || reply.header.length != 0) continue;
    Status("OK.");
    GuildFillSlot(m_guild, slot, name, static_cast<uint8_t>(character.level), static_cast<uint8_t>(character.cls));
    ShowGuild(false);
  }
  session.Close();
}

void CGuildPageLogic::OnMemberDblClk(int selectedRow) {
  if (selectedRow < 0 || selectedRow >= static_cast<int>(members.size())) {
    Message("Select sel.");
    return;
  }
  const GUILD_MEMBER& m = m_guild.members[members[static_cast<size_t>(selectedRow)].slot];
  ToolState().Frame().PostPageJump(JUMP_CHARACTER, fields.server,
                                   std::string(platform::FieldText(m.name, sizeof m.name)));
}

std::string CGuildPageLogic::OnMemberKeyDown(bool ctrl, const std::vector<int>& selectedRows) const {
  if (!ctrl) return std::string();
  std::vector<int> rows = selectedRows;
  std::sort(rows.begin(), rows.end());
  std::string text;
  for (int row : rows) {
    if (row < 0 || row >= static_cast<int>(members.size())) continue;
    const GuildMemberRow& r = members[static_cast<size_t>(row)];
    text += r.name + "\t" + r.level + "\r\n";
  }
  return text;
}

}  // namespace mendrel::pages

/*
 * Moves one guild record between a game server, the backup server, a .gld file and the text fields
 * of a page. Both fetches and the file load overwrite the same working record and then call
 * ShowGuild, which turns it into display text. Edits go the other way through StoreFields, which
 * the save, the file save and the creation of a guild call before the record leaves the page. Text
 * is UTF-8 on the page but code page 949 in the record and in the request keys, so it is converted
 * at each crossing.
 */
#include "mendrel/pages/GuildPage.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "mendrel/net/GamePacket.h"
#include "mendrel/pages/GuildRequests.h"
#include "mendrel/pages/ToolState.h"
#include "mendrel/records/RecordText.h"
#include "platform/Text.h"
#include "platform/Time.h"

namespace mendrel::pages {

namespace {

std::string Utf8(std::string_view cp949) { return platform::Cp949ToUtf8(cp949); }
std::string Cp949(const std::string& utf8) { return platform::Utf8ToCp949(utf8); }

// std::tm counts years from 1900 and months from 0, so March 2024 goes in as 124 and 2. The
// weekday and day of the year stay 0, so a format must not ask for them. The result has to fit 64
// bytes with its terminator; the format used on this page gives 17 characters.
std::string LocalTimeText(uint32_t seconds, const char* format) {
  platform::LocalTime t = platform::ToLocalTime(static_cast<std::time_t>(seconds));
  std::tm tm{};
  tm.tm_year = t.year - 1900;
  tm.tm_mon = t.month - 1;
  tm.tm_mday = t.day;
  tm.tm_hour = t.hour;
  tm.tm_min = t.minute;
  tm.tm_sec = t.second;
  char buf[64];
  std::strftime(buf, sizeof buf, format, &tm);
  return buf;
}

void Message(const char* text) { ToolState().Prompt().MessageBox(text, "", BUTTONS_OK); }
void Status(const char* text) { ToolState().Prompt().StatusText(text); }

}  // namespace

// Gives a typed view of the buffer held by the tool state, not a copy: a change made through the
// reference is seen by whoever else uses that buffer. The assertion stops the build if the buffer
// and the record ever differ in size.
GUILDDATA& WorkingGuild() {
  static_assert(CToolState::kGuildRecordSize == sizeof(GUILDDATA));
  return *reinterpret_cast<GUILDDATA*>(ToolState().GuildRecord());
}

std::vector<std::string> GameServerNames() {
  std::vector<std::string> names;
  CLinkedList& list = ToolState().DataList().m_ServerList;
  LISTPOS pos = list.GetFirstItem();
  while (auto* s = static_cast<SERVERLIST*>(list.GetNextItem(pos))) {
    // Names marked with '!' or '@' are not offered for choice. The "!Backup" server is one of
    // them; requests reach it by its fixed name.
    if (s->name[0] == '!' || s->name[0] == '@') continue;
    names.push_back(Utf8(platform::FieldText(s->name, sizeof s->name)));
  }
  return names;
}

// Only a reference is kept, so the record must outlive the page.
CGuildPageLogic::CGuildPageLogic(GUILDDATA& guild) : m_guild(guild) {}

void CGuildPageLogic::Init(const std::string& historyPath) {
  // The server list is read first because the default choice comes from it: entry 0, or -1 and an
  // empty name when there are no servers.
  servers = GameServerNames();
  fields.server = servers.empty() ? -1 : 0;
  fields.serverName = servers.empty() ? std::string() : servers[0];
  OnDirectMode();
  m_history.Load(historyPath);
  // Taken once, for the look of the button; MayStore asks for the level again at each command.
  saveEnabled = ToolState().Level() >= kStoreLevel;
  ShowGuild(false);
}

void CGuildPageLogic::OnBackupMode() { backupMode = true; }
void CGuildPageLogic::OnDirectMode() { backupMode = false; }

// The returned function keeps this page's pointer, so it must not be called after the page is
// gone. Below the store level, Button(1012)(true) still passes false to enableControl, while
// Button(1101)(true) passes true.
std::function<void(bool)> CGuildPageLogic::Button(int id) {
  return [this, id](bool on) {
    // "(&S)Save" comes back only for the levels that may store.
    if (enableControl) enableControl(id, on && (id != 1012 || saveEnabled));
  };
}

bool CGuildPageLogic::MayStore() {
  // The buttons are disabled below the level too; the check here holds for
  // every way a command can arrive (a key, a drop, a script).
  if (ToolState().Level() >= kStoreLevel) return true;
  ToolState().Prompt().MessageBox("Access denied.", "Error", BUTTONS_OK);
  return false;
}

// Rebuilds the member list, and with membersOnly stops there, so that numbers typed but not yet
// stored stay in the edit fields. A full refresh replaces them with the record's values.
void CGuildPageLogic::ShowGuild(bool membersOnly) {
  members.clear();
  for (int i = 0; i < kGuildMemberSlots; ++i) {
    const GUILD_MEMBER& m = m_guild.members[i];
    // Position 0 marks a free slot. The slot number is kept with the row because the two drift
    // apart: with slots 0 and 2 filled, row 1 stands for slot 2.
    if (m.position == 0) continue;
    members.push_back({i, Utf8(platform::FieldText(m.name, sizeof m.name)), GuildClassName(m.charClass),
                       std::to_string(m.level), std::to_string(m.position)});
  }
  if (membersOnly) return;
  fields.name = Utf8(platform::FieldText(m_guild.name, sizeof m_guild.name));
  fields.gold = std::to_string(m_guild.gold);
  fields.nonpayment = std::to_string(m_guild.nonpayment);
  fields.nonpaymentValue = std::to_string(m_guild.nonpaymentValue);
  fields.guildCode = std::to_string(m_guild.guildCode);
  fields.unionCode = std::to_string(m_guild.unionCode);
  fields.creationTime = LocalTimeText(m_guild.creationTime, "%y-%m-%d %H:%M:%S");
  notices.clear();
  for (int i = 0; i < kGuildNotices; ++i) {
    const GUILD_NOTICE& n = m_guild.notices[i];
    // The writer decides whether a notice exists, so one with a writer but an empty text is still
    // listed.
    if (n.writer[0] == 0) continue;
    notices.push_back(
        {i, Utf8(platform::FieldText(n.text, sizeof n.text)), Utf8(platform::FieldText(n.writer, sizeof n.writer))});
  }
}

void CGuildPageLogic::StoreFields() {
  // Every value the page lets the operator edit reaches the record; the name
  // and the creation time are read-only. A text that is not a whole number
  // of the field's range keeps the record's value rather than writing 0 over
  // a guild's gold.
  // (The record is packed: its fields are read and written by value.)
  auto typed = [](const std::string& text, auto current) {
    // The result can be ignored: current is a copy with the field's own type, and a refused text
    // leaves it as it was, so the assignment writes the old value back.
    records::ParseFieldNumber(text, &current);
    return current;
  };
  m_guild.gold = typed(fields.gold, m_guild.gold);
  m_guild.nonpayment = typed(fields.nonpayment, m_guild.nonpayment);
  m_guild.nonpaymentValue = typed(fields.nonpaymentValue, m_guild.nonpaymentValue);
  m_guild.guildCode = typed(fields.guildCode, m_guild.guildCode);
  m_guild.unionCode = typed(fields.unionCode, m_guild.unionCode);
}

void CGuildPageLogic::OnFind() {
  if (fields.guildName.empty()) {
    Message("GuildName is empty");
    return;
  }
  if (backupMode)
    FetchBackupList();
  else
    FetchDirect();
}

bool CGuildPageLogic::FetchBackupList() {
  // An old list never stays under a new search, whatever its outcome.
  dataList.clear();
  // Entry i of dataList belongs to path i here. OnSelectBackupEntry relies on that, so the two are
  // cleared and filled together.
  m_backupPaths.clear();
  fields.dataListSelection = -1;
  std::vector<BackupListEntry> entries;
  int r = RequestBackupList(kBackupGuildList, Cp949(fields.guildName), Cp949(fields.serverName), entries, Button(1101));
  // A negative result is a failed request; only an answered request without entries is reported as
  // a guild not found.
  if (r < 0) return false;
  if (r == 0 || entries.empty()) {
    Message("Not found Guild.");
    return false;
  }
  for (const auto& e : entries) {
    dataList.push_back(Utf8(e.name));
    m_backupPaths.push_back(e.path);
  }
  // This only marks the first entry. The record itself is fetched when OnSelectBackupEntry runs.
  fields.dataListSelection = 0;
  Status("Receive guild list completed.");
  return true;
}

void CGuildPageLogic::FetchDirect() {
  std::string name = Cp949(fields.guildName);
  std::vector<uint8_t> record;
  GAME_KEY key = MakeNameKey(name);
  // The quiet flag is false here, so a missing guild comes back as kRecordFailed and ends the
  // fetch like any other failure.
  if (RequestRecord(fields.serverName, kGameGetGuild, key, nullptr, 0, kGuildDataSize, &record, false, Button(1101)) !=
      kRecordOk)
    return;
  // memcpy below needs exactly this many bytes. A reply of another size changes neither the
  // working guild nor the history.
  if (record.size() != sizeof m_guild) return;
  // The history is asked before the name is added; otherwise even the first fetch of a guild would
  // show "Referenced".
  if (m_history.Contains(name)) {
    fields.referenced = "Referenced";
  } else {
    m_history.Add(name);
    fields.referenced = "None";
  }
  std::memcpy(&m_guild, record.data(), sizeof m_guild);
  Status("Get direct data completed.");
  ShowGuild(false);
}

void CGuildPageLogic::OnSelectBackupEntry(int index) {
  if (index < 0 || index >= static_cast<int>(m_backupPaths.size())) {
    Message("Please select sel.");
    return;
  }
  fields.dataListSelection = index;
  const std::string& path = m_backupPaths[static_cast<size_t>(index)];
  GAME_KEY key = MakeNameKey(Cp949(fields.guildName));
  std::vector<uint8_t> record;
  // The path as payload picks the backup, and the key carries the name now in the search field.
  // The quiet flag lets a missing record come back as its own outcome, with its own message.
  int got = RequestRecord("!Backup", kBackupGetGuild, key, path.data(), static_cast<int32_t>(path.size()),
                          kGuildDataSize, &record, /*quietNotFound=*/true);
  if (got == kRecordNotFound) {
    Message("Not found data");
    return;
  }
  if (got != kRecordOk || record.size() != sizeof m_guild) return;
  std::memcpy(&m_guild, record.data(), sizeof m_guild);
  ShowGuild(false);
  Status("Get backup data completed.");
}

void CGuildPageLogic::OnSave() {
  if (!MayStore()) return;
  // An empty name is the sign that no guild has been loaded into the record.
  if (m_guild.name[0] == 0) {
    Message("Not loaded guild data.");
    return;
  }
  if (ToolState().Prompt().MessageBox("Do you want to save data?", "Really?", BUTTONS_OK_CANCEL) != ANSWER_OK) return;
  // Comes after the question, so that Cancel leaves the record without the typed values.
  StoreFields();
  // The key is built from the record's name, not the search field, so the guild is stored under
  // its own name even if another has been typed for the next search.
  GAME_KEY key = MakeNameKey(platform::FieldText(m_guild.name, sizeof m_guild.name));
  int32_t length = 0;
  int got = RequestStore(fields.serverName, kGameSetGuild, key, &m_guild, sizeof m_guild, &length, Button(1012));
  if (got != kRecordOk) return;
  // A save the game server refused (-1) stored nothing: never "OK".
  if (length == kGameLengthPlaying) {
    ToolState().Prompt().MessageBox("Guild is playing on the field.", "Notice", BUTTONS_OK);
    return;
  }
  Status("Save Guild OK.");
}

void CGuildPageLogic::OnSaveFile() {
  FileDialogSpec spec;
  spec.save = true;
  spec.filter = "Guild Files (*.gld)|*.gld||";
  // ".gld", so that a file saved under a bare name is one "Load File" lists.
  spec.defaultExt = "gld";
  spec.defaultName = Utf8(platform::FieldText(m_guild.name, sizeof m_guild.name));
  std::string path = ToolState().Prompt().ChooseFile(spec);
  if (path.empty()) return;
  StoreFields();
  // Cleared first so that a nonzero value afterwards belongs to this write and not to some earlier
  // call; a failure that sets no errno gets the fixed text.
  errno = 0;
  if (!SaveGuildFile(path, m_guild)) {
    const char* why = errno ? std::strerror(errno) : "the file could not be written";
    ToolState().Prompt().MessageBox("Can not write the file " + path + ": " + why + ".", "Error", BUTTONS_OK);
  }
}

void CGuildPageLogic::OnLoadFile() {
  FileDialogSpec spec;
  spec.filter = "Guild Files (*.gld)|*.gld||";
  spec.defaultExt = "gld";
  std::string path = ToolState().Prompt().ChooseFile(spec);
  if (path.empty()) return;
  // Only a whole record is taken: a short or foreign file would leave the
  // working guild half old, half new.
  if (!LoadGuildFile(path, m_guild)) {
    ToolState().Prompt().MessageBox("GuildData is broken.(FileSize Error)", "Error", BUTTONS_OK);
    return;
  }
  ShowGuild(false);
}

// Makes a new guild out of the working record: members and numbers are kept, while the name and
// creation time are replaced. The name is changed only after the member and level checks, so a
// refusal there leaves the old one.
void CGuildPageLogic::OnNewGuild() {
  if (fields.guildName.empty()) {
    Message("Guild data empty.");
    return;
  }
  StoreFields();
  if (!GuildHasMembers(m_guild)) {
    Message("Guild member is nothing.");
    return;
  }
  if (!MayStore()) return;
  // The name field keeps its terminator: at most 19 bytes, never half a
  // double-byte character; the page shows the name as it is made.
  SetGuildField(m_guild.name, Cp949(fields.guildName));
  fields.guildName = Utf8(platform::FieldText(m_guild.name, sizeof m_guild.name));
  m_guild.creationTime = platform::UnixTime32();

  CDirectSession session;
  auto save = Button(1012);
  // The button stays off during the exchange, so each way out from here has to call save(true).
  save(false);
  int opened = session.Open(fields.serverName);
  if (opened == kDirectNoServer) {
    save(true);
    Status("Can not get server info.");
    return;
  }
  if (opened != kDirectOk) {
    save(true);
    Message("Can not connect server.");
    return;
  }
  // The fields are read again after connecting, so what is sent matches what they hold now.
  StoreFields();
  DirectReply reply;
  // Built from the stored name, which may have been cut to fit, so that key and record agree.
  GAME_KEY key = MakeNameKey(platform::FieldText(m_guild.name, sizeof m_guild.name));
  int sent = session.Request(kGameCreateGuild, key, &m_guild, sizeof m_guild, reply);
  session.Close();
  save(true);
  if (sent == kDirectSendFailed) Message("Can not connect server.");
  if (sent != kDirectOk) {
    ShowGuild(false);
    return;
  }
  // The result is tested before the length, which is read only when the result is OK. There
  // kGameLengthNotFound means the name is taken, 0 means the guild was made, and the full record
  // size passes without a message.
  if (reply.header.result == kGameResultAccessDenied) {
    Message("Access denied.");
  } else if (reply.header.result != kGameResultOk) {
    // Any other result is a failure the server gives no text for; the guild
    // was not made.
  } else if (reply.header.length == kGameLengthNotFound) {
    Message("Aleady made guild.");
  } else if (reply.header.length == 0) {
    Status("Make Guild OK.");
  } else if (reply.header.length != static_cast<int32_t>(kGuildDataSize)) {
    Message("GuildData is broken.(FileSize Error)");
  }
  ShowGuild(false);
}

// Uses the code as typed, even if it has not been stored in the record. strtoul reads leading
// digits only: "12ab" gives 12, and a text without digits gives 0.
UnionTarget CGuildPageLogic::OnUnion() const {
  return {fields.serverName, static_cast<uint32_t>(std::strtoul(fields.unionCode.c_str(), nullptr, 10))};
}

}  // namespace mendrel::pages

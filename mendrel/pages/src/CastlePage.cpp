/*
 * Shows one castle record of a game server and lets an operator change its owner, siege
 * application, gold and taxes. The handlers share a working copy, m_castle: OnFind replaces it,
 * and ShowCastle derives the displayed fields from it. The editing handlers call StoreTax first to
 * read those fields back, then change the record and show it again. Owner and siege changes stay
 * local until OnSave sends the whole record, so the order StoreTax, change, ShowCastle must be
 * kept or typed values are lost.
 */
#include "mendrel/pages/CastlePage.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "mendrel/net/GamePacket.h"
#include "mendrel/pages/GuildRequests.h"
#include "mendrel/pages/ToolState.h"
#include "platform/Text.h"
#include "platform/Time.h"

namespace mendrel::pages {

namespace {

std::string Utf8(std::string_view cp949) { return platform::Cp949ToUtf8(cp949); }
template <size_t N>
std::string Text(const char (&field)[N]) {
  // N is deduced from the array type, so the bound always matches the field, and a plain pointer
  // does not compile here.
  return Utf8(platform::FieldText(field, N));
}

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  char buf[1024];
  va_list ap;
  va_start(ap, format);
  // Text beyond 1023 characters is cut, and the buffer still ends in a zero.
  std::vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  return buf;
}

std::string LocalTimeText(uint32_t seconds) {
  platform::LocalTime t = platform::ToLocalTime(static_cast<std::time_t>(seconds));
  return Format("%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
}

// The combo entry of a tax value, -1 when the list has none.
int TaxEntry(int value, int first, int entries) {
  // With first at -100, a value of -30 gives entry 70 if the list is that long, while -101 gives
  // index -1 and so no selection.
  int index = value - first;
  return index >= 0 && index < entries ? index : -1;
}

}  // namespace

std::function<void(bool)> CDlgCastleLogic::Button(int id) {
  return [this, id](bool on) {
    // Switching a control off always goes through, but 1012 comes back on only with saveEnabled,
    // so the end of a request cannot enable it for an operator below the store level. The callback
    // holds this and must not outlive the page.
    if (enableControl) enableControl(id, on && (id != 1012 || saveEnabled));
  };
}

CDlgCastleLogic::CDlgCastleLogic() { std::memset(&m_castle, 0, sizeof m_castle); }

void CDlgCastleLogic::Init() {
  servers = GameServerNames();
  server = servers.empty() ? -1 : 0;
  serverName = servers.empty() ? std::string() : servers[0];
  OnDirectMode();
  // The record must be blank before ShowCastle below, which would otherwise fill the fields from
  // the castle held earlier.
  std::memset(&m_castle, 0, sizeof m_castle);
  potion = weapon = warp = 0;
  weight = 100;
  saveEnabled = ToolState().Level() >= CGuildPageLogic::kStoreLevel;
  ShowCastle();
}

void CDlgCastleLogic::ShowCastle() {
  ownerText = Format("Zone: %d\r\nMaster: %s\r\nGuild: %s\r\nUnion: %u\r\n", m_castle.castleNumber,
                     Text(m_castle.ownerMaster).c_str(), Text(m_castle.ownerGuild).c_str(), m_castle.ownerUnion);
  if (m_castle.siegeState == kSiegeNone)
    siegeText = "Nothing";
  else if (m_castle.siegeState == kSiegeSkipped)
    siegeText = "Skip";
  else
    siegeText = Format("State: %d\r\nApplyTime: %s\r\nMaster: %s\r\nGuild: %s\r\nUnion: %u\r\n", m_castle.siegeState,
                       LocalTimeText(m_castle.applyTime).c_str(), Text(m_castle.applicantMaster).c_str(),
                       Text(m_castle.applicantGuild).c_str(), m_castle.applicantUnion);
  char g[64];
  std::snprintf(g, sizeof g, "%.15g", m_castle.gold);
  // m_shownGold remembers the exact text displayed, so StoreTax can tell an edit from an untouched
  // field. A gold of 1234567890123456 shows as 1.23456789012346e+15, which would not read back as
  // the same number.
  gold = m_shownGold = g;
  potion = TaxEntry(m_castle.potionTax, 0, kTaxEntries);
  weapon = TaxEntry(m_castle.weaponTax, 0, kTaxEntries);
  warp = TaxEntry(m_castle.warpTax, 0, kTaxEntries);
  // The weight list starts at -100, so a tax of 0 is entry 100; StoreTax subtracts the same 100.
  weight = TaxEntry(m_castle.weightTax, -100, kWeightEntries);
  list.clear();
  for (const CASTLE_ENTRY& e : m_castle.entries) list.push_back({Text(e.name), Text(e.master)});
}

void CDlgCastleLogic::StoreTax() {
  // The field shows 15 digits, and a gold that needs more would change if
  // read back: only a field the operator changed is read. Gold that is not
  // a number keeps the record's value.
  if (gold != m_shownGold) {
    char* end = nullptr;
    double typedGold = std::strtod(gold.c_str(), &end);
    // The whole text must be a number: "12x" stops the parse at the x and is ignored.
    if (!gold.empty() && end && *end == 0) m_castle.gold = typedGold;
  }
  // A value the list does not hold shows no selection; storing that as an
  // index of -1 would change a tax the operator never touched.
  if (potion >= 0 && potion < kTaxEntries) m_castle.potionTax = static_cast<int16_t>(potion);
  if (weapon >= 0 && weapon < kTaxEntries) m_castle.weaponTax = static_cast<int16_t>(weapon);
  if (warp >= 0 && warp < kTaxEntries) m_castle.warpTax = static_cast<int16_t>(warp);
  if (weight >= 0 && weight < kWeightEntries) m_castle.weightTax = static_cast<int8_t>(weight - 100);
}

void CDlgCastleLogic::OnFind() {
  if (castleNumber.empty()) {
    ToolState().Prompt().MessageBox("CastleNumber is empty", "", BUTTONS_OK);
    return;
  }
  if (backupMode) return;
  int32_t number = static_cast<int32_t>(std::strtol(castleNumber.c_str(), nullptr, 10));
  std::vector<uint8_t> record;
  // The working copy changes only when a record of exactly the right size arrived. After any
  // failure the castle shown before stays, with its unsaved edits.
  if (RequestRecord(serverName, kGameGetCastle, MakeNumberKey(number), nullptr, 0, kCastleDataSize, &record, false,
                    Button(1101)) != kRecordOk ||
      record.size() != sizeof m_castle)
    return;
  std::memcpy(&m_castle, record.data(), sizeof m_castle);
  ShowCastle();
}

void CDlgCastleLogic::OnSave() {
  // The fields are read before the checks, so an edit reaches the working copy even if the save is
  // then refused or cancelled.
  StoreTax();
  if (castleNumber.empty()) {
    ToolState().Prompt().MessageBox("SearchKey is empty", "", BUTTONS_OK);
    return;
  }
  if (ToolState().Level() < CGuildPageLogic::kStoreLevel) {
    ToolState().Prompt().MessageBox("Access denied.", "Error", BUTTONS_OK);
    return;
  }
  if (ToolState().Prompt().MessageBox("Do you want to save data?", "Really", BUTTONS_OK_CANCEL) != ANSWER_OK) return;
  int32_t number = static_cast<int32_t>(std::strtol(castleNumber.c_str(), nullptr, 10));
  // The key and the number inside the record are taken from the same typed text, so the two agree
  // in what is sent.
  m_castle.castleNumber = number;
  int32_t length = 0;
  RequestStore(serverName, kGameSetCastle, MakeNumberKey(number), &m_castle, sizeof m_castle, &length, Button(1012));
  ShowCastle();
}

// Returns true only after a complete guild record was copied. On false the caller's guild is
// untouched, which for OnSetOwner and OnApply means uninitialised, so they must return at once.
bool CDlgCastleLogic::FetchGuild(const char* prompt, int control, GUILDDATA& guild) {
  std::string typed;
  if (!askText || !askText(prompt, typed)) return false;
  std::vector<uint8_t> record;
  if (RequestRecord(serverName, kGameGetGuild, MakeNameKey(platform::Utf8ToCp949(typed)), nullptr, 0, kGuildDataSize,
                    &record, false, Button(control)) != kRecordOk ||
      record.size() != sizeof guild)
    return false;
  std::memcpy(&guild, record.data(), sizeof guild);
  return true;
}

void CDlgCastleLogic::OnSetOwner() {
  GUILDDATA guild;
  if (!FetchGuild("Select a guild to owner", 1105, guild)) return;
  // Reading the fields after the fetch leaves the page untouched when the operator cancels, and
  // keeps typed taxes from being overwritten by ShowCastle.
  StoreTax();
  SetGuildField(m_castle.ownerGuild, platform::FieldText(guild.name, sizeof guild.name));
  // The member in slot 0 is taken as the guild's master.
  SetGuildField(m_castle.ownerMaster, platform::FieldText(guild.members[0].name, sizeof guild.members[0].name));
  m_castle.ownerUnion = guild.unionCode;
  ShowCastle();
}

void CDlgCastleLogic::OnApply() {
  GUILDDATA guild;
  if (!FetchGuild("Select a guild to owner", 1108, guild)) return;
  StoreTax();
  SetGuildField(m_castle.applicantGuild, platform::FieldText(guild.name, sizeof guild.name));
  SetGuildField(m_castle.applicantMaster, platform::FieldText(guild.members[0].name, sizeof guild.members[0].name));
  m_castle.applicantUnion = guild.unionCode;
  m_castle.siegeState = kSiegeApplied;
  m_castle.applyTime = platform::UnixTime32();
  ShowCastle();
}

void CDlgCastleLogic::OnMoveToOwner() {
  if (m_castle.siegeState == kSiegeNone) {
    ToolState().Prompt().MessageBox("Can not move position. (Empty)", "Error", BUTTONS_OK);
    return;
  }
  StoreTax();
  m_castle.ownerUnion = m_castle.applicantUnion;
  std::memcpy(m_castle.ownerMaster, m_castle.applicantMaster, sizeof m_castle.ownerMaster);
  std::memcpy(m_castle.ownerGuild, m_castle.applicantGuild, sizeof m_castle.ownerGuild);
  // The siege is cleared last because the three copies above still read the applicant's fields.
  ClearSiege(m_castle);
  ShowCastle();
}

// The record is shown again after each step: the taxes and the gold the
// operator chose and has not stored yet go into it first, so they stay.
void CDlgCastleLogic::OnSkip() {
  StoreTax();
  m_castle.siegeState = kSiegeSkipped;
  ShowCastle();
}

void CDlgCastleLogic::OnClear() {
  StoreTax();
  ClearSiege(m_castle);
  ShowCastle();
}

}  // namespace mendrel::pages

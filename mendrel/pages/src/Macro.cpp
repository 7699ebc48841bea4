/*
 * Raises the gold of each character in a list, one entry per call of Step. LoadList fills the
 * list, Start resets the counters, and Step is then called until it returns false. RunEntry
 * fetches a character's record, changes its gold and stores it back; its result decides whether
 * the run goes on or ends. Finish closes the connection and reports the totals, both after the
 * last entry and when a run ends early.
 */
#include "mendrel/pages/Macro.h"

#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "mendrel/pages/BatchListFile.h"
#include "mendrel/pages/CharacterPage.h"
#include "mendrel/pages/ToolState.h"
#include "mendrel/records/CharData.h"
#include "mendrel/records/RecordText.h"
#include "platform/File.h"
#include "platform/Text.h"

namespace mendrel::pages {

CMacro::CMacro(CToolState& state) : m_state(state) {}

CMacro::~CMacro() {
  // Covers a run abandoned midway, for which Finish was not reached.
  if (m_running) m_state.GameServerClient().Close();
}

int32_t CMacro::RaisedGold(int32_t gold) {
  // Added in 64 bits because the sum could overflow 32, and then capped: gold already at
  // 2147483647 stays there.
  int64_t raised = static_cast<int64_t>(gold) + kGoldRaise;
  return raised > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                      : static_cast<int32_t>(raised);
}

void CMacro::LoadList() {
  m_items.clear();
  m_items = LoadBatchListFile(m_state, kMacroList);
}

bool CMacro::Start() {
  // A second start would reset the index and counters under the running one.
  if (m_running) return false;
  if (m_items.empty()) {
    m_state.Prompt().MessageBox("The list is empty: load a list first.", "", BUTTONS_OK);
    return false;
  }
  m_running = true;
  m_stop = false;
  m_index = 0;
  m_done = 0;
  m_skipped = 0;
  m_stored = 0;
  m_status.clear();
  if (runButton) runButton(false);
  return true;
}

bool CMacro::Step() {
  if (!m_running) return false;
  // A stop takes effect between entries, so one already begun is carried through.
  if (m_stop || m_index >= m_items.size()) {
    Finish();
    return false;
  }
  const BatchListItem& item = m_items[m_index];
  EntryResult r = kEntryNext;
  if (!item.usable) {
    // Counted before SetStatus, which adds the number of skipped lines to the text.
    ++m_skipped;
    SetStatus("Line " + std::to_string(m_index + 1) + " passed over: its names must be plain names");
  } else {
    r = RunEntry(item.entry);
  }
  // The index stays on the entry that ended the run. The other results, including a character that
  // could not be changed, move on to the next.
  if (r == kEntryEnd) {
    Finish();
    return false;
  }
  ++m_index;
  m_done = static_cast<int>(m_index);
  return true;
}

CMacro::EntryResult CMacro::RunEntry(const BATCH_ENTRY& e) {
  IToolPrompt& prompt = m_state.Prompt();
  const std::string shown = platform::Cp949ToUtf8(e.character);
  SERVERLIST* server = m_state.DataList().FindServerList(e.server);
  // A missing server or a failed connection ends the whole run, while a problem with one character
  // moves on to the next.
  if (!server) {
    prompt.StatusText("Can not get server info.");
    return kEntryEnd;
  }
  CGameServerClient& client = m_state.GameServerClient();
  GAME_KEY key = MakeNameKey(e.character);
  if (!client.Connect(server->ip, server->port, m_state.OperatorName(), m_state.WaitDialog()) ||
      !client.Request(kGameGetCharacter, &key, nullptr, 0, 0, m_state.WaitDialog())) {
    prompt.MessageBox("Can not connect server.", "", BUTTONS_OK);
    return kEntryEnd;
  }
  GAME_PACKET_HEADER reply{};
  std::vector<uint8_t> payload;
  if (!client.GetReply(&reply, &payload)) return kEntryEnd;
  if (reply.result == kGameResultAccessDenied) {
    prompt.MessageBox("Access denied.", "", BUTTONS_OK);
    return kEntryEnd;
  }
  // The two special lengths are tested before the general check below, so that each gets its own
  // message.
  if (reply.length == kGameLengthNotFound) {
    prompt.MessageBox("Not found character.", "", BUTTONS_OK);
    SetStatus(shown + ": not found");
    return kEntryNext;
  }
  if (reply.length == 0) {
    prompt.MessageBox("Not found dababase folder of server.", "", BUTTONS_OK);
    SetStatus(shown + ": no database folder");
    return kEntryNext;
  }
  // Only a whole record that the server said is the character is stored back:
  // anything else would overwrite the character with what is not its own.
  if (reply.result != kGameResultOk || reply.length != static_cast<int32_t>(kCharDataSize) ||
      payload.size() < kCharDataSize) {
    SetStatus(shown + ": the server's answer was not a character record; not changed");
    return kEntryNext;
  }
  auto record = std::make_unique<CHARDATA>();
  // The payload was checked to hold at least this many bytes; anything beyond them is ignored.
  std::memcpy(record.get(), payload.data(), kCharDataSize);
  record->gold = RaisedGold(record->gold);
  // The same key is used as for the fetch, so the record returns to the character it came from.
  if (!client.Request(kGameSetCharacter, &key, record.get(), static_cast<int32_t>(kCharDataSize), 0,
                      m_state.WaitDialog())) {
    prompt.MessageBox("Can not connect server.", "", BUTTONS_OK);
    return kEntryEnd;
  }
  // Reuses reply and payload, so from here on they describe the store and no longer the fetch.
  if (!client.GetReply(&reply, &payload)) {
    SetStatus(shown + ": the store was not answered");
    return kEntryEnd;
  }
  if (reply.result == kGameResultAccessDenied) {
    prompt.MessageBox("Access denied.", "", BUTTONS_OK);
    return kEntryEnd;
  }
  // A character in play is refused by the server; it gets its own message and the run goes on.
  if (GameReplyIsPlaying(reply)) {
    prompt.MessageBox(shown + " is playing on the field; not changed.", "Notice", BUTTONS_OK);
    SetStatus(shown + ": playing on the field; not changed");
    return kEntryNext;
  }
  if (reply.result != kGameResultOk || reply.length < 0) {
    prompt.MessageBox(shown + " was not stored.", "Error", BUTTONS_OK);
    SetStatus(shown + ": the store failed; not changed");
    return kEntryNext;
  }
  // Counted after the server has confirmed the store, so the final total holds confirmed changes
  // alone.
  ++m_stored;
  SetStatus(shown + ": gold raised to " + std::to_string(record->gold));
  return kEntryDone;
}

void CMacro::SetStatus(const std::string& text) {
  m_status = text;
  if (m_skipped) m_status += ", skipped lines: " + std::to_string(m_skipped);
}

void CMacro::Finish() {
  m_state.GameServerClient().Close();
  // Cleared before the button callback, so that the callback can already start a new run.
  m_running = false;
  SetStatus("Stored " + std::to_string(m_stored) + " of " + std::to_string(m_items.size()) + " characters");
  if (runButton) runButton(true);
}

}  // namespace mendrel::pages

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

CMacro::CMacro(CToolState& state) : state_(state) {}

CMacro::~CMacro() {
  if (running_) state_.GameServerClient().Close();
}

int32_t CMacro::RaisedGold(int32_t gold) {
  int64_t raised = static_cast<int64_t>(gold) + kGoldRaise;
  return raised > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                      : static_cast<int32_t>(raised);
}

void CMacro::LoadList() {
  items_.clear();
  items_ = LoadBatchListFile(state_, kMacroList);
}

bool CMacro::Start() {
  if (running_) return false;
  if (items_.empty()) {
    state_.Prompt().MessageBox("The list is empty: load a list first.", "", BUTTONS_OK);
    return false;
  }
  running_ = true;
  stop_ = false;
  index_ = 0;
  done_ = 0;
  skipped_ = 0;
  stored_ = 0;
  status_.clear();
  if (runButton) runButton(false);
  return true;
}

bool CMacro::Step() {
  if (!running_) return false;
  if (stop_ || index_ >= items_.size()) {
    Finish();
    return false;
  }
  const BatchListItem& item = items_[index_];
  EntryResult r = kEntryNext;
  if (!item.usable) {
    ++skipped_;
    SetStatus("Line " + std::to_string(index_ + 1) + " passed over: its names must be plain names");
  } else {
    r = RunEntry(item.entry);
  }
  if (r == kEntryEnd) {
    Finish();
    return false;
  }
  ++index_;
  done_ = static_cast<int>(index_);
  return true;
}

CMacro::EntryResult CMacro::RunEntry(const BATCH_ENTRY& e) {
  IToolPrompt& prompt = state_.Prompt();
  const std::string shown = platform::Cp949ToUtf8(e.character);
  SERVERLIST* server = state_.DataList().FindServerList(e.server);
  if (!server) {
    prompt.StatusText("Can not get server info.");
    return kEntryEnd;
  }
  CGameServerClient& client = state_.GameServerClient();
  GAME_KEY key = MakeNameKey(e.character);
  if (!client.Connect(server->ip, server->port, state_.OperatorName(), state_.WaitDialog()) ||
      !client.Request(kGameGetCharacter, &key, nullptr, 0, 0, state_.WaitDialog())) {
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
  std::memcpy(record.get(), payload.data(), kCharDataSize);
  record->gold = RaisedGold(record->gold);
  if (!client.Request(kGameSetCharacter, &key, record.get(), static_cast<int32_t>(kCharDataSize), 0,
                      state_.WaitDialog())) {
    prompt.MessageBox("Can not connect server.", "", BUTTONS_OK);
    return kEntryEnd;
  }
  if (!client.GetReply(&reply, &payload)) {
    SetStatus(shown + ": the store was not answered");
    return kEntryEnd;
  }
  if (reply.result == kGameResultAccessDenied) {
    prompt.MessageBox("Access denied.", "", BUTTONS_OK);
    return kEntryEnd;
  }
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
  ++stored_;
  SetStatus(shown + ": gold raised to " + std::to_string(record->gold));
  return kEntryDone;
}

void CMacro::SetStatus(const std::string& text) {
  status_ = text;
  if (skipped_) status_ += ", skipped lines: " + std::to_string(skipped_);
}

void CMacro::Finish() {
  state_.GameServerClient().Close();
  running_ = false;
  SetStatus("Stored " + std::to_string(stored_) + " of " + std::to_string(items_.size()) + " characters");
  if (runButton) runButton(true);
}

}  // namespace mendrel::pages

#include "mendrel/pages/Collection.h"

#include <cstdio>
#include <cstring>

#include "mendrel/net/PacketBuffer.h"
#include "mendrel/pages/BatchListFile.h"
#include "mendrel/pages/CharacterPage.h"
#include "mendrel/pages/DlgRequest.h"
#include "mendrel/pages/ToolState.h"
#include "mendrel/records/AccountData.h"
#include "mendrel/records/CharData.h"
#include "mendrel/records/ItemData.h"
#include "mendrel/records/ItemFiles.h"
#include "mendrel/records/RecordText.h"
#include "platform/File.h"
#include "platform/Path.h"
#include "platform/Text.h"

namespace mendrel::pages {
namespace {

constexpr uint32_t kPacketRoom = 20000;

// A list word as a local file name: the list holds CP949 and the folders of
// this machine UTF-8. The word is a single path component already.
std::string LocalName(const char* cp949) { return platform::Cp949ToUtf8(cp949); }

bool MakeFolder(const std::string& path) { return platform::MakeDirectories(path); }

}  // namespace

CCollection::CCollection(CToolState& state) : state_(state) {}

// A run still open at the end closes its connection; one that has ended has
// already given the button back and must not call into the dialog again.
CCollection::~CCollection() {
  if (request_ && connected_) request_->Close();
}

void CCollection::LoadList() {
  items_.clear();
  items_ = LoadBatchListFile(state_, kCollectionList);
}

bool CCollection::Start(const Options& options) {
  if (running_) return false;
  if (items_.empty()) {
    state_.Prompt().MessageBox("The list is empty: load a list first.", "", BUTTONS_OK);
    return false;
  }
  if (options.destination.empty()) {
    state_.Prompt().MessageBox("Destination Folder is empty.", "Error", BUTTONS_OK);
    return false;
  }
  options_ = options;
  root_ = platform::ToLocalPath(options.destination);
  if (!MakeFolder(root_)) {
    state_.Prompt().MessageBox("Can not make the destination folder " + options.destination + ".", "Error", BUTTONS_OK);
    return false;
  }
  request_ = std::make_unique<CDlgRequest>(state_);
  connected_ = false;
  server_.clear();
  running_ = true;
  stop_ = false;
  index_ = 0;
  done_ = 0;
  skipped_ = 0;
  status_.clear();
  return true;
}

bool CCollection::Step() {
  if (!running_) return false;
  if (stop_ || index_ >= items_.size()) {
    Finish();
    return false;
  }
  const BatchListItem& item = items_[index_];
  if (!item.usable) {
    ++skipped_;
    ++index_;
    done_ = static_cast<int>(index_);
    SetStatus(nullptr);
    return true;
  }
  switch (RunEntry(item.entry)) {
    case kEntryDone:
      ++index_;
      done_ = static_cast<int>(index_);
      SetStatus(&item.entry);
      return true;
    case kEntryRetry: return true;  // the same entry again, on a new connection
    case kEntryEnd: Finish(); return false;
  }
  return false;
}

CCollection::EntryResult CCollection::RunEntry(const BATCH_ENTRY& e) {
  IToolPrompt& prompt = state_.Prompt();
  if (!connected_ || server_ != e.server) {
    request_->Close();
    connected_ = false;
    if (!request_->Connect(e.server, runButton)) {
      prompt.MessageBox("Can not get server info.", "Error", BUTTONS_OK);
      return kEntryEnd;
    }
    connected_ = true;
    server_ = e.server;
  }

  const bool flat = options_.insertNumber || options_.noSelect;
  const std::string folder = flat ? root_ : root_ + "/" + LocalName(e.server);
  MakeFolder(folder);

  CPacketBuffer packet(kPacketRoom);
  GAME_KEY key = MakeNameKey(e.character);
  packet.Fill(kGameGetCharacter, &key, 0, nullptr);
  if (!request_->Transfer(packet, kCharDataSize, 0)) return AskRetry();
  auto record = std::make_unique<CHARDATA>();
  std::memcpy(record.get(), packet.GetPayload(), kCharDataSize);

  // What ties the character to its account, its masters and its guild stays
  // behind: the collected character is meant to start again elsewhere.
  std::memset(record->account, 0, sizeof record->account);
  std::memset(record->apprentices, 0, sizeof record->apprentices);
  std::memset(record->guild, 0, sizeof record->guild);
  std::string fileName = LocalName(e.character);
  if (options_.insertNumber) {
    std::string joined = std::string(e.server) + e.character;
    std::memset(record->name, 0, sizeof record->name);
    platform::CopyCp949(record->name, sizeof record->name, joined);
    fileName = LocalName(e.server) + LocalName(e.character);
  }
  const std::string chrFolder = folder + "/chr2";
  MakeFolder(chrFolder);
  if (!WriteCharacterFile(chrFolder + "/" + fileName + ".chr", *record)) return AskRetry();

  const std::string itemFolder = folder + "/item";
  EntryResult failed = kEntryDone;
  for (int i = 0; i < kCharItemSlots; ++i) {
    if (!FetchGrowth(reinterpret_cast<const uint8_t*>(&record->items[i]), itemFolder, &failed)) return failed;
  }

  key = MakeNameKey(e.account);
  packet.Fill(kGameGetAccount, &key, 0, nullptr);
  if (!request_->Transfer(packet, kAccountDataSize, 0)) return AskRetry();
  CAccountData account;
  if (!account.Create() || !account.Unpack(packet.GetPayload())) {
    prompt.MessageBox("FileError", "Error", BUTTONS_OK);
    request_->Close();
    connected_ = false;
    return kEntryEnd;
  }
  account.ClearCharacters();
  account.AddCharacter(records::FieldCp949(record->name, sizeof record->name), static_cast<uint8_t>(record->level),
                       static_cast<uint8_t>(record->cls));
  const std::string accFolder = folder + "/acc2";
  MakeFolder(accFolder);
  if (!SaveAccountFile(accFolder + "/" + LocalName(e.account) + ".acc", *account.Pack())) {
    prompt.MessageBox("FileError", "Error", BUTTONS_OK);
    request_->Close();
    connected_ = false;
    return kEntryEnd;
  }
  CSlotTable& stash = account.GetItemTable();
  for (int i = 0; i < stash.GetCount(); ++i) {
    if (!FetchGrowth(stash.GetSlot(i), itemFolder, &failed)) return failed;
  }
  return kEntryDone;
}

bool CCollection::FetchGrowth(const uint8_t* slot, const std::string& itemFolder, EntryResult* failed) {
  ITEMDATA item;
  std::memcpy(&item, slot, sizeof item);
  if (!IsGrowthItemId(item.id)) return true;
  CPacketBuffer packet(kPacketRoom);
  GAME_KEY key = GrowthKey(item);
  packet.Fill(kGameGetGrowthItem, &key, 0, nullptr);
  if (!request_->Transfer(packet, kGrowthItemSize, 0)) {
    request_->Close();
    connected_ = false;
    state_.Prompt().MessageBox("Disconnected.", "", BUTTONS_OK);
    *failed = AskRetry();
    return false;
  }
  GROWTHITEM growth;
  std::memcpy(&growth, packet.GetPayload(), sizeof growth);
  MakeFolder(itemFolder);
  if (!records::WriteItmFile(itemFolder + "/" + ItmFileName(item.serial_count, item.serial_time), growth)) {
    state_.Prompt().MessageBox("FileError", "Error", BUTTONS_OK);
    request_->Close();
    connected_ = false;
    *failed = kEntryEnd;
    return false;
  }
  return true;
}

CCollection::EntryResult CCollection::AskRetry() {
  request_->Close();
  connected_ = false;
  return state_.Prompt().MessageBox("Retry?", "q", BUTTONS_RETRY_CANCEL) == ANSWER_RETRY ? kEntryRetry : kEntryEnd;
}

void CCollection::SetStatus(const BATCH_ENTRY* e) {
  char text[512];
  if (e)
    std::snprintf(text, sizeof text, "Server: %s, Acc: %s, Chr: %s", LocalName(e->server).c_str(),
                  LocalName(e->account).c_str(), LocalName(e->character).c_str());
  else
    std::snprintf(text, sizeof text, "Line %d passed over: its names must be plain file names",
                  static_cast<int>(index_));
  status_ = text;
  if (skipped_) status_ += ", skipped lines: " + std::to_string(skipped_);
}

void CCollection::Finish() {
  if (request_) request_->Close();
  connected_ = false;
  running_ = false;
  if (runButton) runButton(true);
}

}  // namespace mendrel::pages

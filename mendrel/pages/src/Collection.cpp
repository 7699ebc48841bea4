/*
 * Copies a list of characters, with their accounts and growth items, from game servers into local
 * folders. LoadList and Start prepare a run, then the caller repeats Step, which handles the entry
 * at m_index. RunEntry does the transfers and tells Step whether to advance, repeat the entry or
 * end the run through Finish. The request object lives for the whole run, so neighbouring entries
 * on one server share a connection.
 */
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

CCollection::CCollection(CToolState& state) : m_state(state) {}

// A run still open at the end closes its connection; one that has ended has
// already given the button back and must not call into the dialog again.
CCollection::~CCollection() {
  if (m_request && m_connected) m_request->Close();
}

void CCollection::LoadList() {
  m_items.clear();
  m_items = LoadBatchListFile(m_state, kCollectionList);
}

// Prepares a run without contacting a server. Every refusal returns before m_running is set, so a
// following Step does nothing.
bool CCollection::Start(const Options& options) {
  if (m_running) return false;
  if (m_items.empty()) {
    m_state.Prompt().MessageBox("The list is empty: load a list first.", "", BUTTONS_OK);
    return false;
  }
  if (options.destination.empty()) {
    m_state.Prompt().MessageBox("Destination Folder is empty.", "Error", BUTTONS_OK);
    return false;
  }
  m_options = options;
  m_root = platform::ToLocalPath(options.destination);
  if (!MakeFolder(m_root)) {
    m_state.Prompt().MessageBox("Can not make the destination folder " + options.destination + ".", "Error",
                                BUTTONS_OK);
    return false;
  }
  m_request = std::make_unique<CDlgRequest>(m_state);
  m_connected = false;
  m_server.clear();
  m_running = true;
  m_stop = false;
  m_index = 0;
  m_done = 0;
  m_skipped = 0;
  m_status.clear();
  return true;
}

// True means call again. Three usable entries without trouble take three calls that return true;
// the fourth finds the list used up, calls Finish and returns false. A stop request takes effect
// between entries, not inside one.
bool CCollection::Step() {
  if (!m_running) return false;
  if (m_stop || m_index >= m_items.size()) {
    Finish();
    return false;
  }
  const BatchListItem& item = m_items[m_index];
  if (!item.usable) {
    ++m_skipped;
    ++m_index;
    m_done = static_cast<int>(m_index);
    SetStatus(nullptr);
    return true;
  }
  switch (RunEntry(item.entry)) {
    case kEntryDone:
      ++m_index;
      m_done = static_cast<int>(m_index);
      SetStatus(&item.entry);
      return true;
    case kEntryRetry: return true;  // the same entry again, on a new connection
    case kEntryEnd: Finish(); return false;
  }
  return false;
}

CCollection::EntryResult CCollection::RunEntry(const BATCH_ENTRY& e) {
  IToolPrompt& prompt = m_state.Prompt();
  // Reconnects when the server changes or an earlier failure dropped the connection. Entries on
  // servers A, A, B need two connections, while A, B, A need three.
  if (!m_connected || m_server != e.server) {
    m_request->Close();
    m_connected = false;
    if (!m_request->Connect(e.server, runButton)) {
      prompt.MessageBox("Can not get server info.", "Error", BUTTONS_OK);
      return kEntryEnd;
    }
    m_connected = true;
    m_server = e.server;
  }

  // Either option puts all output directly under the root; otherwise each server gets a folder of
  // its own.
  const bool flat = m_options.insertNumber || m_options.noSelect;
  const std::string folder = flat ? m_root : m_root + "/" + LocalName(e.server);
  MakeFolder(folder);

  CPacketBuffer packet(kPacketRoom);
  GAME_KEY key = MakeNameKey(e.character);
  packet.Fill(kGameGetCharacter, &key, 0, nullptr);
  // A retry starts the entry over from this character request, whichever later step failed,
  // because no progress within an entry is remembered.
  if (!m_request->Transfer(packet, kCharDataSize, 0)) return AskRetry();
  auto record = std::make_unique<CHARDATA>();
  std::memcpy(record.get(), packet.GetPayload(), kCharDataSize);

  // What ties the character to its account, its masters and its guild stays
  // behind: the collected character is meant to start again elsewhere.
  std::memset(record->account, 0, sizeof record->account);
  std::memset(record->apprentices, 0, sizeof record->apprentices);
  std::memset(record->guild, 0, sizeof record->guild);
  std::string fileName = LocalName(e.character);
  if (m_options.insertNumber) {
    // Server "S1" and character "Hero" give "S1Hero", both as the name in the record and as the
    // file name. This keeps characters of the same name from different servers apart in the shared
    // folder.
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
    // failed is set only when FetchGrowth returns false, so it is not read otherwise.
    if (!FetchGrowth(reinterpret_cast<const uint8_t*>(&record->items[i]), itemFolder, &failed)) return failed;
  }

  key = MakeNameKey(e.account);
  packet.Fill(kGameGetAccount, &key, 0, nullptr);
  if (!m_request->Transfer(packet, kAccountDataSize, 0)) return AskRetry();
  CAccountData account;
  if (!account.Create() || !account.Unpack(packet.GetPayload())) {
    prompt.MessageBox("FileError", "Error", BUTTONS_OK);
    m_request->Close();
    m_connected = false;
    return kEntryEnd;
  }
  // The account keeps just the collected character, entered under the name now in the record,
  // which is the joined one when insertNumber is set.
  account.ClearCharacters();
  account.AddCharacter(records::FieldCp949(record->name, sizeof record->name), static_cast<uint8_t>(record->level),
                       static_cast<uint8_t>(record->cls));
  const std::string accFolder = folder + "/acc2";
  MakeFolder(accFolder);
  if (!SaveAccountFile(accFolder + "/" + LocalName(e.account) + ".acc", *account.Pack())) {
    prompt.MessageBox("FileError", "Error", BUTTONS_OK);
    m_request->Close();
    m_connected = false;
    return kEntryEnd;
  }
  // The account has item slots of its own; their growth items go to the same folder as the
  // character's.
  CSlotTable& stash = account.GetItemTable();
  for (int i = 0; i < stash.GetCount(); ++i) {
    if (!FetchGrowth(stash.GetSlot(i), itemFolder, &failed)) return failed;
  }
  return kEntryDone;
}

// Fetches and saves the growth record of one slot. A slot without a growth item counts as success.
// On false, *failed holds the result RunEntry has to return.
bool CCollection::FetchGrowth(const uint8_t* slot, const std::string& itemFolder, EntryResult* failed) {
  ITEMDATA item;
  // The slot may be plain bytes from the account's table, so it is copied into an ITEMDATA instead
  // of being read through a cast pointer.
  std::memcpy(&item, slot, sizeof item);
  if (!IsGrowthItemId(item.id)) return true;
  // A packet of its own leaves the one in RunEntry undisturbed.
  CPacketBuffer packet(kPacketRoom);
  GAME_KEY key = GrowthKey(item);
  packet.Fill(kGameGetGrowthItem, &key, 0, nullptr);
  if (!m_request->Transfer(packet, kGrowthItemSize, 0)) {
    m_request->Close();
    m_connected = false;
    m_state.Prompt().MessageBox("Disconnected.", "", BUTTONS_OK);
    *failed = AskRetry();
    return false;
  }
  GROWTHITEM growth;
  std::memcpy(&growth, packet.GetPayload(), sizeof growth);
  MakeFolder(itemFolder);
  // A file that cannot be written ends the run at once, whereas a failed transfer above offers a
  // retry.
  if (!records::WriteItmFile(itemFolder + "/" + ItmFileName(item.serial_count, item.serial_time), growth)) {
    m_state.Prompt().MessageBox("FileError", "Error", BUTTONS_OK);
    m_request->Close();
    m_connected = false;
    *failed = kEntryEnd;
    return false;
  }
  return true;
}

// The connection is dropped before asking, and m_connected = false makes RunEntry open a new one
// on a retry. Step leaves m_index alone in that case, so the same entry comes up again.
CCollection::EntryResult CCollection::AskRetry() {
  m_request->Close();
  m_connected = false;
  return m_state.Prompt().MessageBox("Retry?", "q", BUTTONS_RETRY_CANCEL) == ANSWER_RETRY ? kEntryRetry : kEntryEnd;
}

void CCollection::SetStatus(const BATCH_ENTRY* e) {
  char text[512];
  if (e)
    std::snprintf(text, sizeof text, "Server: %s, Acc: %s, Chr: %s", LocalName(e->server).c_str(),
                  LocalName(e->account).c_str(), LocalName(e->character).c_str());
  else
    std::snprintf(text, sizeof text, "Line %d passed over: its names must be plain file names",
                  static_cast<int>(m_index));
  m_status = text;
  if (m_skipped) m_status += ", skipped lines: " + std::to_string(m_skipped);
}

void CCollection::Finish() {
  // The request object is kept after closing, but with m_connected false the destructor does not
  // close it a second time.
  if (m_request) m_request->Close();
  m_connected = false;
  m_running = false;
  if (runButton) runButton(true);
}

}  // namespace mendrel::pages

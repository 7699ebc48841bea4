/*
 * Fetches a character and its growth items from a game server or a backup server, shows them in
 * the sheet and saves them to a server or a .chr file. Both fetch paths fill the shared working
 * record and m_growth through TakeRecordAndGrowth, differing only in the requests they send. Init
 * must run first: it fills the server list and registers the item areas. Names are CP949 in
 * requests and UTF-8 in the fields, so they are converted at that border.
 */
#include "mendrel/pages/CharacterPage.h"

#include <cstdio>
#include <cstring>

#include "common/Functions.h"
#include "mendrel/net/PacketBuffer.h"
#include "mendrel/pages/DlgRequest.h"
#include "mendrel/pages/ToolState.h"
#include "mendrel/records/RecordText.h"
#include "platform/Text.h"

namespace mendrel::pages {
namespace {

constexpr uint32_t kPacketRoom = 20000;
constexpr const char* kBackupServer = "!Backup";
constexpr const char* kChrFilter = "Character Files (*.chr)|*.chr||";

bool EndsWithChr(const std::string& path) {
  // The length test comes first because size() - 4 would wrap around for a shorter path.
  // "hero.CHR" passes, "chr" does not.
  return path.size() >= 4 && platform::CompareNoCase(std::string_view(path).substr(path.size() - 4), ".chr") == 0;
}

// Takes the character record that the request in `packet` asks for, then
// each of its growth items, whose request `fillItemRequest` puts into the
// packet. False, with the connection closed, when the record did not come.
bool TakeRecordAndGrowth(CDlgRequest& dlg, CPacketBuffer& packet, CHARDATA& record, std::vector<GROWTHITEM>& growth,
                         const std::function<void(const ITEMDATA&)>& fillItemRequest) {
  // The length must be exact, since the copy below reads kCharDataSize bytes. On failure neither
  // the record nor the growth list has been touched, so the previous character stays whole.
  if (!dlg.Transfer(packet, kCharDataSize, 0) || packet.GetLength() != static_cast<int32_t>(kCharDataSize)) {
    dlg.Close();
    return false;
  }
  std::memcpy(&record, packet.GetPayload(), kCharDataSize);
  growth.clear();
  for (int i = 0; i < kCharItemSlots; ++i) {
    const ITEMDATA& item = record.items[i];
    if (!IsGrowthItemId(item.id)) continue;
    // A cancelled wait closes the connection: the rest would only fail.
    if (dlg.Client().GetState() == CClientSocket::STATE_CLOSED) break;
    // Reuses the packet and so replaces the last reply in it; the character has already been
    // copied out, so nothing is lost. The item reference points into that copy, not into the
    // packet.
    fillItemRequest(item);
    // A growth item that does not arrive is passed over and the others are still asked for, so the
    // list may end up shorter than the number of growth slots.
    if (!dlg.Transfer(packet, kGrowthItemSize, 1)) continue;
    GROWTHITEM g;
    std::memcpy(&g, packet.GetPayload(), sizeof g);
    // The slot's own serial pair is written over the one in the reply, so the growth record and
    // its item carry the same pair.
    g.serial_count = item.serial_count;
    g.serial_time = item.serial_time;
    growth.push_back(g);
  }
  return true;
}

}  // namespace

// A view of the buffer held by the tool state, not a copy: a change made through this reference is
// seen by whoever else uses the same state.
CHARDATA& WorkingRecord(CToolState& state) { return *reinterpret_cast<CHARDATA*>(state.CharacterRecord()); }

CCharacterPageLogic::CCharacterPageLogic(CToolState& state) : m_state(state), m_sheet(state) {
  m_sheet.jumpRequest = [this](int target, const std::string& name) { OnSheetJump(target, name); };
  m_backupList.Initialize();
}

CCharacterPageLogic::~CCharacterPageLogic() {
  // Nothing was registered when Init never ran, and calling Inventory() then could create an
  // inventory just to be torn down.
  if (m_registered) m_sheet.Inventory().RemoveAreas();
  // The entries are freed before the list that leads to them.
  CDlgRequest::FreeList(m_backupList);
  m_backupList.Destroy();
}

CHARDATA& CCharacterPageLogic::Record() { return WorkingRecord(m_state); }

// May run again: the server lists are rebuilt and the growth list emptied, while the item areas
// are registered only the first time.
void CCharacterPageLogic::Init() {
  servers.clear();
  m_serverNames.clear();
  CLinkedList& list = m_state.DataList().m_ServerList;
  LISTPOS pos = list.GetFirstItem();
  while (void* item = list.GetNextItem(pos)) {
    const SERVERLIST* s = static_cast<const SERVERLIST*>(item);
    // Names starting with '!' or '@' are not offered for selection, which keeps "!Backup" out of
    // the list.
    if (s->name[0] == '!' || s->name[0] == '@') continue;
    // The two lists must grow together: fields.server is an index into both, one with the CP949
    // name for requests and the other with the UTF-8 name for display.
    m_serverNames.push_back(s->name);
    servers.push_back(platform::Cp949ToUtf8(s->name));
  }
  fields.server = servers.empty() ? -1 : 0;
  OnDirectMode();
  m_growth.clear();
  OnLogin();
  // The working record stays at one place for the process, so the item
  // buffer keeps placing into the same two areas whatever character is shown.
  if (!m_registered) {
    CHARDATA& r = Record();
    CInvenData& inven = m_sheet.Inventory();
    inven.SetSlots(r.items, static_cast<int32_t>(sizeof r.items));
    inven.SetGrowthList(&m_growth);
    // The areas are pointers into the working record with sizes in bytes, not in slots.
    inven.RegisterArea("Inventory", &r.items[kCharInventoryFirstSlot],
                       static_cast<int32_t>(kCharInventorySlots * sizeof(ITEMDATA)));
    inven.RegisterArea("Stash", &r.items[kCharStashFirstSlot],
                       static_cast<int32_t>(kCharStashSlots * sizeof(ITEMDATA)));
    m_registered = true;
  }
}

// Also called by Init. The inventory gets the new level too, so its rights follow the login
// together with the save flag.
void CCharacterPageLogic::OnLogin() {
  saveEnabled = m_state.Level() >= kCharacterStoreLevel;
  m_sheet.Inventory().SetLevel(m_state.Level());
}

// False, with *cp949 untouched, when no listed server is selected. Negative values are ruled out
// before the cast, which would turn -1 into a huge index.
bool CCharacterPageLogic::ServerName(std::string* cp949) const {
  if (fields.server < 0 || static_cast<size_t>(fields.server) >= m_serverNames.size()) return false;
  *cp949 = m_serverNames[static_cast<size_t>(fields.server)];
  return true;
}

void CCharacterPageLogic::Show() { m_sheet.ShowCharacter(Record(), &m_growth); }

void CCharacterPageLogic::OnBackupMode() { backupMode = true; }

void CCharacterPageLogic::OnDirectMode() { backupMode = false; }

void CCharacterPageLogic::OnGetList() {
  if (fields.character.empty()) {
    m_state.Prompt().MessageBox("Username is empty", "", BUTTONS_OK);
    return;
  }
  std::string name = platform::Utf8ToCp949(fields.character);
  std::string server;
  ServerName(&server);
  if (backupMode)
    FetchBackupList(name, server);
  else
    FetchDirect(name, server);
}

void CCharacterPageLogic::FetchBackupList(const std::string& name, const std::string& server) {
  CDlgRequest dlg(m_state);
  if (!dlg.Connect(kBackupServer, [this](bool on) { Enable(IDC_CHAR_GET_LIST, on); })) return;
  CPacketBuffer packet(kPacketRoom);
  GAME_KEY key = MakeNameKey(name);
  // The connection goes to the backup server; the name of the selected game server travels as the
  // payload, beside the character's key.
  packet.Fill(kBackupCharacterList, &key, static_cast<int32_t>(server.size()), server.data());
  if (dlg.GetList(packet, m_backupList)) {
    dataList.clear();
    LISTPOS pos = m_backupList.GetFirstItem();
    // dataList repeats the order of m_backupList entry by entry. OnSelectBackupEntry relies on
    // that when it uses a position in one to find the item in the other.
    while (void* item = m_backupList.GetNextItem(pos))
      dataList.push_back(platform::Cp949ToUtf8(static_cast<REQUEST_LIST_ITEM*>(item)->name));
    m_state.Prompt().StatusText("Receive user list completed.");
    fields.backupEntry = dataList.empty() ? -1 : 0;
  }
  dlg.Close();
}

// Works in two stages on one connection: first the character with its growth items, which are
// shown at once, then the question of where the character is connected.
void CCharacterPageLogic::FetchDirect(const std::string& name, const std::string& server) {
  CDlgRequest dlg(m_state);
  if (!dlg.Connect(server.c_str(), [this](bool on) { Enable(IDC_CHAR_GET_LIST, on); })) return;
  CPacketBuffer packet(kPacketRoom);
  GAME_KEY key = MakeNameKey(name);
  packet.Fill(kGameGetCharacter, &key, 0, nullptr);
  if (!TakeRecordAndGrowth(dlg, packet, Record(), m_growth, [&](const ITEMDATA& item) {
        GAME_KEY itemKey = GrowthKey(item);
        packet.Fill(kGameGetGrowthItem, &itemKey, 0, nullptr);
      }))
    return;
  Show();

  // A cancelled wait for a growth item leaves the character loaded but the connection closed, so
  // the second question is asked only while it is still open.
  if (dlg.Client().GetState() != CClientSocket::STATE_CLOSED) {
    key = MakeNameKey(name);
    packet.Fill(kGameCharacterState, &key, 0, nullptr);
    if (dlg.Transfer(packet, 0, 0)) {
      std::string character, address;
      // Three answers are told apart: a readable reply gives the server, a reply that cannot be
      // read leaves the server name blank, and an empty one means the character is not connected.
      if (packet.GetLength() > 0 && ReadStateReply(packet.GetPayload(), packet.GetLength(), &character, &address)) {
        // The address is turned into a server name through the data list; without a match the
        // address itself is shown.
        const char* shown = m_state.DataList().FindNameData(address.c_str());
        fields.connected = "GameServer : " + platform::Cp949ToUtf8(shown ? shown : address.c_str());
      } else if (packet.GetLength() > 0) {
        fields.connected = "GameServer : ";
      } else {
        fields.connected = "Not Connected";
      }
    }
  }
  dlg.Close();
}

void CCharacterPageLogic::OnSelectBackupEntry() {
  if (fields.backupEntry < 0 || static_cast<size_t>(fields.backupEntry) >= dataList.size()) {
    m_state.Prompt().MessageBox("Please select sel.", "", BUTTONS_OK);
    return;
  }
  const REQUEST_LIST_ITEM* entry = nullptr;
  int i = 0;
  LISTPOS pos = m_backupList.GetFirstItem();
  // The list has no access by index, so the walk counts items: selection 2 picks the third one.
  while (void* item = m_backupList.GetNextItem(pos))
    if (i++ == fields.backupEntry) entry = static_cast<const REQUEST_LIST_ITEM*>(item);
  if (!entry) return;
  std::string path = GameListPath(entry->entry);

  CDlgRequest dlg(m_state);
  if (!dlg.Connect(kBackupServer)) return;
  CPacketBuffer packet(kPacketRoom);
  GAME_KEY key = MakeNameKey(platform::Utf8ToCp949(fields.character));
  packet.Fill(kBackupGetCharacter, &key, static_cast<int32_t>(path.size()), path.data());
  // Growth items come through the same request and key as the character. Only the path changes,
  // built from the character's path and the item's serial pair.
  if (!TakeRecordAndGrowth(dlg, packet, Record(), m_growth, [&](const ITEMDATA& item) {
        std::string itemPath = BackupItemPath(path, item.serial_count, item.serial_time);
        packet.Fill(kBackupGetCharacter, &key, static_cast<int32_t>(itemPath.size()), itemPath.data());
      }))
    return;
  Show();
  m_state.Prompt().StatusText("Get backup data completed.");
  dlg.Close();
}

// Rebuilds m_growth in slot order with the records that still belong to a growth item of the
// character. For slots holding A and B and a list of A, A, C, the result is a single A: the second
// A is a duplicate, and C has no slot.
void CCharacterPageLogic::PruneGrowthList() {
  const CHARDATA& record = Record();
  std::vector<GROWTHITEM> kept;
  for (int i = 0; i < kCharItemSlots; ++i) {
    const ITEMDATA& item = record.items[i];
    if (!IsGrowthItemId(item.id)) continue;
    for (const GROWTHITEM& g : m_growth) {
      if (!GrowthBelongsTo(g, item)) continue;
      bool twice = false;
      // Two slots may match the same growth record; checking what has been kept stops it from
      // being listed, and later sent, twice.
      for (const GROWTHITEM& k : kept) twice |= GrowthBelongsTo(k, item);
      if (!twice) kept.push_back(g);
      break;
    }
  }
  // Only the contents change places. The inventory was given a pointer to m_growth in Init, so
  // that object must stay where it is.
  m_growth.swap(kept);
}

void CCharacterPageLogic::OnSave() {
  IToolPrompt& prompt = m_state.Prompt();
  if (m_state.Level() < kCharacterStoreLevel) {
    prompt.MessageBox("Access denied.", "Error", BUTTONS_OK);
    return;
  }
  CHARDATA& record = Record();
  if (record.present == 0) {
    prompt.MessageBox("Character data is empty.", "", BUTTONS_OK);
    return;
  }
  std::string server;
  ServerName(&server);
  CDlgRequest dlg(m_state);
  if (!dlg.Connect(server.c_str(), [this](bool on) { Enable(IDC_CHAR_SAVE, on); })) return;
  // Moves the edited base fields into the record before it is sent. The commit hook may refuse,
  // and the connection, already open here, must then be closed.
  if (!m_sheet.StoreCharacter(&record)) {
    dlg.Close();
    return;
  }
  if (prompt.MessageBox("If exist same file. Will be overright that.\nDo you want to save data?", "Really?",
                        BUTTONS_OK_CANCEL) != ANSWER_OK) {
    dlg.Close();
    return;
  }
  CPacketBuffer packet(kPacketRoom);
  // The key comes from the record's own name, not from the name typed for the search, so a changed
  // search field does not redirect the save.
  GAME_KEY key = MakeNameKey(records::FieldCp949(record.name, sizeof record.name));
  packet.Fill(kGameSetCharacter, &key, static_cast<int32_t>(kCharDataSize), &record);
  if (!dlg.Transfer(packet, 0, 0)) {
    // The dialog has said why, but for a failure code of the server's own.
    const GAME_PACKET_HEADER* h = packet.GetHeader();
    bool said =
        !h || h->result == kGameResultOk || h->result == kGameResultNotFound || h->result == kGameResultAccessDenied;
    dlg.Close();
    if (!said) prompt.MessageBox(kCharacterNotStored, "Error", BUTTONS_OK);
    return;
  }
  int32_t length = packet.GetLength();
  // The length of the reply serves as a status here. The playing code is tested before the general
  // negative case so that it gets its own message.
  if (length == kGameLengthPlaying) {
    dlg.Close();
    prompt.MessageBox("Character is playing on the field.", "Notice", BUTTONS_OK);
    return;
  }
  if (length < 0) {
    dlg.Close();
    prompt.MessageBox(kCharacterNotStored, "Error", BUTTONS_OK);
    return;
  }
  // Growth records are sent only after the server has taken the character, and only those whose
  // items are still in a slot, so leftovers of removed items are not stored.
  PruneGrowthList();
  for (const GROWTHITEM& g : m_growth) {
    if (dlg.Client().GetState() == CClientSocket::STATE_CLOSED) break;
    GAME_KEY gk = GrowthKey(g);
    packet.Fill(kGameSetGrowthItem, &gk, static_cast<int32_t>(sizeof g), &g);
    dlg.Transfer(packet, 0, 1);
  }
  dlg.Close();
  prompt.MessageBox("save data completed", "Notice", BUTTONS_OK);
}

void CCharacterPageLogic::OnSaveFile() {
  IToolPrompt& prompt = m_state.Prompt();
  CHARDATA& record = Record();
  if (record.name[0] == 0) {
    prompt.MessageBox("Character buffer is empty", "Error", BUTTONS_OK);
    return;
  }
  FileDialogSpec spec;
  spec.save = true;
  spec.filter = kChrFilter;
  spec.defaultExt = "chr";
  spec.defaultName = records::FieldText(record.name);
  std::string path = prompt.ChooseFile(spec);
  if (path.empty()) return;
  // Done after the file has been chosen, so cancelling the dialog leaves the record without the
  // edits. Only the character record goes into the file, not the growth list.
  if (!m_sheet.StoreCharacter(&record)) return;
  if (!WriteCharacterFile(path, record)) prompt.MessageBox("Can not write the file " + path + ".", "Error", BUTTONS_OK);
}

bool CCharacterPageLogic::LoadFile(const std::string& path) {
  // The file is read into a separate record, so a failed read cannot damage the character on
  // display. A wrong size (-1) is reported here; the other failures just return false.
  auto loaded = std::make_unique<CHARDATA>();
  int r = ReadCharacterFile(path, loaded.get());
  if (r == -1) {
    m_state.Prompt().MessageBox(kCharacterWrongSize, "Error", BUTTONS_OK);
    return false;
  }
  if (r != 1) return false;
  Record() = *loaded;
  // The file brings no growth data along. Entries left from the previous character are kept only
  // where they match an item of the new one.
  PruneGrowthList();
  return true;
}

void CCharacterPageLogic::OnLoadFile() {
  FileDialogSpec spec;
  spec.filter = kChrFilter;
  spec.defaultExt = "chr";
  spec.defaultName = records::FieldText(Record().name);
  std::string path = m_state.Prompt().ChooseFile(spec);
  if (!path.empty()) LoadFile(path);
  // Runs after a cancelled or failed choice as well, redrawing the working record as it stands.
  Show();
}

void CCharacterPageLogic::OnDropFiles(const std::vector<std::string>& paths) {
  if (paths.empty() || !EndsWithChr(paths.front())) return;
  if (LoadFile(paths.front())) Show();
}

void CCharacterPageLogic::OnRelease() {
  IToolPrompt& prompt = m_state.Prompt();
  std::string server;
  ServerName(&server);
  const SERVERLIST* entry = nullptr;
  CLinkedList& list = m_state.DataList().m_ServerList;
  LISTPOS pos = list.GetFirstItem();
  while (void* item = list.GetNextItem(pos))
    if (!entry && server == static_cast<const SERVERLIST*>(item)->name) entry = static_cast<const SERVERLIST*>(item);
  if (!entry) {
    prompt.StatusText("Can not get server info.");
    return;
  }
  // There is no early return from here on, so the button is always enabled again at the end.
  Enable(IDC_CHAR_RELEASE, false);
  CGameServerClient& client = m_state.GameServerClient();
  std::string name = platform::Utf8ToCp949(fields.character);
  if (!client.Connect(entry->ip, entry->port, m_state.OperatorName(), m_state.WaitDialog())) {
    prompt.MessageBox("Can not connect server.", "", BUTTONS_OK);
  } else {
    GAME_KEY key = MakeNameKey(name);
    if (!client.Request(kGameClearConnected, &key, nullptr, 0, 1, m_state.WaitDialog())) {
      prompt.StatusText("Disconnect.");
    } else {
      GAME_PACKET_HEADER reply{};
      std::vector<uint8_t> payload;
      // The reply is taken out before the connection is closed; the messages that follow need only
      // the copies in reply and payload.
      bool got = client.GetReply(&reply, &payload);
      client.Close();
      if (got) {
        char text[128];
        if (reply.result == kGameResultOk) {
          fields.connected = "Not Connected";
          prompt.StatusText("Clear character succeed.");
        } else if (reply.result == kGameResultAccessDenied) {
          std::snprintf(text, sizeof text, "%s access denied.", fields.character.c_str());
          prompt.MessageBox(text, "Error", BUTTONS_OK);
        } else {
          std::snprintf(text, sizeof text, "%s character cannot clear.", fields.character.c_str());
          prompt.MessageBox(text, "Error", BUTTONS_OK);
        }
      }
    }
  }
  // Covers the branches that did not reach the close above; after a request that was sent, this is
  // the second call.
  client.Close();
  Enable(IDC_CHAR_RELEASE, true);
}

void CCharacterPageLogic::OnJump(int32_t server, const std::string& name) {
  // A server index outside the list keeps the present selection.
  fields.server = (server >= 0 && static_cast<size_t>(server) < servers.size()) ? server : fields.server;
  fields.character = platform::Cp949ToUtf8(name);
  // Must precede OnGetList, which chooses between the backup list and the direct fetch by this
  // mode.
  OnDirectMode();
  OnGetList();
}

void CCharacterPageLogic::OnSheetJump(int target, const std::string& name) {
  m_state.Frame().PostPageJump(target, fields.server, name);
}

}  // namespace mendrel::pages

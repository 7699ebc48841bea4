/*
 * Brings an account record from a game server, the "!Backup" server or an ".acc" file into the one
 * holder m_account, shows it as text rows and fields, and stores it back on request. Each way in
 * ends in FillCharacterList, which redraws the page from the holder, so edits change the holder
 * first and refill afterwards. Growth records travel apart from the account: a direct fetch
 * gathers them in m_growth, and a save sends those whose items are still in the stash. Network
 * commands mostly open a transfer dialog of their own and close it on the way out, while the
 * release command uses the tool's fixed game server client. A second, smaller logic creates a new
 * account after the server has said that the name is free. Names are CP949 in records, keys and
 * the data list, and UTF-8 in what the page shows.
 */
#include "mendrel/pages/AccountPage.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "mendrel/client/GameServerClient.h"
#include "mendrel/net/GamePacket.h"
#include "mendrel/net/PacketBuffer.h"
#include "mendrel/pages/DlgRequest.h"
#include "mendrel/pages/ToolState.h"
#include "platform/Text.h"

namespace mendrel::pages {
namespace {

constexpr const char* kErrorCaption = "Error";
constexpr const char* kNoticeCaption = "Notice";
constexpr const char* kAccountFilter = "Account Files (*.acc)|*.acc||";
// Payload room of the page's packets: the largest reply it takes is a record.
constexpr uint32_t kPacketRoom = 20000;

// For text that is shown. Names meant for a key or a record stay in CP949 and must not pass
// through here.
std::string U(std::string_view cp949) { return platform::Cp949ToUtf8(cp949); }

// The length test comes first because the subtraction below would wrap for a string shorter than
// the tail. "KIM.ACC" matches ".acc".
bool EndsWithNoCase(const std::string& s, const char* tail) {
  size_t n = std::strlen(tail);
  return s.size() >= n && platform::CompareNoCase(std::string_view(s).substr(s.size() - n), tail) == 0;
}

// A save dialog's name typed without an extension gets ".acc".
std::string WithAccExtension(const std::string& path) {
  // The dot is looked for after the last slash, so a dot in a folder name does not count:
  // "/old.d/kim" becomes "/old.d/kim.acc", while "/old.d/kim.bak" stays as it is.
  size_t slash = path.find_last_of('/');
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  return base.find('.') == std::string::npos ? path + ".acc" : path;
}

// The slot list keeps the character's name field as it came; a name key
// carries it NUL-terminated.
std::string SlotName(const ACCOUNT_CHARACTER& c) { return std::string(platform::FieldText(c.name, sizeof c.name)); }

// An unsigned decimal number of at most 32 bits, as the gold field holds it.
bool ParseGold(const std::string& text, uint32_t* out) {
  // Blanks around the number are ignored, but one between digits is refused. An empty or blank
  // field counts as 0 and not as an error.
  size_t a = text.find_first_not_of(" \t");
  size_t b = text.find_last_not_of(" \t");
  if (a == std::string::npos) {
    *out = 0;
    return true;
  }
  // The sum is 64 bits wide and checked after each digit, so it cannot wrap: before a step it is
  // at most 4294967295, and ten times that plus 9 still fits. "4294967295" is accepted,
  // "4294967296" is refused.
  uint64_t v = 0;
  for (size_t i = a; i <= b; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + static_cast<uint64_t>(text[i] - '0');
    if (v > 0xFFFFFFFFull) return false;
  }
  *out = static_cast<uint32_t>(v);
  return true;
}

// Tells a lost connection from a mere refusal after a failed transfer: with the first nothing more
// can be asked, with the second the next request may still go out. An idle client counts as closed
// too.
bool ConnectionClosed(CDlgRequest& dlg) {
  int s = dlg.Client().GetState();
  return s == CClientSocket::STATE_CLOSED || s == CClientSocket::STATE_FAILED || s == CClientSocket::STATE_IDLE;
}

// Closes the transfer dialog's connection when the command leaves, whichever
// way it leaves.
class DialogCloser {
 public:
  // Keeps a reference, so it must be declared after its dialog; it is then destroyed first and
  // closes a dialog that still exists.
  explicit DialogCloser(CDlgRequest& dlg) : m_dlg(dlg) {}
  ~DialogCloser() { m_dlg.Close(); }

 private:
  CDlgRequest& m_dlg;
};

// Tells the operator about the refusal itself, so a caller just returns on false.
bool MayStore() {
  if (ToolState().Level() >= kAccountStoreLevel) return true;
  ToolState().Prompt().MessageBox(kAccessDenied, kErrorCaption, BUTTONS_OK);
  return false;
}

}  // namespace

// The CP949 names in data list order, without entries that begin with "!" or "@". A list of
// "!Backup", "One", "@One", "Two" gives "One" and "Two", and fields.server is an index into this
// shortened list, not into the data list.
std::vector<std::string> AccountServerNames() {
  std::vector<std::string> names;
  CLinkedList& list = ToolState().DataList().m_ServerList;
  LISTPOS pos = list.GetFirstItem();
  while (void* item = list.GetNextItem(pos)) {
    const auto* s = static_cast<const SERVERLIST*>(item);
    if (s->name[0] == '!' || s->name[0] == '@') continue;
    names.emplace_back(platform::FieldText(s->name, sizeof s->name));
  }
  return names;
}

// The limit counts CP949 bytes, not characters, so a Hangul syllable takes two of them. The output
// is written even when the result is false; callers must not use it then.
bool AccountNameFromField(const std::string& utf8, std::string* cp949) {
  *cp949 = platform::Utf8ToCp949(utf8);
  if (cp949->size() <= kAccountNameMax) return true;
  ToolState().Prompt().MessageBox(kAccountNameTooLong, kErrorCaption, BUTTONS_OK);
  return false;
}

// ---- CAccountPageLogic ----

CAccountPageLogic::CAccountPageLogic() { m_backupList.Initialize(); }

// Destroy releases what a session gathered, including the backup entries; the list itself, set up
// in the constructor, goes last.
CAccountPageLogic::~CAccountPageLogic() {
  Destroy();
  m_backupList.Destroy();
}

// Starts a session in direct mode with the first server chosen. The combo entries must keep the
// order of AccountServerNames, because ServerName turns the chosen index back into a name through
// that list. The rows are filled even when the record holder could not be created; the result
// tells the caller which it was.
bool CAccountPageLogic::Init() {
  servers.clear();
  for (const auto& s : AccountServerNames()) servers.push_back(U(s));
  fields.server = servers.empty() ? -1 : 0;
  OnDirectMode();
  saveEnabled = ToolState().Level() >= kAccountStoreLevel;
  m_created = m_account.Create();
  if (m_created) {
    CToolState& state = ToolState();
    // An inventory that is already set is used as it stands. Otherwise the page makes one and owns
    // it through m_ownInven; the other methods go through m_inven in both cases.
    if (!m_inven) {
      m_ownInven = std::make_unique<CInvenData>(state.Tables(), &state.ColorStrings(), state.Prompt());
      m_inven = m_ownInven.get();
    }
    auto* stash = reinterpret_cast<ITEMDATA*>(m_account.GetItems());
    m_inven->SetSlots(stash, static_cast<int32_t>(kAccountItemsSize));
    // The inventory is handed the address of the vector itself, so m_growth must be refilled in
    // place and outlive this link. Destroy takes the link back.
    m_inven->SetGrowthList(&m_growth);
    m_inven->SetLevel(state.Level());
    // The stash stays at one place for the holder's life, so one
    // registration serves every record the page shows.
    m_inven->RegisterArea("Common", stash, static_cast<int32_t>(kAccountItemsSize));
  }
  FillCharacterList();
  return m_created;
}

// The order matters: the inventory is detached while the stash and the growth list it was pointed
// at still exist, and only then are they freed. m_inven is nulled in either case, since it may
// point at the inventory that m_ownInven is about to delete.
void CAccountPageLogic::Destroy() {
  if (m_inven) {
    m_inven->RemoveAreas();
    m_inven->SetSlots(nullptr, 0);
    m_inven->SetGrowthList(nullptr);
  }
  m_inven = nullptr;
  m_ownInven.reset();
  m_account.Destroy();
  m_created = false;
  m_growth.clear();
  CDlgRequest::FreeList(m_backupList);
  dataList.clear();
}

// Builds the list anew on each call, so the index is checked against the data list as it is now.
// False, with the output untouched, when no server is chosen (-1) or the index is past the end.
bool CAccountPageLogic::ServerName(std::string* cp949) const {
  std::vector<std::string> names = AccountServerNames();
  if (fields.server < 0 || fields.server >= static_cast<int>(names.size())) return false;
  *cp949 = names[static_cast<size_t>(fields.server)];
  return true;
}

void CAccountPageLogic::OnBackupMode() { backupMode = true; }

void CAccountPageLogic::OnDirectMode() { backupMode = false; }

void CAccountPageLogic::FillCharacterList() {
  for (int i = 0; i < kAccountCharacterSlots; ++i) {
    AccountSlotRow& row = rows[i];
    // Cleared first, so that an empty slot shows "None" without the class and level of the
    // character shown there before.
    row = AccountSlotRow{};
    const ACCOUNT_CHARACTER* c = m_account.GetCharacter(i);
    if (!c || m_account.GetCharacterTable().IsEmpty(i)) {
      row.name = "None";
      continue;
    }
    row.name = U(SlotName(*c));
    row.className = AccountClassName(c->cls);
    row.level = std::to_string(c->level);
  }
  // The record keeps gold as a signed number, but it is shown unsigned: a stored -1 reads
  // 4294967295. OnSaveAccount casts the other way, so the value survives the round trip.
  const ACCOUNTDATA* record = m_account.GetRecord();
  fields.gold = std::to_string(record ? static_cast<uint32_t>(record->gold) : 0u);
  if (m_inven) m_inven->ShowItems();
  if (itemsChanged) itemsChanged();
}

// Pairs the growth records with the stash as it is now, so a record whose item has left the stash
// since the fetch is not returned. Each item takes at most one record, the first that belongs to
// it. Empty while no account is loaded.
std::vector<GROWTHITEM> CAccountPageLogic::GrowthItemsOfStash() const {
  std::vector<GROWTHITEM> out;
  const ACCOUNTDATA* record = m_account.GetRecord();
  if (!record || !m_account.IsLoaded()) return out;
  for (int i = 0; i < kAccountItemSlots; ++i) {
    ITEMDATA item;
    std::memcpy(&item, record->items[i], sizeof item);
    if (!IsGrowthItemId(item.id)) continue;
    for (const GROWTHITEM& g : m_growth) {
      if (GrowthBelongsTo(g, item)) {
        out.push_back(g);
        break;
      }
    }
  }
  return out;
}

void CAccountPageLogic::OnGetList() {
  IToolPrompt& prompt = ToolState().Prompt();
  if (fields.account.empty()) {
    prompt.MessageBox("Username is empty", "", BUTTONS_OK);
    return;
  }
  std::string account;
  if (!AccountNameFromField(fields.account, &account)) return;
  if (backupMode)
    FetchBackupList(account);
  else
    FetchDirect(account);
}

// Asks the backup server, not the chosen one: the account name is the key, and the chosen server's
// name goes along as the payload, without a terminating NUL. Choosing an entry afterwards, in
// OnSelectBackupEntry, fetches the record itself.
void CAccountPageLogic::FetchBackupList(const std::string& account) {
  std::string server;
  if (!ServerName(&server)) return;
  CDlgRequest dlg;
  if (!dlg.Connect("!Backup", [this](bool on) { Enable(IDC_ACCOUNT_GET_LIST, on); })) {
    ToolState().Prompt().StatusText("Can not connect server.");
    return;
  }
  DialogCloser closer(dlg);
  CPacketBuffer packet(65536);
  GAME_KEY key = MakeNameKey(account);
  packet.Fill(kBackupAccountList, &key, static_cast<int32_t>(server.size()), server.data());
  if (!dlg.GetList(packet, m_backupList)) return;
  // dataList is rebuilt in the order of m_backupList, so that one index, fields.backupEntry, fits
  // both the shown text and the entry behind it.
  dataList.clear();
  LISTPOS pos = m_backupList.GetFirstItem();
  while (void* item = m_backupList.GetNextItem(pos)) {
    const auto* e = static_cast<const REQUEST_LIST_ITEM*>(item);
    dataList.push_back(U(platform::FieldText(e->name, sizeof e->name)));
  }
  ToolState().Prompt().StatusText("Receive user list completed.");
  fields.backupEntry = dataList.empty() ? -1 : 0;
}

// Makes up to three kinds of request on one connection: the account record, one growth record for
// each growth item in its stash, and where the account is connected. The record is unpacked before
// the later requests, so their failure does not take it away again.
void CAccountPageLogic::FetchDirect(const std::string& account) {
  IToolPrompt& prompt = ToolState().Prompt();
  std::string server;
  if (!ServerName(&server)) return;
  CDlgRequest dlg;
  if (!dlg.Connect(server.c_str(), [this](bool on) { Enable(IDC_ACCOUNT_GET_LIST, on); })) {
    prompt.StatusText("Can not connect server.");
    return;
  }
  DialogCloser closer(dlg);
  CPacketBuffer packet(kPacketRoom);
  GAME_KEY key = MakeNameKey(account);
  packet.Fill(kGameGetAccount, &key, 0, nullptr);
  if (!dlg.Transfer(packet, 0, 0)) return;
  int32_t length = packet.GetLength();
  if (length == 0) {
    prompt.MessageBox("Not found database folder of server.", "", BUTTONS_OK);
    return;
  }
  // Unpack is given a pointer and no length, so the size has to be proved here; a reply of another
  // size is dropped without a message.
  if (length != static_cast<int32_t>(kAccountRecordSize)) return;
  if (!m_account.Unpack(packet.GetPayload())) {
    prompt.MessageBox(kAccountBufferEmpty, kErrorCaption, BUTTONS_OK);
    return;
  }

  // Cleared only once the new record is in the holder. A fetch that fails earlier leaves the old
  // account together with its growth records.
  m_growth.clear();
  const ACCOUNTDATA* record = m_account.GetRecord();
  for (int i = 0; i < kAccountItemSlots; ++i) {
    ITEMDATA item;
    std::memcpy(&item, record->items[i], sizeof item);
    if (!IsGrowthItemId(item.id)) continue;
    CPacketBuffer g(kPacketRoom);
    GAME_KEY gkey = GrowthKey(item);
    g.Fill(kGameGetGrowthItem, &gkey, 0, nullptr);
    if (!dlg.Transfer(g, kGrowthItemSize, 0)) {
      // A cancelled wait closed the connection: nothing more can come.
      if (ConnectionClosed(dlg)) break;
      continue;
    }
    if (g.GetLength() != static_cast<int32_t>(kGrowthItemSize)) continue;
    GROWTHITEM rec;
    std::memcpy(&rec, g.GetPayload(), sizeof rec);
    // The record takes the serials of the stash item it was fetched for, so the two carry the same
    // ones when GrowthItemsOfStash pairs them at a save.
    rec.serial_count = item.serial_count;
    rec.serial_time = item.serial_time;
    m_growth.push_back(rec);
  }
  prompt.StatusText("Get direct data completed.");
  // The page is filled before the last request, so a connection lost by now still shows the
  // account; only fields.connected keeps its former text.
  FillCharacterList();
  if (ConnectionClosed(dlg)) return;

  CPacketBuffer state(kPacketRoom);
  state.Fill(kGameAccountState, &key, 0, nullptr);
  if (!dlg.Transfer(state, 0, 0)) return;
  const GAME_PACKET_HEADER* h = state.GetHeader();
  std::string character, address;
  // An empty reply, or one that cannot be read as a character and an address, is shown as not
  // connected.
  if (h->length <= 0 || !ReadStateReply(state.GetPayload(), h->length, &character, &address)) {
    fields.connected = "Not Connected";
    return;
  }
  // The reply names the game server by address. The data list turns it into a name where it knows
  // one; otherwise the address itself is shown.
  const char* shown = ToolState().DataList().FindNameData(address.c_str());
  fields.connected = "Account : " + U(KeyName(h->key)) + "\r\nCharacter : " + U(character) +
                     "\r\nGameServer : " + U(shown ? shown : address.c_str());
}

void CAccountPageLogic::OnSelectBackupEntry() {
  IToolPrompt& prompt = ToolState().Prompt();
  if (fields.backupEntry < 0 || fields.backupEntry >= m_backupList.GetCurrentCount()) {
    prompt.MessageBox("Please select sel.", "", BUTTONS_OK);
    return;
  }
  std::string account;
  if (!AccountNameFromField(fields.account, &account)) return;
  const auto* entry = static_cast<const REQUEST_LIST_ITEM*>(m_backupList.GetAt(fields.backupEntry));
  if (!entry) return;
  // The entry's path, not its shown text, tells the backup server which copy is wanted; the
  // account name travels as the key.
  std::string path = GameListPath(entry->entry);
  CDlgRequest dlg;
  if (!dlg.Connect("!Backup")) {
    prompt.StatusText("Can not connect server.");
    return;
  }
  DialogCloser closer(dlg);
  CPacketBuffer packet(kPacketRoom);
  GAME_KEY key = MakeNameKey(account);
  packet.Fill(kBackupGetAccount, &key, static_cast<int32_t>(path.size()), path.data());
  if (!dlg.Transfer(packet, kAccountRecordSize, 0)) return;
  // The length is checked before Unpack for the same reason as in FetchDirect: Unpack cannot see
  // how many bytes came.
  if (packet.GetLength() != static_cast<int32_t>(kAccountRecordSize)) return;
  if (!m_account.Unpack(packet.GetPayload())) return;
  FillCharacterList();
  prompt.StatusText("Get backup data completed.");
}

// Adds a character to the loaded record only; the server's copy changes when the account is saved.
// The slot check comes before the name is asked for, so the operator does not type one in vain.
void CAccountPageLogic::OnInsertCharacter() {
  IToolPrompt& prompt = ToolState().Prompt();
  if (fields.account.empty() || !m_account.IsLoaded()) {
    prompt.MessageBox(kAccountBufferEmpty, "", BUTTONS_OK);
    return;
  }
  if (m_account.IsCharacterTableFull()) {
    prompt.MessageBox("Account slot is full.", "", BUTTONS_OK);
    return;
  }
  std::string typed;
  // With no askText set, the command ends as if the operator had cancelled.
  if (!askText || !askText("Please input the character name", typed)) return;
  std::string name = platform::Utf8ToCp949(typed);
  if (name.empty()) return;
  CharacterSummary summary;
  if (!FetchSummary(name, IDC_ACCOUNT_INSERT, &summary)) return;
  prompt.StatusText("Insert chracter completed.");
  // The arguments are level and then class, the reverse of the order in the server's payload. The
  // name is the one the server answered with, not the one typed.
  m_account.AddCharacter(summary.name, summary.level, summary.cls);
  FillCharacterList();
}

// Shared by insert and refresh; `button` is the one the dialog's callback switches. The summary
// may be partly filled when the result is false, so callers use it only on true.
bool CAccountPageLogic::FetchSummary(const std::string& name, int button, CharacterSummary* summary) {
  IToolPrompt& prompt = ToolState().Prompt();
  std::string server;
  if (!ServerName(&server)) return false;
  CDlgRequest dlg;
  if (!dlg.Connect(server.c_str(), [this, button](bool on) { Enable(button, on); })) {
    prompt.StatusText("Can not connect server.");
    return false;
  }
  CPacketBuffer packet(kPacketRoom);
  GAME_KEY key = MakeNameKey(name);
  packet.Fill(kGameCharacterSummary, &key, 0, nullptr);
  int ok = dlg.Transfer(packet, 0, 0);
  // Closed by hand and not by a DialogCloser, so that the connection is gone before a message box
  // can hold the method up. The reply stays readable in the local packet.
  dlg.Close();
  if (!ok) return false;
  // The slot takes the server's answer only when it is one: a summary of at
  // least class and level, under a name.
  const GAME_PACKET_HEADER* h = packet.GetHeader();
  summary->name = KeyName(h->key);
  if (h->result != kGameResultOk || h->length < 2 || summary->name.empty()) {
    prompt.MessageBox("Datasize error.", kErrorCaption, BUTTONS_OK);
    return false;
  }
  // One byte each, class first: a payload starting 2, 45 means class 2 at level 45. The length
  // test above covers both reads.
  const uint8_t* p = packet.GetPayload();
  summary->cls = p[0];
  summary->level = p[1];
  return true;
}

// Takes the slot out of the loaded record and sends nothing; the change reaches a server with the
// next save.
void CAccountPageLogic::OnDeleteCharacter() {
  if (fields.selectedRow < 0 || fields.selectedRow >= kAccountCharacterSlots) {
    ToolState().Prompt().MessageBox("Select sel.", "", BUTTONS_OK);
    return;
  }
  m_account.RemoveCharacter(fields.selectedRow);
  FillCharacterList();
}

void CAccountPageLogic::OnRefreshCharacter() {
  IToolPrompt& prompt = ToolState().Prompt();
  if (fields.account.empty() || !m_account.IsLoaded()) {
    prompt.MessageBox(kAccountBufferEmpty, "", BUTTONS_OK);
    return;
  }
  // Refresh works on the marked row, whereas delete and the jump to the character page use the
  // selected one.
  int row = fields.markedRow;
  if (row < 0 || row >= kAccountCharacterSlots) {
    prompt.MessageBox("Select sel.", "", BUTTONS_OK);
    return;
  }
  const ACCOUNT_CHARACTER* c = m_account.GetCharacter(row);
  if (!c || m_account.GetCharacterTable().IsEmpty(row)) {
    prompt.MessageBox("Select sel.", "", BUTTONS_OK);
    return;
  }
  CharacterSummary summary;
  if (!FetchSummary(SlotName(*c), IDC_ACCOUNT_REFRESH, &summary)) return;
  prompt.StatusText("Insert chracter completed.");
  // Removed only after the summary has arrived, so a failed request leaves the slot alone, and
  // before the add, so that a full table has room again.
  m_account.RemoveCharacter(row);
  m_account.AddCharacter(summary.name, summary.level, summary.cls);
  FillCharacterList();
}

// The checks that need no server, then the operator's consent, come before the connection is
// opened. The account goes first and the growth records follow only when it was accepted.
void CAccountPageLogic::OnSaveAccount() {
  IToolPrompt& prompt = ToolState().Prompt();
  std::string server;
  if (fields.account.empty() || !m_account.IsLoaded()) {
    prompt.MessageBox(kAccountBufferEmpty, "", BUTTONS_OK);
    return;
  }
  // Asked again at the moment of storing, because saveEnabled reflects the level at Init.
  if (!MayStore()) return;
  uint32_t gold = 0;
  if (!ParseGold(fields.gold, &gold)) {
    prompt.MessageBox("Please enter an unsigned integer.", kErrorCaption, BUTTONS_OK);
    return;
  }
  if (!ServerName(&server)) return;
  if (prompt.MessageBox("If exist same file. Will be overright that.\nDo you want to save data?", "Really?",
                        BUTTONS_OK_CANCEL) != ANSWER_OK)
    return;
  CDlgRequest dlg;
  if (!dlg.Connect(server.c_str(), [this](bool on) { Enable(IDC_ACCOUNT_SAVE, on); })) {
    prompt.StatusText("Can not connect server.");
    return;
  }
  DialogCloser closer(dlg);
  ACCOUNTDATA* record = m_account.Pack();
  // Written into the packed record that is about to be sent. A typed 3000000000 is kept as
  // -1294967296 and shown as 3000000000 again by FillCharacterList.
  record->gold = static_cast<int32_t>(gold);
  // The record is stored under its own name, whatever the account field says.
  GAME_KEY key = MakeNameKey(m_account.AccountName());
  CPacketBuffer packet(kPacketRoom);
  packet.Fill(kGameSetAccount, &key, static_cast<int32_t>(kAccountRecordSize), record);
  if (!dlg.Transfer(packet, 0, 0)) return;
  int32_t length = packet.GetLength();
  // The reply's length field doubles as the verdict: this special value means that the account is
  // in play, 0 that it was stored, and anything else ends the command without the completion box.
  if (length == kGameLengthPlaying) {
    prompt.MessageBox("Account is playing on the field.", kNoticeCaption, BUTTONS_OK);
    return;
  }
  if (length != 0) return;
  for (const GROWTHITEM& g : GrowthItemsOfStash()) {
    CPacketBuffer gp(kPacketRoom);
    GAME_KEY gkey = GrowthKey(g);
    gp.Fill(kGameSetGrowthItem, &gkey, static_cast<int32_t>(sizeof g), &g);
    dlg.Transfer(gp, 0, 0);
    // A connection lost among the growth records ends the command without the completion box,
    // although the account record has already been accepted.
    if (ConnectionClosed(dlg)) return;
  }
  prompt.MessageBox("Save data completed", kNoticeCaption, BUTTONS_OK);
}

void CAccountPageLogic::OnSaveFile() {
  IToolPrompt& prompt = ToolState().Prompt();
  ACCOUNTDATA* record = m_account.Pack();
  if (!record || !m_account.IsLoaded()) {
    prompt.MessageBox(kAccountBufferEmpty, kErrorCaption, BUTTONS_OK);
    return;
  }
  FileDialogSpec spec;
  spec.save = true;
  spec.filter = kAccountFilter;
  spec.defaultExt = "acc";
  spec.defaultName = U(m_account.AccountName());
  std::string path = prompt.ChooseFile(spec);
  if (path.empty()) return;
  // The dialog may hand back a name typed without an extension, so it is completed here before the
  // file is written.
  if (!SaveAccountFile(WithAccExtension(path), *record)) prompt.StatusText("Can not create file.");
}

// Shared by the open dialog and file drops. Both failures return before the refill, so the rows on
// the page stay as they were.
void CAccountPageLogic::LoadFile(const std::string& path) {
  IToolPrompt& prompt = ToolState().Prompt();
  switch (LoadAccountFile(path, m_account)) {
    case kAccountFileOk: break;
    case kAccountFileWrongSize: prompt.MessageBox(kAccountWrongSizeText, kErrorCaption, BUTTONS_OK); return;
    case kAccountFileCannotOpen: prompt.StatusText("Can not open file."); return;
  }
  FillCharacterList();
}

void CAccountPageLogic::OnLoadFile() {
  FileDialogSpec spec;
  spec.filter = kAccountFilter;
  spec.defaultExt = "acc";
  std::string path = ToolState().Prompt().ChooseFile(spec);
  if (path.empty()) {
    FillCharacterList();
    return;
  }
  LoadFile(path);
}

// Looks at the first dropped file and ignores the others, even when the first is not an ".acc"
// file.
void CAccountPageLogic::OnDropFiles(const std::vector<std::string>& paths) {
  if (paths.empty() || !EndsWithNoCase(paths.front(), ".acc")) return;
  LoadFile(paths.front());
}

// Asks the chosen server to clear the account's connected state, through the fixed client logged
// in under the operator's name. It takes the account from the field, so no record needs to be
// loaded.
void CAccountPageLogic::OnRelease() {
  CToolState& state = ToolState();
  IToolPrompt& prompt = state.Prompt();
  std::string server;
  SERVERLIST* entry = ServerName(&server) ? state.DataList().FindServerList(server.c_str()) : nullptr;
  if (!entry) {
    prompt.MessageBox("Can not get server info.", "", BUTTONS_OK);
    return;
  }
  std::string account;
  if (!AccountNameFromField(fields.account, &account)) return;
  if (account.empty()) {
    prompt.MessageBox("Username is empty", "", BUTTONS_OK);
    return;
  }
  // From here to the last line there must be no early return, or the button would stay disabled
  // and the client open.
  Enable(IDC_ACCOUNT_RELEASE, false);
  CGameServerClient& client = state.GameServerClient();
  GAME_PACKET_HEADER reply{};
  // Separates a failed connection or request, already told by a status text, from an answer of the
  // server, which is judged after the close.
  bool haveReply = false;
  if (!client.Connect(entry->ip, entry->port, state.OperatorName(), state.WaitDialog())) {
    prompt.StatusText("Can not connect server.");
  } else {
    GAME_KEY key = MakeNameKey(account);
    if (!client.Request(kGameClearConnected, &key, nullptr, 0, 0, state.WaitDialog())) {
      prompt.StatusText("Disconnect.");
    } else {
      std::vector<uint8_t> payload;
      haveReply = client.GetReply(&reply, &payload);
    }
  }
  client.Close();
  if (haveReply) {
    std::string shown = U(account);
    if (reply.result == kGameResultOk) {
      fields.connected = "Not Connected";
      prompt.StatusText("Clear account succeed.");
    } else if (reply.result == kGameResultAccessDenied) {
      prompt.MessageBox(shown + " access denied.", kErrorCaption, BUTTONS_OK);
    } else {
      prompt.MessageBox(shown + " account cannot clear.", kErrorCaption, BUTTONS_OK);
    }
  }
  Enable(IDC_ACCOUNT_RELEASE, true);
}

// With no row selected the operator is told; a selected but empty slot does nothing. The name is
// posted in CP949, as the frame expects it.
void CAccountPageLogic::OnMoveToCharacter() {
  int row = fields.selectedRow;
  if (row < 0 || row >= kAccountCharacterSlots) {
    ToolState().Prompt().MessageBox("Select sel.", "", BUTTONS_OK);
    return;
  }
  const ACCOUNT_CHARACTER* c = m_account.GetCharacter(row);
  if (!c || m_account.GetCharacterTable().IsEmpty(row)) return;
  ToolState().Frame().PostPageJump(JUMP_CHARACTER, fields.server, SlotName(*c));
}

// ---- CAccountMakeLogic ----

void CAccountMakeLogic::Init() {
  servers.clear();
  for (const auto& s : AccountServerNames()) servers.push_back(U(s));
  // Sorted for display, so a position here does not match AccountServerNames. The choice is
  // therefore kept as text in serverText and not as an index.
  std::sort(servers.begin(), servers.end());
  serverText = servers.empty() ? std::string() : servers.front();
}

// Looks the name up first and stores a fresh record only when the server reports it as not found.
// Both requests use the same connection and key.
void CAccountMakeLogic::OnMake() {
  IToolPrompt& prompt = ToolState().Prompt();
  std::string account;
  // The converted text is tested, since that is what becomes the key and the record's name.
  if (platform::Utf8ToCp949(this->account).empty()) {
    prompt.MessageBox("Username is empty", "", BUTTONS_OK);
    return;
  }
  if (!AccountNameFromField(this->account, &account)) return;
  if (!MayStore()) return;
  std::string server = platform::Utf8ToCp949(serverText);
  CAccountData fresh;
  if (!fresh.Create() || !fresh.ResetWithName(account)) {
    prompt.MessageBox(kAccountBufferEmpty, kErrorCaption, BUTTONS_OK);
    return;
  }
  CDlgRequest dlg;
  if (!dlg.Connect(server.c_str(), enableMake)) {
    prompt.StatusText("Can not connect server.");
    return;
  }
  DialogCloser closer(dlg);
  CPacketBuffer packet(kPacketRoom);
  GAME_KEY key = MakeNameKey(account);
  packet.Fill(kGameGetAccount, &key, 0, nullptr);
  // Success is the bad case here: a record came back, so the name is taken and storing would
  // replace an existing account.
  if (dlg.Transfer(packet, 0, 1)) {
    prompt.MessageBox("Error", kErrorCaption, BUTTONS_OK);
    return;
  }
  // Only the server's word that the name is free lets the account be made; a
  // cancelled wait or any other refusal says nothing about it.
  if (ConnectionClosed(dlg) || JudgeGameReply(*packet.GetHeader(), 0) != kGameReplyNotFound) {
    prompt.MessageBox("Error", kErrorCaption, BUTTONS_OK);
    return;
  }
  CPacketBuffer store(kPacketRoom);
  store.Fill(kGameSetAccount, &key, static_cast<int32_t>(kAccountRecordSize), fresh.Pack());
  if (!dlg.Transfer(store, 0, 0)) return;
  // As in OnSaveAccount, a reply length of 0 means stored; any other length is reported as an
  // error.
  if (store.GetLength() == 0)
    prompt.MessageBox("OK", "OK", BUTTONS_OK);
  else
    prompt.MessageBox("Error", kErrorCaption, BUTTONS_OK);
}

}  // namespace mendrel::pages

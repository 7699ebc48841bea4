#include "pellory/ServerSelect.h"


#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/File.h"
#include "platform/Path.h"
#include "platform/Profile.h"
#include "platform/Text.h"

namespace pellory {
namespace {
// A text field of a request: at most its width, always terminated.
struct FieldCopy {
  char text[17];
  explicit FieldCopy(const void* field) {
    std::memcpy(text, field, 16);
    text[16] = 0;
  }
  const char* c_str() const { return text; }
  // For a log line: a peer's control characters cannot start a line of their own.
  std::string Logged() const { return platform::EscapeControls(text); }
};

bool IsLoopback(uint32_t addressWord) { return (platform::NetToHost32(addressWord) >> 24) == 127; }

std::string K(const char* utf8) { return platform::Utf8ToCp949(utf8); }
}  // namespace

int AdmitPeer(COperatorTable& table, uint32_t addressWord) {
  // An empty address list admits only this machine: a fresh server can be
  // set up from its own console without being open to the network.
  if (!table.HasAddresses()) return IsLoopback(addressWord);
  return table.IsAdmitted(platform::InetNtoa(addressWord).c_str());
}

int ServerInfoPort(int fileRead, int port) {
  // A file without its [ServerInfo] block leaves the port 0; listening on a
  // port the system picks would leave the game servers nowhere to go.
  if (!fileRead || port <= 0 || port > 65535) return CServerSelect::kDefaultPort;
  return port;
}

CServerSelect::CServerSelect() = default;

CServerSelect::~CServerSelect() { TerminateServer(); }

// ------------------------------------------------------------ start-up

void CServerSelect::LoadServerInfo(const std::string& path, int& port) {
  const int read = m_ServerInfo.OpenDataFile(path.c_str(), 0);
  if (!read) Log("#Notice: Can not find ServerInfo.ini");
  port = ServerInfoPort(read, m_ServerInfo.m_ServerInfo.port);
  LISTPOS pos = m_ServerInfo.m_NameList.GetFirstItem();
  while (auto* e = static_cast<NAMELIST*>(m_ServerInfo.m_NameList.GetNextItem(pos)))
    e->address = platform::InetAddr(e->name) == platform::kInaddrNone ? 0 : platform::InetAddr(e->name);
}

int CServerSelect::InitializeServer(IServerEvents* sink, const ServerSettings& settings) {
  if (m_bInitialized) return 0;
  m_bInitialized = true;
  m_Log.Initialize(kLogLines, kLogSlot, &m_LogLock);

  int port = kDefaultPort;
  {
    std::lock_guard<std::mutex> lk(m_Lock);
    int converted = 0;
    if (!m_Operators.Open(settings.userTable, &converted)) Log("#Notice: Can not find UserTable.dat");
    if (converted > 0) Log("#Notice: %d clear password(s) of UserTable.dat stored as hashes", converted);
    LoadServerInfo(settings.serverInfo, port);
    platform::CProfile profile;
    const std::string settingsPath = platform::ToLocalPath(settings.settingsFile);
    if (profile.Load(settingsPath)) {
      m_strRebootWord = profile.GetString("Pellory", "REBOOT_WORD", "");
      platform::FileStatus st;
      if (!m_strRebootWord.empty() && platform::GetFileStatus(settingsPath, st) && (st.mode & 077) != 0)
        Log("#Notice: %s can be read by other users", settings.settingsFile.c_str());
    }
  }
  if (settings.port >= 0) port = settings.port;

  int ok = Start(sink, port);
  Log(ok ? "#Notice: Initializing. and all close the GameServer" : "#Notice: Initializing failed.");

  m_Transfer.Create(this);
  std::lock_guard<std::mutex> lk(m_Lock);
  if (m_ppSlots == nullptr) CreateMother(kChildSlots);
  m_bTransferPlugged = PlugIn(&m_Transfer, 0, 0) != 0;
  return ok;
}

void CServerSelect::TerminateServer() {
  m_bRunning = 0;
  if (m_Thread.joinable()) m_Thread.join();
  {
    std::lock_guard<std::mutex> lk(m_Lock);
    if (m_bTransferPlugged) Release(&m_Transfer);
    m_bTransferPlugged = false;
  }
  Stop();
  {
    std::lock_guard<std::mutex> lk(m_Lock);
    m_Operators.Close();
  }
  if (m_bInitialized) {
    m_ServerInfo.Destroy();
    m_Log.Destroy();
  }
  m_bInitialized = false;
}

int CServerSelect::CreateMotherSocket(int port) {
  platform::SocketHandle s = platform::TcpListen(0, static_cast<uint16_t>(port), kListenBacklog);
  if (s == platform::kNoSocket) {
    int err = platform::LastSocketError();
    if (err == platform::kWsaEaddrinuse || err == platform::kWsaEacces || err == platform::kWsaEaddrnotavail)
      Log("Bind error : %d", err);
    else
      Log("Listen error : %d", err);
    return 0;
  }
  if (!platform::SetNonBlocking(s, true)) {
    Log("Nonblock setting error");
    platform::CloseSocket(s);
    return 0;
  }
  m_Listen = s;
  m_nPort = platform::LocalPort(s);
  return 1;
}

int CServerSelect::Start(IServerEvents* sink, int port) {
  std::lock_guard<std::mutex> lk(m_Lock);
  if (m_Thread.joinable()) return 0;
  if (!m_ppSlots && !CreateMother(kChildSlots)) return 0;
  m_pSink = sink;
  if (port < 0 || port > 65535 || !CreateMotherSocket(port)) return 0;
  Log("#Notice: Set Port is %d", m_nPort);
  m_DescriptorList.Initialize(kMaxPeers);
  m_dwStartTime = platform::UnixTime32();
  m_dwSerial |= kFirstSerial;
  m_bRunning = 1;
  try {
    m_Thread = std::thread([this] { ServerSelectThread(); });
  } catch (...) {
    m_bRunning = 0;
    return 0;
  }
  return 1;
}

int CServerSelect::Stop() {
  m_bRunning = 0;
  if (m_Thread.joinable()) m_Thread.join();
  int result;
  {
    std::lock_guard<std::mutex> lk(m_Lock);
    result = DestroyMother();
    m_bTransferPlugged = false;
    if (m_DescriptorList.IsInitialize()) {
      LISTPOS pos = m_DescriptorList.GetFirstItem();
      while (auto* d = static_cast<CDescriptor*>(m_DescriptorList.GetNextItem(pos))) {
        CloseDescriptor(d, 0);
        delete d;
      }
      m_DescriptorList.Destroy();
    }
    platform::CloseSocket(m_Listen);
    m_nPort = 0;
    m_dwStartTime = 0;
    m_dwSerial = 0;
  }
  FlushEvents();
  m_pSink = nullptr;
  return result;
}

int CServerSelect::ProcessMessage(int, uintptr_t, uintptr_t, CModule*) { return 1; }

// ------------------------------------------------------------ poll thread

void CServerSelect::ServerSelectThread() {
  while (m_bRunning) {
    Poll();
    FlushEvents();
    platform::Sleep(kPassMs);
  }
}

int CServerSelect::Poll() {
  bool idle;
  {
    std::lock_guard<std::mutex> lk(m_Lock);
    idle = m_DescriptorList.GetCurrentCount() == 0;
  }
  if (idle) platform::Sleep(1);
  std::lock_guard<std::mutex> lk(m_Lock);
  PassLocked();
  return 1;
}

void CServerSelect::DropPeer(CDescriptor* d) {
  CloseDescriptor(d, 1);
  m_DescriptorList.DeleteAt(static_cast<void*>(d));
  delete d;
}

void CServerSelect::PassLocked() {
  if (m_Listen == platform::kNoSocket || !m_DescriptorList.IsInitialize()) return;
  // Every peer and the listening socket are asked each pass; poll has no
  // set size to run out of.
  platform::PollSet ps;
  ps.Add(m_Listen, platform::PollSet::kRead);
  LISTPOS pos = m_DescriptorList.GetFirstItem();
  while (auto* d = static_cast<CDescriptor*>(m_DescriptorList.GetNextItem(pos)))
    ps.Add(d->GetSocket(), platform::PollSet::kRead | platform::PollSet::kWrite);
  if (ps.Wait(0) < 0) {
    Log("#Syserr: select poll");
    return;
  }
  if (ps.Readable(m_Listen)) NewDescriptor();

  // Errors, then receiving and cutting. A hang-up with unread bytes is read
  // first; the close shows up when the bytes are gone.
  pos = m_DescriptorList.GetFirstItem();
  while (auto* d = static_cast<CDescriptor*>(m_DescriptorList.GetNextItem(pos))) {
    platform::SocketHandle s = d->GetSocket();
    bool drop = false;
    if (ps.Failed(s) && platform::PendingBytes(s) <= 0) drop = true;
    else if (ps.Readable(s) && !d->Receive(&m_Log)) drop = true;
    else if (!d->CutPackets()) drop = true;
    if (drop) {
      m_DescriptorList.DeleteItem(pos, 0);
      CloseDescriptor(d, 1);
      delete d;
    }
  }

  pos = m_DescriptorList.GetFirstItem();
  while (auto* d = static_cast<CDescriptor*>(m_DescriptorList.GetNextItem(pos)))
    while (ProcessPacket(d)) {
    }

  CModule::ProcessMessage(MODULE_TICK, 0, 0, this);

  pos = m_DescriptorList.GetFirstItem();
  while (auto* d = static_cast<CDescriptor*>(m_DescriptorList.GetNextItem(pos))) {
    if (!ps.Writable(d->GetSocket()) || d->Send()) continue;
    m_DescriptorList.DeleteItem(pos, 0);
    CloseDescriptor(d, 1);
    delete d;
  }
}

int CServerSelect::NewDescriptor() {
  uint32_t addr = 0;
  platform::SocketHandle s = platform::TcpAccept(m_Listen, &addr);
  if (s == platform::kNoSocket) return 0;
  const std::string dotted = platform::InetNtoa(addr);
  if (!AdmitPeer(m_Operators, addr)) {
    platform::CloseSocket(s);
    return 0;
  }
  auto* d = new (std::nothrow) CDescriptor;
  if (!d) {
    Log("CServerSelect::NewDescriptor%s", K("에서 할당중 NULL").c_str());
    platform::CloseSocket(s);
    return 0;
  }
  d->Attach(s, dotted.c_str(), addr);
  if (!m_DescriptorList.AddListToTail(d)) {
    d->Close();
    delete d;
    return 0;
  }
  return 1;
}

void CServerSelect::CloseDescriptor(CDescriptor* d, int notify) {
  CModule::ProcessMessage(MODULE_DISCONNECT, d->GetAddress(), reinterpret_cast<uintptr_t>(d), this);
  RemoveSession(d);
  d->Close();
  if (notify) NotifyServerChanged();
}

void CServerSelect::RemoveSession(CDescriptor* d) {
  if (m_Operators.RemoveSessionsOn(d) > 0) NotifyOperatorChanged();
}

CDescriptor* CServerSelect::FindGameServerPeer(uint32_t addressWord) {
  if (!m_DescriptorList.IsInitialize()) return nullptr;
  LISTPOS pos = m_DescriptorList.GetFirstItem();
  while (auto* d = static_cast<CDescriptor*>(m_DescriptorList.GetNextItem(pos)))
    if (d->GetAddress() == addressWord && d->GetKind() == PEER_GAMESERVER) return d;
  return nullptr;
}

std::string CServerSelect::FindNameData(const char* dotted) { return m_ServerInfo.FindNameData(dotted); }

// ------------------------------------------------------------ events and log

void CServerSelect::Log(const char* format, ...) {
  char line[512];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(line, sizeof line, format, ap);
  va_end(ap);
  m_Log.PushLine(1, "%s", line);
}

void CServerSelect::LogLine(const std::string& line) {
  m_Log.PushLine(1, "%s", line.c_str());
  m_Events.push_back(Event{WM_LOG_LINE, {}, line});
}

void CServerSelect::NotifyOperatorChanged() { m_Events.push_back(Event{WM_OPERATOR_CHANGED, {}, {}}); }
void CServerSelect::NotifyServerChanged() { m_Events.push_back(Event{WM_SERVER_CHANGED, {}, {}}); }
void CServerSelect::NotifyTransfer(const TransferProgress& p) { m_Events.push_back(Event{WM_TRANSFER_PROGRESS, p, {}}); }

void CServerSelect::FlushEvents() {
  std::lock_guard<std::mutex> flush(m_FlushLock);
  std::vector<Event> events;
  IServerEvents* sink;
  {
    std::lock_guard<std::mutex> lk(m_Lock);
    events.swap(m_Events);
    sink = m_pSink;
  }
  if (!sink) return;
  for (const Event& e : events) {
    switch (e.message) {
      case WM_OPERATOR_CHANGED: sink->OnOperatorChanged(); break;
      case WM_SERVER_CHANGED: sink->OnServerChanged(); break;
      case WM_TRANSFER_PROGRESS: sink->OnTransferProgress(e.progress); break;
      case WM_LOG_LINE: sink->OnLogLine(1, e.line); break;
      default: break;
    }
  }
}

// ------------------------------------------------------------ dispatch

void CServerSelect::Reply(CDescriptor* d, int32_t result, int32_t length) {
  PACKET_HEADER* h = Header();
  h->result = result;
  h->length = length;
  // A reply that does not fit the peer's send buffer is lost, as any reply
  // to a peer that does not read.
  d->QueueSend(m_Packet, kHeaderSize + static_cast<uint32_t>(length));
}

int CServerSelect::ProcessPacket(CDescriptor* d) {
  std::memset(m_Packet, 0, sizeof m_Packet);
  if (!d->PullPacket(m_Packet)) return 0;
  CModule::ProcessMessage(MODULE_PACKET, reinterpret_cast<uintptr_t>(d), reinterpret_cast<uintptr_t>(m_Packet), this);
  const uint8_t code = Header()->code;
  // Administration (a Director) and item serials (an Editor or a Director)
  // are rights of a session bound to this very connection; the header's
  // account proves nothing.
  if (code >= MSG_LIST_OPERATORS && code <= MSG_ITEM_SERIAL && !m_Operators.FindPermittedOn(d, code)) {
    Reply(d, RESULT_NOT_PERMITTED, 0);
    return 0;
  }
  switch (code) {
    case MSG_SERVER_HELLO: return OnHello(d);
    case MSG_REBOOT: return OnRebootStatus(d);
    case MSG_LOGIN: return OnLogin(d);
    case MSG_CHECK_SESSION: return OnCheckSession(d);
    case MSG_CHECK_ACTION: return OnCheckAction(d);
    case MSG_LIST_OPERATORS: return OnListOperators(d);
    case MSG_SET_OPERATOR: return OnSetOperator(d);
    case MSG_DELETE_OPERATOR: return OnDeleteOperator(d);
    case MSG_LIST_ADDRESSES: return OnListAddresses(d);
    case MSG_ADD_ADDRESS: return OnAddAddress(d);
    case MSG_DELETE_ADDRESS: return OnDeleteAddress(d);
    case MSG_ITEM_SERIAL: return OnItemSerial(d);
    default: return 0;  // transfer answers (taken by the engine) and unknown codes
  }
}

int CServerSelect::OnHello(CDescriptor* d) {
  if (d->GetKind() != PEER_GAMESERVER) {
    d->SetKind(PEER_GAMESERVER);
    NotifyServerChanged();
  }
  return 0;
}

int CServerSelect::OnRebootStatus(CDescriptor* d) {
  const int32_t status = Header()->result;
  const int32_t before = d->GetRebooting();
  d->SetRebooting(status);
  if (status == 1) Log("#Notice: Set Rebooting... %s", d->GetAddressText());
  if (status != before) NotifyServerChanged();
  return 0;
}

int CServerSelect::OnLogin(CDescriptor* d) {
  PACKET_HEADER* h = Header();
  const FieldCopy account(h->account);
  if (h->parameter != CLIENT_VERSION && m_Operators.VersionCheck()) {
    Log("%s Version Error.(%s)", account.Logged().c_str(), d->GetAddressText());
    Reply(d, RESULT_VERSION, 0);
    return 0;
  }
  OPERATORINFO* rec = m_Operators.FindOperator(account.c_str());
  // The tool sends the password's characters without a terminator.
  const size_t bodyLength = static_cast<size_t>(h->length);
  const char* body = reinterpret_cast<const char*>(Body());
  const std::string_view password(body, strnlen(body, bodyLength));
  if (!rec || !m_Operators.CheckPassword(rec, password)) {
    Log("Try connected. (%s)", d->GetAddressText());
    Reply(d, RESULT_FAILED, 0);
    return 0;
  }
  m_Operators.DropSessions(rec->account, [&](const OPERATOR_SESSION& s) {
    const FieldCopy dropped(s.account);
    Log("%s Check a duplicate account.\r\nHas been Disconnected.(%s)", dropped.Logged().c_str(), d->GetAddressText());
  });
  const uint32_t now = platform::UnixTime32();
  if (!m_Operators.AddSession(*rec, d, d->GetAddressText(), now)) {
    // A login without a session would be told "done" and then refused
    // everywhere; say so at once.
    Log("%s login refused, all sessions in use.(%s)", account.Logged().c_str(), d->GetAddressText());
    NotifyOperatorChanged();
    Reply(d, RESULT_FAILED, 0);
    return 0;
  }
  rec->LastTime = now;
  const int32_t level = rec->level;
  m_Operators.Save();
  NotifyOperatorChanged();
  h->parameter = level;
  Reply(d, RESULT_DONE, 0);
  Log("%s login server (%s)", account.Logged().c_str(), d->GetAddressText());
  return 1;
}

int CServerSelect::OnCheckSession(CDescriptor* d) {
  PACKET_HEADER* h = Header();
  const FieldCopy account(h->account);
  const FieldCopy address(Body());
  OPERATOR_SESSION* s = m_Operators.FindSession(account.c_str(), address.c_str());
  if (!s) {
    Reply(d, RESULT_FAILED, 0);
    return 0;
  }
  h->parameter = s->level;
  Reply(d, RESULT_DONE, 0);
  const FieldCopy sa(s->account), sd(s->address);
  Log("%s(%s) request action(%s)", sa.Logged().c_str(), sd.Logged().c_str(), d->GetAddressText());
  return 1;
}

int CServerSelect::OnCheckAction(CDescriptor* d) {
  PACKET_HEADER* h = Header();
  const auto* body = reinterpret_cast<const CHECK_ACTION_BODY*>(Body());
  const int action = body->action;
  const FieldCopy account(body->account), address(body->address), asker(h->account);
  if (IsNoSessionAction(action)) {
    // These actions need no particular level, but they still need an
    // operator who is logged in at that address.
    if (m_Operators.FindSessionAt(address.c_str())) {
      Log("%s(%s) request data(%s) %s", account.Logged().c_str(), address.Logged().c_str(), d->GetAddressText(), asker.Logged().c_str());
      Reply(d, RESULT_DONE, h->length);
      return 1;
    }
  } else if (OPERATOR_SESSION* s = m_Operators.FindSession(account.c_str(), address.c_str())) {
    if (CheckPermission(action, s->level)) {
      const FieldCopy sa(s->account);
      Log("%s(%s) request action %d(%s) %s", sa.Logged().c_str(), address.Logged().c_str(), action, d->GetAddressText(), asker.Logged().c_str());
      Reply(d, RESULT_DONE, 0);
    } else {
      Reply(d, RESULT_NOT_PERMITTED, 0);
    }
    return 1;
  }
  h->parameter = 0;
  Reply(d, RESULT_NOT_PERMITTED, 0);
  return 0;
}

int CServerSelect::OnListOperators(CDescriptor* d) {
  std::vector<OPERATORINFO> list = m_Operators.ListOperators(COperatorTable::kMaxListedOperators);
  if (list.empty()) {
    Reply(d, RESULT_FAILED, 0);
    return 0;
  }
  std::memcpy(Body(), list.data(), list.size() * sizeof(OPERATORINFO));
  Reply(d, RESULT_DONE, static_cast<int32_t>(list.size() * sizeof(OPERATORINFO)));
  return 0;
}

int CServerSelect::OnSetOperator(CDescriptor* d) {
  const FieldCopy account(Header()->account);
  OPERATORINFO body;
  std::memcpy(&body, Body(), sizeof body);
  body.account[15] = body.name[15] = body.descriptor[127] = 0;
  if (OPERATORINFO* rec = m_Operators.FindOperator(account.c_str())) {
    if (m_Operators.AccountTakenByOther(rec, body.account)) {
      Reply(d, RESULT_TABLE_REFUSED, 0);
      return 0;
    }
    const FieldCopy oldAccount(rec->account);
    std::memcpy(rec->account, body.account, sizeof rec->account);
    std::memcpy(rec->name, body.name, sizeof rec->name);
    std::memcpy(rec->descriptor, body.descriptor, sizeof rec->descriptor);
    rec->level = body.level;
    const OPERATORINFO changed = *rec;
    m_Operators.RenameHash(oldAccount.c_str(), changed.account);
    m_Operators.Save();
    if (m_Operators.UpdateSessions(oldAccount.c_str(), changed) > 0) NotifyOperatorChanged();
    Reply(d, RESULT_DONE, 0);
    return 1;
  }
  const FieldCopy password(body.password);
  body.ApplyTime = body.LastTime = platform::UnixTime32();
  if (!m_Operators.InsertOperator(body, password.c_str(), 1)) {
    Reply(d, RESULT_TABLE_REFUSED, 0);
    return 0;
  }
  Reply(d, RESULT_DONE, 0);
  return 1;
}

int CServerSelect::OnDeleteOperator(CDescriptor* d) {
  const FieldCopy account(Header()->account);
  if (!m_Operators.DeleteOperator(account.c_str())) {
    Reply(d, RESULT_TABLE_REFUSED, 0);
    return 0;
  }
  if (m_Operators.EndSessions(account.c_str()) > 0) NotifyOperatorChanged();
  Reply(d, RESULT_DONE, 0);
  return 1;
}

int CServerSelect::OnListAddresses(CDescriptor* d) {
  std::vector<std::string> list = m_Operators.ListAddresses();
  if (list.empty()) {
    Reply(d, RESULT_FAILED, 0);
    return 0;
  }
  for (size_t i = 0; i < list.size(); ++i) platform::CopyField(reinterpret_cast<char*>(Body()) + 16 * i, 16, list[i]);
  Reply(d, RESULT_DONE, static_cast<int32_t>(16 * list.size()));
  return 0;
}

int CServerSelect::OnAddAddress(CDescriptor* d) {
  const FieldCopy address(Body());
  if (!m_Operators.AddAddress(address.c_str())) {
    Reply(d, RESULT_TABLE_REFUSED, 0);
    return 0;
  }
  Reply(d, RESULT_DONE, 0);
  return 1;
}

int CServerSelect::OnDeleteAddress(CDescriptor* d) {
  const FieldCopy address(Body());
  if (!m_Operators.DeleteAddress(address.c_str())) {
    Reply(d, RESULT_TABLE_REFUSED, 0);
    return 0;
  }
  Reply(d, RESULT_DONE, 0);
  return 1;
}

int CServerSelect::OnItemSerial(CDescriptor* d) {
  const OPERATOR_SESSION* s = m_Operators.FindPermittedOn(d, MSG_ITEM_SERIAL);  // found by ProcessPacket
  auto* item = reinterpret_cast<ITEM_SERIAL*>(Body());
  item->serial = m_dwSerial;
  item->time = platform::UnixTime32();
  const FieldCopy acc(item->account), chr(item->character), by(s->account);
  Log("Create Item: %d %u %u Acc: %s Chr: %s by %s", item->itemCode, item->serial, m_dwStartTime, acc.Logged().c_str(),
      chr.Logged().c_str(), by.Logged().c_str());
  Reply(d, RESULT_DONE, static_cast<int32_t>(sizeof(ITEM_SERIAL)));
  ++m_dwSerial;
  return 0;
}

// ------------------------------------------------------------ window commands

std::vector<SessionRow> CServerSelect::Sessions() {
  std::lock_guard<std::mutex> lk(m_Lock);
  std::vector<SessionRow> rows;
  int n = 0;
  for (const OPERATOR_SESSION& s : m_Operators.Sessions()) {
    SessionRow r;
    r.number = ++n;
    r.account = std::string(platform::FieldText(s.account, 16));
    r.name = std::string(platform::FieldText(s.name, 16));
    r.level = s.level;
    r.levelName = LevelName(s.level);
    r.address = std::string(platform::FieldText(s.address, 16));
    r.loginTime = s.loginTime;
    rows.push_back(std::move(r));
  }
  return rows;
}

std::vector<ServerRow> CServerSelect::ServerRows() {
  std::lock_guard<std::mutex> lk(m_Lock);
  std::vector<ServerRow> rows;
  LISTPOS pos = m_ServerInfo.m_NameList.GetFirstItem();
  while (auto* e = static_cast<NAMELIST*>(m_ServerInfo.m_NameList.GetNextItem(pos))) {
    ServerRow r;
    r.name = std::string(platform::FieldText(e->data, sizeof e->data));
    r.address = std::string(platform::FieldText(e->name, sizeof e->name));
    // The row follows the game server of its address, as reboot, abort and
    // transfers do.
    CDescriptor* d = FindGameServerPeer(e->address);
    if (e->address != 0 && d) {
      r.status = d->GetRebooting() == 1 ? "Rebooting.." : "Connecting";
      r.addressWord = e->address;
    } else {
      r.status = "Disconnected";
    }
    rows.push_back(std::move(r));
  }
  return rows;
}

void CServerSelect::SortServers(int column) {
  std::lock_guard<std::mutex> lk(m_Lock);
  if (column == 0) {
    m_ServerInfo.m_NameList.Sort(offsetof(NAMELIST, data), CLinkedList::ORDER_ASCENDING,
                                 m_nSortToggle == 0 ? CLinkedList::KEY_TEXT_LENGTH : CLinkedList::KEY_TEXT);
    m_nSortToggle ^= 1;
  } else if (column == 1) {
    m_ServerInfo.m_NameList.Sort(offsetof(NAMELIST, address), CLinkedList::ORDER_ASCENDING, CLinkedList::KEY_INT32);
  }
}

std::string CServerSelect::GetLog() {
  // GetLog's text lives in the ring's buffer until the next GetLog: copy it
  // before another reader can overwrite it.
  std::lock_guard<std::mutex> lk(m_GetLogLock);
  if (!m_bInitialized) return {};
  return m_Log.GetLog();
}

int CServerSelect::GetPort() {
  std::lock_guard<std::mutex> lk(m_Lock);
  return m_nPort;
}

std::vector<OPERATORINFO> CServerSelect::ListOperators() {
  std::lock_guard<std::mutex> lk(m_Lock);
  return m_Operators.ListOperators();
}

int CServerSelect::InsertOperator(const OPERATORINFO& info, const std::string& password) {
  std::lock_guard<std::mutex> lk(m_Lock);
  OPERATORINFO rec = info;
  rec.ApplyTime = rec.LastTime = platform::UnixTime32();
  return m_Operators.InsertOperator(rec, password, 1);
}

int CServerSelect::EditOperator(const std::string& account, const OPERATORINFO& info, const std::string& password) {
  std::lock_guard<std::mutex> lk(m_Lock);
  OPERATORINFO* rec = m_Operators.FindOperator(account.c_str());
  if (!rec || !info.account[0]) return 0;
  char newAccount[16] = {};
  std::memcpy(newAccount, info.account, 15);
  if (m_Operators.AccountTakenByOther(rec, newAccount)) return 0;
  const FieldCopy oldAccount(rec->account);
  OPERATORINFO changed;
  std::memset(&changed, 0, sizeof changed);
  std::memcpy(changed.account, info.account, 15);
  std::memcpy(changed.name, info.name, 15);
  std::memcpy(changed.descriptor, info.descriptor, 127);
  changed.level = info.level;
  *rec = changed;
  m_Operators.RenameHash(oldAccount.c_str(), changed.account);
  if (!password.empty()) m_Operators.SetPassword(changed.account, password);
  m_Operators.Save();
  if (m_Operators.UpdateSessions(oldAccount.c_str(), changed) > 0) NotifyOperatorChanged();
  return 1;
}

int CServerSelect::DeleteOperator(const std::string& account) {
  std::lock_guard<std::mutex> lk(m_Lock);
  if (!m_Operators.DeleteOperator(account.c_str())) return 0;
  if (m_Operators.EndSessions(account.c_str()) > 0) NotifyOperatorChanged();
  return 1;
}

int CServerSelect::GetVersionCheck() {
  std::lock_guard<std::mutex> lk(m_Lock);
  return m_Operators.VersionCheck();
}

int CServerSelect::SaveVersionCheck(int on) {
  std::lock_guard<std::mutex> lk(m_Lock);
  return m_Operators.SetVersionCheck(on);
}

std::string CServerSelect::FindGameServer(uint32_t addressWord) {
  std::lock_guard<std::mutex> lk(m_Lock);
  CDescriptor* d = FindGameServerPeer(addressWord);
  return d ? std::string(d->GetAddressText()) : std::string();
}

void CServerSelect::SetRebootWord(const std::string& word) {
  std::lock_guard<std::mutex> lk(m_Lock);
  m_strRebootWord = word;
}

int CServerSelect::Reboot(uint32_t addressWord) {
  std::lock_guard<std::mutex> lk(m_Lock);
  CDescriptor* d = FindGameServerPeer(addressWord);
  if (!d) return 0;
  if (m_strRebootWord.empty() || m_strRebootWord.size() > 15) {
    Log("#Notice: Reboot of %s refused: REBOOT_WORD is not set", d->GetAddressText());
    return -1;
  }
  PACKET_HEADER h;
  std::memset(&h, 0, sizeof h);
  h.code = MSG_REBOOT;
  std::memcpy(h.account, m_strRebootWord.data(), m_strRebootWord.size());
  return d->QueueSend(&h, sizeof h) ? 1 : 0;
}

int CServerSelect::Abort(uint32_t addressWord) {
  std::lock_guard<std::mutex> lk(m_Lock);
  CDescriptor* d = FindGameServerPeer(addressWord);
  if (!d) return 0;
  PACKET_HEADER h;
  std::memset(&h, 0, sizeof h);
  h.code = MSG_REBOOT_ABORT;
  if (!d->QueueSend(&h, sizeof h)) return 0;
  Log("#Notice: Set Aborting reboot... %s", d->GetAddressText());
  return 1;
}

int CServerSelect::PushTransferJob(const TRANSFER_JOB& job) {
  std::lock_guard<std::mutex> lk(m_Lock);
  return m_Transfer.PushJob(job);
}

void CServerSelect::CancelTransfer() {
  std::lock_guard<std::mutex> lk(m_Lock);
  m_Transfer.Cancel();
}

void CServerSelect::SetTransferRepeat(int repeat) {
  std::lock_guard<std::mutex> lk(m_Lock);
  m_Transfer.SetRepeat(repeat);
}

int CServerSelect::GetQueuedTransferJobs() {
  std::lock_guard<std::mutex> lk(m_Lock);
  return m_Transfer.GetQueuedJobs();
}

int CServerSelect::GetTransferState() {
  std::lock_guard<std::mutex> lk(m_Lock);
  return m_Transfer.GetState();
}

}  // namespace pellory

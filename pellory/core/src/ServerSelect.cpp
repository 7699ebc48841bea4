// The operators' server: start-up, the listener and its peers on the poll
// thread, and the commands of its window.
#include "pellory/ServerSelect.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "ServerSelectInternal.h"
#include "platform/File.h"
#include "platform/Path.h"
#include "platform/Profile.h"
#include "platform/Text.h"

namespace pellory {

// Once the list has entries, loopback gets no exemption here: the peer's dotted text is what the
// table is asked about, whatever machine it names.
int AdmitPeer(COperatorTable& table, uint32_t addressWord) {
  // An empty address list admits only this machine: a fresh server can be
  // set up from its own console without being open to the network.
  if (!table.HasAddresses()) return IsLoopback(addressWord);
  return table.IsAdmitted(platform::InetNtoa(addressWord).c_str());
}

// Accepts 1 to 65535 from a file that was read. A read file with port 0 or 65536, or a file that
// could not be read, gives kDefaultPort.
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
  // Each entry's text address is turned into the word that FindGameServerPeer compares. Text that
  // does not parse is stored as 0, which ServerRows takes as "no address".
  while (auto* e = static_cast<NAMELIST*>(m_ServerInfo.m_NameList.GetNextItem(pos)))
    e->address = platform::InetAddr(e->name) == platform::kInaddrNone ? 0 : platform::InetAddr(e->name);
}

// Runs once until TerminateServer clears the flag; a second call returns 0 and changes nothing.
// The result is that of Start, but the flag stays set even when listening failed, so
// TerminateServer is still needed before another try.
int CServerSelect::InitializeServer(IServerEvents* sink, const ServerSettings& settings) {
  if (m_bInitialized) return 0;
  m_bInitialized = true;
  // The ring must exist before the first Log call below. Log does not take m_Lock, so it can be
  // used inside the locked block.
  m_Log.Initialize(kLogLines, kLogSlot, &m_LogLock);

  int port = kDefaultPort;
  {
    // This lock ends with the block because Start takes m_Lock itself, and a std::mutex cannot be
    // locked twice by one thread.
    std::lock_guard<std::mutex> lk(m_Lock);
    int converted = 0;
    if (!m_Operators.Open(settings.userTable, &converted)) Log("#Notice: Can not find UserTable.dat");
    if (converted > 0) Log("#Notice: %d clear password(s) of UserTable.dat stored as hashes", converted);
    LoadServerInfo(settings.serverInfo, port);
    platform::CProfile profile;
    const std::string settingsPath = platform::ToLocalPath(settings.settingsFile);
    if (profile.Load(settingsPath)) {
      // Without the key the word stays empty, and Reboot then refuses every request with -1.
      m_strRebootWord = profile.GetString("Pellory", "REBOOT_WORD", "");
      platform::FileStatus st;
      // The mask 077 keeps the group and other bits: mode 0640 leaves 040 and gives the notice,
      // 0600 leaves 0 and does not. The notice does not stop the start.
      if (!m_strRebootWord.empty() && platform::GetFileStatus(settingsPath, st) && (st.mode & 077) != 0)
        Log("#Notice: %s can be read by other users", settings.settingsFile.c_str());
    }
  }
  // A setting of 0 or more wins over the file. Unlike a 0 in the file, a 0 here is kept and lets
  // the system pick the port; a negative setting means "use the file".
  if (settings.port >= 0) port = settings.port;

  int ok = Start(sink, port);
  Log(ok ? "#Notice: Initializing. and all close the GameServer" : "#Notice: Initializing failed.");

  // The poll thread may already be running here, so the transfer module gets its own set-up first
  // and is plugged in afterwards, under m_Lock.
  m_Transfer.Create(this);
  std::lock_guard<std::mutex> lk(m_Lock);
  // Start normally makes the slots; this covers a Start that failed to make them.
  if (m_ppSlots == nullptr) CreateMother(kChildSlots);
  m_bTransferPlugged = PlugIn(&m_Transfer, 0, 0) != 0;
  return ok;
}

// Also called by the destructor, so it has to bear a second call: the join, the release and the
// destruction of the ring each test their own state first. The transfer module is released before
// Stop destroys the slots it is plugged into.
void CServerSelect::TerminateServer() {
  m_bRunning = 0;
  // Joined without m_Lock held: the thread takes that lock in each pass and could otherwise never
  // finish.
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

// Stores the socket in m_Listen only when it is listening and non-blocking; on failure nothing is
// kept and the caller gets 0.
int CServerSelect::CreateMotherSocket(int port) {
  platform::SocketHandle s = platform::TcpListen(0, static_cast<uint16_t>(port), kListenBacklog);
  if (s == platform::kNoSocket) {
    // Read at once, before another socket call can replace the error. TcpListen binds and listens
    // in one call, so the code is what tells a bind failure from the rest.
    int err = platform::LastSocketError();
    if (err == platform::kWsaEaddrinuse || err == platform::kWsaEacces || err == platform::kWsaEaddrnotavail)
      Log("Bind error : %d", err);
    else
      Log("Listen error : %d", err);
    return 0;
  }
  // PassLocked accepts while it holds m_Lock. If a waiting connection vanished between poll and
  // accept, a blocking socket would stall the thread and every window command.
  if (!platform::SetNonBlocking(s, true)) {
    Log("Nonblock setting error");
    platform::CloseSocket(s);
    return 0;
  }
  m_Listen = s;
  // Asked back from the socket, because with port 0 the system chose the number.
  m_nPort = platform::LocalPort(s);
  return 1;
}

int CServerSelect::Start(IServerEvents* sink, int port) {
  std::lock_guard<std::mutex> lk(m_Lock);
  // A thread that has ended but was not joined still counts as joinable, so Stop must come before
  // another Start.
  if (m_Thread.joinable()) return 0;
  if (!m_ppSlots && !CreateMother(kChildSlots)) return 0;
  m_pSink = sink;
  // The range is tested before CreateMotherSocket narrows the port to 16 bits, where 65536 would
  // become 0.
  if (port < 0 || port > 65535 || !CreateMotherSocket(port)) return 0;
  Log("#Notice: Set Port is %d", m_nPort);
  m_DescriptorList.Initialize(kMaxPeers);
  m_dwStartTime = platform::UnixTime32();
  // Stop sets the serial to 0, so a restart begins again at kFirstSerial.
  m_dwSerial |= kFirstSerial;
  // Must be set before the thread exists, or its loop could end at once. The first pass still
  // waits until this function releases m_Lock.
  m_bRunning = 1;
  try {
    m_Thread = std::thread([this] { ServerSelectThread(); });
  } catch (...) {
    m_bRunning = 0;
    return 0;
  }
  return 1;
}

// Ends the thread first, then tears down what it used, then delivers the last events. It must run
// outside m_Lock, which it takes itself.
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
      // The walk frees the descriptors and Destroy drops the list afterwards. CloseDescriptor gets
      // 0 because single server changes are not announced during a shutdown; lost operator
      // sessions still are.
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
  // Needs the sink still set and m_Lock free: closing the peers may have queued events, and
  // FlushEvents discards them once the sink is null.
  FlushEvents();
  m_pSink = nullptr;
  return result;
}

// Swallows messages addressed to the server itself. Packets, ticks and disconnects reach the
// plugged-in modules through explicit CModule::ProcessMessage calls, which bypass this override.
int CServerSelect::ProcessMessage(int, uintptr_t, uintptr_t, CModule*) { return 1; }

// ------------------------------------------------------------ poll thread

void CServerSelect::ServerSelectThread() {
  // Events queued during Poll are delivered after it has released m_Lock, so a sink can call
  // window commands such as Sessions from its callback.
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
    // The count is read under the lock but the extra sleep happens outside it, so an idle server
    // does not hold up the window's commands.
    idle = m_DescriptorList.GetCurrentCount() == 0;
  }
  if (idle) platform::Sleep(1);
  std::lock_guard<std::mutex> lk(m_Lock);
  PassLocked();
  return 1;
}

// The modules and the session table are told of the pointer while it is still valid; freeing comes
// last.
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

  // Errors, then receiving and cutting. A peer whose connection failed or
  // was reset is gone: it is dropped at once with what it had buffered,
  // since a full buffer is not read and would show the reset only after
  // every request in it ran (each login a password check under the lock),
  // with every answer lost.
  pos = m_DescriptorList.GetFirstItem();
  while (auto* d = static_cast<CDescriptor*>(m_DescriptorList.GetNextItem(pos))) {
    platform::SocketHandle s = d->GetSocket();
    bool drop = false;
    if (ps.Failed(s))
      drop = true;
    else if (ps.Readable(s) && !d->Receive(&m_Log))
      drop = true;
    else if (!d->CutPackets())
      drop = true;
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

// Returns 0 with nothing left open or allocated when there is no connection, the address is
// refused, memory runs out or the list does not take the peer.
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
  // From here the descriptor holds the socket, so the failure path below closes it through d
  // rather than through s.
  d->Attach(s, dotted.c_str(), addr);
  if (!m_DescriptorList.AddListToTail(d)) {
    d->Close();
    delete d;
    return 0;
  }
  return 1;
}

// The order matters: modules hear of the disconnect while the address and pointer are still valid,
// then the sessions bound to the connection go, then the socket closes. The caller still has to
// unlink and free d.
void CServerSelect::CloseDescriptor(CDescriptor* d, int notify) {
  CModule::ProcessMessage(MODULE_DISCONNECT, d->GetAddress(), reinterpret_cast<uintptr_t>(d), this);
  RemoveSession(d);
  d->Close();
  if (notify) NotifyServerChanged();
}

void CServerSelect::RemoveSession(CDescriptor* d) {
  if (m_Operators.RemoveSessionsOn(d) > 0) NotifyOperatorChanged();
}

// Matches address and kind, so an operator tool on the same machine is passed over; a peer gets
// the kind only by its hello. The first match wins. The pointer holds only while the caller keeps
// m_Lock.
CDescriptor* CServerSelect::FindGameServerPeer(uint32_t addressWord) {
  if (!m_DescriptorList.IsInitialize()) return nullptr;
  LISTPOS pos = m_DescriptorList.GetFirstItem();
  while (auto* d = static_cast<CDescriptor*>(m_DescriptorList.GetNextItem(pos)))
    if (d->GetAddress() == addressWord && d->GetKind() == PEER_GAMESERVER) return d;
  return nullptr;
}

// Takes no lock, because the transfer module calls it during a tick, when m_Lock is already held.
std::string CServerSelect::FindNameData(const char* dotted) { return m_ServerInfo.FindNameData(dotted); }

// ------------------------------------------------------------ window commands

std::vector<SessionRow> CServerSelect::Sessions() {
  // Rows are built as copies under the lock and stay valid after it is released. The number is
  // just the position, counted from 1, and shifts when an earlier session ends.
  std::lock_guard<std::mutex> lk(m_Lock);
  std::vector<SessionRow> rows;
  int n = 0;
  for (const OPERATOR_SESSION& s : m_Operators.Sessions()) {
    SessionRow r;
    r.number = ++n;
    r.account = std::string(platform::FieldText(s.account, sizeof s.account));
    r.name = std::string(platform::FieldText(s.name, sizeof s.name));
    r.level = s.level;
    r.levelName = LevelName(s.level);
    r.address = std::string(platform::FieldText(s.address, sizeof s.address));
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
    // A name that did not parse has address 0 and is shown as disconnected whatever the lookup
    // gave. Only a connected row gets its addressWord filled in.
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

// Repeated sorts by column 0 alternate: toggle 0 orders by text length and sets it to 1, the next
// call orders by text and sets it back to 0. Columns other than 0 and 1 change nothing.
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
  // There is no ring to read before InitializeServer or after TerminateServer.
  if (!m_bInitialized) return {};
  return m_Log.GetLog();
}

int CServerSelect::GetPort() {
  std::lock_guard<std::mutex> lk(m_Lock);
  // The port really bound, or 0 after Stop.
  return m_nPort;
}

std::vector<OPERATORINFO> CServerSelect::ListOperators() {
  std::lock_guard<std::mutex> lk(m_Lock);
  return m_Operators.ListOperators();
}

int CServerSelect::InsertOperator(const OPERATORINFO& info, const std::string& password) {
  std::lock_guard<std::mutex> lk(m_Lock);
  OPERATORINFO rec = info;
  // Both times are stamped here, whatever the caller filled in.
  rec.ApplyTime = rec.LastTime = platform::UnixTime32();
  return m_Operators.InsertOperator(rec, password, 1);
}

// Finds the record by its old account and may rename it. An unknown account, an empty new one or
// one that another record holds gives 0 and changes nothing.
int CServerSelect::EditOperator(const std::string& account, const OPERATORINFO& info, const std::string& password) {
  std::lock_guard<std::mutex> lk(m_Lock);
  OPERATORINFO* rec = m_Operators.FindOperator(account.c_str());
  if (!rec || !info.account[0]) return 0;
  char newAccount[16] = {};
  // Copying 15 bytes into 16 zeroed ones keeps the terminator, even if the caller's field is full.
  std::memcpy(newAccount, info.account, 15);
  if (m_Operators.AccountTakenByOther(rec, newAccount)) return 0;
  // Copied before the record is overwritten, since the hash and the running sessions are still
  // found under the old account.
  const FieldCopy oldAccount(rec->account);
  OPERATORINFO changed;
  std::memset(&changed, 0, sizeof changed);
  std::memcpy(changed.account, info.account, 15);
  std::memcpy(changed.name, info.name, 15);
  std::memcpy(changed.descriptor, info.descriptor, 127);
  changed.level = info.level;
  *rec = changed;
  // The hash moves to the new account first, so an empty password keeps the old one and a given
  // password replaces it under the new name.
  m_Operators.RenameHash(oldAccount.c_str(), changed.account);
  if (!password.empty()) m_Operators.SetPassword(changed.account, password);
  m_Operators.Save();
  // Sessions already logged in take over the changed values without a new login.
  if (m_Operators.UpdateSessions(oldAccount.c_str(), changed) > 0) NotifyOperatorChanged();
  return 1;
}

int CServerSelect::DeleteOperator(const std::string& account) {
  std::lock_guard<std::mutex> lk(m_Lock);
  if (!m_Operators.DeleteOperator(account.c_str())) return 0;
  // Sessions end only after the table has given up the record; a refused deletion leaves them
  // alone.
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
  // Returned as a copy, because the descriptor may be freed as soon as the lock is released. An
  // empty string means no such game server.
  return d ? std::string(d->GetAddressText()) : std::string();
}

void CServerSelect::SetRebootWord(const std::string& word) {
  std::lock_guard<std::mutex> lk(m_Lock);
  // Any length is stored; Reboot is where an empty or overlong word is refused.
  m_strRebootWord = word;
}

// Returns 1 when the request is queued, 0 when there is no such game server or the queue refuses
// it, and -1 when the word is unusable. The rebooting state changes only when the server reports
// it in OnRebootStatus.
int CServerSelect::Reboot(uint32_t addressWord) {
  std::lock_guard<std::mutex> lk(m_Lock);
  CDescriptor* d = FindGameServerPeer(addressWord);
  if (!d) return 0;
  // At most 15 bytes are copied into the zeroed account field, so the word stays terminated.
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
  // Logged once the request is queued; the game server has not confirmed anything yet.
  Log("#Notice: Set Aborting reboot... %s", d->GetAddressText());
  return 1;
}

int CServerSelect::PushTransferJob(const TRANSFER_JOB& job) {
  // The transfer engine runs inside the poll pass under m_Lock, so this and the following transfer
  // commands take the same lock to reach its queue and state.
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

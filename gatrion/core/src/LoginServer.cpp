#include "gatrion/LoginServer.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <thread>

#include "gatrion/Log.h"
#include "gatrion/SocketErrorText.h"
#include "platform/Path.h"
#include "platform/Socket.h"
#include "platform/Text.h"
#include "platform/Time.h"

namespace gatrion {
static_assert(kMaxHosts <= kBillingOwners, "every host slot can own records on the billing ring");
namespace {

const uint8_t* AddressBytes(const uint32_t& address) { return reinterpret_cast<const uint8_t*>(&address); }

USERLIST_ENTRY EntryFrom(const BILLING_RECORD& record) {
  USERLIST_ENTRY e;
  std::memcpy(e.account, record.Account(), sizeof e.account);
  e.key = record.Key();
  e.value = record.Value();
  e.hostIndex = record.hostIndex;
  return e;
}

// A block code answers with its low byte; one whose low byte is 0 would read
// as "accepted" to the game server.
int RefusalByte(int code) {
  int low = code & 0xFF;
  return low == 0 ? kLoginBlockedZeroByte : low;
}

}  // namespace

int LoginServerConfig::DefaultSendThreads() {
  // Counting processors reads the system's files: once per process.
  static const int threads = [] {
    unsigned processors = std::thread::hardware_concurrency();
    return processors >= 8 ? 2 : processors >= 2 ? 1 : 0;
  }();
  return threads;
}

LoginServerConfig LoginServerConfig::Defaults() {
  LoginServerConfig c;
  c.serverListFile = platform::ToLocalPath("c:\\gameserver\\ServerList.ini");
  c.blockFile = platform::ToLocalPath("c:\\BlockList.dat");
  return c;
}

CLoginServer::CLoginServer(const LoginServerConfig& config, CBillingQueue& queue, IAccountStore& store,
                           const std::atomic<uint8_t>* runFlag)
    : m_config(config), m_billing(queue), m_store(store), m_runFlag(runFlag) {
  m_mailSuffix = "@" + platform::LowerAsciiCopy(m_config.mailDomain);
}

std::unique_ptr<CLoginServer> CLoginServer::Create(const LoginServerConfig& config, CBillingQueue& queue,
                                                   IAccountStore& store, const std::atomic<uint8_t>* runFlag) {
  std::unique_ptr<CLoginServer> s(new (std::nothrow) CLoginServer(config, queue, store, runFlag));
  if (!s || !s->m_connections.Init()) return nullptr;
  s->m_connections.SetSendTimeoutMs(config.sendTimeoutMs);
  s->m_serverList.LoadFile(config.serverListFile);
  s->m_users.SetBillingQueue(&queue);
  s->m_blocks.reset(new (std::nothrow) CBlockList(config.blockFile));
  if (!s->m_blocks || !s->m_blocks->Valid() || !s->m_users.Valid() || !s->m_events.Valid()) return nullptr;
  s->m_socketSet.reserve(kMaxSocketSet);
  s->m_ready.reserve(kMaxSocketSet + 1);
  s->m_cutInPass.assign(kMaxHosts, 0);
  s->m_cut.assign(kMaxHosts, 0);
  s->m_given.assign(kMaxHosts, -1);
  if (!s->m_events.Add(queue.ResultWakeFd(), platform::EventSet::kRead)) return nullptr;
  // Without send threads the sends stay on worker A, as on one processor;
  // either way no send waits for a peer, and the sockets that replies wait
  // for are watched with the rest.
  if (s->m_connections.StartSender(std::clamp(config.sendThreads, 0, kMaxSendThreads))) {
    if (!s->m_events.Add(s->m_connections.SenderFailureFd(), platform::EventSet::kRead)) return nullptr;
    if (s->m_connections.SenderWaitFd() >= 0 &&
        !s->m_events.Add(s->m_connections.SenderWaitFd(), platform::EventSet::kRead))
      return nullptr;
  }
  return s;
}

CLoginServer::~CLoginServer() {
  m_connections.StopSender();  // it may still write to the sockets closed here
  for (int s : m_socketSet) {
    int fd = s;
    platform::CloseSocket(fd);
  }
  m_socketSet.clear();
  m_listener = -1;
  m_blocks.reset();  // saves the block file
}

bool CLoginServer::Listen(uint16_t port) {
  if (m_listener != -1) return false;
  // The system's longest accept queue: after a restart of the service a
  // thousand game servers connect at once, and connects that overflow a
  // short queue wait on SYN retries that back off to minutes.
  int s = platform::TcpListen(m_config.listenAddress, port, platform::kSystemMaxBacklog);
  if (s == platform::kNoSocket) {
    LogSocketError();
    m_listener = -1;
    return false;
  }
  // Readiness says a connection waits; one that is reset before accept must
  // not leave worker A blocked in accept.
  platform::SetNonBlocking(s, true);
  m_listener = s;
  m_socketSet.push_back(s);
  Watch(s);
  m_listenerWatched = true;
  return true;
}

void CLoginServer::Watch(int socket) {
  size_t fd = static_cast<size_t>(socket);
  if (fd >= m_addedAs.size()) m_addedAs.resize(fd + 64, 0);
  m_addedAs[fd] = ++m_additions;
  m_events.Add(socket, platform::EventSet::kRead);
}

void CLoginServer::Unwatch(int socket) { m_events.Remove(socket); }

uint16_t CLoginServer::ListenPort() const { return m_listener == -1 ? 0 : platform::LocalPort(m_listener); }

void CLoginServer::RunOnce(int timeoutMs) {
  int wait = timeoutMs;
  if (m_acceptResting) {
    uint32_t rested = platform::GetTickCount() - m_acceptRestSince;
    if (rested >= m_config.acceptRestMs) {
      m_acceptResting = false;
    } else {
      int left = static_cast<int>(m_config.acceptRestMs - rested);
      if (wait < 0 || wait > left) wait = left;
    }
  }
  // A listener that cannot accept stays readable: it leaves the set while it
  // rests, or every wait would return at once.
  if (m_listener != -1 && m_acceptResting == m_listenerWatched) {
    if (m_acceptResting)
      Unwatch(m_listener);
    else
      m_events.Add(m_listener, platform::EventSet::kRead);
    m_listenerWatched = !m_acceptResting;
  }
  // Bytes that waited for free work items or for their connection's share
  // are cut this pass: do not sleep.
  if (m_connections.PendingHosts() > 0) wait = 0;
  // Logoffs that wait for room on the billing ring go on as worker B frees it.
  if (!m_billing.PushWaitingLogoffs() && (wait < 0 || wait > 1)) wait = 1;
  // Replies that wait for a peer on this thread end at their deadline.
  int deadline = m_connections.SenderDeadlineMs();
  if (deadline >= 0 && (wait < 0 || wait > deadline)) wait = deadline;
  // Worker B wakes us only while we say we sleep; a confirmation that came
  // in before we said so is delivered now instead.
  if (wait != 0 && !m_billing.ResultConsumerMaySleep()) wait = 0;
  const int wake = m_billing.ResultWakeFd();
  int ready = m_events.Wait(wait);
  m_billing.ResultConsumerAwake();
  m_inPass = true;
  ++m_passNumber;
  m_passLimit = kPassShare;
  m_passCutAll = 0;
  if (ready > 0) {
    m_ready.clear();
    for (const platform::EventSet::Ready& r : m_events.ReadyList()) {
      if (r.fd == wake) {
        m_billing.DrainResultWake();
        continue;
      }
      if (r.fd == m_connections.SenderFailureFd()) {
        // The failed connections close below; replies that waited behind a
        // batch that went are handed over at the end of the pass.
        m_connections.DrainSenderFailures();
        continue;
      }
      if (r.fd == m_connections.SenderWaitFd()) continue;  // served below
      uint32_t order = static_cast<size_t>(r.fd) < m_addedAs.size() ? m_addedAs[static_cast<size_t>(r.fd)] : 0;
      m_ready.push_back(ReadySocket{order, r.fd, r.readable, r.failed});
    }
    std::sort(m_ready.begin(), m_ready.end(),
              [](const ReadySocket& x, const ReadySocket& y) { return x.order < y.order; });
    // Closing a connection changes the set; the ready list is our own copy.
    for (const ReadySocket& r : m_ready) {
      if (!r.readable) continue;
      if (r.socket == m_listener)
        OnAccept();
      else if (m_connections.FindHost(r.socket) >= 0)
        OnReceive(r.socket);
    }
    for (const ReadySocket& r : m_ready)
      if (r.socket != m_listener && r.failed && !r.readable && m_connections.FindHost(r.socket) >= 0)
        CloseServer(r.socket);
  }
  m_connections.ServiceSends();
  DispatchWork();  // frees the work items that the bytes left over wait for
  ParsePendingHosts();
  CloseFailedSends();
  TakeResults();
  m_inPass = false;
  if (m_storePassOpen) {
    m_storePassOpen = false;
    m_store.EndPass();
  }
  // The end of the pass: what it produced for a connection (its own replies,
  // kicks of sessions that logins elsewhere ended, confirmations) goes in one
  // send, and worker B hears once of everything queued for it. Nothing
  // waits for the next pass.
  if (m_connections.RepliesWaiting()) {
    m_connections.FlushReplies();
    CloseFailedSends();
  }
  m_billing.PushWaitingLogoffs();
  m_billing.AnnounceRequests();
  // What one connection made us log beyond a few lines of a kind is told
  // with its count, so a peer's bytes cannot fill the disk.
  EndLogPass();
}

void CLoginServer::OnAccept() {
  // Every waiting connection up to a bound, so a storm of connects empties
  // the queue in a few passes while the admitted peers are still served.
  for (int n = 0; n < kAcceptsPerPass && !m_acceptResting; ++n)
    if (!AcceptOne()) return;
}

bool CLoginServer::AcceptOne() {
  uint32_t address = 0;
  int s = platform::TcpAccept(m_listener, &address);
  if (s == platform::kNoSocket) {
    int error = platform::LastSocketError();
    if (error == platform::kWsaEwouldblock) return false;  // none left, or the peer left before accept
    char text[kSocketErrorTextSize];
    LogEvent("accept Error : %s\n", GetSocketErrorText(text));
    if (error == platform::kWsaEmfile || error == platform::kWsaEnobufs) {
      m_acceptResting = true;
      m_acceptRestSince = platform::GetTickCount();
    }
    return false;
  }
  const uint8_t* a = AddressBytes(address);
  if (IsUnknownGameServer(address)) {
    LogEvent("No GameServerIP : %d.%d.%d.%d \n", a[0], a[1], a[2], a[3]);
    platform::CloseSocket(s);
    return true;
  }
  if (static_cast<int>(m_socketSet.size()) >= kMaxSocketSet || !m_connections.AddHost(s, address)) {
    LogEvent("AddHost Error\n");
    platform::CloseSocket(s);
    return true;
  }
  // Replies go out at the end of each pass, often a small one: without this
  // a send waits for the acknowledgement of the one before it (tens of ms).
  platform::SetNoDelay(s, true);
  if (std::find(m_socketSet.begin(), m_socketSet.end(), s) == m_socketSet.end()) {
    m_socketSet.push_back(s);
    Watch(s);
  }
  // A game server that stops reading must not hold worker A for long (the
  // send deadline), nor hold its sessions for ever with replies that fitted
  // our buffer and wait unacknowledged in the kernel, which no send sees:
  // the kernel ends such a connection after the same bound, and the next
  // pass reads the error and closes it.
  if (m_config.sendTimeoutMs) platform::SetUserTimeout(s, m_config.sendTimeoutMs);
  LogEvent("Accept Success %d, %d.%d.%d.%d \n", s, a[0], a[1], a[2], a[3]);
  return true;
}

void CLoginServer::OnReceive(int socket) {
  LogSource from(LogSourceKind::kSocket, socket);
  int i = m_connections.FindHost(socket);
  GiveShare(i);
  bool received = m_connections.RecvHost(socket);
  CountShare(i);
  if (!received) {
    CloseServer(socket);
    return;
  }
  DispatchWork();  // the replies wait in the connections' buffers for the end of the pass
  // Worker B starts on this batch's logins while the pass goes on, so that
  // their confirmations are often back for the pass's own sends. It costs
  // nothing while worker B is awake.
  m_billing.AnnounceRequests();
}

bool CLoginServer::AdmitHost(int socket, uint32_t address) { return m_connections.AddHost(socket, address); }

bool CLoginServer::FeedBytes(int socket, const void* data, size_t len) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  bool ok = true;
  while (ok) {
    size_t taken = 0;
    ok = m_connections.FeedHost(socket, p, len, taken);
    p += taken;
    len -= taken;
    if (!ok) {
      if (m_connections.FindHost(socket) >= 0) CloseServer(socket);
      break;
    }
    int queued = m_connections.QueuedWork();
    HandleWork();
    CloseFailedSends();
    if (m_connections.FindHost(socket) < 0) {
      ok = false;
      break;
    }
    if (len == 0) break;
    // Without room and without handled work nothing can move (the run flag
    // was cleared); the rest is dropped as a closed peer's bytes would be.
    if (taken == 0 && m_connections.QueuedWork() == queued) break;
  }
  ParsePendingHosts();
  HandleWork();
  CloseFailedSends();
  EndLogPass();
  return ok && m_connections.FindHost(socket) >= 0;
}

void CLoginServer::HandleWork() {
  m_billing.PushWaitingLogoffs();
  DispatchWork();
  // The end of a batch: each connection's replies go in one send, and
  // worker B hears once of what was queued for it.
  m_connections.FlushReplies();
  m_billing.AnnounceRequests();
  if (!m_inPass) EndLogPass();  // called on its own, it is a pass of its own
}

void CLoginServer::DispatchWork() {
  while (Running()) {
    BILLING_RECORD* record = m_connections.GetWork();
    if (!record) break;
    LogSource from(LogSourceKind::kSocket, record->socket);
    // Work of a connection that closed is never answered on a later one
    // that reuses its slot or socket number.
    if (m_connections.IsCurrent(*record)) {
      // What it queues for worker B is its connection's share of the ring.
      m_billing.SetRequestOwner(record->hostIndex);
      Dispatch(*record);
      m_billing.SetRequestOwner(-1);
    }
    m_connections.ReleaseWork();
  }
}

void CLoginServer::ParsePendingHosts() {
  if (m_connections.PendingHosts() == 0) return;
  // Within a step the replies wait for the end of the pass, as those of
  // the connections that were read.
  auto handle = [this] {
    if (m_inPass) {
      DispatchWork();
      m_billing.AnnounceRequests();
    } else {
      HandleWork();
    }
  };
  handle();
  for (;;) {
    const int before = m_passCutAll;
    for (int i = 0; i < kMaxHosts && m_connections.PendingHosts() > 0; ++i) {
      const HOST_SLOT* h = m_connections.Host(i);
      if (!h->parsePending) continue;
      int s = h->socket;
      GiveShare(i);
      bool parsed = m_connections.ParsePending(s);
      CountShare(i);
      if (!parsed) CloseServer(s);
      handle();
    }
    // Another turn while the pass is short and the last one moved something.
    if (!m_inPass || m_connections.PendingHosts() == 0 || m_passCutAll == before || m_passCutAll >= kPassRequests)
      break;
    m_passLimit += kPassShare;
  }
}

void CLoginServer::GiveShare(int hostIndex) {
  if (hostIndex < 0 || hostIndex >= kMaxHosts) return;
  size_t i = static_cast<size_t>(hostIndex);
  int share = -1;
  if (m_inPass) {
    if (m_cutInPass[i] != m_passNumber) {
      m_cutInPass[i] = m_passNumber;
      m_cut[i] = 0;
    }
    int ringShare = std::max(kPassShare, m_billing.RequestCapacity() / 100 * kRingSharePerCent);
    share = std::max(0, std::min(m_passLimit - m_cut[i], ringShare - m_billing.OnRing(hostIndex)));
  }
  m_given[i] = share;
  m_connections.SetShare(hostIndex, share);
}

void CLoginServer::CountShare(int hostIndex) {
  if (hostIndex < 0 || hostIndex >= kMaxHosts) return;
  size_t i = static_cast<size_t>(hostIndex);
  const HOST_SLOT* h = m_connections.Host(hostIndex);
  if (m_given[i] > 0 && h->share >= 0) {
    m_cut[i] += m_given[i] - h->share;
    m_passCutAll += m_given[i] - h->share;
  }
  m_given[i] = -1;
}

void CLoginServer::CloseFailedSends() {
  for (int s; (s = m_connections.TakeFailedSocket()) != -1;) CloseServer(s);
}

void CLoginServer::DeliverResults() {
  TakeResults();
  m_connections.FlushReplies();
  m_billing.AnnounceRequests();
  CloseFailedSends();
  EndLogPass();
}

void CLoginServer::TakeResults() {
  BILLING_RECORD record;
  uint32_t address = 0;
  while (Running() && m_billing.PopResult(record, address)) {
    int target = -1;
    const HOST_SLOT* h = m_connections.Host(record.hostIndex);
    if (h && h->socket != 0 && h->socket != -1 && h->address == address)
      target = record.hostIndex;
    else
      target = m_connections.FindHostByIP(address);
    if (target < 0) {
      // Nobody to answer; worker B must not hold the account for ever.
      if (record.Type() == kTypeLogin) LogoffToBilling(record, address);
      continue;
    }
    const HOST_SLOT* t = m_connections.Host(target);
    record.hostIndex = target;
    record.socket = t->socket;
    record.generation = t->generation;
    m_billing.SetRequestOwner(target);
    LogSource from(LogSourceKind::kSocket, record.socket);
    ConfirmUser(record, 0);
    m_billing.SetRequestOwner(-1);
  }
}

void CLoginServer::LogoffToBilling(const BILLING_RECORD& record, uint32_t address) {
  m_billing.PushLogoff(LogoffRecord(record.Account(), record.Key(), record.hostIndex), address);
}

void CLoginServer::Dispatch(BILLING_RECORD& record) {
  switch (record.Type()) {
    case kTypeLogin: Login(record); break;
    case kTypeLogoff: LogOff(record); break;
    case kTypeAccepted5:
    case kTypeAccepted7:
    case kTypeAccepted12:
    case kTypeAccepted13: break;
    case kTypeCheckPassword: m_connections.SendCheckResult(record, VerifyPassword(record) ? 0 : 1); break;
    case kTypeReSync: ReSync(record); break;
    case kTypeServerList: m_connections.SendServerList(record); break;
    case kTypeQueryMail: QueryMail(record); break;
    case kTypeBlockSet: {
      BLOCK_ENTRY entry;
      std::memcpy(&entry, record.request, sizeof entry);
      if (m_blocks->SetBlock(entry)) {
        m_connections.SendBlockReply(record, kTypeBlockSetOk, nullptr);
        KickUser(FieldName(record.Account()));
      } else {
        m_connections.SendBlockReply(record, kTypeBlockSetFailed, nullptr);
      }
      break;
    }
    case kTypeBlockFind: {
      const BLOCK_ENTRY* found = m_blocks->Find(FieldName(record.Account()));
      m_connections.SendBlockReply(record, found ? kTypeBlockFound : kTypeBlockNotFound, found);
      break;
    }
    default: LogEvent("Not Defined %d\n", record.Type()); break;
  }
}

void CLoginServer::Login(BILLING_RECORD& record) {
  std::string_view account = FieldName(record.Account());
  int block = m_blocks->IsBlocked(account);
  if (block != 0) {
    ConfirmUser(record, block);
    return;
  }
  USER_INFO row;
  if (LookUp(account, row) != kUserInfoFound || !CheckPassword(record, row)) {
    ConfirmUser(record, kLoginRefused);
    return;
  }
  KickUser(account);  // an older session ends before the new one is queued
  if (!m_billing.PushRequest(record, m_connections.GetHostIP(record.hostIndex))) {
    ConfirmUser(record, kLoginBillingFull);
    LogEvent("No More Billing Queue. too slow billing system.");
  }
}

void CLoginServer::ConfirmUser(BILLING_RECORD& record, int code) {
  std::string_view account = FieldName(record.Account());
  bool resync = record.Type() == kTypeReSync;
  if (code == 0) {
    if (!resync) KickUser(account);
    const USERLIST_ENTRY* held = resync ? m_users.Find(account) : nullptr;
    // The re-sync entered the account already when it was received; its
    // confirmation finds it there and has nothing to add.
    if (!held || held->hostIndex != record.hostIndex) {
      if (m_users.Insert(EntryFrom(record)) != 0 && !resync) {
        // A login that holds no entry (a full list, an empty name) could never
        // be kicked or logged off, and worker B would hold it for ever.
        LogoffToBilling(record, m_connections.GetHostIP(record.hostIndex));
        code = kLoginBillingFull;
      }
    }
  }
  if (code >= kBlockReplyLow && code <= kBlockReplyHigh) {
    m_connections.SendBlockReply(record, kTypeBlockFind, m_blocks->Find(account));
    return;
  }
  if (resync) return;
  int reply = code == 0 ? 0 : RefusalByte(code);
  if (!m_connections.SendConfirm(record, reply)) {
    LogEvent("Some Problem in SendConfirm...\n");
    if (m_connections.FindHost(record.socket) == record.hostIndex) CloseServer(record.socket);
  }
}

void CLoginServer::KickUser(std::string_view account) {
  USERLIST_ENTRY* e = m_users.Find(account);
  if (!e) return;
  uint32_t address = m_connections.GetHostIP(e->hostIndex);
  m_connections.SendKick(*e);
  // Waits for room when the ring is full (not reported): the login that
  // ended the session must not reach worker B before it.
  m_billing.PushLogoff(LogoffRecord(e->account, e->key, e->hostIndex), address);
  USERLIST_ENTRY copy = *e;
  m_users.Remove(copy);
}

void CLoginServer::LogOff(BILLING_RECORD& record) {
  std::string_view account = FieldName(record.Account());
  USERLIST_ENTRY* e = m_users.Find(account);
  if (!e) return;
  // Only the game server that holds the session ends it (on its connection,
  // or on a newer one from its address): a server that was kicked reports
  // the logoff of its old session after the account moved on.
  if (e->hostIndex != record.hostIndex &&
      m_connections.GetHostIP(e->hostIndex) != m_connections.GetHostIP(record.hostIndex))
    return;
  if (!m_billing.PushLogoff(record, m_connections.GetHostIP(record.hostIndex)))
    LogEvent("Logoff Push Delayed in LogOff user %s\n", platform::EscapeControls(account).c_str());
  USERLIST_ENTRY copy = *e;
  m_users.Remove(copy);
}

void CLoginServer::ReSync(BILLING_RECORD& record) {
  std::string_view account = FieldName(record.Account());
  if (USERLIST_ENTRY* e = m_users.Find(account)) {
    if (e->hostIndex != record.hostIndex) m_connections.SendKick(*e);  // the other server drops its copy
    USERLIST_ENTRY copy = *e;
    m_users.Remove(copy);
  }
  // A session the list cannot hold must not be held by worker B either: no
  // logoff could ever release it there, and every later login of the
  // account would be dropped unanswered.
  if (m_users.Insert(EntryFrom(record)) != 0) return;
  if (!m_billing.PushRequest(record, m_connections.GetHostIP(record.hostIndex)))
    LogEvent("No More Billing Queue. too slow billing system. Can't Sync.");
}

bool CLoginServer::VerifyPassword(const BILLING_RECORD& record) {
  USER_INFO row;
  if (LookUp(FieldName(record.Account()), row) != kUserInfoFound) return false;
  return CheckPassword(record, row);
}

int CLoginServer::LookUp(std::string_view account, USER_INFO& row) {
  // The store hears of a pass only when the pass looks something up.
  if (m_inPass && !m_storePassOpen) {
    m_storePassOpen = true;
    m_store.BeginPass();
  }
  return m_store.GetUserInfo(account, row);
}

bool CLoginServer::CheckPassword(const BILLING_RECORD& record, const USER_INFO& row) {
  // Both fields are 15 bytes and need not be terminated: compare no further.
  if (row.passwordTooLong) return false;
  return platform::FieldText(record.Password(), kPasswordLen) == platform::FieldText(row.password, sizeof row.password);
}

void CLoginServer::QueryMail(BILLING_RECORD& record) {
  std::string_view account = FieldName(record.Account());
  int block = m_blocks->IsBlocked(account);
  if (block != 0) {
    m_connections.SendMailResult(record, RefusalByte(block), "");
    return;
  }
  USER_INFO row;
  if (LookUp(account, row) != kUserInfoFound) {
    m_connections.SendMailResult(record, kMailNoAccount, "");
    return;
  }
  if (!CheckPassword(record, row)) {
    m_connections.SendMailResult(record, kMailWrongPassword, "");
    return;
  }
  char mail[kMailTextLen + 1];
  std::memcpy(mail, row.mail, kMailTextLen);
  mail[kMailTextLen] = 0;
  platform::LowerAsciiInPlace(mail);  // leaves both bytes of a CP949 character alone
  m_connections.SendMailResult(record, kMailOk, std::strstr(mail, m_mailSuffix.c_str()) ? mail : "");
}

void CLoginServer::CloseServer(int socket) {
  LogSource from(LogSourceKind::kSocket, socket);
  int i = m_connections.FindHost(socket);
  if (i < 0) {
    LogEvent("Can't Find Closing Server %d\n", socket);
    return;
  }
  // Replies produced for it before it closed go first, as they would have
  // had each been sent on its own.
  m_connections.FlushHost(i);
  // The sessions of a connection that goes away are nobody's share.
  int owner = m_billing.RequestOwner();
  m_billing.SetRequestOwner(-1);
  m_users.HostClosing(i, m_connections.GetHostIP(i));
  m_billing.SetRequestOwner(owner);
  // A peer whose replies could not be sent is told with a reset, not left
  // waiting behind replies that it will never read.
  bool reset = m_connections.Host(i)->sendFailed != 0;
  m_connections.RemoveHost(socket);
  auto it = std::find(m_socketSet.begin(), m_socketSet.end(), socket);
  if (it != m_socketSet.end()) {
    // Connections admitted in memory (AdmitHost) are no descriptors of ours.
    m_socketSet.erase(it);
    Unwatch(socket);
    int fd = socket;
    if (reset)
      platform::CloseSocketReset(fd);
    else
      platform::CloseSocket(fd);
    m_acceptResting = false;  // a descriptor is free again
  }
  LogEvent("Server Close Success %d\n", socket);
}

bool CLoginServer::IsUnknownGameServer(uint32_t address) const { return m_serverList.Find(address) < 0; }

}  // namespace gatrion

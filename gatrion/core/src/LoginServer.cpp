#include "gatrion/LoginServer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "gatrion/Log.h"
#include "gatrion/SocketErrorText.h"
#include "platform/Path.h"
#include "platform/Socket.h"
#include "platform/Text.h"
#include "platform/Time.h"

namespace gatrion {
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

LoginServerConfig LoginServerConfig::Defaults() {
  LoginServerConfig c;
  c.serverListFile = platform::ToLocalPath("c:\\gameserver\\ServerList.ini");
  c.blockFile = platform::ToLocalPath("c:\\BlockList.dat");
  return c;
}

CLoginServer::CLoginServer(const LoginServerConfig& config, CBillingQueue& queue, IAccountStore& store,
                           const std::atomic<uint8_t>* runFlag)
    : config_(config), billing_(queue), store_(store), runFlag_(runFlag) {
  mailSuffix_ = "@" + platform::LowerAsciiCopy(config_.mailDomain);
}

std::unique_ptr<CLoginServer> CLoginServer::Create(const LoginServerConfig& config, CBillingQueue& queue,
                                                   IAccountStore& store, const std::atomic<uint8_t>* runFlag) {
  std::unique_ptr<CLoginServer> s(new (std::nothrow) CLoginServer(config, queue, store, runFlag));
  if (!s || !s->connections_.Init()) return nullptr;
  s->connections_.SetSendTimeoutMs(config.sendTimeoutMs);
  s->serverList_.LoadFile(config.serverListFile);
  s->users_.SetBillingQueue(&queue);
  s->blocks_.reset(new (std::nothrow) CBlockList(config.blockFile));
  if (!s->blocks_ || !s->blocks_->Valid() || !s->users_.Valid() || !s->events_.Valid()) return nullptr;
  s->socketSet_.reserve(kMaxSocketSet);
  s->ready_.reserve(kMaxSocketSet + 1);
  if (!s->events_.Add(queue.ResultWakeFd(), platform::EventSet::kRead)) return nullptr;
  return s;
}

CLoginServer::~CLoginServer() {
  for (int s : socketSet_) {
    int fd = s;
    platform::CloseSocket(fd);
  }
  socketSet_.clear();
  listener_ = -1;
  blocks_.reset();  // saves the block file
}

bool CLoginServer::Listen(uint16_t port) {
  if (listener_ != -1) return false;
  // The system's longest accept queue: after a restart of the service a
  // thousand game servers connect at once, and connects that overflow a
  // short queue wait on SYN retries that back off to minutes.
  int s = platform::TcpListen(config_.listenAddress, port, platform::kSystemMaxBacklog);
  if (s == platform::kNoSocket) {
    char text[kSocketErrorTextSize];
    LogEvent("%s\n", GetSocketErrorText(text));
    listener_ = -1;
    return false;
  }
  // Readiness says a connection waits; one that is reset before accept must
  // not leave worker A blocked in accept.
  platform::SetNonBlocking(s, true);
  listener_ = s;
  socketSet_.push_back(s);
  Watch(s);
  listenerWatched_ = true;
  return true;
}

void CLoginServer::Watch(int socket) {
  size_t fd = static_cast<size_t>(socket);
  if (fd >= addedAs_.size()) addedAs_.resize(fd + 64, 0);
  addedAs_[fd] = ++additions_;
  events_.Add(socket, platform::EventSet::kRead);
}

void CLoginServer::Unwatch(int socket) { events_.Remove(socket); }

uint16_t CLoginServer::ListenPort() const { return listener_ == -1 ? 0 : platform::LocalPort(listener_); }

void CLoginServer::RunOnce(int timeoutMs) {
  int wait = timeoutMs;
  if (acceptResting_) {
    uint32_t rested = platform::GetTickCount() - acceptRestSince_;
    if (rested >= config_.acceptRestMs) {
      acceptResting_ = false;
    } else {
      int left = static_cast<int>(config_.acceptRestMs - rested);
      if (wait < 0 || wait > left) wait = left;
    }
  }
  // A listener that cannot accept stays readable: it leaves the set while it
  // rests, or every wait would return at once.
  if (listener_ != -1 && acceptResting_ == listenerWatched_) {
    if (acceptResting_)
      Unwatch(listener_);
    else
      events_.Add(listener_, platform::EventSet::kRead);
    listenerWatched_ = !acceptResting_;
  }
  // Bytes that waited for free work items are cut this pass: do not sleep.
  if (connections_.PendingHosts() > 0) wait = 0;
  const int wake = billing_.ResultWakeFd();
  if (events_.Wait(wait) > 0) {
    ready_.clear();
    for (const platform::EventSet::Ready& r : events_.ReadyList()) {
      if (r.fd == wake) {
        billing_.DrainResultWake();
        continue;
      }
      uint32_t order = static_cast<size_t>(r.fd) < addedAs_.size() ? addedAs_[static_cast<size_t>(r.fd)] : 0;
      ready_.push_back(ReadySocket{order, r.fd, r.readable, r.failed});
    }
    std::sort(ready_.begin(), ready_.end(),
              [](const ReadySocket& x, const ReadySocket& y) { return x.order < y.order; });
    // Closing a connection changes the set; the ready list is our own copy.
    for (const ReadySocket& r : ready_) {
      if (!r.readable) continue;
      if (r.socket == listener_)
        OnAccept();
      else if (connections_.FindHost(r.socket) >= 0)
        OnReceive(r.socket);
    }
    for (const ReadySocket& r : ready_)
      if (r.socket != listener_ && r.failed && !r.readable && connections_.FindHost(r.socket) >= 0)
        CloseServer(r.socket);
  }
  HandleWork();  // frees the work items that the bytes left over wait for
  ParsePendingHosts();
  CloseFailedSends();
  DeliverResults();
  // Nothing produced in this pass waits for the next one.
  if (connections_.RepliesWaiting()) {
    connections_.FlushReplies();
    CloseFailedSends();
  }
  billing_.AnnounceRequests();
}

void CLoginServer::OnAccept() {
  // Every waiting connection up to a bound, so a storm of connects empties
  // the queue in a few passes while the admitted peers are still served.
  for (int n = 0; n < kAcceptsPerPass && !acceptResting_; ++n)
    if (!AcceptOne()) return;
}

bool CLoginServer::AcceptOne() {
  uint32_t address = 0;
  int s = platform::TcpAccept(listener_, &address);
  if (s == platform::kNoSocket) {
    int error = platform::LastSocketError();
    if (error == platform::kWsaEwouldblock) return false;  // none left, or the peer left before accept
    char text[kSocketErrorTextSize];
    LogEvent("accept Error : %s\n", GetSocketErrorText(text));
    if (error == platform::kWsaEmfile || error == platform::kWsaEnobufs) {
      acceptResting_ = true;
      acceptRestSince_ = platform::GetTickCount();
    }
    return false;
  }
  const uint8_t* a = AddressBytes(address);
  if (IsUnknownGameServer(address)) {
    LogEvent("No GameServerIP : %d.%d.%d.%d \n", a[0], a[1], a[2], a[3]);
    platform::CloseSocket(s);
    return true;
  }
  if (static_cast<int>(socketSet_.size()) >= kMaxSocketSet || !connections_.AddHost(s, address)) {
    LogEvent("AddHost Error\n");
    platform::CloseSocket(s);
    return true;
  }
  // Replies go out at the end of each pass, often a small one: without this
  // a send waits for the acknowledgement of the one before it (tens of ms).
  platform::SetNoDelay(s, true);
  if (std::find(socketSet_.begin(), socketSet_.end(), s) == socketSet_.end()) {
    socketSet_.push_back(s);
    Watch(s);
  }
  // A game server that stops reading must not hold worker A for long (the
  // send deadline), nor hold its sessions for ever with replies that fitted
  // our buffer and wait unacknowledged in the kernel, which no send sees:
  // the kernel ends such a connection after the same bound, and the next
  // pass reads the error and closes it.
  if (config_.sendTimeoutMs) platform::SetUserTimeout(s, config_.sendTimeoutMs);
  LogEvent("Accept Success %d, %d.%d.%d.%d \n", s, a[0], a[1], a[2], a[3]);
  return true;
}

void CLoginServer::OnReceive(int socket) {
  if (!connections_.RecvHost(socket)) {
    CloseServer(socket);
    return;
  }
  HandleWork();
}

bool CLoginServer::AdmitHost(int socket, uint32_t address) { return connections_.AddHost(socket, address); }

bool CLoginServer::FeedBytes(int socket, const void* data, size_t len) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  bool ok = true;
  while (ok) {
    size_t taken = 0;
    ok = connections_.FeedHost(socket, p, len, taken);
    p += taken;
    len -= taken;
    if (!ok) {
      if (connections_.FindHost(socket) >= 0) CloseServer(socket);
      break;
    }
    int queued = connections_.QueuedWork();
    HandleWork();
    CloseFailedSends();
    if (connections_.FindHost(socket) < 0) {
      ok = false;
      break;
    }
    if (len == 0) break;
    // Without room and without handled work nothing can move (the run flag
    // was cleared); the rest is dropped as a closed peer's bytes would be.
    if (taken == 0 && connections_.QueuedWork() == queued) break;
  }
  ParsePendingHosts();
  HandleWork();
  CloseFailedSends();
  return ok && connections_.FindHost(socket) >= 0;
}

void CLoginServer::HandleWork() {
  while (Running()) {
    BILLING_RECORD* record = connections_.GetWork();
    if (!record) break;
    // Work of a connection that closed is never answered on a later one
    // that reuses its slot or socket number.
    if (connections_.IsCurrent(*record)) Dispatch(*record);
    connections_.ReleaseWork();
  }
  // The end of a batch: each connection's replies go in one send, and
  // worker B hears once of what was queued for it.
  connections_.FlushReplies();
  billing_.AnnounceRequests();
}

void CLoginServer::ParsePendingHosts() {
  if (connections_.PendingHosts() == 0) return;
  HandleWork();
  for (int i = 0; i < kMaxHosts && connections_.PendingHosts() > 0; ++i) {
    const HOST_SLOT* h = connections_.Host(i);
    if (!h->parsePending) continue;
    int s = h->socket;
    if (!connections_.ParsePending(s)) CloseServer(s);
    HandleWork();
  }
}

void CLoginServer::CloseFailedSends() {
  for (int s; (s = connections_.TakeFailedSocket()) != -1;) CloseServer(s);
}

void CLoginServer::DeliverResults() {
  BILLING_RECORD record;
  uint32_t address = 0;
  while (Running() && billing_.PopResult(record, address)) {
    int target = -1;
    const HOST_SLOT* h = connections_.Host(record.hostIndex);
    if (h && h->socket != 0 && h->socket != -1 && h->address == address)
      target = record.hostIndex;
    else
      target = connections_.FindHostByIP(address);
    if (target < 0) {
      // Nobody to answer; worker B must not hold the account for ever.
      if (record.Type() == kTypeLogin) LogoffToBilling(record, address);
      continue;
    }
    const HOST_SLOT* t = connections_.Host(target);
    record.hostIndex = target;
    record.socket = t->socket;
    record.generation = t->generation;
    ConfirmUser(record, 0);
  }
  connections_.FlushReplies();
  billing_.AnnounceRequests();
  CloseFailedSends();
}

void CLoginServer::LogoffToBilling(const BILLING_RECORD& record, uint32_t address) {
  billing_.PushRequest(LogoffRecord(record.Account(), record.Key(), record.hostIndex), address);
}

void CLoginServer::Dispatch(BILLING_RECORD& record) {
  switch (record.Type()) {
    case kTypeLogin: Login(record); break;
    case kTypeLogoff: LogOff(record); break;
    case kTypeAccepted5:
    case kTypeAccepted7:
    case kTypeAccepted12:
    case kTypeAccepted13: break;
    case kTypeCheckPassword: connections_.SendCheckResult(record, VerifyPassword(record) ? 0 : 1); break;
    case kTypeReSync: ReSync(record); break;
    case kTypeServerList: connections_.SendServerList(record); break;
    case kTypeQueryMail: QueryMail(record); break;
    case kTypeBlockSet: {
      BLOCK_ENTRY entry;
      std::memcpy(&entry, record.request, sizeof entry);
      if (blocks_->SetBlock(entry)) {
        connections_.SendBlockReply(record, kTypeBlockSetOk, nullptr);
        KickUser(FieldName(record.Account()));
      } else {
        connections_.SendBlockReply(record, kTypeBlockSetFailed, nullptr);
      }
      break;
    }
    case kTypeBlockFind: {
      const BLOCK_ENTRY* found = blocks_->Find(FieldName(record.Account()));
      connections_.SendBlockReply(record, found ? kTypeBlockFound : kTypeBlockNotFound, found);
      break;
    }
    default: LogEvent("Not Defined %d\n", record.Type()); break;
  }
}

void CLoginServer::Login(BILLING_RECORD& record) {
  std::string_view account = FieldName(record.Account());
  int block = blocks_->IsBlocked(account);
  if (block != 0) {
    ConfirmUser(record, block);
    return;
  }
  USER_INFO row;
  if (store_.GetUserInfo(account, row) != kUserInfoFound || !CheckPassword(record, row)) {
    ConfirmUser(record, kLoginRefused);
    return;
  }
  KickUser(account);  // an older session ends before the new one is queued
  if (!billing_.PushRequest(record, connections_.GetHostIP(record.hostIndex))) {
    ConfirmUser(record, kLoginBillingFull);
    LogEvent("No More Billing Queue. too slow billing system.");
  }
}

void CLoginServer::ConfirmUser(BILLING_RECORD& record, int code) {
  std::string_view account = FieldName(record.Account());
  bool resync = record.Type() == kTypeReSync;
  if (code == 0) {
    if (!resync) KickUser(account);
    const USERLIST_ENTRY* held = resync ? users_.Find(account) : nullptr;
    // The re-sync entered the account already when it was received; its
    // confirmation finds it there and has nothing to add.
    if (!held || held->hostIndex != record.hostIndex) {
      if (users_.Insert(EntryFrom(record)) != 0 && !resync) {
        // A login that holds no entry (a full list, an empty name) could never
        // be kicked or logged off, and worker B would hold it for ever.
        LogoffToBilling(record, connections_.GetHostIP(record.hostIndex));
        code = kLoginBillingFull;
      }
    }
  }
  if (code >= kBlockReplyLow && code <= kBlockReplyHigh) {
    connections_.SendBlockReply(record, kTypeBlockFind, blocks_->Find(account));
    return;
  }
  if (resync) return;
  int reply = code == 0 ? 0 : RefusalByte(code);
  if (!connections_.SendConfirm(record, reply)) {
    LogEvent("Some Problem in SendConfirm...\n");
    if (connections_.FindHost(record.socket) == record.hostIndex) CloseServer(record.socket);
  }
}

void CLoginServer::KickUser(std::string_view account) {
  USERLIST_ENTRY* e = users_.Find(account);
  if (!e) return;
  uint32_t address = connections_.GetHostIP(e->hostIndex);
  connections_.SendKick(*e);
  billing_.PushRequest(LogoffRecord(e->account, e->key, e->hostIndex), address);  // a full queue is not reported
  USERLIST_ENTRY copy = *e;
  users_.Remove(copy);
}

void CLoginServer::LogOff(BILLING_RECORD& record) {
  std::string_view account = FieldName(record.Account());
  USERLIST_ENTRY* e = users_.Find(account);
  if (!e) return;
  // Only the game server that holds the session ends it (on its connection,
  // or on a newer one from its address): a server that was kicked reports
  // the logoff of its old session after the account moved on.
  if (e->hostIndex != record.hostIndex &&
      connections_.GetHostIP(e->hostIndex) != connections_.GetHostIP(record.hostIndex))
    return;
  if (!billing_.PushRequest(record, connections_.GetHostIP(record.hostIndex)))
    LogEvent("Logoff Push Failed in LogOff user %s\n", platform::EscapeControls(account).c_str());
  USERLIST_ENTRY copy = *e;
  users_.Remove(copy);
}

void CLoginServer::ReSync(BILLING_RECORD& record) {
  std::string_view account = FieldName(record.Account());
  if (USERLIST_ENTRY* e = users_.Find(account)) {
    if (e->hostIndex != record.hostIndex) connections_.SendKick(*e);  // the other server drops its copy
    USERLIST_ENTRY copy = *e;
    users_.Remove(copy);
  }
  // A session the list cannot hold must not be held by worker B either: no
  // logoff could ever release it there, and every later login of the
  // account would be dropped unanswered.
  if (users_.Insert(EntryFrom(record)) != 0) return;
  if (!billing_.PushRequest(record, connections_.GetHostIP(record.hostIndex)))
    LogEvent("No More Billing Queue. too slow billing system. Can't Sync.");
}

bool CLoginServer::VerifyPassword(const BILLING_RECORD& record) {
  USER_INFO row;
  if (store_.GetUserInfo(FieldName(record.Account()), row) != kUserInfoFound) return false;
  return CheckPassword(record, row);
}

bool CLoginServer::CheckPassword(const BILLING_RECORD& record, const USER_INFO& row) {
  // Both fields are 15 bytes and need not be terminated: compare no further.
  if (row.passwordTooLong) return false;
  return platform::FieldText(record.Password(), kPasswordLen) == platform::FieldText(row.password, sizeof row.password);
}

void CLoginServer::QueryMail(BILLING_RECORD& record) {
  std::string_view account = FieldName(record.Account());
  int block = blocks_->IsBlocked(account);
  if (block != 0) {
    connections_.SendMailResult(record, RefusalByte(block), "");
    return;
  }
  USER_INFO row;
  if (store_.GetUserInfo(account, row) != kUserInfoFound) {
    connections_.SendMailResult(record, kMailNoAccount, "");
    return;
  }
  if (!CheckPassword(record, row)) {
    connections_.SendMailResult(record, kMailWrongPassword, "");
    return;
  }
  char mail[kMailTextLen + 1];
  std::memcpy(mail, row.mail, kMailTextLen);
  mail[kMailTextLen] = 0;
  platform::LowerAsciiInPlace(mail);  // leaves both bytes of a CP949 character alone
  connections_.SendMailResult(record, kMailOk, std::strstr(mail, mailSuffix_.c_str()) ? mail : "");
}

void CLoginServer::CloseServer(int socket) {
  int i = connections_.FindHost(socket);
  if (i < 0) {
    LogEvent("Can't Find Closing Server %d\n", socket);
    return;
  }
  // Replies produced for it before it closed go first, as they would have
  // had each been sent on its own.
  connections_.FlushHost(i);
  users_.HostClosing(i, connections_.GetHostIP(i));
  // A peer whose replies could not be sent is told with a reset, not left
  // waiting behind replies that it will never read.
  bool reset = connections_.Host(i)->sendFailed != 0;
  connections_.RemoveHost(socket);
  auto it = std::find(socketSet_.begin(), socketSet_.end(), socket);
  if (it != socketSet_.end()) {
    // Connections admitted in memory (AdmitHost) are no descriptors of ours.
    socketSet_.erase(it);
    Unwatch(socket);
    int fd = socket;
    if (reset)
      platform::CloseSocketReset(fd);
    else
      platform::CloseSocket(fd);
    acceptResting_ = false;  // a descriptor is free again
  }
  LogEvent("Server Close Success %d\n", socket);
}

bool CLoginServer::IsUnknownGameServer(uint32_t address) const { return serverList_.Find(address) < 0; }

}  // namespace gatrion

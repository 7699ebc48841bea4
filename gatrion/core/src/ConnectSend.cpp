#include "gatrion/ConnectSend.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "gatrion/Log.h"
#include "gatrion/SocketErrorText.h"
#include "gatrion/UserList.h"
#include "platform/Socket.h"

namespace gatrion {
namespace {

const uint8_t* AddressBytes(const uint32_t& address) { return reinterpret_cast<const uint8_t*>(&address); }

}  // namespace

CConnectSend::CConnectSend() = default;

CConnectSend::~CConnectSend() {
  StopSender();  // it may still read the batches
  std::free(m_buffers);
  std::free(m_outBuffers);
}

bool CConnectSend::Init() {
  m_hostMap.Init(kMaxHosts);
  m_workQueue.Init(kMaxWork);
  if (!m_hosts) m_hosts.reset(new (std::nothrow) HOST_SLOT[kMaxHosts]());
  if (!m_work) m_work.reset(new (std::nothrow) BILLING_RECORD[kMaxWork]());
  // 100 MB of receive buffers; calloc maps them lazily, so only the buffers
  // of connected peers ever take memory.
  if (!m_buffers) m_buffers = static_cast<uint8_t*>(std::calloc(kMaxHosts, kRecvBufferSize));
  // Two halves per slot: the reply sender sends one while the pass fills the other.
  if (!m_outBuffers) m_outBuffers = static_cast<uint8_t*>(std::calloc(2 * kMaxHosts, kSendBufferSize));
  if (!m_hosts || !m_work || !m_buffers || !m_outBuffers) return false;
  for (int i = 0; i < kMaxHosts; ++i) {
    m_hosts[i] = HOST_SLOT{};
    m_hosts[i].buffer = m_buffers + static_cast<size_t>(i) * kRecvBufferSize;
    m_hosts[i].out = m_outBuffers + static_cast<size_t>(2 * i) * kSendBufferSize;
    m_hosts[i].spare = m_hosts[i].out + kSendBufferSize;
  }
  m_listed.clear();
  m_listed.reserve(kMaxHosts);
  m_posted.clear();
  m_posted.reserve(kMaxHosts);
  m_pendingHosts = 0;
  m_failedHosts = 0;
  return true;
}

bool CConnectSend::AddHost(int socket, uint32_t address) {
  if (FindHost(socket) >= 0) return false;
  int i = m_hostMap.Add(static_cast<uint32_t>(socket));
  if (i < 0) return false;
  HOST_SLOT& h = m_hosts[i];
  h.socket = socket;
  h.address = address;
  ++h.generation;
  h.writePos = 0;
  h.readPos = 0;
  h.share = -1;
  h.parsePending = 0;
  h.sendFailed = 0;
  h.sendError = 0;
  h.outLen = 0;
  h.confirmWaiting = 0;
  return true;
}

bool CConnectSend::RemoveHost(int socket) {
  int i = FindHost(socket);
  if (i < 0) {
    LogEvent("deleted....\n");
    return false;
  }
  HOST_SLOT& h = m_hosts[i];
  // The caller closes the socket next: the reply sender must be done with
  // it. A batch that still waits for its peer is dropped, not waited for.
  if (m_sender) {
    m_sender->Abandon(i);
    if (h.posted)
      Reap(i);
    else
      m_sender->TakeError(i);  // this connection's, never the next one's
  }
  m_hostMap.Remove(static_cast<uint32_t>(socket));
  const uint8_t* a = AddressBytes(h.address);
  LogEvent("Remove Host Ok : Socket %d, ip %d.%d.%d.%d\n", socket, a[0], a[1], a[2], a[3]);
  if (h.parsePending) --m_pendingHosts;
  if (h.sendFailed) --m_failedHosts;
  h.socket = -1;
  h.address = 0;
  h.writePos = 0;
  h.readPos = 0;
  h.share = -1;
  h.parsePending = 0;
  h.sendFailed = 0;
  h.sendError = 0;
  h.outLen = 0;  // replies of a connection that is gone are never sent on a later one
  h.confirmWaiting = 0;
  ++h.generation;  // work still queued for the old connection is now stale
  return true;
}

int CConnectSend::FindHostByIP(uint32_t address) const {
  for (int i = 0; i < kMaxHosts; ++i) {
    const HOST_SLOT& h = m_hosts[i];
    if (h.socket != 0 && h.socket != -1 && h.address == address) return i;
  }
  return -1;
}

uint32_t CConnectSend::GetHostIP(int hostIndex) const {
  if (hostIndex < 0 || hostIndex >= kMaxHosts) return 0;
  return m_hosts[hostIndex].address;
}

const HOST_SLOT* CConnectSend::Host(int hostIndex) const {
  if (hostIndex < 0 || hostIndex >= kMaxHosts) return nullptr;
  return &m_hosts[hostIndex];
}

bool CConnectSend::IsCurrent(const BILLING_RECORD& record) const {
  const HOST_SLOT* h = Host(record.hostIndex);
  return h && h->socket == record.socket && h->generation == record.generation &&
         FindHost(record.socket) == record.hostIndex;
}

bool CConnectSend::RecvHost(int socket) {
  int i = FindHost(socket);
  if (i < 0) return false;
  HOST_SLOT& h = m_hosts[i];
  for (;;) {
    // Bytes left over from a full work queue or a used share are cut first.
    if (h.parsePending && Parse(i) == kFramingError) return false;
    // While requests received before wait to be cut, the rest waits in the
    // socket and TCP holds the peer back: a game server that sends faster
    // than it is served fills its own buffers, and is read in large pieces.
    if (h.parsePending || h.share == 0) return true;
    MakeRoom(h);
    int room = kRecvBufferSize - h.writePos;
    if (room == 0) return true;
    int n = platform::Recv(socket, h.buffer + h.writePos, room);
    if (n <= 0) {
      LogEvent("Socket Error?\n");
      return false;
    }
    bool again = n == room;
    if (again) LogEvent("No more buffer.\n");
    h.writePos += n;
    if (Parse(i) == kFramingError) return false;
    if (!again || platform::PendingBytes(socket) <= 0) return true;
  }
}

bool CConnectSend::FeedHost(int socket, const void* data, size_t len, size_t& taken) {
  taken = 0;
  int i = FindHost(socket);
  if (i < 0) return false;
  HOST_SLOT& h = m_hosts[i];
  h.share = -1;  // bytes handed in are cut as far as the work queue allows
  if (h.parsePending && Parse(i) == kFramingError) return false;
  MakeRoom(h);
  size_t room = static_cast<size_t>(kRecvBufferSize - h.writePos);
  taken = len < room ? len : room;
  if (taken == 0) return true;  // the rest waits, as unread bytes wait in a socket
  std::memcpy(h.buffer + h.writePos, data, taken);
  h.writePos += static_cast<int32_t>(taken);
  return Parse(i) != kFramingError;
}

void CConnectSend::MakeRoom(HOST_SLOT& h) {
  if (h.readPos == 0) return;
  int room = kRecvBufferSize - h.writePos;
  // Moving no more than was spent keeps the cost below one move per byte.
  if (room > 0 && (room >= kRecvBufferSize / 2 || h.writePos - h.readPos > h.readPos)) return;
  std::memmove(h.buffer, h.buffer + h.readPos, static_cast<size_t>(h.writePos - h.readPos));
  h.writePos -= h.readPos;
  h.readPos = 0;
}

bool CConnectSend::ParsePending(int socket) {
  int i = FindHost(socket);
  if (i < 0) return false;
  if (!m_hosts[i].parsePending) return true;
  return Parse(i) != kFramingError;
}

CConnectSend::ParseResult CConnectSend::Parse(int hostIndex) {
  HOST_SLOT& h = m_hosts[hostIndex];
  uint8_t* buf = h.buffer;
  int avail = h.writePos;
  int pos = h.readPos;
  bool blocked = false;
  ParseResult result = kParsed;
  while (avail - pos > 0) {
    uint8_t* p = buf + pos;
    int left = avail - pos;
    uint8_t t = p[0];
    if (t == kTypeReSync) {
      if (left < kReSyncHeaderLen) break;
      int32_t n = ReadInt32(p + 1);
      if (n < 0) {
        // A negative count can never complete; waiting would only hold the
        // connection until its buffer fills.
        LogEvent("Problem ... \n");
        result = kFramingError;
        break;
      }
      // The records are taken as they arrive, so a batch longer than the
      // receive buffer passes too. What is left keeps a header of its own.
      int64_t complete = (left - kReSyncHeaderLen) / kReSyncRecordLen;
      if (complete < n &&
          static_cast<int64_t>(kReSyncHeaderLen) + static_cast<int64_t>(n) * kReSyncRecordLen <= kRecvBufferSize) {
        break;  // the whole batch fits the buffer: wait for it
      }
      int32_t take = static_cast<int32_t>(complete < n ? complete : n);
      int32_t taken = 0;
      const uint8_t* rec = p + kReSyncHeaderLen;
      for (; taken < take; ++taken, rec += kReSyncRecordLen) {
        BILLING_RECORD* w = h.share == 0 ? nullptr : NewWork(hostIndex);
        if (!w) {
          blocked = true;
          break;
        }
        if (h.share > 0) --h.share;
        BILLING_RECORD& r = *w;
        r.request[0] = kTypeReSync;
        std::memcpy(r.request + 1, rec, kAccountLen);
        std::memcpy(r.request + 16, rec + 15, 4);
        std::memcpy(r.request + 35, rec + 19, 4);
      }
      int32_t rest = n - taken;
      if (rest == 0) {
        pos += kReSyncHeaderLen + taken * kReSyncRecordLen;
        continue;
      }
      // Move the header forward over the records taken, with the count left.
      pos += taken * kReSyncRecordLen;
      buf[pos] = kTypeReSync;
      WriteInt32(buf + pos + 1, rest);
      break;  // the work queue is full, or the remaining records have not arrived
    }
    int len = RequestLength(t);
    if (len == 0) {
      LogEvent("Problem ... \n");
      result = kFramingError;
      break;
    }
    if (left < len) break;
    BILLING_RECORD* w = h.share == 0 ? nullptr : NewWork(hostIndex);
    if (!w) {
      blocked = true;
      break;
    }
    if (h.share > 0) --h.share;
    std::memcpy(w->request, p, static_cast<size_t>(len));
    pos += len;
  }
  if (result == kFramingError) return result;
  if (pos == avail) {
    h.readPos = 0;
    h.writePos = 0;
  } else {
    h.readPos = pos;
  }
  if (blocked != (h.parsePending != 0)) m_pendingHosts += blocked ? 1 : -1;
  h.parsePending = blocked ? 1 : 0;
  return kParsed;
}

BILLING_RECORD* CConnectSend::NewWork(int hostIndex) {
  int w = m_workQueue.Push();
  if (w < 0) {
    LogEvent("No WorkQueue ... \n");
    return nullptr;
  }
  const HOST_SLOT& h = m_hosts[hostIndex];
  BILLING_RECORD& r = m_work[w];
  std::memset(&r, 0, sizeof r);
  r.socket = h.socket;
  r.hostIndex = hostIndex;
  r.generation = h.generation;
  return &r;
}

BILLING_RECORD* CConnectSend::GetWork() {
  int i = m_workQueue.Front();
  return i < 0 ? nullptr : &m_work[i];
}

void CConnectSend::ReleaseWork() { m_workQueue.Pop(); }

void CConnectSend::MarkFailed(int hostIndex, int error) {
  HOST_SLOT& h = m_hosts[hostIndex];
  if (!h.sendFailed) ++m_failedHosts;
  h.sendFailed = 1;
  h.sendError = error;
}

int CConnectSend::SendBytes(int socket, const void* data, int len) {
  if (!m_sendHook) {
    // One deadline for the whole batch: a peer that takes a byte now and
    // then must not hold worker A for a fresh time-out per piece.
    return platform::SendWithin(socket, data, len, m_sendTimeoutMs);
  }
  const uint8_t* p = static_cast<const uint8_t*>(data);
  int sent = 0;
  while (sent < len) {
    int n = m_sendHook(m_sendCtx, socket, p + sent, len - sent);
    if (n <= 0) {
      if (n == 0) platform::SetLastSocketError(platform::kWsaEconnreset);
      break;
    }
    sent += n;
  }
  return sent;
}

bool CConnectSend::SendTo(int socket, int hostIndex, const void* data, int len) {
  const HOST_SLOT* h = Host(hostIndex);
  bool known = h && h->socket == socket && FindHost(socket) == hostIndex;
  if (known && h->sendFailed) {
    // The peer stopped reading or went away: fail at once rather than wait
    // again for every reply queued behind the first. The first failure was
    // logged; thousands of replies queued behind it would only flood the log.
    platform::SetLastSocketError(h->sendError);
    return false;
  }
  if (!known || len > kSendBufferSize) {
    if (!known || FlushHost(hostIndex)) {
      if (SendBytes(socket, data, len) == len) return true;
      LogSocketError();
      if (known) MarkFailed(hostIndex, platform::LastSocketError());
    }
    return false;
  }
  HOST_SLOT& slot = m_hosts[hostIndex];
  if (slot.outLen + len > kSendBufferSize && !RoomForReply(hostIndex)) return false;
  std::memcpy(slot.out + slot.outLen, data, static_cast<size_t>(len));
  slot.outLen += len;
  if (!slot.outListed) {
    slot.outListed = 1;
    m_listed.push_back(hostIndex);
  }
  return true;
}

bool CConnectSend::StartSender(int threads) {
  if (m_sender) return true;
  std::unique_ptr<CReplySender> sender(new (std::nothrow) CReplySender(kMaxHosts, threads));
  if (!sender || !sender->Start(m_sendTimeoutMs)) return false;
  m_sender = std::move(sender);
  return true;
}

void CConnectSend::StopSender() {
  if (!m_sender) return;
  m_sender->Stop();
  ReapGone();
  m_sender.reset();
}

void CConnectSend::DropWaiting(HOST_SLOT& h) {
  h.outLen = 0;
  h.confirmWaiting = 0;
}

bool CConnectSend::Reap(int hostIndex) {
  HOST_SLOT& h = m_hosts[hostIndex];
  if (!h.posted) return !h.sendFailed;
  m_sender->WaitIdle(hostIndex);  // idle already: the callers look first
  h.posted = 0;
  int error = m_sender->TakeError(hostIndex);
  if (error) MarkFailed(hostIndex, error);  // logged by the sender
  return !h.sendFailed;
}

void CConnectSend::ReapGone() {
  size_t kept = 0;
  for (int i : m_posted) {
    if (!m_hosts[i].posted) continue;  // reaped on its own meanwhile
    if (m_sender->Idle(i))
      Reap(i);
    else
      m_posted[kept++] = i;
  }
  m_posted.resize(kept);
}

bool CConnectSend::FlushHost(int hostIndex) {
  HOST_SLOT& h = m_hosts[hostIndex];
  if (Threaded()) {
    // What can go now goes; replies behind a batch that waits for its peer
    // stay listed for the end of a pass.
    if (h.posted && m_sender->Idle(hostIndex) && !Reap(hostIndex)) DropWaiting(h);
    if (h.sendFailed) {
      DropWaiting(h);
      return false;
    }
    if (!h.posted && h.outLen > 0) {
      Post(hostIndex);
      m_sender->Announce();
    }
    return !h.sendFailed;
  }
  // What the reply sender holds goes first, and must have gone whole.
  if (!Reap(hostIndex)) {
    DropWaiting(h);
    return false;
  }
  if (h.outLen == 0) return true;
  int len = h.outLen;
  bool confirm = h.confirmWaiting != 0;
  DropWaiting(h);
  if (SendBytes(h.socket, h.out, len) == len) return true;
  // Replies cut in the middle leave the stream unframeable for the peer:
  // nothing more may follow them on this connection.
  int error = platform::LastSocketError();
  LogFailedBatch(confirm);
  MarkFailed(hostIndex, error);
  return false;
}

bool CConnectSend::RoomForReply(int hostIndex) {
  if (!Threaded()) return FlushHost(hostIndex);
  HOST_SLOT& h = m_hosts[hostIndex];
  // A batch the sender has not tried yet is no reason to give up on a peer:
  // the wait is the sender's own work, never the peer's.
  if (h.posted) m_sender->WaitTried(hostIndex);
  if (!FlushHost(hostIndex)) return false;
  if (!h.posted || h.outLen == 0) return true;
  // A batch still waits for this peer and as much again is gathered behind
  // it: a peer that reads this little must not take more of our memory.
  platform::SetLastSocketError(platform::kWsaEnobufs);
  LogFailedBatch(h.confirmWaiting != 0);
  MarkFailed(hostIndex, platform::kWsaEnobufs);
  DropWaiting(h);
  return false;
}

void CConnectSend::FlushReplies() {
  if (Threaded()) {
    PostReplies();
    return;
  }
  // A slot may flush (and be listed again) while the list is walked.
  for (size_t k = 0; k < m_listed.size(); ++k) {
    int i = m_listed[k];
    m_hosts[i].outListed = 0;
    if (m_hosts[i].socket != 0 && m_hosts[i].socket != -1) FlushHost(i);
  }
  m_listed.clear();
}

void CConnectSend::Post(int hostIndex) {
  HOST_SLOT& h = m_hosts[hostIndex];
  h.posted = 1;
  m_posted.push_back(hostIndex);
  const uint8_t* batch = h.out;
  int len = h.outLen;
  bool confirm = h.confirmWaiting != 0;
  std::swap(h.out, h.spare);
  DropWaiting(h);
  // Without threads the sender sends here, and may be done at once.
  m_sender->Post(hostIndex, h.socket, batch, len, confirm);
}

void CConnectSend::PostReplies() {
  ReapGone();
  size_t kept = 0;
  for (int i : m_listed) {
    HOST_SLOT& h = m_hosts[i];
    h.outListed = 0;
    if (h.socket == 0 || h.socket == -1 || h.outLen == 0) continue;
    if (h.posted) {
      // The last batch is almost always gone by the end of the next pass;
      // the sender's own work on it is waited for, its peer never. A batch
      // that waits for its peer keeps these behind it, and the sender wakes
      // us when it has gone.
      m_sender->WaitTried(i);
      if (!m_sender->Idle(i) && m_sender->NotifyWhenIdle(i)) {
        h.outListed = 1;
        m_listed[kept++] = i;
        continue;
      }
      if (!Reap(i)) {
        DropWaiting(h);
        continue;
      }
    }
    if (h.sendFailed) {
      DropWaiting(h);
      continue;
    }
    Post(i);
  }
  m_listed.resize(kept);
  m_sender->Announce();
}

bool CConnectSend::SendConfirm(const BILLING_RECORD& record, int code) {
  if (!SendCode(record, kTypeLoginResult, code)) return false;
  if (HOST_SLOT* h = record.hostIndex >= 0 && record.hostIndex < kMaxHosts ? &m_hosts[record.hostIndex] : nullptr)
    if (h->outLen > 0 && h->socket == record.socket) h->confirmWaiting = 1;
  return true;
}

bool CConnectSend::SendMailResult(const BILLING_RECORD& record, int code, const char* text) {
  MAIL_RESULT_PACKET pk;
  std::memset(&pk, 0, sizeof pk);
  pk.type = kTypeLoginResult;
  std::memcpy(pk.account, record.Account(), kAccountLen);
  pk.key = record.Key();
  pk.code = static_cast<uint8_t>(code);
  if (text) std::memcpy(pk.text, text, strnlen(text, kMailTextLen));
  return SendTo(record.socket, record.hostIndex, &pk, sizeof pk);
}

bool CConnectSend::SendCheckResult(const BILLING_RECORD& record, int code) {
  return SendCode(record, kTypeCheckResult, code);
}

bool CConnectSend::SendCode(const BILLING_RECORD& record, uint8_t type, int code) {
  CONFIRM_PACKET pk;
  pk.type = type;
  std::memcpy(pk.account, record.Account(), kAccountLen);
  pk.key = record.Key();
  pk.code = static_cast<uint8_t>(code);
  return SendTo(record.socket, record.hostIndex, &pk, sizeof pk);
}

bool CConnectSend::SendKick(const USERLIST_ENTRY& entry) {
  if (entry.hostIndex < 0 || entry.hostIndex >= kMaxHosts) {
    DebugOutput("Invalid HostIndex %d\n", entry.hostIndex);
    return false;
  }
  const HOST_SLOT& h = m_hosts[entry.hostIndex];
  if (h.socket == -1 || h.socket == 0) {
    DebugOutput("Invalid Socket \n");
    return false;
  }
  KICK_PACKET pk;
  pk.type = kTypeKick;
  std::memcpy(pk.account, entry.account, kAccountLen);
  pk.key = entry.key;
  return SendTo(h.socket, entry.hostIndex, &pk, sizeof pk);
}

bool CConnectSend::SendBlockReply(const BILLING_RECORD& record, uint8_t type, const BLOCK_ENTRY* entry) {
  BLOCK_ENTRY pk;
  if (type == kTypeBlockFound) {
    if (!entry) return false;
    pk = *entry;
  } else if (entry) {
    pk = *entry;
    pk.key = record.Key();
  } else {
    std::memset(&pk, 0, sizeof pk);
  }
  pk.type = type;
  return SendTo(record.socket, record.hostIndex, &pk, sizeof pk);
}

bool CConnectSend::SendServerList(const BILLING_RECORD& record) {
  uint8_t out[sizeof(SERVER_LIST_HEADER) + 4 * kMaxHosts];
  int n = 0;
  for (int i = 0; i < kMaxHosts; ++i) {
    const HOST_SLOT& h = m_hosts[i];
    if (h.socket == 0 || h.socket == -1) continue;
    std::memcpy(out + sizeof(SERVER_LIST_HEADER) + 4 * n, &h.address, 4);
    ++n;
  }
  out[0] = record.Type();
  WriteInt32(out + 1, n);
  return SendTo(record.socket, record.hostIndex, out, static_cast<int>(sizeof(SERVER_LIST_HEADER)) + 4 * n);
}

int CConnectSend::TakeFailedSocket() {
  if (m_sender) ReapGone();
  if (m_sender && m_senderWoke) {
    // Bytes a peer did not acknowledge in time fail a connection that may
    // have no batch out.
    m_senderWoke = false;
    for (int i = 0; i < kMaxHosts; ++i) {
      const HOST_SLOT& h = m_hosts[i];
      if (h.socket == 0 || h.socket == -1 || h.posted) continue;
      if (int error = m_sender->TakeError(i)) MarkFailed(i, error);
    }
  }
  if (!m_failedHosts) return -1;
  for (int i = 0; i < kMaxHosts; ++i) {
    HOST_SLOT& h = m_hosts[i];
    if (h.sendFailed && h.socket != 0 && h.socket != -1) return h.socket;
  }
  return -1;
}

}  // namespace gatrion

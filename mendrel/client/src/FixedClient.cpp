/*
 * Sends one packet over a non-blocking TCP socket and gathers the stream that comes back into
 * whole replies. Open starts the connect; RunJob, on the job's worker thread, sees it finished
 * inside SendAll and then repeats ReceiveStep until a reply is queued. The derived client's
 * CutReply decides where a reply ends, and PopReply hands it to the waiting side through the
 * locked queue.
 */
#include "mendrel/client/FixedClient.h"

#include <cstring>

#include "platform/Text.h"

namespace mendrel {

// The buffer never grows, so its size bounds the largest reply a derived client can receive.
CFixedClient::CFixedClient(uint32_t bufferSize) : m_Buffer(bufferSize) {}

CFixedClient::~CFixedClient() { platform::CloseSocket(m_hSocket); }

int CFixedClient::Open(const char* address, int32_t port) {
  Reset();
  if (!address || port <= 0 || port > 65535) return 0;
  uint32_t addr = platform::InetAddr(address);
  if (addr == platform::kInaddrNone) return 0;
  platform::SocketHandle s = platform::TcpSocket();
  if (s == platform::kNoSocket) return 0;
  if (!platform::SetNonBlocking(s, true)) {
    platform::CloseSocket(s);
    return 0;
  }
  // A non-blocking connect normally reports that it is still under way. A return of 1 from Open
  // therefore does not yet mean connected, and a refusal may show up only in SendAll.
  if (platform::TcpConnect(s, addr, static_cast<uint16_t>(port)) != 0) {
    int e = platform::LastSocketError();
    if (e != platform::kWsaEwouldblock && e != platform::kWsaEinprogress) {
      platform::CloseSocket(s);
      return 0;
    }
  }
  m_hSocket = s;
  platform::CopyField(m_szServer, sizeof m_szServer, address);
  return 1;
}

// Only the queue is locked here. The worker uses the socket, buffer and count without a lock, so
// it must have ended before this is called.
void CFixedClient::Reset() {
  platform::CloseSocket(m_hSocket);
  m_bConnected = false;
  m_dwBuffered = 0;
  std::memset(m_Buffer.data(), 0, m_Buffer.size());
  std::lock_guard<std::mutex> lock(m_QueueLock);
  m_Replies.clear();
}

size_t CFixedClient::QueuedReplies() {
  std::lock_guard<std::mutex> lock(m_QueueLock);
  return m_Replies.size();
}

// A null reply drops the oldest entry.
bool CFixedClient::PopReply(std::vector<uint8_t>* reply) {
  std::lock_guard<std::mutex> lock(m_QueueLock);
  if (m_Replies.empty()) return false;
  if (reply) *reply = std::move(m_Replies.front());
  m_Replies.pop_front();
  return true;
}

int CFixedClient::CheckConnected(const platform::PollSet& ps) {
  if (m_bConnected) return 1;
  if (ps.Failed(m_hSocket) || ps.Writable(m_hSocket)) {
    // Linux shows a refused connect as writable: only SO_ERROR tells, and it
    // tells once.
    if (platform::ConnectResult(m_hSocket) != 0) return -1;
    m_bConnected = true;
    return 1;
  }
  return 0;
}

// RESULT_REPLY here only means that every byte went out. The sent count outlives each poll, so a
// send that would block resumes where it stopped: 150,000 bytes are offered as chunks of at most
// 65,536, then 18,928 at the end.
int CFixedClient::SendAll(CRequestJob& job, const uint8_t* data, size_t length) {
  size_t sent = 0;
  while (job.Running()) {
    if (m_hSocket == platform::kNoSocket) return CRequestJob::RESULT_OVER;
    platform::PollSet ps;
    ps.Add(m_hSocket, platform::PollSet::kWrite);
    if (ps.Wait(kStepMs) < 0) return CRequestJob::RESULT_OVER;
    int c = CheckConnected(ps);
    if (c < 0) return CRequestJob::RESULT_OVER;
    if (c == 0 || !ps.Writable(m_hSocket)) continue;
    while (sent < length) {
      size_t chunk = length - sent;
      if (chunk > 0x10000) chunk = 0x10000;
      int n = platform::Send(m_hSocket, data + sent, static_cast<int>(chunk));
      if (n > 0) {
        sent += static_cast<size_t>(n);
        continue;
      }
      if (n < 0) {
        int e = platform::LastSocketError();
        if (e == platform::kWsaEwouldblock || e == platform::kWsaEnotconn) break;
      }
      return CRequestJob::RESULT_OVER;
    }
    if (sent == length) return CRequestJob::RESULT_REPLY;
  }
  return CRequestJob::RESULT_NONE;
}

// Queues at most one reply per call: 1 when queued, 0 when more bytes are needed, -1 when CutReply
// rejects the stream or the queue is full. CutReply must not give a frame larger than the buffered
// size, or the subtraction below wraps, nor a skipped frame of 0 bytes, or the loop never ends.
int CFixedClient::CutBuffered() {
  while (true) {
    uint32_t frame = 0;
    bool skip = false;
    int r = CutReply(m_Buffer.data(), m_dwBuffered, &frame, &skip);
    if (r <= 0) return r;
    std::vector<uint8_t> reply(m_Buffer.begin(), m_Buffer.begin() + frame);
    // Bytes behind the reply belong to the next one.
    std::memmove(m_Buffer.data(), m_Buffer.data() + frame, m_dwBuffered - frame);
    m_dwBuffered -= frame;
    if (skip) continue;
    std::lock_guard<std::mutex> lock(m_QueueLock);
    if (m_Replies.size() >= kReplyQueueSlots) return -1;
    m_Replies.push_back(std::move(reply));
    return 1;
  }
}

int CFixedClient::ReceiveStep(int waitMs) {
  if (m_hSocket == platform::kNoSocket) return -1;
  // Bytes left behind the last reply may already hold the next one, so they are cut before waiting
  // on a socket that may stay silent.
  int r = CutBuffered();
  if (r != 0) return r;
  // A full buffer that holds no reply never will: nothing more is read while
  // it is full, so the wait could only spin until its time-out.
  if (m_dwBuffered == m_Buffer.size()) return -1;
  platform::PollSet ps;
  ps.Add(m_hSocket, platform::PollSet::kRead);
  if (ps.Wait(waitMs) < 0) return -1;
  if (!ps.Readable(m_hSocket) && !ps.Failed(m_hSocket)) return 0;
  bool over = false;
  while (m_dwBuffered < m_Buffer.size()) {
    int n = platform::Recv(m_hSocket, m_Buffer.data() + m_dwBuffered, static_cast<int>(m_Buffer.size() - m_dwBuffered));
    if (n > 0) {
      m_dwBuffered += static_cast<uint32_t>(n);
      continue;
    }
    if (n < 0) {
      int e = platform::LastSocketError();
      if (e == platform::kWsaEwouldblock) break;
      if (e == platform::kWsaEnotconn && !m_bConnected) break;
    }
    over = true;  // closed by the peer, or a hard error
    break;
  }
  // Cutting comes before the close is reported, so a reply that arrived together with the peer's
  // close is still delivered.
  r = CutBuffered();
  if (r != 0) return r;
  if (m_dwBuffered == m_Buffer.size()) return -1;
  return over ? -1 : 0;
}

int CFixedClient::RunJob(CRequestJob& job, CFixedClient& client) {
  std::vector<uint8_t>& packet = job.Packet();
  int r = client.SendAll(job, packet.data(), packet.size());
  // Runs whatever SendAll returned, so the bytes are also cleared after a failed or stopped send.
  if (job.wipeAfterSend) WipeBytes(packet.data(), packet.size());
  if (r != CRequestJob::RESULT_REPLY) return r;
  while (job.Running()) {
    int s = client.ReceiveStep(kStepMs);
    if (s > 0) return CRequestJob::RESULT_REPLY;
    if (s < 0) return CRequestJob::RESULT_OVER;
  }
  return CRequestJob::RESULT_NONE;
}

}  // namespace mendrel

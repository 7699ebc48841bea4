/*
 * Plays the game server's end of the connection, with caller threads and one reader thread sharing
 * a socket. Callers send hellos, status reports and questions; the reader cuts incoming bytes into
 * packets and passes them to Handle, which records them and sends the chosen answers. Replies to
 * 131 and 132 travel through m_replies to the caller waiting in Ask. m_mu guards the answers, the
 * record, the replies and the sequence counter, while m_sendMu keeps the bytes of two messages
 * from mixing.
 */
#include "testpeers/gameserver/GameServerOps.h"

#include <cstdio>

#include "platform/Socket.h"
#include "platform/Time.h"

namespace testpeers {
namespace {
// Works bit by bit on the reflected polynomial, starting from all ones and inverting at the end,
// so empty input gives 0.
uint32_t Crc32(const std::string& s) {
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char c : s) {
    crc ^= c;
    for (int k = 0; k < 8; ++k) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
  }
  return ~crc;
}
}  // namespace

CGameServerOps::~CGameServerOps() { Stop(); }

bool CGameServerOps::Start(const std::string& host, uint16_t port, bool hello, const std::string& localAddr) {
  // Ends an earlier run first: assigning to a std::thread that is still joinable would terminate
  // the process.
  Stop();
  const int s = ConnectFrom(host, port, localAddr);
  if (s < 0) return false;
  m_sock = s;
  m_connected = true;
  // Must be set before the thread starts, because Reader tests it at once and would leave on
  // false.
  m_run = true;
  m_reader = std::thread([this] { Reader(); });
  if (hello) SendHello();
  return true;
}

void CGameServerOps::Stop() {
  m_run = false;
  // The reader is joined before the socket is closed, so it never polls a closed descriptor. Its
  // 20 ms poll bounds how long an idle reader takes to see m_run fall.
  if (m_reader.joinable()) m_reader.join();
  std::lock_guard<std::mutex> lk(m_sendMu);
  platform::SocketHandle s = m_sock;
  platform::CloseSocket(s);
  m_sock = -1;
  m_connected = false;
}

void CGameServerOps::SetAnswers(const Answers& a) {
  std::lock_guard<std::mutex> lk(m_mu);
  m_answers = a;
}

void CGameServerOps::Tell(const std::string& s) {
  if (onEvent) onEvent(s);
}

bool CGameServerOps::SendPacket(const OpsPacket& p) { return SendRaw(EncodeOps(p)); }

bool CGameServerOps::SendRaw(const std::string& bytes) {
  std::lock_guard<std::mutex> lk(m_sendMu);
  return SendAll(m_sock, bytes);
}

bool CGameServerOps::SendHello() {
  OpsPacket p;
  p.code = 1;
  return SendPacket(p);
}

bool CGameServerOps::SendRebootStatus(int32_t rebooting) {
  OpsPacket p;
  p.code = 3;
  p.result = rebooting;
  return SendPacket(p);
}

bool CGameServerOps::Ask(OpsPacket req, OpsPacket& reply, uint32_t ms) {
  {
    std::lock_guard<std::mutex> lk(m_mu);
    // Numbered under the lock so that concurrent askers get different sequences, by which each
    // finds its own reply.
    req.sequence = m_sequence++;
  }
  // Sent without m_mu, which the reader needs to store the reply. A reply that arrives before the
  // wait below is not lost, as the queue is searched first.
  if (!SendPacket(req)) return false;
  std::unique_lock<std::mutex> lk(m_mu);
  const uint32_t start = platform::GetTickCount();
  for (;;) {
    for (auto it = m_replies.begin(); it != m_replies.end(); ++it) {
      if (it->code == req.code && it->sequence == req.sequence) {
        reply = *it;
        m_replies.erase(it);
        return true;
      }
    }
    // Unsigned subtraction survives a wrap of the tick counter: from 0xFFFFFFF0 to 0x10 gives 32.
    uint32_t spent = platform::GetTickCount() - start;
    if (spent >= ms || !m_connected) return false;
    m_cv.wait_for(lk, std::chrono::milliseconds(ms - spent));
  }
}

bool CGameServerOps::CheckSession(const std::string& account, const std::string& address, OpsPacket& reply,
                                  uint32_t ms) {
  OpsPacket p;
  p.code = 131;
  p.account = account;
  p.body = Field(address, 16);
  return Ask(p, reply, ms);
}

bool CGameServerOps::CheckAction(uint8_t action, const std::string& account, const std::string& address,
                                 OpsPacket& reply, const std::string& headerAccount, uint32_t ms) {
  OpsPacket p;
  p.code = 132;
  p.account = headerAccount;
  p.body = std::string(1, static_cast<char>(action)) + Field(account, 16) + Field(address, 16);
  return Ask(p, reply, ms);
}

CGameServerOps::Received CGameServerOps::Snapshot() const {
  std::lock_guard<std::mutex> lk(m_mu);
  return m_received;
}

bool CGameServerOps::WaitFor(const std::function<bool(const Received&)>& pred, uint32_t ms) const {
  const uint32_t start = platform::GetTickCount();
  for (;;) {
    // The predicate sees a copy and runs without m_mu; it is tried at least once, even when `ms`
    // is 0.
    if (pred(Snapshot())) return true;
    if (platform::GetTickCount() - start >= ms) return false;
    platform::Sleep(5);
  }
}

void CGameServerOps::Reader() {
  std::string in;
  char buf[65536];
  while (m_run) {
    platform::PollSet ps;
    ps.Add(m_sock, platform::PollSet::kRead);
    if (ps.Wait(20) <= 0) continue;
    int n = platform::Recv(m_sock, buf, sizeof buf);
    if (n <= 0) {
      if (n < 0 && platform::LastSocketError() == platform::kWsaEwouldblock) continue;
      break;
    }
    in.append(buf, static_cast<size_t>(n));
    // One receive may bring several packets or only part of one; an incomplete tail stays in `in`
    // for the next round.
    for (;;) {
      OpsPacket p;
      long used = DecodeOps(in, p);
      if (used <= 0) break;
      in.erase(0, static_cast<size_t>(used));
      Handle(p);
    }
  }
  // Cleared before the wake-up, so that a caller waiting in Ask finds it false and gives up before
  // its time-out.
  m_connected = false;
  m_cv.notify_all();
  Tell("connection closed");
}

void CGameServerOps::Handle(const OpsPacket& p) {
  std::unique_lock<std::mutex> lk(m_mu);
  const Answers a = m_answers;
  OpsPacket answer;
  bool send = false;
  // -1 means no report, since 0 and 1 are both statuses to send.
  int32_t status = -1;
  switch (p.code) {
    case 3: {
      m_received.rebootWords.push_back(p.account);
      const bool expected = a.rebootWord.empty() || p.account == a.rebootWord;
      if (a.reportReboot && expected) status = 1;
      // Released before Tell, so the callback can call Snapshot or SetAnswers without deadlock.
      lk.unlock();
      Tell(expected ? "reboot command" : "reboot command with another word, ignored");
      break;
    }
    case 7:
      ++m_received.aborts;
      if (a.reportReboot) status = 0;
      lk.unlock();
      Tell("reboot abort");
      break;
    case 8: {
      ReceivedFile f;
      f.destination = FieldText(p.body, 0, 517);
      f.flags = GetU32(p.body, 517);
      f.size = GetU32(p.body, 521);
      f.openHeader = p;
      m_received.files.push_back(f);
      answer.code = 8;
      answer.result = a.open;
      if (a.open == 0) answer.account = a.handle;
      send = a.answerOpen;
      lk.unlock();
      Tell("open " + f.destination + " (" + std::to_string(f.size) + " bytes)");
      break;
    }
    case 4: {
      // Chunks belong to the file opened last. Without an OPEN nothing is recorded, yet the
      // message is still answered.
      if (!m_received.files.empty()) {
        ReceivedFile& f = m_received.files.back();
        f.sequences.push_back(p.sequence);
        f.handles.push_back(p.account);
        if (p.result == 0)
          f.data += p.body;
        else
          ++f.unreadChunks;
      }
      answer.code = 4;
      answer.result = a.data;
      answer.sequence = p.sequence;
      send = a.answerData;
      break;
    }
    case 6: {
      int32_t result = a.end;
      if (!m_received.files.empty()) {
        ReceivedFile& f = m_received.files.back();
        f.ended = true;
        f.endCheck = p.check;
        f.endHeader = p;
        // With -1 the answer depends on the data: an announced size of 10 with 9 bytes received
        // gives 4, whatever the CRC.
        if (result == -1) result = (f.data.size() == f.size && Crc32(f.data) == p.check) ? 0 : 4;
      } else if (result == -1) {
        result = 4;
      }
      answer.code = 6;
      answer.result = result;
      send = a.answerEnd;
      lk.unlock();
      Tell("end, answered " + std::to_string(result));
      break;
    }
    case 131:
    case 132:
      m_replies.push_back(p);
      lk.unlock();
      m_cv.notify_all();
      break;
    default: m_received.others.push_back(p); break;
  }
  if (lk.owns_lock()) lk.unlock();
  // Sent after m_mu is released, so a slow send does not block callers that need the state.
  if (send) SendPacket(answer);
  if (status >= 0) SendRebootStatus(status);
}

}  // namespace testpeers

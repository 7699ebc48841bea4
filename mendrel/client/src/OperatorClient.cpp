/*
 * Builds the operators' request packets, sends each through a CRequestJob and splits the answers
 * into header and body. Login and Request need an open connection, start from BuildRequest and
 * return 1 once a reply is queued; the caller takes it with PopReply and judges its content. When
 * a request that was started brings no reply, the connection is closed and the next one needs a
 * new Connect.
 */
#include "mendrel/client/OperatorClient.h"

#include <atomic>
#include <cstring>

namespace mendrel {

namespace {
// Shared by all clients of the process; atomic, so that two threads cannot draw the same number
// before it wraps.
std::atomic<uint32_t> g_OperatorSequence{0};

int32_t ReadInt32(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
}  // namespace

const char* OperatorLevelName(int32_t level) {
  switch (level) {
    case LEVEL_LOOKIE: return "Lookie";
    case LEVEL_OPERATOR: return "Operator";
    case LEVEL_EDITOR: return "Editor";
    case LEVEL_DIRECTOR: return "Director";
    default: return "None";
  }
}

// Sized for the largest reply CutReply accepts, so a permitted one always fits.
COperatorClient::COperatorClient() : CFixedClient(kOperatorHeaderSize + kMaxReplyPayload) {}
COperatorClient::~COperatorClient() = default;

int COperatorClient::Connect(const char* address, int32_t port) {
  Close();
  return Open(address, port);
}

// Also runs after a failed Login or Request, so the level is dropped with the connection.
void COperatorClient::Close() {
  Reset();
  m_nLevel = 0;
}

uint32_t COperatorClient::NextSequence() { return ++g_OperatorSequence; }

// Complement of the wrapping sum of all whole 32-bit words but the last. For 16 bytes holding the
// words 1, 2, 3 and 9, n is 3, the sum 6 and the result 0xFFFFFFF9. Bytes past the last whole word
// do not count either.
uint32_t COperatorClient::Checksum(const uint8_t* packet, uint32_t totalSize) {
  uint32_t n = totalSize / 4;
  n = n > 0 ? n - 1 : 0;
  uint32_t sum = 0;
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t w;
    std::memcpy(&w, packet + 4 * i, 4);
    sum += w;
  }
  return ~sum;
}

// An empty vector means a refused name or length; a built packet has at least its header, so the
// two cannot be confused. A null payload with a positive length sends that many zero bytes.
std::vector<uint8_t> COperatorClient::BuildRequest(uint8_t command, std::string_view name, const void* payload,
                                                   int32_t length, int32_t parameter) {
  if (name.size() > kMaxName || length < 0 || static_cast<uint32_t>(length) > kMaxReplyPayload) return {};
  std::vector<uint8_t> packet(kOperatorHeaderSize + static_cast<uint32_t>(length), 0);
  PACKET_HEADER h{};
  h.code = command;
  std::memcpy(h.account, name.data(), name.size());
  h.length = length;
  h.sequence = NextSequence();
  h.parameter = parameter;
  std::memcpy(packet.data(), &h, sizeof h);
  if (length > 0 && payload) std::memcpy(packet.data() + kOperatorHeaderSize, payload, static_cast<size_t>(length));
  return packet;
}

int COperatorClient::Login(uint8_t command, std::string_view name, const void* payload, int32_t length,
                           uint32_t timeoutMs) {
  if (!IsOpen()) return 0;
  std::vector<uint8_t> packet = BuildRequest(command, name, payload, length, 0);
  if (packet.empty()) return 0;
  // The checksum covers the packet as built, result and parameter still 0.
  uint32_t check = Checksum(packet.data(), static_cast<uint32_t>(packet.size()));
  std::memcpy(packet.data() + offsetof(PACKET_HEADER, check), &check, 4);
  int32_t version = CLIENT_VERSION;
  std::memcpy(packet.data() + offsetof(PACKET_HEADER, parameter), &version, 4);
  CRequestJob job(this, std::move(packet), &OperatorTimedThread);
  job.wipeAfterSend = true;
  job.Start();
  bool ended = job.WaitFor(timeoutMs);
  // Joins the worker before Close can touch the socket and buffer it uses.
  job.Stop();
  // A connection that failed (refused, reset) ends the worker at once; it
  // counts as no answer, as the time-out would have.
  if (ended && job.Result() != CRequestJob::RESULT_OVER) return 1;
  Close();
  return 0;
}

// Without a wait of its own, the client blocks the calling thread for up to CBlockingWait's
// default of 30,000 ms.
int COperatorClient::Request(uint8_t command, std::string_view name, const void* payload, int32_t length,
                             int32_t parameter) {
  if (m_pWait) return Request(command, name, payload, length, parameter, *m_pWait);
  CBlockingWait wait;
  return Request(command, name, payload, length, parameter, wait);
}

int COperatorClient::Request(uint8_t command, std::string_view name, const void* payload, int32_t length,
                             int32_t parameter, IRequestWait& wait) {
  if (!IsOpen()) return 0;
  std::vector<uint8_t> packet = BuildRequest(command, name, payload, length, parameter);
  if (packet.empty()) return 0;
  CRequestJob job(this, std::move(packet), &OperatorRequestThread);
  // A new or edited operator's record carries a password; no request is
  // sent twice, so every packet is wiped once it is out.
  job.wipeAfterSend = true;
  if (wait.Wait(job)) return 1;
  // A late answer on this connection could otherwise be taken for the reply to the next request.
  Close();
  return 0;
}

// The copies rely on CutReply, whose frames are never shorter than the header. A null argument
// leaves that part out, but the reply is still taken from the queue.
bool COperatorClient::PopReply(PACKET_HEADER* header, std::vector<uint8_t>* body) {
  std::vector<uint8_t> reply;
  if (!CFixedClient::PopReply(&reply)) return false;
  if (header) std::memcpy(header, reply.data(), sizeof *header);
  if (body) body->assign(reply.begin() + kOperatorHeaderSize, reply.end());
  return true;
}

int COperatorClient::OperatorRequestThread(CRequestJob& job) {
  // The job's void pointer was made from a COperatorClient pointer, so it is cast back to that
  // same type.
  return RunJob(job, *static_cast<COperatorClient*>(job.Client()));
}

int COperatorClient::OperatorTimedThread(CRequestJob& job) {
  return RunJob(job, *static_cast<COperatorClient*>(job.Client()));
}

int COperatorClient::CutReply(const uint8_t* buf, uint32_t size, uint32_t* frame, bool* skip) {
  *skip = false;
  if (size < kOperatorHeaderSize) return 0;
  int32_t length = ReadInt32(buf + offsetof(PACKET_HEADER, length));
  // Refused before waiting for the payload, since such a reply could never fit the buffer. A
  // negative length passes this test and counts as 0 below, giving a frame of the header alone.
  if (length > static_cast<int32_t>(kMaxReplyPayload)) return -1;
  uint32_t need = kOperatorHeaderSize + (length > 0 ? static_cast<uint32_t>(length) : 0u);
  if (size < need) return 0;
  *frame = need;
  return 1;
}

}  // namespace mendrel

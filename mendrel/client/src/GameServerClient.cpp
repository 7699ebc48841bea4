/*
 * Logs in to a game server and exchanges packets made of a fixed header and an optional payload.
 * Request builds the packet and gives the job to a wait object; the worker runs RunJob, which uses
 * CutReply to frame what arrives. Replies then sit in the base's queue until GetReply takes them.
 */
#include "mendrel/client/GameServerClient.h"

#include <cstring>

namespace mendrel {

CGameServerClient::CGameServerClient() : CFixedClient(kGameHeaderSize + kMaxReplyPayload) {}
CGameServerClient::~CGameServerClient() = default;

int CGameServerClient::Connect(const char* address, int32_t port, const char* operatorName) {
  // A wait object set on the client is used first; without one, the blocking wait applies its
  // default limit of 30 seconds.
  if (m_pWait) return Connect(address, port, operatorName, *m_pWait);
  CBlockingWait wait;
  return Connect(address, port, operatorName, wait);
}

int CGameServerClient::Connect(const char* address, int32_t port, const char* operatorName, IRequestWait& wait) {
  Close();
  if (!Open(address, port)) return 0;
  GAME_KEY key = MakeNameKey(operatorName ? operatorName : "");
  GAME_PACKET_HEADER reply{};
  // The order matters: the queue is read only after the request succeeded, and anything but an
  // accepted login closes the connection again.
  if (Request(kGameLogin, &key, nullptr, 0, 0, wait) && GetReply(&reply, nullptr) && reply.command == kGameLogin &&
      reply.result == kGameResultOk)
    return 1;
  Close();
  return 0;
}

void CGameServerClient::Close() { Reset(); }

int CGameServerClient::Request(uint8_t command, const GAME_KEY* key, const void* payload, int32_t length,
                               int32_t parameter2) {
  if (m_pWait) return Request(command, key, payload, length, parameter2, *m_pWait);
  CBlockingWait wait;
  return Request(command, key, payload, length, parameter2, wait);
}

int CGameServerClient::Request(uint8_t command, const GAME_KEY* key, const void* payload, int32_t length,
                               int32_t parameter2, IRequestWait& wait) {
  if (!IsOpen()) return 0;
  if (length > static_cast<int32_t>(kMaxReplyPayload)) return 0;
  std::vector<uint8_t> packet = BuildGameRequest(command, key, payload, length, NextGameSequence(), parameter2);
  CRequestJob job(this, std::move(packet), &GameServerRequestThread);
  if (wait.Wait(job)) return 1;
  // Closing keeps a late reply to this request from being taken for the answer to the next one.
  Close();
  return 0;
}

bool CGameServerClient::GetReply(GAME_PACKET_HEADER* header, std::vector<uint8_t>* payload) {
  std::vector<uint8_t> reply;
  while (PopReply(&reply)) {
    if (reply[0] == kGameKeepAlive) continue;
    // CutReply queues nothing shorter than a header, so this copy stays inside the reply.
    if (header) std::memcpy(header, reply.data(), sizeof *header);
    if (payload) payload->assign(reply.begin() + kGameHeaderSize, reply.end());
    return true;
  }
  return false;
}

int CGameServerClient::GameServerRequestThread(CRequestJob& job) {
  return RunJob(job, *static_cast<CGameServerClient*>(job.Client()));
}

int CGameServerClient::CutReply(const uint8_t* buf, uint32_t size, uint32_t* frame, bool* skip) {
  if (size < kGameHeaderSize) return 0;
  int32_t length;
  std::memcpy(&length, buf + offsetof(GAME_PACKET_HEADER, length), 4);
  if (length > kGameMaxReplyPayload) return -1;
  // A zero or negative length means a header alone; a length of 10 adds 10 bytes to it.
  uint32_t need = kGameHeaderSize + (length > 0 ? static_cast<uint32_t>(length) : 0u);
  if (size < need) return 0;
  *frame = need;
  *skip = buf[0] == kGameKeepAlive;
  return 1;
}

}  // namespace mendrel

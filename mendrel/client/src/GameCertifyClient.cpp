#include "mendrel/client/GameCertifyClient.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace mendrel {

CGameCertifyClient::CGameCertifyClient() : CFixedClient(kMaxReplyPayload) {}
CGameCertifyClient::~CGameCertifyClient() = default;

int CGameCertifyClient::Init() { return 1; }

int CGameCertifyClient::Connect(const char* address, int32_t port) {
  if (IsOpen()) return 1;
  return Open(address, port);
}

void CGameCertifyClient::Close() { Reset(); }

int CGameCertifyClient::Request(uint32_t length, const void* data, uint32_t timeoutMs, const std::atomic<bool>* stop) {
  if (!IsOpen() || !data || length == 0) return 0;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  CRequestJob job(this, std::vector<uint8_t>(p, p + length), &GameCertifyThread);
  job.Start();
  bool ended = false;
  if (!stop) {
    ended = job.WaitFor(timeoutMs);
  } else {
    // In steps, so that a stop is seen while the service keeps silent.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!ended && !stop->load()) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      ended = job.WaitFor(static_cast<uint32_t>(std::min<int64_t>(left.count(), kStepMs)));
    }
  }
  job.Stop();
  if (ended) return 1;
  Close();
  return 0;
}

int CGameCertifyClient::GameCertifyThread(CRequestJob& job) {
  return RunJob(job, *static_cast<CGameCertifyClient*>(job.Client()));
}

int CGameCertifyClient::CutReply(const uint8_t* buf, uint32_t size, uint32_t* frame, bool* skip) {
  *skip = false;
  if (size < 1) return 0;
  switch (buf[0]) {
    case CERTIFY_SERVER_LIST: {
      if (size < 5) return 0;
      int32_t n;
      std::memcpy(&n, buf + 1, 4);
      // A count the buffer cannot hold is never a reply of the service.
      if (n < 0 || n > static_cast<int32_t>((kMaxReplyPayload - 5) / 4)) return -1;
      // One type byte, four bytes of count and four per entry: 3 entries need 17 bytes.
      uint32_t need = 5 + 4 * static_cast<uint32_t>(n);
      if (size < need) return 0;
      *frame = need;
      return 1;
    }
    case CERTIFY_BLOCK_DONE:
    case CERTIFY_BLOCK_NOT_SET:
    case CERTIFY_BLOCK_FOUND:
    case CERTIFY_BLOCK_NOT_FOUND:
      if (size < kCertifyBlockSize) return 0;
      *frame = kCertifyBlockSize;
      return 1;
    default:
      // Not a reply for this client: the wait goes on until its time-out, or
      // ends at once when such bytes fill the buffer (ReceiveStep).
      return 0;
  }
}

}  // namespace mendrel

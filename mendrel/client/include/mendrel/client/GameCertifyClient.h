// The tool's client of the certification service ("!GameCertify"): one
// block request (set or release, look-up) or server-list request per
// connection, sent and answered by a worker while the caller waits with a
// time-out. Each reply taken is removed from the receive buffer, so several
// replies on one connection are read in turn; a list reply is taken only
// when its count is sane (n >= 0 and 5 + 4 n within the buffer).
// One instance for the process; user-interface thread.
#pragma once
#include <atomic>
#include <cstdint>
#include <vector>

#include "mendrel/client/CertifyProtocol.h"
#include "mendrel/client/FixedClient.h"

namespace mendrel {

class CGameCertifyClient : public CFixedClient {
 public:
  static constexpr uint32_t kRequestTimeoutMs = 10000;

  CGameCertifyClient();
  ~CGameCertifyClient() override;

  // Readies the reply queue; 1.
  int Init();
  // Keeps an open socket as it is (1); else closes and starts a
  // non-blocking connect: 1, or 0 after closing.
  int Connect(const char* address, int32_t port);
  // The timed request: sends length bytes of data and waits for one reply,
  // at most timeoutMs. 1 when the worker ended in time (the caller looks in
  // the queue); 0 at once without a socket, or after the time-out (the
  // client is then closed). A request made on a worker may be given the
  // worker's stop flag: once it is set the wait ends within one step and the
  // connection is closed (0), as after a time-out.
  int Request(uint32_t length, const void* data, uint32_t timeoutMs = kRequestTimeoutMs,
              const std::atomic<bool>* stop = nullptr);
  void Close();

  static int GameCertifyThread(CRequestJob& job);

 protected:
  int CutReply(const uint8_t* buf, uint32_t size, uint32_t* frame, bool* skip) override;
};

}  // namespace mendrel

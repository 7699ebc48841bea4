// The tool's session with the operators' server ("!FileCertify"): the timed
// login, and the requests of the Director page and the item serials, each
// answered by one reply. It also keeps the logged-in operator's level, 0
// whenever the client is closed (logout, a failed or cancelled request,
// shut-down). One instance for the process (the tool's state); used from the
// user-interface thread, each request's socket work done by a worker while
// that thread waits.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "mendrel/client/FixedClient.h"
#include "mendrel/client/OperatorProtocol.h"

namespace mendrel {

class COperatorClient : public CFixedClient {
 public:
  // Time the login waits for its reply.
  static constexpr uint32_t kLoginTimeoutMs = 5000;
  // An account travels in a 16-byte field with its NUL.
  static constexpr size_t kMaxName = 15;

  COperatorClient();
  ~COperatorClient() override;

  // Closes, then starts a non-blocking connect. 1, or 0 after closing.
  int Connect(const char* address, int32_t port);
  // Drops the session: socket closed, queue emptied, level 0.
  void Close();
  // The timed request of the login: the checksum over the packet, then the
  // client version at byte 33. 1 when the worker ended within the time-out
  // (a reply may or may not be queued); 0 when not connected, the name is
  // longer than 15 bytes, the connection failed, or no answer came in time
  // (the client is then closed).
  // The request packet is wiped once it is out.
  int Login(uint8_t command, std::string_view name, const void* payload, int32_t length,
            uint32_t timeoutMs = kLoginTimeoutMs);
  // A request with the waiting dialog (the wait set by SetWait, a blocking
  // wait of 30 s when none is set). 1 when a reply came; 0 when the client is
  // not connected, the name is longer than 15 bytes, or the wait ended
  // without a reply (then the client is closed). The request packet is
  // wiped once it is out, as the login's.
  int Request(uint8_t command, std::string_view name, const void* payload, int32_t length, int32_t parameter);
  int Request(uint8_t command, std::string_view name, const void* payload, int32_t length, int32_t parameter,
              IRequestWait& wait);

  // The oldest reply: its header and its body.
  bool PopReply(PACKET_HEADER* header, std::vector<uint8_t>* body);
  using CFixedClient::PopReply;

  int32_t GetLevel() const { return m_nLevel; }
  void SetLevel(int32_t level) { m_nLevel = level; }
  void SetWait(IRequestWait* wait) { m_pWait = wait; }

  // The checksum of a request: the bitwise NOT of the 32-bit sum of the
  // first (totalSize / 4 - 1) little-endian words.
  static uint32_t Checksum(const uint8_t* packet, uint32_t totalSize);
  // A request as the client sends it (sequence from the process-wide 37-byte
  // header counter; checksum 0, parameter given). Empty when the name does
  // not fit its field or the length is outside 0..65,536.
  static std::vector<uint8_t> BuildRequest(uint8_t command, std::string_view name, const void* payload, int32_t length,
                                           int32_t parameter);
  // The process-wide sequence of the 37-byte header: incremented before use.
  static uint32_t NextSequence();

  static int OperatorRequestThread(CRequestJob& job);
  static int OperatorTimedThread(CRequestJob& job);

 protected:
  int CutReply(const uint8_t* buf, uint32_t size, uint32_t* frame, bool* skip) override;

 private:
  int32_t m_nLevel = 0;
  IRequestWait* m_pWait = nullptr;
};

}  // namespace mendrel

// What the tool's three long-lived clients share: one non-blocking TCP
// socket, a receive buffer that holds one whole reply of the protocol (a
// header plus 65,536 payload bytes), a queue of at most 20 whole replies, and
// the worker's two phases, send and poll. The user-interface thread opens,
// closes and pops; a worker sends and receives while the user-interface
// thread waits for it (in the "Waiting" dialog or a timed wait), so the two
// never touch the client at once. The queue has its own lock all the same,
// since a cancelled wait pops nothing but closes.
//
// The protocols differ in how replies are cut from the bytes: each client
// says it in CutReply.
#pragma once
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "mendrel/client/RequestJob.h"
#include "platform/Socket.h"

namespace mendrel {

class CFixedClient {
 public:
  static constexpr uint32_t kMaxReplyPayload = 65536;
  static constexpr size_t kReplyQueueSlots = 20;
  // One step of a worker's send and poll phases.
  static constexpr int kStepMs = 10;

  explicit CFixedClient(uint32_t bufferSize);
  virtual ~CFixedClient();
  CFixedClient(const CFixedClient&) = delete;
  CFixedClient& operator=(const CFixedClient&) = delete;

  // 1 while a socket is held (connected or connecting).
  int IsOpen() const { return m_hSocket != platform::kNoSocket; }
  // The address text given to the last connect.
  const char* GetServer() const { return m_szServer; }
  // Replies waiting to be popped.
  size_t QueuedReplies();
  // The oldest queued reply, its bytes as received; false when none.
  bool PopReply(std::vector<uint8_t>* reply);

  // ---- the worker's side (REQUIRES: the worker of a job of this client)

  // Sends every byte of data. A connect still under way is waited for, not
  // failed; a send that would block waits for room. RESULT_REPLY when all
  // went out, RESULT_OVER when the connection failed, RESULT_NONE when the
  // job was stopped first.
  int SendAll(CRequestJob& job, const uint8_t* data, size_t length);
  // One receive step: reads what the socket holds, then cuts replies. 1 when
  // a reply was queued, 0 when none is whole yet, -1 when the connection is
  // over (peer closed or reset, a hard error, a reply the protocol forbids,
  // a full buffer without a whole reply in it, a full queue). Waits at most
  // waitMs for bytes.
  int ReceiveStep(int waitMs);
  // Both phases of a worker: SendAll, then ReceiveStep until a reply or the end.
  static int RunJob(CRequestJob& job, CFixedClient& client);

 protected:
  // Opens a non-blocking connect to address:port and keeps the address.
  // Closes first. 1 when under way, 0 after closing on a failure.
  int Open(const char* address, int32_t port);
  // Closes the socket, empties the queue and the buffer.
  void Reset();

  // Cuts the first reply from buf[0..size): its length in *frame (1), not
  // whole yet (0), or a reply the client gives the connection up for (-1).
  // *skip set: the frame is dropped, not queued (keep-alive frames).
  virtual int CutReply(const uint8_t* buf, uint32_t size, uint32_t* frame, bool* skip) = 0;

  platform::SocketHandle m_hSocket = platform::kNoSocket;
  char m_szServer[16] = {};

 private:
  // Cuts and queues what the buffer holds: 1 queued, 0 nothing whole, -1 over.
  int CutBuffered();
  // 1 connected, 0 still connecting, -1 failed.
  int CheckConnected(const platform::PollSet& ps);

  std::vector<uint8_t> m_Buffer;
  uint32_t m_dwBuffered = 0;
  bool m_bConnected = false;
  std::mutex m_QueueLock;
  std::deque<std::vector<uint8_t>> m_Replies;
};

}  // namespace mendrel

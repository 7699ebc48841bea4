// The file-transfer engine: pushes files to game servers one job at a time
// (OPEN, DATA chunks, END with the file's CRC-32), reports the game servers'
// answers in the log, and retries failed jobs when asked to. A child module
// of the server module, ticked once per poll pass; its job ring holds 4,999
// jobs. Every call runs under the server lock: on the poll thread (ticks,
// answers, disconnects) or through the server's locked window commands.
#pragma once
#include <atomic>
#include <cstdint>

#include "common/Module.h"
#include "common/Queue.h"
#include "pellory/Protocol.h"

namespace pellory {

class CServerSelect;
class CDescriptor;

// Module messages of the server beyond the tree's own.
enum ServerModuleMessage : int {
  MODULE_PACKET = 4,         // first: the CDescriptor*, second: the packet area
  MODULE_DISCONNECT = 1001,  // first: the peer's address word, second: the CDescriptor* (0: any peer of that address)
};

class CTransferModule : public CModule {
 public:
  static constexpr uint32_t kJobSlots = 5000;
  // An answer or a busy peer may keep the engine waiting this long...
  static constexpr uint32_t kAnswerTimeoutMs = 10000;
  // ...and a failed job is logged (and re-queued) at most this often.
  static constexpr uint32_t kRetryIntervalMs = 5000;

  enum State : int32_t { STATE_IDLE = 0, STATE_SENDING = 1, STATE_WAITING = 2, STATE_FAILED = 3 };

  CTransferModule();
  ~CTransferModule() override;

  // Keeps the server (for its peers, name list, log, events and clock), makes
  // the module a mother and sets up the job ring. 1 when both succeed.
  int Create(CServerSelect* server);
  // Ticks, answers of game servers, release and disconnects (see the .cpp).
  int ProcessMessage(int message, uintptr_t first, uintptr_t second, CModule* sender) override;

  // Copies the job into the ring; 0 when the ring is full.
  int PushJob(const TRANSFER_JOB& job);
  // Empties the job ring at once, stops re-queueing and, when a job is under
  // way, makes it end with an END without the file's CRC. Always 1.
  int Cancel();
  void SetRepeat(int repeat) { m_nRepeat = repeat; }

  // One step of the state machine.
  void OnTick(CModule* sender);
  // Back to idle; tells the window that the transfer ended.
  void Finish();
  // The log line of a game server's answer.
  void Report(int result, const char* address);
  // A failed job: logged, re-queued when repeating. 1 when the job was finished.
  int Retry(const TRANSFER_JOB& job);
  // Queues the packet only when nothing is pending on the peer.
  int SendIfIdle(CDescriptor* peer, const void* packet, uint32_t length);

  int GetState() const { return m_nState; }
  int GetQueuedJobs() { return m_Jobs.GetItemCount(); }
  const TRANSFER_JOB& CurrentJob() const { return m_CurrentJob; }
  uint32_t GetSentCount() const { return m_nSent; }
  int GetRepeat() const { return m_nRepeat; }

 private:
  void StopEngine();
  void ResetMembers();
  void StepIdle();
  void StepSending();
  void QueueEnd(CDescriptor* peer, uint32_t crc);
  void NewPacket();
  uint8_t* Body() { return m_Packet + kHeaderSize; }
  PACKET_HEADER* Header() { return reinterpret_cast<PACKET_HEADER*>(m_Packet); }
  void Line(const char* format, ...) __attribute__((format(printf, 2, 3)));

  int32_t m_nState = STATE_IDLE;
  int32_t m_nRepeat = 0;
  CServerSelect* m_pServer = nullptr;
  CQueue2 m_Jobs;
  char m_szHandle[16] = {};
  TRANSFER_JOB m_CurrentJob = {};
  uint32_t m_nSent = 0;
  int32_t m_bAbort = 0;
  // The job's END goes out without the file's CRC because the source file
  // changed under the transfer; its answer is reported as a failure.
  int32_t m_bSourceChanged = 0;
  uint32_t m_dwLastActivity = 0;
  uint32_t m_dwLastRetry = 0;
  bool m_bRetried = false;
  // The connection the current job's OPEN went to; answers count only from it.
  CDescriptor* m_pTarget = nullptr;
  uint8_t m_Packet[kPacketSize] = {};

  // Chunk numbers run on across files and transfers for the program's life.
  static std::atomic<uint32_t> m_nChunkCounter;
};

}  // namespace pellory

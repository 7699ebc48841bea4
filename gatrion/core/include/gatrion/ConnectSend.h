// The connection table of worker A: one host slot per connected peer (game
// server or operator tool) with its 100,000-byte receive buffer, the cutting
// of each byte stream into requests by the fixed length of each type, the
// FIFO of received requests (5,000 work items) that the login server works
// through, and the senders of every reply. All storage is allocated once by
// Init; requests are cut in place and copied once into a work item.
// Worker A only; no lock.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "gatrion/BlockEntry.h"
#include "gatrion/CertifyPacket.h"
#include "gatrion/IndexMap.h"
#include "gatrion/ReplySender.h"
#include "gatrion/WorkQueue.h"

namespace gatrion {

struct USERLIST_ENTRY;

constexpr int kMaxHosts = 1000;
constexpr int kMaxWork = 5000;
constexpr int kRecvBufferSize = 100000;
// Replies wait here until the end of the batch that produced them, then go
// out in one send; a fuller buffer goes out at once. The longest reply (a
// server list of 1,000 addresses) is 4,005 bytes. A connection's output is
// bounded by two of these: the batch with the reply sender, and the replies
// gathered behind it while that batch waits for a peer that does not read.
constexpr int kSendBufferSize = 65536;

struct HOST_SLOT {
  int32_t socket;        // 0 never used, -1 freed, else the live connection
  uint32_t address;      // network order; 0 when free
  uint32_t generation;   // raised each time the slot is handed out
  uint8_t* buffer;       // kRecvBufferSize bytes
  int32_t writePos;      // where the next received byte goes
  int32_t readPos;       // the first byte not yet cut; both are 0 once all was cut
  int32_t share;         // requests it may still cut (SetShare); negative: no bound
  uint8_t parsePending;  // bytes were left: the work queue was full, or its share was used
  uint8_t sendFailed;    // a send failed or timed out: the connection must close
  int32_t sendError;     // the Winsock code of that failure
  uint8_t* out;          // kSendBufferSize bytes of replies not yet sent
  int32_t outLen;
  uint8_t outListed;       // the slot is on the list of those with replies waiting
  uint8_t confirmWaiting;  // a login result waits among them
  uint8_t posted;          // the reply sender holds a batch of this slot that was not yet reaped
  uint8_t* spare;          // the other kSendBufferSize bytes: the batch the reply sender sends
};

class CConnectSend {
 public:
  CConnectSend();
  ~CConnectSend();
  CConnectSend(const CConnectSend&) = delete;
  CConnectSend& operator=(const CConnectSend&) = delete;

  // Allocates the slots, buffers and work items; false when memory is short.
  bool Init();

  // Registers an accepted connection; false when the socket is registered
  // already or all 1,000 slots are in use.
  bool AddHost(int socket, uint32_t address);
  // Frees the socket's slot, dropping bytes not yet parsed; false when unknown.
  bool RemoveHost(int socket);
  int FindHost(int socket) const { return m_hostMap.Find(static_cast<uint32_t>(socket)); }
  // The lowest host index whose live connection comes from the address; -1 if none.
  int FindHostByIP(uint32_t address) const;
  // The slot's address; 0 for an index outside 0..999.
  uint32_t GetHostIP(int hostIndex) const;
  const HOST_SLOT* Host(int hostIndex) const;
  // True when the work item's connection is still the one that sent it.
  bool IsCurrent(const BILLING_RECORD& record) const;

  // Receives once from the connection and queues every complete request
  // within its share (SetShare); false means the connection must be closed
  // (peer closed, receive error, framing error). While requests received
  // before wait to be cut, nothing more is received: the rest waits in the
  // socket.
  bool RecvHost(int socket);
  // The same for bytes already received (tests, fuzzing, benchmarks): copies
  // as many as the slot's buffer has room for (`taken`), as one receive
  // would, and cuts requests. False on a framing error or an unknown socket.
  bool FeedHost(int socket, const void* data, size_t len, size_t& taken);
  // Cuts, within its share, bytes that were left in the slot's buffer while
  // the work queue was full or its share was used. False on a framing error.
  bool ParsePending(int socket);
  // Hosts that still hold bytes waiting for free work items or their share.
  int PendingHosts() const { return m_pendingHosts; }
  // How many requests the slot may cut from now on (RecvHost, ParsePending);
  // each one cut counts down HOST_SLOT::share. Negative: no bound.
  void SetShare(int hostIndex, int share) {
    if (hostIndex >= 0 && hostIndex < kMaxHosts) m_hosts[hostIndex].share = share;
  }

  // The oldest queued request, null when none; ReleaseWork frees it.
  BILLING_RECORD* GetWork();
  void ReleaseWork();
  int QueuedWork() const { return m_workQueue.Pending(); }

  // Senders: each reply joins its connection's waiting replies, which
  // FlushReplies hands over in one piece. False when the reply cannot be
  // taken: a send to the connection failed already, or its output is at its
  // bound (a batch still with a peer that does not read, and kSendBufferSize
  // bytes gathered behind it; 10055). A failure is logged with the socket
  // error text and the slot is marked (HOST_SLOT::sendFailed), after which
  // sends to it fail at once until the caller closes it. Bytes and their
  // order on a connection are as if each reply had been sent on its own.
  bool SendConfirm(const BILLING_RECORD& record, int code);
  bool SendMailResult(const BILLING_RECORD& record, int code, const char* text);
  bool SendCheckResult(const BILLING_RECORD& record, int code);
  bool SendKick(const USERLIST_ENTRY& entry);
  // Type 205 needs an entry; another type with an entry sends the entry with
  // the record's key; without an entry, the type and 32 zero bytes.
  bool SendBlockReply(const BILLING_RECORD& record, uint8_t type, const BLOCK_ENTRY* entry);
  bool SendServerList(const BILLING_RECORD& record);

  // Hands the waiting replies of every connection over, one batch each;
  // failures mark their slots as above. The end of every batch of work calls
  // it. A connection whose last batch still waits for its peer keeps its
  // replies gathered (RepliesWaiting stays true) and gets them handed over
  // at the end of a pass after that batch went; the reply sender wakes its
  // owner for it (SenderFailureFd).
  void FlushReplies();
  // The same for one connection, at once: what it can hand over now; false
  // when its sends have failed.
  bool FlushHost(int hostIndex);
  bool RepliesWaiting() const { return !m_listed.empty(); }

  // A socket whose send failed (or -1): the caller closes them one by one.
  int TakeFailedSocket();

  // From now on replies go through the reply sender (ReplySender.h): on
  // `threads` threads of their own, or with 0 on the caller's thread, which
  // then watches SenderWaitFd and calls ServiceSends. Either way no send
  // waits for a peer. False when it could not be started: sends then stay
  // synchronous, each within the send time-out. Sends through a send hook
  // stay synchronous too. StopSender (or the destructor) sends what was
  // handed over, each batch within its deadline, then ends it.
  bool StartSender(int threads = 1);
  void StopSender();
  // Readable after a send on the sender failed, or a batch that replies wait
  // behind went; -1 without the sender.
  int SenderFailureFd() const { return m_sender ? m_sender->FailureFd() : -1; }
  void DrainSenderFailures() {
    if (!m_sender) return;
    m_sender->DrainFailures();
    m_senderWoke = true;  // TakeFailedSocket looks at every connection
  }
  // Sends on the caller's thread: readable while a socket that replies wait
  // for has room (-1 otherwise); milliseconds until the earliest deadline of
  // such replies (-1 when none wait); and the step that sends on and fails
  // what waited past its deadline.
  int SenderWaitFd() const { return m_sender ? m_sender->WaitFd() : -1; }
  int SenderDeadlineMs() const { return m_sender ? m_sender->NextDeadlineMs() : -1; }
  void ServiceSends() {
    if (m_sender) m_sender->Service();
  }

  // Replaces the socket send (in-memory drivers capture the replies). The
  // hook returns the bytes taken, or -1 with platform::SetLastSocketError.
  using SendHook = int (*)(void* ctx, int socket, const void* data, int len);
  void SetSendHook(SendHook hook, void* ctx) {
    m_sendHook = hook;
    m_sendCtx = ctx;
  }
  // Replies wait at most this long for a peer that does not read, from the
  // moment its socket first refused their bytes (0: no limit). Set it before
  // StartSender.
  void SetSendTimeoutMs(uint32_t ms) { m_sendTimeoutMs = ms; }
  uint32_t SendTimeoutMs() const { return m_sendTimeoutMs; }

 private:
  enum ParseResult { kParsed, kFramingError };
  ParseResult Parse(int hostIndex);
  // Moves the bytes not yet cut to the buffer's start when the room behind
  // them runs short and they are no more than the bytes already cut.
  static void MakeRoom(HOST_SLOT& h);
  // A queued, zeroed work item stamped with the host's connection; null
  // (logged) when all 5,000 are in use.
  BILLING_RECORD* NewWork(int hostIndex);
  bool SendTo(int socket, int hostIndex, const void* data, int len);
  // One send of the bytes with the one deadline; the bytes sent.
  int SendBytes(int socket, const void* data, int len);
  // The 21-byte replies: login result (2) and password-check result (10).
  bool SendCode(const BILLING_RECORD& record, uint8_t type, int code);
  void MarkFailed(int hostIndex, int error);
  bool Threaded() const { return m_sender && !m_sendHook; }
  // For a slot whose batch the reply sender is done with: takes its
  // failure; false when the slot's sends have failed (this batch or before).
  bool Reap(int hostIndex);
  // Hands the slot's waiting replies over; the slot must be idle.
  void Post(int hostIndex);
  // Room for `len` more bytes in the slot's waiting replies without waiting
  // for its peer: false (logged, marked) when there is none.
  bool RoomForReply(int hostIndex);
  // Forgets the replies waiting in the slot's buffer (they were handed over,
  // sent, or can no longer be).
  static void DropWaiting(HOST_SLOT& h);
  // Takes the failures of batches that have gone.
  void ReapGone();
  // FlushReplies with the reply sender: hands each listed slot's batch
  // over, or keeps it listed while the slot's last batch still waits.
  void PostReplies();

  CIndexMap m_hostMap;
  std::unique_ptr<HOST_SLOT[]> m_hosts;
  uint8_t* m_buffers = nullptr;
  uint8_t* m_outBuffers = nullptr;
  std::vector<int> m_listed;  // slots with replies waiting, in the order they got them
  std::vector<int> m_posted;  // slots with a batch on the reply sender not yet reaped
  std::unique_ptr<CReplySender> m_sender;
  std::unique_ptr<BILLING_RECORD[]> m_work;
  CWorkQueue m_workQueue;
  int m_pendingHosts = 0;
  int m_failedHosts = 0;
  bool m_senderWoke = false;
  SendHook m_sendHook = nullptr;
  void* m_sendCtx = nullptr;
  uint32_t m_sendTimeoutMs = 5000;
};

}  // namespace gatrion

#include "pellory/TransferModule.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "pellory/Descriptor.h"
#include "pellory/ServerSelect.h"
#include "platform/File.h"
#include "platform/Socket.h"
#include "platform/Text.h"

namespace pellory {
namespace {
std::string K(const char* utf8) { return platform::Utf8ToCp949(utf8); }

std::string Text(const char* field, size_t size) { return std::string(platform::FieldText(field, size)); }
}  // namespace

std::atomic<uint32_t> CTransferModule::m_nChunkCounter{1000};

CTransferModule::CTransferModule() = default;

CTransferModule::~CTransferModule() { m_Jobs.Destroy(); }

int CTransferModule::Create(CServerSelect* server) {
  m_pServer = server;
  if (!CreateMother(20)) return 0;
  // Destroying first lets a repeated Create start with an empty queue.
  m_Jobs.Destroy();
  return m_Jobs.Initialize(kJobSlots, sizeof(TRANSFER_JOB));
}

void CTransferModule::ResetMembers() {
  m_nState = STATE_IDLE;
  m_nRepeat = 0;
  std::memset(m_szHandle, 0, sizeof m_szHandle);
  std::memset(&m_CurrentJob, 0, sizeof m_CurrentJob);
  m_nSent = 0;
  m_bAbort = 0;
  m_bSourceChanged = 0;
  m_dwLastActivity = 0;
  m_dwLastRetry = 0;
  m_bRetried = false;
  m_pTarget = nullptr;
  std::memset(m_Packet, 0, sizeof m_Packet);
}

// Drops the queued jobs and the running one without a report or an end event.
void CTransferModule::StopEngine() {
  DestroyMother();
  m_Jobs.Destroy();
  ResetMembers();
}

int CTransferModule::ProcessMessage(int message, uintptr_t first, uintptr_t second, CModule* sender) {
  switch (message) {
    case MODULE_TICK: OnTick(sender); break;
    case MODULE_PACKET: {
      auto* peer = reinterpret_cast<CDescriptor*>(first);
      auto* h = reinterpret_cast<const PACKET_HEADER*>(second);
      if (!peer || !h) break;
      // Other codes belong to the server's own handlers and are not passed further down.
      if (h->code != MSG_FILE_OPEN && h->code != MSG_FILE_END && h->code != MSG_FILE_DATA) return 0;
      // Only the connection that the job's OPEN went to speaks for the job.
      if (m_nState == STATE_IDLE || peer != m_pTarget) break;
      if (h->code == MSG_FILE_OPEN && h->result == 0) {
        // The accepting server names the transfer in the account field; each data chunk carries
        // this handle back.
        std::memcpy(m_szHandle, h->account, sizeof m_szHandle);
        m_szHandle[15] = 0;
        m_nState = STATE_SENDING;
      } else if (h->code == MSG_FILE_OPEN || h->code == MSG_FILE_END || h->result != 0) {
        // When the source changed, the end packet was sent only to make the server drop the file,
        // so even an answer of 0 is reported as 4. Data answers with result 0 do not come here;
        // the job simply goes on.
        const int result = (h->code == MSG_FILE_END && m_bSourceChanged) ? 4 : h->result;
        Report(result, peer->GetAddressText());
        Finish();
      }
      break;
    }
    case MODULE_RELEASE: StopEngine(); return 1;
    case MODULE_DISCONNECT: {
      auto* peer = reinterpret_cast<CDescriptor*>(second);
      // Only the job whose own connection closed is aborted; other
      // connections from the same machine (an operator tool) do not count.
      if (m_nState != STATE_IDLE &&
          ((peer && peer == m_pTarget) || (!peer && first != 0 && first == m_CurrentJob.target))) {
        m_bAbort = 1;
        // The descriptor is freed after this message, so the pointer must not be kept. With it
        // null, StepSending finds no match and fails the job.
        m_pTarget = nullptr;
      }
      break;
    }
    default: break;
  }
  return CModule::ProcessMessage(message, first, second, sender);
}

int CTransferModule::PushJob(const TRANSFER_JOB& job) { return m_Jobs.Push(&job, sizeof job); }

// Empties the queue at once but only flags the running job; StepSending then ends it with a CRC of
// 0. Clearing the repeat flag keeps a failed job from being queued again.
int CTransferModule::Cancel() {
  m_Jobs.ClearAll();
  if (m_nState != STATE_IDLE) m_bAbort = 1;
  m_nRepeat = 0;
  return 1;
}

// Clears just the header and the open body. File data needs no clearing, since only the bytes read
// are sent.
void CTransferModule::NewPacket() { std::memset(m_Packet, 0, kHeaderSize + sizeof(FILE_OPEN_BODY)); }

void CTransferModule::Line(const char* format, ...) {
  char line[1200];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(line, sizeof line, format, ap);
  va_end(ap);
  if (m_pServer) m_pServer->LogLine(line);
}

void CTransferModule::QueueEnd(CDescriptor* peer, uint32_t crc) {
  NewPacket();
  Header()->code = MSG_FILE_END;
  Header()->check = crc;
  peer->QueueSend(m_Packet, kHeaderSize);
  m_nState = STATE_WAITING;
  // The answer timeout of the waiting state counts from here.
  m_dwLastActivity = m_pServer->Tick();
}

void CTransferModule::OnTick(CModule*) {
  if (!m_pServer) return;
  switch (m_nState) {
    case STATE_IDLE: StepIdle(); break;
    case STATE_SENDING: StepSending(); break;
    case STATE_WAITING:
      if (platform::TickElapsed(m_pServer->Tick(), m_dwLastActivity, kAnswerTimeoutMs + 1)) {
        m_nState = STATE_FAILED;
        m_dwLastActivity = m_pServer->Tick();
      }
      break;
    case STATE_FAILED: Retry(m_CurrentJob); break;
    default: break;
  }
}

void CTransferModule::StepIdle() {
  TRANSFER_JOB job;
  std::memset(&job, 0, sizeof job);
  if (!m_Jobs.Pull(&job, sizeof job, 1)) return;
  m_nState = STATE_WAITING;
  m_CurrentJob = job;
  // The paths are terminated in the engine's own copy, which all later steps read.
  m_CurrentJob.source[516] = m_CurrentJob.destination[516] = 0;
  m_nSent = 0;
  m_bSourceChanged = 0;
  CDescriptor* peer = m_pServer->FindGameServerPeer(job.target);
  if (!peer) {
    // The failure is handled by Retry on the next tick.
    m_nState = STATE_FAILED;
    return;
  }
  // Remembering the connection, not just the address, is what lets answers from other peers be
  // ignored.
  m_pTarget = peer;
  NewPacket();
  Header()->code = MSG_FILE_OPEN;
  Header()->length = sizeof(FILE_OPEN_BODY);
  auto* body = reinterpret_cast<FILE_OPEN_BODY*>(Body());
  std::memcpy(body->destination, m_CurrentJob.destination, sizeof body->destination);
  body->flags = job.flags;
  body->size = job.size;
  peer->QueueSend(m_Packet, kHeaderSize + sizeof(FILE_OPEN_BODY));
  TransferProgress p;
  p.stage = TRANSFER_START;
  p.source = Text(m_CurrentJob.source, sizeof m_CurrentJob.source);
  p.destination = Text(m_CurrentJob.destination, sizeof m_CurrentJob.destination);
  p.size = job.size;
  m_pServer->NotifyTransfer(p);
  m_dwLastActivity = m_pServer->Tick();
}

void CTransferModule::StepSending() {
  CDescriptor* peer = m_pServer->FindGameServerPeer(m_CurrentJob.target);
  // A new connection from the same address knows nothing of this transfer.
  if (!peer || peer != m_pTarget) {
    m_nState = STATE_FAILED;
    return;
  }
  if (m_bAbort) {
    QueueEnd(peer, 0);
    m_bAbort = 0;
    return;
  }
  if (m_nSent == m_CurrentJob.size) {
    QueueEnd(peer, m_CurrentJob.crc);
    return;
  }
  FILE* f = std::fopen(m_CurrentJob.source, "rb");
  if (!f) {
    Finish();
    return;
  }
  // A file that changed size under the transfer can never reach its size or
  // its CRC: end the transfer so that the game server drops the file.
  platform::FileStatus st;
  if (!platform::GetFileStatus(f, st) || st.size != m_CurrentJob.size) {
    std::fclose(f);
    m_bSourceChanged = 1;
    QueueEnd(peer, 0);
    return;
  }
  NewPacket();
  size_t n = 0;
  bool readOk = std::fseek(f, static_cast<long>(m_nSent), SEEK_SET) == 0;
  if (readOk) {
    n = std::fread(Body(), 1, kChunkSize, f);
    readOk = n > 0;
  }
  std::fclose(f);
  Header()->code = MSG_FILE_DATA;
  if (readOk) {
    Header()->length = static_cast<int32_t>(n);
    Header()->sequence = ++m_nChunkCounter;
    Header()->parameter = 2;
    std::memcpy(Header()->account, m_szHandle, sizeof m_szHandle);
  } else {
    n = 0;
    Header()->result = 1;
  }
  if (SendIfIdle(peer, m_Packet, kHeaderSize + static_cast<uint32_t>(n))) {
    m_dwLastActivity = m_pServer->Tick();
    m_nSent += static_cast<uint32_t>(n);
    TransferProgress p;
    p.stage = TRANSFER_PROGRESS;
    p.sent = m_nSent;
    p.size = m_CurrentJob.size;
    m_pServer->NotifyTransfer(p);
  } else if (platform::TickElapsed(m_pServer->Tick(), m_dwLastActivity, kAnswerTimeoutMs + 1)) {
    m_nState = STATE_FAILED;
  }
}

// Returns to idle for the next job. Unlike ResetMembers it keeps the repeat flag and the retry
// time. The end event goes out after success and failure alike.
void CTransferModule::Finish() {
  std::memset(m_szHandle, 0, sizeof m_szHandle);
  std::memset(&m_CurrentJob, 0, sizeof m_CurrentJob);
  m_nSent = 0;
  m_bAbort = 0;
  m_bSourceChanged = 0;
  m_pTarget = nullptr;
  m_nState = STATE_IDLE;
  if (m_pServer) {
    TransferProgress p;
    p.stage = TRANSFER_END;
    m_pServer->NotifyTransfer(p);
  }
}

void CTransferModule::Report(int result, const char* address) {
  // Control characters in the path are escaped so it cannot break the log line.
  const std::string dest = platform::EscapeControls(Text(m_CurrentJob.destination, sizeof m_CurrentJob.destination));
  switch (result) {
    case 0: Line("%s to %s %s", dest.c_str(), address, K("파일전송 성공.").c_str()); break;
    case 2: Line("%s %s %s", dest.c_str(), K("해당 폴더를 찾을수 없었습니다.").c_str(), address); break;
    case 3: Line("%s %s %s", dest.c_str(), K("현재 파일이 실행중입니다.").c_str(), address); break;
    case 4: Line("%s to %s %s", dest.c_str(), address, K("파일전송 실패.").c_str()); break;
    case 5: Line("%s %s %s", dest.c_str(), K("파일이 이미 있습니다.").c_str(), address); break;
    case 7: Line("%s %s %s", dest.c_str(), K("파일을 실행할수 없었습니다.").c_str(), address); break;
    default: break;
  }
}

// The job passed in is m_CurrentJob itself, so it must be queued again before Finish clears it.
int CTransferModule::Retry(const TRANSFER_JOB& job) {
  const uint32_t now = m_pServer->Tick();
  // The first failure is handled at once; later ones, also of other jobs, wait until
  // kRetryIntervalMs has passed since the last.
  if (m_bRetried && !platform::TickElapsed(now, m_dwLastRetry, kRetryIntervalMs)) return 0;
  m_bRetried = true;
  m_dwLastRetry = now;
  const std::string dotted = platform::InetNtoa(job.target);
  const std::string name = platform::EscapeControls(m_pServer->FindNameData(dotted.c_str()));
  const std::string dest = platform::EscapeControls(Text(job.destination, sizeof job.destination));
  Line("%s(%s) %s", name.c_str(), dotted.c_str(), K("서버 파일전송이 실패하였습니다.").c_str());
  if (m_nRepeat & 1) {
    Line("%s %s", dest.c_str(), K("재전송을 시도합니다.").c_str());
    // With a full queue the job stays in the failed state and is tried again after the interval.
    if (!PushJob(job)) {
      Line("%s %s", dest.c_str(), K("재전송이 실패하였습니다.(Overflow)").c_str());
      return 0;
    }
  }
  Finish();
  return 1;
}

// Refuses while earlier bytes are unsent, so a slow peer has at most one chunk waiting rather than
// a whole file.
int CTransferModule::SendIfIdle(CDescriptor* peer, const void* packet, uint32_t length) {
  if (!peer || peer->GetPendingSend() != 0) return 0;
  return peer->QueueSend(packet, length);
}

}  // namespace pellory

// The operators' server's log ring and the events it hands to its window.
#include "pellory/ServerSelect.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "ServerSelectInternal.h"
#include "platform/File.h"
#include "platform/Path.h"
#include "platform/Profile.h"
#include "platform/Text.h"

namespace pellory {

// ------------------------------------------------------------ events and log

void CServerSelect::Log(const char* format, ...) {
  char line[512];
  va_list ap;
  va_start(ap, format);
  // Cuts the text at 511 characters and always terminates it.
  std::vsnprintf(line, sizeof line, format, ap);
  va_end(ap);
  // Passed through "%s" because the finished line may hold percent signs from a peer, which must
  // not be read as a format again.
  m_Log.PushLine(1, "%s", line);
}

// Unlike Log, this also queues an event for the window, so the caller must hold m_Lock, which
// guards m_Events.
void CServerSelect::LogLine(const std::string& line) {
  m_Log.PushLine(1, "%s", line.c_str());
  m_Events.push_back(Event{WM_LOG_LINE, {}, line});
}

void CServerSelect::NotifyOperatorChanged() { m_Events.push_back(Event{WM_OPERATOR_CHANGED, {}, {}}); }
void CServerSelect::NotifyServerChanged() { m_Events.push_back(Event{WM_SERVER_CHANGED, {}, {}}); }
void CServerSelect::NotifyTransfer(const TransferProgress& p) {
  m_Events.push_back(Event{WM_TRANSFER_PROGRESS, p, {}});
}

void CServerSelect::FlushEvents() {
  // Held through the whole delivery, so that two threads flushing at once cannot hand over their
  // batches out of order.
  std::lock_guard<std::mutex> flush(m_FlushLock);
  std::vector<Event> events;
  IServerEvents* sink;
  {
    std::lock_guard<std::mutex> lk(m_Lock);
    // Swapping empties the queue under m_Lock; the callbacks then run without it. With no sink the
    // batch is discarded.
    events.swap(m_Events);
    sink = m_pSink;
  }
  if (!sink) return;
  for (const Event& e : events) {
    switch (e.message) {
      case WM_OPERATOR_CHANGED: sink->OnOperatorChanged(); break;
      case WM_SERVER_CHANGED: sink->OnServerChanged(); break;
      case WM_TRANSFER_PROGRESS: sink->OnTransferProgress(e.progress); break;
      case WM_LOG_LINE: sink->OnLogLine(1, e.line); break;
      default: break;
    }
  }
}

}  // namespace pellory

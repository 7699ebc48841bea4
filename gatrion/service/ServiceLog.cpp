/*
 * Sends log and debug texts either to the system log or to a file descriptor. Install chooses the
 * pair of callbacks by its flag and passes this object as their context, so the object must live
 * until Uninstall clears the sinks. On the descriptor a log text follows a line with the time,
 * while a debug text stands alone.
 */
#include "ServiceLog.h"

#include <syslog.h>

#include <cstring>
#include <ctime>

#include "gatrion/Log.h"
#include "platform/File.h"

namespace gatrion::service {
namespace {

// A log that cannot be written must not stop the service: failures are ignored.
void WriteAll(int fd, const std::string& s) { platform::WriteDescriptor(fd, s); }

std::string WithLineEnd(const char* text) {
  std::string s(text);
  if (s.empty() || s.back() != '\n') s += '\n';
  return s;
}

}  // namespace

std::string CServiceLog::PlainLines(const char* text) {
  std::time_t now = std::time(nullptr);
  char when[64];
  // The text from ctime_r ends in a line feed; the fallback keeps that line, only empty.
  if (!ctime_r(&now, when)) std::strcpy(when, "\n");
  return std::string(when) + WithLineEnd(text);
}

// The fixed "%s" keeps percent signs in the text from being read as conversions.
void CServiceLog::ToSyslog(void*, const char* text) { syslog(LOG_INFO, "%s", text); }
void CServiceLog::ToSyslogDebug(void*, const char* text) { syslog(LOG_DEBUG, "%s", text); }
void CServiceLog::ToFd(void* ctx, const char* text) {
  WriteAll(static_cast<CServiceLog*>(ctx)->m_fd, PlainLines(text));
}
void CServiceLog::ToFdDebug(void* ctx, const char* text) {
  WriteAll(static_cast<CServiceLog*>(ctx)->m_fd, WithLineEnd(text));
}

void CServiceLog::Install(const char* serviceName, bool isService) {
  if (isService) {
    openlog(serviceName, LOG_PID | LOG_NDELAY, LOG_DAEMON);
    m_syslogOpen = true;
    SetLogSink(&CServiceLog::ToSyslog, this);
    SetDebugSink(&CServiceLog::ToSyslogDebug, this);
  } else {
    SetLogSink(&CServiceLog::ToFd, this);
    SetDebugSink(&CServiceLog::ToFdDebug, this);
  }
}

void CServiceLog::Uninstall() {
  SetLogSink(nullptr);
  SetDebugSink(nullptr);
  if (m_syslogOpen) closelog();
  m_syslogOpen = false;
}

}  // namespace gatrion::service

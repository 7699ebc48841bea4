// Where the service's log lines go. As a service: the system log, under the
// service name as ident, as information messages (debug warnings at debug
// priority). As a plain process: standard error, each text preceded by a
// line with the local time in the ctime form; debug warnings go there too,
// without the time line. Both sinks keep no state between calls beyond the
// descriptor they write to, and write each call with one write, so lines of
// two threads never interleave within a call.
#pragma once
#include <string>

namespace gatrion::service {

class CServiceLog {
 public:
  // Installs this log's sinks as the service's log and debug sinks (see
  // gatrion/Log.h). `serviceName` must stay valid while they are installed.
  void Install(const char* serviceName, bool isService);
  // Restores the core's default sinks and closes the system log.
  void Uninstall();
  // Plain mode writes to this descriptor (standard error unless a test says otherwise).
  void SetOutputFd(int fd) { m_fd = fd; }

  // The two lines of plain mode for one text: "Fri Dec 18 21:55:48 2026\n" and
  // the text, given a line end when it has none.
  static std::string PlainLines(const char* text);

 private:
  static void ToSyslog(void* ctx, const char* text);
  static void ToSyslogDebug(void* ctx, const char* text);
  static void ToFd(void* ctx, const char* text);
  static void ToFdDebug(void* ctx, const char* text);

  int m_fd = 2;
  bool m_syslogOpen = false;
};

}  // namespace gatrion::service

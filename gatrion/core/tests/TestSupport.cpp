/*
 * Collects log and debug texts in memory so tests can search them. The constructor registers two
 * static callbacks with this object as their context; they append under one mutex, which the
 * queries, copies and clearing also take. TallyLines works on such a copy.
 */
#include "TestSupport.h"

#include <fstream>

namespace gatrion::test {

LogCapture::LogCapture() {
  SetLogSink(&LogCapture::OnLog, this);
  SetDebugSink(&LogCapture::OnDebug, this);
}

// The sinks hold this object's address, so they are replaced before its members go.
LogCapture::~LogCapture() {
  SetLogSink(nullptr);
  SetDebugSink(nullptr);
}

void LogCapture::OnLog(void* ctx, const char* text) {
  auto* self = static_cast<LogCapture*>(ctx);
  std::lock_guard<std::mutex> lk(self->m_mu);
  self->m_log.emplace_back(text);
}

void LogCapture::OnDebug(void* ctx, const char* text) {
  auto* self = static_cast<LogCapture*>(ctx);
  std::lock_guard<std::mutex> lk(self->m_mu);
  self->m_debug.emplace_back(text);
}

// Takes no lock itself: CountLogged does, and the mutex is not recursive.
bool LogCapture::Logged(std::string_view part) const { return CountLogged(part) > 0; }

// Counts lines, not occurrences: a line holding the text twice adds one.
int LogCapture::CountLogged(std::string_view part) const {
  std::lock_guard<std::mutex> lk(m_mu);
  int n = 0;
  for (const auto& l : m_log)
    if (l.find(part) != std::string::npos) ++n;
  return n;
}

bool LogCapture::Debugged(std::string_view part) const {
  std::lock_guard<std::mutex> lk(m_mu);
  for (const auto& l : m_debug)
    if (l.find(part) != std::string::npos) return true;
  return false;
}

std::vector<std::string> LogCapture::Lines() const {
  std::lock_guard<std::mutex> lk(m_mu);
  return m_log;
}

std::vector<std::string> LogCapture::DebugLines() const {
  std::lock_guard<std::mutex> lk(m_mu);
  return m_debug;
}

TalliedLines TallyLines(const std::vector<std::string>& lines, std::string_view line) {
  TalliedLines t;
  // No closing quote, so a prefix of the quoted line matches too.
  const std::string quoted = " more like \"" + std::string(line);
  for (const std::string& l : lines) {
    if (l.compare(0, line.size(), line) == 0) {
      ++t.written;
    } else if (l.rfind("Left out ", 0) == 0 && l.find(quoted) != std::string::npos) {
      // The number starts after the 9 characters of "Left out ": "Left out 12 more like ..." adds
      // 12 here, but 1 to counts.
      t.leftOut += std::strtol(l.c_str() + 9, nullptr, 10);
      ++t.counts;
    }
  }
  return t;
}

void LogCapture::Clear() {
  std::lock_guard<std::mutex> lk(m_mu);
  m_log.clear();
  m_debug.clear();
}

}  // namespace gatrion::test

#include "TestSupport.h"

#include <fstream>

namespace gatrion::test {

LogCapture::LogCapture() {
  SetLogSink(&LogCapture::OnLog, this);
  SetDebugSink(&LogCapture::OnDebug, this);
}

LogCapture::~LogCapture() {
  SetLogSink(nullptr);
  SetDebugSink(nullptr);
}

void LogCapture::OnLog(void* ctx, const char* text) {
  auto* self = static_cast<LogCapture*>(ctx);
  std::lock_guard<std::mutex> lk(self->mu_);
  self->log_.emplace_back(text);
}

void LogCapture::OnDebug(void* ctx, const char* text) {
  auto* self = static_cast<LogCapture*>(ctx);
  std::lock_guard<std::mutex> lk(self->mu_);
  self->debug_.emplace_back(text);
}

bool LogCapture::Logged(std::string_view part) const { return CountLogged(part) > 0; }

int LogCapture::CountLogged(std::string_view part) const {
  std::lock_guard<std::mutex> lk(mu_);
  int n = 0;
  for (const auto& l : log_)
    if (l.find(part) != std::string::npos) ++n;
  return n;
}

bool LogCapture::Debugged(std::string_view part) const {
  std::lock_guard<std::mutex> lk(mu_);
  for (const auto& l : debug_)
    if (l.find(part) != std::string::npos) return true;
  return false;
}

std::vector<std::string> LogCapture::Lines() const {
  std::lock_guard<std::mutex> lk(mu_);
  return log_;
}

void LogCapture::Clear() {
  std::lock_guard<std::mutex> lk(mu_);
  log_.clear();
  debug_.clear();
}

}  // namespace gatrion::test

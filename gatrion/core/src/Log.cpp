/*
 * Formats printf-style messages into a bounded stack buffer and passes the text to one of two
 * separately replaceable sinks, one for log events and one for debug output. Until a sink is
 * installed, or after a null one is, text goes to standard error.
 */
#include "gatrion/Log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "platform/File.h"

namespace gatrion {
namespace {

void StderrSink(void*, const char* text) { platform::WriteStandardError(text); }

struct Sink {
  std::atomic<LogSink> fn{StderrSink};
  std::atomic<void*> ctx{nullptr};
};
Sink logSink;
Sink debugSink;

void Emit(Sink& sink, const char* format, va_list ap) {
  char text[kLogTextMax + 1];
  // Longer text is cut to kLogTextMax characters and still terminated; a formatting error yields
  // an empty message.
  int n = std::vsnprintf(text, sizeof text, format, ap);
  if (n < 0) text[0] = 0;
  sink.fn.load(std::memory_order_acquire)(sink.ctx.load(std::memory_order_acquire), text);
}

void Install(Sink& sink, LogSink fn, void* ctx) {
  // The context goes in before the function, so a thread that loads the new function finds its
  // context stored.
  sink.ctx.store(ctx, std::memory_order_release);
  sink.fn.store(fn ? fn : StderrSink, std::memory_order_release);
}

}  // namespace

void SetLogSink(LogSink sink, void* ctx) { Install(logSink, sink, ctx); }
void SetDebugSink(LogSink sink, void* ctx) { Install(debugSink, sink, ctx); }

void LogEvent(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  Emit(logSink, format, ap);
  va_end(ap);
}

void DebugOutput(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  Emit(debugSink, format, ap);
  va_end(ap);
}

}  // namespace gatrion

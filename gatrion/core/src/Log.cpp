#include "gatrion/Log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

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

void Write(Sink& sink, const char* text) {
  sink.fn.load(std::memory_order_acquire)(sink.ctx.load(std::memory_order_acquire), text);
}

// One line form of one source in this thread's pass.
struct FormKey {
  Sink* sink;
  const char* format;  // the form: a line's arguments do not make it another
  LogSourceKind kind;
  int64_t id;
  bool operator==(const FormKey&) const = default;
};

struct FormKeyHash {
  size_t operator()(const FormKey& k) const {
    size_t h = std::hash<const void*>()(k.format);
    h ^= std::hash<int64_t>()(k.id) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    return h ^ (static_cast<size_t>(k.kind) << 1) ^ (k.sink == &debugSink ? 1 : 0);
  }
};

struct Tally {
  FormKey key;
  int written = 0;
  uint32_t leftOut = 0;
  std::string last;  // the first line of the last text written, quoted by the count
};

struct PassLines {
  LogSourceKind kind = LogSourceKind::kNone;
  int64_t id = 0;
  std::vector<Tally> tallies;  // in the order first logged, so the counts come out in that order
  std::unordered_map<FormKey, size_t, FormKeyHash> index;
};
thread_local PassLines pass;

// The tally of this line, or null when the line is written whatever came
// before (no source, or no memory to count in).
Tally* TallyOf(Sink& sink, const char* format) {
  if (pass.kind == LogSourceKind::kNone) return nullptr;
  FormKey key{&sink, format, pass.kind, pass.id};
  auto at = pass.index.find(key);
  if (at != pass.index.end()) return &pass.tallies[at->second];
  try {
    pass.tallies.push_back(Tally{key, 0, 0, {}});
    try {
      pass.index.emplace(key, pass.tallies.size() - 1);
    } catch (const std::bad_alloc&) {
      pass.tallies.pop_back();
      return nullptr;
    }
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return &pass.tallies.back();
}

std::string FirstLine(const char* text) {
  size_t n = std::strcspn(text, "\r\n");
  while (n > 0 && (text[n - 1] == '\t' || text[n - 1] == ' ')) --n;
  return std::string(text, n);
}

void Emit(Sink& sink, const char* format, va_list ap) {
  Tally* tally = TallyOf(sink, format);
  if (tally && tally->written >= kRepeatsPerPass) {
    ++tally->leftOut;  // not even formatted: a flood costs a count
    return;
  }
  char text[kLogTextMax + 1];
  int n = std::vsnprintf(text, sizeof text, format, ap);
  if (n < 0) text[0] = 0;
  if (tally && ++tally->written == kRepeatsPerPass) {
    try {
      tally->last = FirstLine(text);
    } catch (const std::bad_alloc&) {
      tally->last.clear();
    }
  }
  Write(sink, text);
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

LogSource::LogSource(LogSourceKind kind, int64_t id) : m_kind(pass.kind), m_id(pass.id) {
  pass.kind = kind;
  pass.id = id;
}

LogSource::~LogSource() {
  pass.kind = m_kind;
  pass.id = m_id;
}

void EndLogPass() {
  for (const Tally& t : pass.tallies) {
    if (t.leftOut == 0) continue;
    char from[32];
    if (t.key.kind == LogSourceKind::kAddress) {
      uint32_t address = static_cast<uint32_t>(t.key.id);
      uint8_t a[4];
      std::memcpy(a, &address, sizeof a);
      std::snprintf(from, sizeof from, "%d.%d.%d.%d", a[0], a[1], a[2], a[3]);
    } else {
      std::snprintf(from, sizeof from, "socket %lld", static_cast<long long>(t.key.id));
    }
    char text[kLogTextMax + 1];
    std::snprintf(text, sizeof text, "Left out %u more like \"%s\" from %s\n", t.leftOut, t.last.c_str(), from);
    Write(*t.key.sink, text);
  }
  pass.tallies.clear();
  pass.index.clear();
}

}  // namespace gatrion

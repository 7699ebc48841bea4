// The one log writer of the service. Every part of the certification
// service reports through LogEvent; the service shell decides where the lines
// go by installing a sink (system log as a service, standard error with a time
// line as a plain process). Debug warnings, which the service never writes to
// its log, go through DebugOutput to a second sink.
//
// A peer's bytes decide how often the handlers of its requests log, so the
// lines one connection causes are bounded per pass of its worker: while a
// LogSource names the connection being served, a line that it has already
// caused kRepeatsPerPass times in this pass (the same format, whatever the
// arguments) is left out and counted, and EndLogPass writes one line with
// that count for each such form. Lines logged outside a LogSource are
// written as they come.
//
// Threads: LogEvent and DebugOutput are called from worker A, worker B and
// the main thread; each call formats into a buffer of its own and calls the
// sink once with the whole text. What a pass has left out is the calling
// thread's own. The sinks themselves must be safe to call from any thread.
// Install sinks before the workers start.
#pragma once
#include <cstdint>

namespace gatrion {

// Receives one formatted text (at most kLogTextMax characters, NUL
// terminated, with whatever line ends the format gave it). `ctx` is the
// pointer given with the sink.
using LogSink = void (*)(void* ctx, const char* text);

constexpr int kLogTextMax = 1023;

// Installs the log sink; a null sink restores the default (standard error).
void SetLogSink(LogSink sink, void* ctx = nullptr);
// Installs the debug-output sink; a null sink restores the default (standard error).
void SetDebugSink(LogSink sink, void* ctx = nullptr);

// printf-style; output longer than kLogTextMax characters is cut.
void LogEvent(const char* format, ...) __attribute__((format(printf, 1, 2)));
void DebugOutput(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Times a line of one form from one source is written in one pass.
constexpr int kRepeatsPerPass = 3;

enum class LogSourceKind : uint8_t {
  kNone,
  kSocket,   // worker A: a connection, by its socket
  kAddress,  // worker B: a game server, by its address (network order)
};

// Names the source of the lines that this thread logs while it lives; the
// one it replaced comes back after it.
class LogSource {
 public:
  LogSource(LogSourceKind kind, int64_t id);
  ~LogSource();
  LogSource(const LogSource&) = delete;
  LogSource& operator=(const LogSource&) = delete;

 private:
  LogSourceKind m_kind;
  int64_t m_id;
};

// The end of this thread's pass: for every line form that a source caused
// more than kRepeatsPerPass times, one line through the same sink:
// "Left out N more like \"<the last one written>\" from socket S" (or
// "from a.b.c.d"). The next pass counts afresh. The thread that opens
// LogSources calls it at the end of each of its passes.
void EndLogPass();

}  // namespace gatrion

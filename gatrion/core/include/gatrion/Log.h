// The one log writer of the service. Every part of the certification
// service reports through LogEvent; the service shell decides where the lines
// go by installing a sink (system log as a service, standard error with a time
// line as a plain process). Debug warnings, which the service never writes to
// its log, go through DebugOutput to a second sink.
//
// Threads: LogEvent and DebugOutput are called from worker A, worker B and
// the main thread; each call formats into a buffer of its own and calls the
// sink once with the whole text. The sinks themselves must be safe to call
// from any thread. Install sinks before the workers start.
#pragma once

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

}  // namespace gatrion

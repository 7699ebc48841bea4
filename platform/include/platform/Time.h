// Clocks of the Windows programs: a 32-bit millisecond tick that wraps every
// 49.7 days (compare ticks only by unsigned difference), sleeps and local time.
// Everything here is safe to call from any thread.
#pragma once
#include <cstdint>
#include <ctime>
#include <string>

namespace platform {

// Milliseconds since an arbitrary start, from the monotonic clock; wraps at 2^32.
uint32_t GetTickCount();
// The same clock, 64 bits wide: never wraps in practice.
uint64_t GetTickCount64();
// True when at least `ms` milliseconds separate `since` from `now`, across a wrap.
inline bool TickElapsed(uint32_t now, uint32_t since, uint32_t ms) { return static_cast<uint32_t>(now - since) >= ms; }

void Sleep(uint32_t ms);

// Microseconds of the monotonic clock, for short waits by looking (no system call).
uint64_t MonotonicMicros();
// Tells the processor that this thread waits by looking (a pause hint).
inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

// A broken-down local time, as SYSTEMTIME carries it (month 1..12, dayOfWeek 0 = Sunday).
struct LocalTime {
  int year, month, day, hour, minute, second, milliseconds, dayOfWeek;
};
LocalTime GetLocalTime();
LocalTime ToLocalTime(std::time_t t);
// `t` in local time, formatted as strftime does (at most 63 bytes).
std::string FormatLocalTime(std::time_t t, const char* format);
// Seconds since 1970, as the wire and the files carry them.
uint32_t UnixTime32();

}  // namespace platform

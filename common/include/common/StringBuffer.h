// The log ring: the most recent lines of a program, each stamped with the local
// time of day, read out newest first; important lines are also appended to the
// day's log file ".\Log\YYYYMMDDFS.log". Storage is taken once at Initialize
// (N slots of S bytes, N-1 lines held) and nothing is allocated per line.
//
// Threads: PushLine and GetLog hold the lock given to Initialize (the caller
// owns it). Without a lock the ring is used from one thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "common/Queue.h"
#include "platform/Time.h"

class CStringBuffer : public CQueue2 {
 public:
  // The longest message taken; longer ones are cut on a character boundary.
  static constexpr int kMaxMessage = 245;
  // "hh:mm:ss " + message + CR LF.
  static constexpr int kMaxLine = 256;

  CStringBuffer();
  ~CStringBuffer() override;

  // Keeps the lock pointer (may be null), takes the text buffer of N x S + 1
  // bytes and the ring of N slots of S bytes. 0 when an allocation fails.
  int Initialize(uint32_t lineCount, uint32_t slotSize, std::mutex* lock);
  // Adds one line "hh:mm:ss message\r\n". The ring drops its oldest line when
  // full; a line longer than the slot is shortened but keeps its CR LF. An
  // important line is appended whole to the day's file, also when the ring
  // cannot hold it. A non-important line is skipped in show-errors-only mode.
  void PushLine(int important, const char* format, ...) __attribute__((format(printf, 3, 4)));
  // Every line held, newest first, each with its CR LF; empty text for an
  // empty ring. Valid until the next GetLog or Destroy.
  const char* GetLog();
  // Non-zero: take only important lines from now on.
  void SetShowErrorMode(int errorsOnly) { m_bShowErrorOnly = errorsOnly; }

  // Frees the slots and the text buffer.
  void Destroy() override;
  void Clean();

  // The folder of the day's files, as a Windows path (default ".\Log").
  void SetLogFolder(const std::string& windowsFolder) { m_strLogFolder = windowsFolder; }
  // The clock that stamps lines and picks the day's file (default: local time).
  void SetClock(std::function<platform::LocalTime()> clock) { m_fnClock = std::move(clock); }

 private:
  void AppendToFile(const platform::LocalTime& now, const char* line, size_t length);

  int32_t m_bShowErrorOnly;
  std::mutex* m_pLock;
  char* m_pText;
  uint32_t m_nTextSize;
  std::string m_strLogFolder;
  std::function<platform::LocalTime()> m_fnClock;
};

/*
 * Collects time-stamped log lines in a ring of slots, inherited from CQueue2, and appends the
 * important ones to a file named after the day. PushLine formats the line on its own stack, then
 * takes the caller's mutex, if one was given, for both the ring and the file. GetLog takes the
 * same mutex and joins the slots, newest first, into m_pText, which belongs to the object and is
 * rewritten by the next call.
 */
#include "common/StringBuffer.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/Path.h"
#include "platform/Text.h"

CStringBuffer::CStringBuffer() : m_strLogFolder(".\\Log") { Clean(); }

CStringBuffer::~CStringBuffer() { CStringBuffer::Destroy(); }

void CStringBuffer::Clean() {
  m_bShowErrorOnly = 0;
  m_pLock = nullptr;
  m_pText = nullptr;
  m_nTextSize = 0;
}

void CStringBuffer::Destroy() {
  CQueue2::Destroy();
  delete[] m_pText;
  m_pText = nullptr;
  m_nTextSize = 0;
}

int CStringBuffer::Initialize(uint32_t lineCount, uint32_t slotSize, std::mutex* lock) {
  Destroy();
  m_pLock = lock;
  // Computed in 64 bits so that the product cannot wrap: 65536 lines of 65536 bytes give
  // 4294967297 and are refused, where 32 bits would give 1.
  uint64_t textSize = static_cast<uint64_t>(lineCount) * slotSize + 1;
  if (textSize > UINT32_MAX) return 0;
  m_pText = new (std::nothrow) char[static_cast<size_t>(textSize)]();
  if (!m_pText) return 0;
  m_nTextSize = static_cast<uint32_t>(textSize);
  if (!CQueue2::Initialize(lineCount, slotSize)) {
    delete[] m_pText;
    m_pText = nullptr;
    m_nTextSize = 0;
    return 0;
  }
  return 1;
}

void CStringBuffer::PushLine(int important, const char* format, ...) {
  if (!important && m_bShowErrorOnly) return;
  const platform::LocalTime now = m_fnClock ? m_fnClock() : platform::GetLocalTime();

  char message[kMaxLine];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(message, sizeof message, format ? format : "", args);
  va_end(args);
  if (n < 0) return;
  // An over-long message keeps its first 245 bytes, never half a Korean character.
  size_t length = platform::Cp949CutLength(message, std::strlen(message), kMaxMessage);
  message[length] = 0;

  char line[kMaxLine + 1];
  int lineLength = std::snprintf(line, sizeof line, "%02d:%02d:%02d %s\r\n", now.hour, now.minute, now.second, message);
  if (lineLength < 0) return;
  // snprintf returns the length it wanted, not the length it wrote, so the real one is measured.
  size_t lineLen = std::strlen(line);

  std::unique_lock<std::mutex> guard;
  if (m_pLock) guard = std::unique_lock<std::mutex>(*m_pLock);

  if (m_nSize > 0 && m_nSlotSize > 0) {
    // A slot holds S-1 characters and the terminator. A longer line is cut
    // there, on a character boundary, and keeps its CR LF so that the read-out
    // still shows one line per entry.
    char held[kMaxLine + 1];
    size_t room = m_nSlotSize - 1;
    size_t heldLen = lineLen;
    if (lineLen <= room) {
      std::memcpy(held, line, lineLen);
    } else if (room >= 2) {
      // With 16-byte slots room is 15: at most 13 bytes of text, then CR LF, then the zero in the
      // sixteenth.
      heldLen = platform::Cp949CutLength(line, lineLen - 2, room - 2);
      std::memcpy(held, line, heldLen);
      held[heldLen++] = '\r';
      held[heldLen++] = '\n';
    } else {
      heldLen = room;
      std::memcpy(held, line, heldLen);
    }
    held[heldLen] = 0;
    if (!Push(held, static_cast<uint32_t>(heldLen + 1))) {
      // A refused Push is taken as a full ring: one entry is pulled out and the line is tried once
      // more.
      Pull(nullptr, 0, 1);
      Push(held, static_cast<uint32_t>(heldLen + 1));
    }
  }
  // The file gets the line as formatted, not the copy cut to the slot.
  if (important) AppendToFile(now, line, lineLen);
}

void CStringBuffer::AppendToFile(const platform::LocalTime& now, const char* line, size_t length) {
  std::string folder = platform::ToLocalPath(m_strLogFolder);
  if (!platform::MakeDirectories(folder)) return;
  char name[32];
  std::snprintf(name, sizeof name, "%04d%02d%02dFS.log", now.year, now.month, now.day);
  std::string path = platform::FindExistingNoCase(folder + "/" + name);
  // Binary append: the line's own CR LF reaches the disk as it is.
  std::FILE* f = std::fopen(path.c_str(), "ab");
  if (!f) return;
  std::fwrite(line, 1, length, f);
  std::fclose(f);
}

const char* CStringBuffer::GetLog() {
  std::unique_lock<std::mutex> guard;
  if (m_pLock) guard = std::unique_lock<std::mutex>(*m_pLock);
  if (!m_pText) {
    static const char empty[1] = {0};
    return empty;
  }
  size_t out = 0;
  if (m_nSize > 0 && m_nHead != m_nTail) {
    uint32_t k = m_nTail;
    do {
      // Steps back from the tail with wrap-around: size 4, head 2 and tail 1 visit slots 0, 3 and
      // 2.
      k = (k == 0) ? m_nSize - 1 : k - 1;
      const SLOT& slot = m_pSlots[k];
      size_t len = strnlen(reinterpret_cast<const char*>(slot.data), slot.length);
      // Leaves one byte for the terminator.
      if (out + len >= m_nTextSize) len = m_nTextSize - 1 - out;
      std::memcpy(m_pText + out, slot.data, len);
      out += len;
    } while (k != m_nHead);
  }
  m_pText[out] = 0;
  return m_pText;
}

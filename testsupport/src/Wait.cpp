/*
 * Polls a condition until it holds or a time bound is over, and reads a switch from the
 * environment.
 */
#include "testsupport/Wait.h"

#include <cstdlib>
#include <cstring>

#include "platform/Time.h"
#include "testsupport/Require.h"

namespace testsupport {

bool PollUntil(const std::function<bool()>& condition, const std::function<void()>& step, uint32_t boundMs) {
  const uint32_t start = platform::GetTickCount();
  while (!condition()) {
    // Asked once more after the bound, so a condition that came true during a slow last step still
    // counts.
    if (platform::TickElapsed(platform::GetTickCount(), start, boundMs)) return condition();
    step();
  }
  return true;
}

bool WaitUntil(const std::function<bool()>& condition, uint32_t boundMs) {
  return PollUntil(
      condition, [] { platform::Sleep(1); }, boundMs);
}

// Unset, empty and "0" mean off; any other value means on, even "false".
bool RequireAll() {
  const char* v = std::getenv("OBE_REQUIRE_ALL");
  return v && *v && std::strcmp(v, "0") != 0;
}

}  // namespace testsupport

// Waiting on a condition instead of sleeping: poll until it holds, with a
// bound so generous that it only ends a test that is already broken. No test
// asserts on how long anything took.
#pragma once
#include <cstdint>
#include <functional>

namespace testsupport {

constexpr uint32_t kWaitBoundMs = 20000;

// Polls `condition` about once a millisecond; false when the bound passed first.
bool WaitUntil(const std::function<bool()>& condition, uint32_t boundMs = kWaitBoundMs);

// Runs `step` between tries instead of sleeping (an event loop turn, a
// socket poll); false when the bound passed first.
bool PollUntil(const std::function<bool()>& condition, const std::function<void()>& step,
               uint32_t boundMs = kWaitBoundMs);

}  // namespace testsupport

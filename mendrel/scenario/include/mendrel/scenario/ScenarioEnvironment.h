// The clock and the random source the scenario engines run on. They are
// injected so that a script can be stepped on a fake clock with known random
// numbers; the system versions are what the tool runs with. The engines call
// them on the manager's thread (or a page thread under the manager's lock).
#pragma once
#include <cstdint>

#include "platform/Time.h"

namespace mendrel {

class IScenarioClock {
 public:
  virtual ~IScenarioClock() = default;
  // Milliseconds from the monotonic clock; 64 bits, so it never wraps.
  virtual uint64_t TickCount() = 0;
  // Calendar time in seconds since 1970 ("WaitTime" compares against it).
  virtual int64_t CalendarTime() = 0;
  // The local time ("GetCurrentDayTime" takes its parts from it).
  virtual platform::LocalTime LocalNow() = 0;
};

class IScenarioRandom {
 public:
  virtual ~IScenarioRandom() = default;
  virtual void Seed(uint32_t seed) = 0;
  // The next number, 0 or above.
  virtual int32_t Next() = 0;
};

// The process's clocks.
IScenarioClock& SystemScenarioClock();
// The C library's rand()/srand(): GetRadianPoint draws from the same
// generator, so seeding this seeds the scatter of created items too.
IScenarioRandom& SystemScenarioRandom();

}  // namespace mendrel

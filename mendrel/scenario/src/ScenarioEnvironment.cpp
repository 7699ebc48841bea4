/*
 * Supplies a system clock and a C library random source behind two interfaces; each accessor
 * returns a function-local static, built on its first call and shared afterwards.
 */
#include "mendrel/scenario/ScenarioEnvironment.h"

#include <cstdlib>
#include <ctime>

namespace mendrel {
namespace {

class SystemClock final : public IScenarioClock {
 public:
  uint64_t TickCount() override { return platform::GetTickCount64(); }
  int64_t CalendarTime() override { return static_cast<int64_t>(std::time(nullptr)); }
  platform::LocalTime LocalNow() override { return platform::GetLocalTime(); }
};

class CLibraryRandom final : public IScenarioRandom {
 public:
  // The generator state belongs to the C library, so seeding also affects other std::rand users.
  void Seed(uint32_t seed) override { std::srand(seed); }
  int32_t Next() override { return static_cast<int32_t>(std::rand()); }
};

}  // namespace

IScenarioClock& SystemScenarioClock() {
  static SystemClock clock;
  return clock;
}

IScenarioRandom& SystemScenarioRandom() {
  static CLibraryRandom random;
  return random;
}

}  // namespace mendrel

// Fixtures shared by the scenario tests: a fake clock and random source, an
// owner module that records output, and an engine that records its actions.
#pragma once
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "mendrel/scenario/Scenario.h"

namespace mendrel::test {

class FakeClock : public IScenarioClock {
 public:
  uint64_t ticks = 5000;
  int64_t calendar = 1700000000;
  platform::LocalTime local{2026, 12, 18, 21, 30, 45, 0, 5};
  uint64_t TickCount() override { return ticks; }
  int64_t CalendarTime() override { return calendar; }
  platform::LocalTime LocalNow() override { return local; }
};

class FakeRandom : public IScenarioRandom {
 public:
  std::deque<int32_t> next;
  uint32_t seed = 0;
  void Seed(uint32_t s) override { seed = s; }
  int32_t Next() override {
    if (next.empty()) return 0;
    int32_t v = next.front();
    next.pop_front();
    return v;
  }
};

// The engine's owner: keeps every line and question, answers questions.
class RecordingOwner : public CModule {
 public:
  std::vector<std::string> lines;
  std::vector<std::string> questions;
  std::deque<int> answers;  // answers to questions, then 0
  std::string All() const {
    std::string s;
    for (const auto& l : lines) s += l;
    return s;
  }

 protected:
  int ProcessMessage(int message, uintptr_t first, uintptr_t second, CModule* sender) override {
    const char* text = reinterpret_cast<const char*>(first);
    if (message == SCENARIO_OUTPUT_LINE) {
      lines.emplace_back(text);
      return 0;
    }
    if (message == SCENARIO_OUTPUT_QUESTION) {
      questions.emplace_back(text);
      if (answers.empty()) return 0;
      int a = answers.front();
      answers.pop_front();
      return a;
    }
    return CModule::ProcessMessage(message, first, second, sender);
  }
};

struct ActionCall {
  int32_t action;
  intptr_t object;
  intptr_t value;
  SCENARIO_SEND send;    // copy for the send actions
  SCENARIO_POINT point;  // copy when data carried a point
  std::string text;      // for the text actions
};

// The simulator with every request recorded. Answers may be forced per action.
class RecordingScenario : public CScenario {
 public:
  std::vector<ActionCall> calls;
  std::vector<std::pair<int32_t, int32_t>> forced;  // action -> answer, first match wins
  bool recordReady = false;                         // action 17 is asked every tick; skip it unless wanted

  int32_t DoAction(int32_t action, intptr_t object, intptr_t value, void* data, void* out) override {
    int32_t answer = CScenario::DoAction(action, object, value, data, out);
    if (action != ACTION_HOST_READY || recordReady) {
      ActionCall c{action, object, value, {}, {}, {}};
      if (action >= ACTION_SEND_TO_ALL && action <= ACTION_SEND_TO_PARTY && value != 0)
        std::memcpy(&c.send, reinterpret_cast<const void*>(value), sizeof(c.send));
      if (action == ACTION_SEND_MENT) c.text = reinterpret_cast<const char*>(object);
      if (action == ACTION_NPC_SAY || action == ACTION_NPC_SHOUT) c.text = reinterpret_cast<const char*>(value);
      if (data != nullptr && action != ACTION_INFO) std::memcpy(&c.point, data, sizeof(c.point));
      calls.push_back(c);
    }
    for (auto& f : forced)
      if (f.first == action) return f.second;
    return answer;
  }
  std::vector<int32_t> Actions() const {
    std::vector<int32_t> v;
    for (const auto& c : calls) v.push_back(c.action);
    return v;
  }
  void Tick() { SendMessageA(MODULE_TICK, 0, 0, nullptr); }
  void Query(SCENARIO_QUERY& q) { SendMessageA(SCENARIO_MSG_HOST_QUERY, reinterpret_cast<uintptr_t>(&q), 0, nullptr); }
};

struct Row {
  int32_t sequence;
  int32_t command;
  const char* argument;
};

inline std::vector<SCENARIO_ROW> MakeRows(const std::vector<Row>& rows) {
  std::vector<SCENARIO_ROW> out;
  for (const Row& r : rows) {
    SCENARIO_ROW s;
    std::memset(&s, 0, sizeof(s));
    s.sequence = r.sequence;
    s.command = r.command;
    std::strncpy(s.argument, r.argument, sizeof(s.argument) - 1);
    out.push_back(s);
  }
  return out;
}

// An engine plugged into a recording owner, on a fake clock.
struct Rig {
  FakeClock clock;
  FakeRandom random;
  RecordingOwner owner;
  RecordingScenario engine;
  Rig() {
    engine.SetEnvironment(&clock, &random);
    owner.CreateMother(1);
    owner.PlugIn(&engine, 0, 0, 0);
  }
  ~Rig() { owner.DestroyMother(); }
  bool Load(const std::vector<Row>& rows) {
    auto data = MakeRows(rows);
    return engine.LoadScript(data.data(), static_cast<uint32_t>(data.size() * sizeof(SCENARIO_ROW)));
  }
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) engine.Tick();
  }
};

}  // namespace mendrel::test

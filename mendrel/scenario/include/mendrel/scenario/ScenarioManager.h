// The process's scenario engines and the thread that runs them: 20 engines,
// plugged in as children when a script is loaded, ticked every 10 ms under
// the manager's lock. Output of the engines goes to the page window as copies
// (IScenarioWindow); the thread never waits for the page. The "is the NPC
// dead" question is answered from the Event-On flag that the page sets and
// the answer clears.
//
// Threads: every public operation may be called from the page's thread; each
// takes the manager's lock, which the manager's thread holds for each tick.
// Start and Shutdown belong to the thread that owns the manager; Shutdown
// waits for the thread, so it is never called while holding Lock().
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "mendrel/base/Module.h"
#include "mendrel/scenario/Scenario.h"
#include "mendrel/scenario/ScenarioEnvironment.h"

namespace mendrel {

// The window message that carries engine output to the scenario page.
constexpr uint32_t WM_SCENARIO_OUTPUT = 2028;

// What the page offers the manager's thread.
class IScenarioWindow {
 public:
  virtual ~IScenarioWindow() = default;
  // code SCENARIO_OUTPUT_LINE: text is appended to the output pane;
  // SCENARIO_OUTPUT_QUESTION: text (the engine's current argument) is shown as
  // the current line. Called on the manager's thread with its lock held: it
  // must return at once (post, don't wait) and must not call the manager.
  virtual void PostScenarioOutput(uint32_t message, uint32_t code, std::string text) = 0;
};

class CScenarioManager : public CModule {
 public:
  static constexpr int kEngineCount = 20;
  static constexpr uint32_t kTickMs = 10;
  // Answer of ProcessMessage without a window or for an unknown code.
  static constexpr int kNoWindow = 2;

  // The clock and random source of every engine; the system ones when null.
  // Not owned; they must outlive the manager.
  explicit CScenarioManager(IScenarioClock* clock = nullptr, IScenarioRandom* random = nullptr);
  // Shuts down when that has not been done.
  ~CScenarioManager() override;

  // Makes childSlots slots, keeps the window and message, seeds the random
  // source from the calendar time and starts the thread. False when the slots
  // or the thread cannot be made (nothing then runs).
  bool Start(int childSlots, IScenarioWindow* window, uint32_t message);
  // Ends the thread (waiting for its current tick), then releases every
  // engine. Safe to call twice.
  void Shutdown();
  bool IsRunning() const { return m_bRun.load(); }

  // One tick of every plugged-in engine that is not stopped, under the lock.
  // The thread calls it every kTickMs; tests may call it directly.
  void Tick();

  // Why LoadScenario refused.
  enum LoadRefusal { LOAD_OK = 0, LOAD_OCCUPIED = 1, LOAD_FAILED = 2 };
  // Plugs engine [index] in, loads and compiles the rows and names the engine.
  // Refused while engine [index] still holds rows or slot [index] is taken
  // (LOAD_OCCUPIED), and when the rows do not load or compile (LOAD_FAILED:
  // the engine's output names the row; the engine is taken out again).
  bool LoadScenario(int index, const void* rows, uint32_t length, const char* name, LoadRefusal* why = nullptr);
  // As above, with the engine's mode set before its first tick, so that a
  // script meant for only-check-parsing never runs a row for real.
  bool LoadScenario(int index, const void* rows, uint32_t length, const char* name, uint32_t mode, LoadRefusal* why);
  // Releases the first plugged-in engine with that module id; nothing when none.
  void UnloadScenario(uint32_t moduleId);

  // The page's buttons on the child in slot index: state 0 run, 1 pause,
  // 2 stop. False when the slot holds no engine.
  bool SetEngineState(int index, int state);
  // The Next button: the engine's pending delay ends at the next tick.
  bool SkipDelay(int index);
  // Mode of the engine with that description (compared without ASCII case).
  bool SetEngineMode(const char* description, uint32_t flags);
  // Evaluates an expression in the engine with that description, serialized
  // with the ticks. False when there is no such engine.
  bool Evaluate(const char* description, const char* text, int32_t* result);
  // The Event On button: the next question is answered 1, then the flag clears.
  void SetEventOn() { m_bEventOn.store(true); }
  bool IsEventOn() const { return m_bEventOn.load(); }

  // The embedded engine [index] (0..kEngineCount-1), or null. Touch it only
  // while holding Lock().
  CScenario* GetEngine(int index) { return index >= 0 && index < kEngineCount ? &m_Engines[index] : nullptr; }
  // The engine in slot index, or null.
  CScenario* GetSlotEngine(int index);
  std::unique_lock<std::mutex> Lock() { return std::unique_lock<std::mutex>(m_Lock); }

 protected:
  // Codes 1001 and 1002 from the engines (first: the text); answers as the
  // page would: 1001 the Event-On flag (then cleared), 1002 0; kNoWindow
  // without a window and for any other code.
  int ProcessMessage(int message, uintptr_t first, uintptr_t second, CModule* sender) override;

 private:
  void ScenarioThread();
  bool IsPlugged(CModule* child);

  IScenarioClock* m_pClock;
  IScenarioRandom* m_pRandom;
  std::atomic<bool> m_bRun;
  std::thread m_Thread;
  std::mutex m_Lock;
  CScenario m_Engines[kEngineCount];
  int m_nSlots;
  IScenarioWindow* m_pWindow;
  uint32_t m_dwMessage;
  std::atomic<bool> m_bEventOn;
};

}  // namespace mendrel

/*
 * Runs scenario engines on one background thread and offers the calls that load, steer and query
 * them. Start builds the slots and launches the thread, which ticks until Shutdown clears m_bRun
 * and joins it. m_Lock is held for each tick and by the calls that load, unload, steer or evaluate
 * an engine, so these run between ticks. Output comes back through ProcessMessage and goes on to
 * the window.
 */
#include "mendrel/scenario/ScenarioManager.h"

#include <system_error>

#include "platform/Time.h"

namespace mendrel {

CScenarioManager::CScenarioManager(IScenarioClock* clock, IScenarioRandom* random)
    : m_pClock(clock ? clock : &SystemScenarioClock()),
      m_pRandom(random ? random : &SystemScenarioRandom()),
      m_bRun(false),
      m_nSlots(0),
      m_pWindow(nullptr),
      m_dwMessage(WM_SCENARIO_OUTPUT),
      m_bEventOn(false) {
  for (CScenario& engine : m_Engines) engine.SetEnvironment(m_pClock, m_pRandom);
}

CScenarioManager::~CScenarioManager() { Shutdown(); }

bool CScenarioManager::Start(int childSlots, IScenarioWindow* window, uint32_t message) {
  // A thread still joinable means Start already succeeded and Shutdown has not run since.
  if (m_Thread.joinable()) return false;
  if (!CreateMother(childSlots)) return false;
  m_nSlots = childSlots;
  m_pWindow = window;
  m_dwMessage = message;
  m_pRandom->Seed(static_cast<uint32_t>(m_pClock->CalendarTime()));
  // Set before the thread exists, because ScenarioThread leaves its loop at once when it finds the
  // flag false.
  m_bRun.store(true);
  try {
    m_Thread = std::thread(&CScenarioManager::ScenarioThread, this);
  } catch (const std::system_error&) {
    m_bRun.store(false);
    DestroyMother();
    m_nSlots = 0;
    return false;
  }
  return true;
}

void CScenarioManager::Shutdown() {
  m_bRun.store(false);
  // Joined before the lock is taken: the thread needs m_Lock to finish its last tick, so waiting
  // for it with the lock held would deadlock.
  if (m_Thread.joinable()) m_Thread.join();
  std::lock_guard<std::mutex> lock(m_Lock);
  // m_nSlots is 0 after the first pass, so the destructor may follow an explicit Shutdown.
  if (m_nSlots > 0) {
    DestroyMother();
    m_nSlots = 0;
  }
}

void CScenarioManager::ScenarioThread() {
  while (m_bRun.load()) {
    Tick();
    platform::Sleep(kTickMs);
  }
}

void CScenarioManager::Tick() {
  std::lock_guard<std::mutex> lock(m_Lock);
  // Naming the base class skips the override below, which handles only the output codes.
  CModule::ProcessMessage(MODULE_TICK, 0, 0, nullptr);
}

int CScenarioManager::ProcessMessage(int message, uintptr_t first, uintptr_t second, CModule* sender) {
  if (m_pWindow == nullptr) return kNoWindow;
  const char* text = reinterpret_cast<const char*>(first);
  switch (message) {
    case SCENARIO_OUTPUT_QUESTION:
      m_pWindow->PostScenarioOutput(m_dwMessage, SCENARIO_OUTPUT_QUESTION, text ? text : "");
      // Reading and clearing in one step lets a set event answer yes to one question only.
      return m_bEventOn.exchange(false) ? 1 : 0;
    case SCENARIO_OUTPUT_LINE:
      m_pWindow->PostScenarioOutput(m_dwMessage, SCENARIO_OUTPUT_LINE, text ? text : "");
      return 0;
    default: return kNoWindow;
  }
}

bool CScenarioManager::IsPlugged(CModule* child) {
  for (int i = 0; i < m_nSlots; ++i)
    if (GetChildModule(i) == child) return true;
  return false;
}

CScenario* CScenarioManager::GetSlotEngine(int index) { return dynamic_cast<CScenario*>(GetChildModule(index)); }

bool CScenarioManager::LoadScenario(int index, const void* rows, uint32_t length, const char* name, LoadRefusal* why) {
  return LoadScenario(index, rows, length, name, 0, why);
}

bool CScenarioManager::LoadScenario(int index, const void* rows, uint32_t length, const char* name, uint32_t mode,
                                    LoadRefusal* why) {
  LoadRefusal dummy;
  LoadRefusal& reason = why ? *why : dummy;
  std::lock_guard<std::mutex> lock(m_Lock);
  CScenario* engine = GetEngine(index);
  // LOAD_OCCUPIED also covers an index that has no engine.
  if (engine == nullptr || engine->HasSourceRows() || GetChildModule(index) != nullptr || IsPlugged(engine)) {
    reason = LOAD_OCCUPIED;
    return false;
  }
  if (!PlugIn(engine, 0, 0, 0)) {
    reason = LOAD_OCCUPIED;
    return false;
  }
  if (!engine->LoadScript(rows, length)) {
    // The engine was plugged in before its script was read, so a failed load has to release it
    // again or the slot would stay taken.
    Release(engine);
    reason = LOAD_FAILED;
    return false;
  }
  // Under the lock the thread cannot tick the engine before its mode is set.
  engine->SetMode(mode);
  engine->SetDescription(name ? name : "");
  reason = LOAD_OK;
  return true;
}

void CScenarioManager::UnloadScenario(uint32_t moduleId) {
  std::lock_guard<std::mutex> lock(m_Lock);
  for (CScenario& engine : m_Engines) {
    // Engines outside the slots are in the array too, so a matching id counts only when the engine
    // is plugged in.
    if (engine.GetModuleID() == moduleId && IsPlugged(&engine)) {
      Release(&engine);
      return;
    }
  }
}

bool CScenarioManager::SetEngineState(int index, int state) {
  std::lock_guard<std::mutex> lock(m_Lock);
  CScenario* engine = GetSlotEngine(index);
  if (engine == nullptr) return false;
  switch (state) {
    case STATE_RUN: engine->Start(); break;
    case STATE_PAUSE: engine->Pause(); break;
    case STATE_STOP: engine->Stop(); break;
    default: return false;
  }
  return true;
}

bool CScenarioManager::SkipDelay(int index) {
  std::lock_guard<std::mutex> lock(m_Lock);
  CScenario* engine = GetSlotEngine(index);
  if (engine == nullptr) return false;
  engine->SkipDelay();
  return true;
}

bool CScenarioManager::SetEngineMode(const char* description, uint32_t flags) {
  std::lock_guard<std::mutex> lock(m_Lock);
  CScenario* engine = description ? dynamic_cast<CScenario*>(GetChildModule(description)) : nullptr;
  if (engine == nullptr) return false;
  engine->SetMode(flags);
  return true;
}

bool CScenarioManager::Evaluate(const char* description, const char* text, int32_t* result) {
  std::lock_guard<std::mutex> lock(m_Lock);
  CScenario* engine = description ? dynamic_cast<CScenario*>(GetChildModule(description)) : nullptr;
  if (engine == nullptr) return false;
  int32_t value = engine->Evaluate(text);
  // The caller's result is written only when an engine was found.
  if (result != nullptr) *result = value;
  return true;
}

}  // namespace mendrel

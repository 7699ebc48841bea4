#include "mendrel/base/Module.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <new>
#include <system_error>
#include <thread>

#include "common/ModuleSlots.h"
#include "platform/Time.h"

namespace mendrel {

// What a worker shares with the module that started it. The worker holds its
// own reference, so a worker that outlives its record (a child that releases
// itself from its own handler) never touches freed memory.
struct CModule::WorkerControl {
  CModule* child = nullptr;
  std::atomic<int32_t> running{0};
  std::mutex lock;
  std::condition_variable ended;
  bool finished = false;
  std::thread::id worker;  // set by the worker before its first turn
};

struct CModule::THREAD_RECORD {
  std::thread worker;
  uint32_t flags = 0;
  CModule* child = nullptr;
  std::shared_ptr<WorkerControl> control;
};

CModule::CModule() : m_nState(STATE_STOP), m_pThreads(nullptr), m_nWorkerNoticeMs(kWorkerNoticeMs) { Clean(); }

CModule::~CModule() {
  if (m_pThreads) {
    for (int k = 0; k < m_nCapacity; k++) EndWorker(m_pThreads[k]);
    delete[] m_pThreads;
  }
  JoinParkedWorkers();
  delete[] m_ppSlots;
  DestroyMessageRing();
  WaitForOwnWorker();
}

void CModule::WaitForOwnWorker() {
  std::shared_ptr<WorkerControl> control = std::move(m_pOwnWorker);
  if (!control) return;
  std::unique_lock<std::mutex> lk(control->lock);
  if (control->worker == std::this_thread::get_id()) return;
  // A module going away while its worker still runs it stops that worker
  // first, so at least the base is never left under a running worker.
  control->running = 0;
  control->ended.wait(lk, [&] { return control->finished; });
}

void CModule::JoinParkedWorkers() {
  std::vector<std::thread> parked;
  {
    std::lock_guard<std::mutex> guard(m_ParkLock);
    parked.swap(m_ParkedWorkers);
  }
  std::vector<std::thread> keep;
  for (std::thread& t : parked) {
    // The pass that runs on a parked worker itself (its child released
    // again from a handler) leaves it for the next one.
    if (t.get_id() == std::this_thread::get_id())
      keep.push_back(std::move(t));
    else
      t.join();
  }
  if (!keep.empty()) {
    std::lock_guard<std::mutex> guard(m_ParkLock);
    for (std::thread& t : keep) m_ParkedWorkers.push_back(std::move(t));
  }
}

void CModule::Clean() {
  m_nState = STATE_STOP;
  m_nCapacity = 0;
  m_pOwner = nullptr;
  m_ppSlots = nullptr;
  m_nChildCount = 0;
  m_dwItemData = 0;
  m_dwModuleID = kNoModuleId;
  m_szDescription[0] = 0;
  m_pThreads = nullptr;
}

int CModule::InitMessageRing(uint32_t size) {
  std::lock_guard<std::mutex> guard(m_RingLock);
  return m_MessageRing.Initialize(size);
}

void CModule::DestroyMessageRing() {
  std::lock_guard<std::mutex> guard(m_RingLock);
  m_MessageRing.Destroy();
}

int CModule::PushMessage(int message, uintptr_t first, uintptr_t second, CModule* sender) {
  MODULE_MESSAGE m{message, 0, first, second, sender};
  std::lock_guard<std::mutex> guard(m_RingLock);
  return m_MessageRing.Push(&m, sizeof m);
}

int CModule::PullMessage(MODULE_MESSAGE* message) {
  if (!message) return 0;
  std::lock_guard<std::mutex> guard(m_RingLock);
  return m_MessageRing.Pull(message, sizeof *message, 1);
}

int CModule::CreateMother(int n) {
  DestroyMother();
  if (n <= 0) return 0;
  if (!InitMessageRing(kMotherRingSize)) return 0;
  CModule** slots = new (std::nothrow) CModule*[static_cast<size_t>(n)]();
  THREAD_RECORD* threads = slots ? new (std::nothrow) THREAD_RECORD[static_cast<size_t>(n)] : nullptr;
  if (!slots || !threads) {
    delete[] slots;
    DestroyMessageRing();
    return 0;
  }
  m_ppSlots = slots;
  m_pThreads = threads;
  m_nCapacity = n;
  return 1;
}

// Only the tree is taken down; the module keeps its own state, owner, ID, item
// data and description. The children it takes down leave stopped, as Release
// leaves them, and without their owner, which may be deleted next.
int CModule::DestroyMother() {
  DestroyMessageRing();
  JoinParkedWorkers();
  for (int k = 0; k < m_nCapacity && m_ppSlots; k++) {
    CModule* child = m_ppSlots[k];
    if (!child || child == this) continue;
    // The worker ends first, so the child's handlers never run on two threads
    // while it leaves the tree.
    if (m_pThreads) EndWorker(m_pThreads[k]);
    m_ppSlots[k] = nullptr;
    child->Stop();
    child->SendMessageA(MODULE_RELEASE, 0, 0, this);
    child->DestroyMother();
    child->SetOwner(nullptr);
  }
  delete[] m_ppSlots;
  delete[] m_pThreads;
  m_ppSlots = nullptr;
  m_pThreads = nullptr;
  m_nCapacity = 0;
  m_nChildCount = 0;
  return 1;
}

int CModule::SlotOf(CModule* child) { return child ? common::SlotIndexOf(m_ppSlots, m_nCapacity, child) : -1; }

int CModule::PlugIn(CModule* child, uint32_t id, uintptr_t itemData, int flags) {
  JoinParkedWorkers();
  if (!child || !m_ppSlots) return 0;
  int slot = common::SlotIndexOf<CModule>(m_ppSlots, m_nCapacity, nullptr);
  if (slot < 0) return 0;
  child->SetModuleID(id);
  child->SetItemData(itemData);
  if (!child->InitMessageRing(kChildRingSize)) return 0;
  if (child->SendMessageA(MODULE_PLUGIN, 0, 0, this) != 0) return 0;
  m_ppSlots[slot] = child;
  m_nChildCount++;
  child->SetOwner(this);
  if (!(flags & MODULE_THREADED) || child == this) return 1;

  THREAD_RECORD& record = m_pThreads[slot];
  auto control = std::make_shared<WorkerControl>();
  control->child = child;
  control->running = 1;
  // The worker waits for this lock before its first turn: a child that
  // releases itself at once must find its record complete, or its worker
  // would be left running with no record to end it.
  std::unique_lock<std::mutex> setup(control->lock);
  record.flags = static_cast<uint32_t>(flags);
  record.child = child;
  record.control = control;
  // A worker of an earlier plugging may still be finishing the handler that released it.
  if (child != this) child->WaitForOwnWorker();
  child->m_pOwnWorker = control;
  try {
    record.worker = std::thread(ModuleThreadProc, control);
  } catch (const std::system_error&) {
    // Without its worker the child would never be ticked: take it out again.
    child->m_pOwnWorker.reset();
    record.control.reset();
    record.flags = 0;
    record.child = nullptr;
    setup.unlock();
    m_ppSlots[slot] = nullptr;
    m_nChildCount--;
    child->SendMessageA(MODULE_RELEASE, 0, 0, this);
    return 0;
  }
  return 1;
}

void CModule::EndWorker(THREAD_RECORD& record) {
  if (!record.control) return;
  std::shared_ptr<WorkerControl> control = std::move(record.control);
  control->running = 0;
  if (record.worker.joinable()) {
    if (record.worker.get_id() == std::this_thread::get_id()) {
      // The child releases itself from its own handler: the worker sees the
      // cleared flag when the handler returns and ends; the mother's next
      // pass joins it, and the child's destruction waits for it.
      std::lock_guard<std::mutex> guard(m_ParkLock);
      m_ParkedWorkers.push_back(std::move(record.worker));
    } else {
      uint32_t waited = 0;
      std::unique_lock<std::mutex> lk(control->lock);
      while (!control->finished) {
        if (control->ended.wait_for(lk, std::chrono::milliseconds(m_nWorkerNoticeMs),
                                    [&] { return control->finished; }))
          break;
        waited += m_nWorkerNoticeMs;
        lk.unlock();
        OnWorkerSlow(record.child, waited);
        lk.lock();
      }
      lk.unlock();
      record.worker.join();
    }
  }
  record.flags = 0;
  record.child = nullptr;
}

void CModule::OnWorkerSlow(CModule* child, uint32_t waitedMs) {
  std::fprintf(stderr, "#Notice: worker of module \"%s\" has not ended after %u ms; still waiting\n",
               child ? child->GetDescription() : "", waitedMs);
}

int CModule::Release(CModule* child) {
  JoinParkedWorkers();
  if (!child) return 0;
  child->Stop();
  int slot = SlotOf(child);
  if (slot < 0) {
    child->DestroyMessageRing();
    return 0;
  }
  m_nChildCount--;
  if (m_pThreads) EndWorker(m_pThreads[slot]);
  m_ppSlots[slot] = nullptr;
  if (child != this) child->SendMessageA(MODULE_RELEASE, 0, 0, this);
  child->DestroyMessageRing();
  return 1;
}

int CModule::ProcessMessage(int message, uintptr_t first, uintptr_t second, CModule* sender) {
  if (message == MODULE_PLUGIN) return 0;
  if (!m_ppSlots) return 1;
  for (int k = 0; k < m_nCapacity; k++) {
    CModule* child = m_ppSlots[k];
    if (!child || child == this || child->IsStop()) continue;
    if (message == MODULE_TICK && m_pThreads && m_pThreads[k].control) continue;
    child->SendMessageA(message, first, second, sender);
  }
  return 0;
}

int CModule::SendMessageA(int message, uintptr_t first, uintptr_t second, CModule* sender) {
  return ProcessMessage(message, first, second, sender);
}

int CModule::IsThreaded(int index) {
  if (!m_pThreads || index < 0 || index >= m_nCapacity) return 0;
  return m_pThreads[index].control ? 1 : 0;
}

CModule* CModule::GetChildModule(int index) { return common::SlotModule(m_ppSlots, m_nCapacity, index); }

CModule* CModule::GetChildModule(const char* text) {
  return common::SlotModuleByDescription(m_ppSlots, m_nCapacity, text);
}

void CModule::SetDescription(const char* text) {
  common::CopyDescription(m_szDescription, sizeof m_szDescription, text);
}

// Delivers the child's queued messages; ticks it back to back while it runs
// and its ring is empty; idles in 10 ms sleeps while it is paused or stopped.
void CModule::ModuleThreadProc(std::shared_ptr<WorkerControl> control) {
  // Held by PlugIn until the thread record is complete.
  {
    std::lock_guard<std::mutex> ready(control->lock);
    control->worker = std::this_thread::get_id();
  }
  CModule* child = control->child;
  MODULE_MESSAGE m;
  while (control->running) {
    if (child->PullMessage(&m)) {
      child->SendMessageA(m.nMessage, m.first, m.second, m.pSender);
    } else if (!child->IsRun()) {
      platform::Sleep(10);
    } else {
      child->SendMessageA(MODULE_TICK, 0, 0, nullptr);
      std::this_thread::yield();
    }
  }
  std::lock_guard<std::mutex> lk(control->lock);
  control->finished = true;
  control->ended.notify_all();
}

}  // namespace mendrel

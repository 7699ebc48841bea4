// The operator tool's module tree. As the library's CModule, plus a message
// ring per module and children that may run on a worker thread of their own:
// a child plugged in with flag MODULE_THREADED gets a worker that delivers the
// messages of the child's ring to it and ticks it when the ring is empty.
//
// Threads: the tree itself (slots, PlugIn, Release, CreateMother) belongs to
// the thread that built it. A threaded child's handlers run on its worker
// while its owner runs on its own thread; nothing here serializes the two, so
// such a child guards what it shares. The message ring and the state may be
// used from any thread. Release and DestroyMother wait for a child's worker to
// end before its ring is freed. A child that releases itself from its own
// handler cannot wait for the worker it runs on: the mother's next Release,
// PlugIn or DestroyMother (or its destruction) joins that worker, and only
// then may the creator delete the child. Plugged in again before that, the
// child first waits for its old worker to leave it.
//
// The tree does not own its children; the creator deletes them, after taking
// them out of the tree.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "common/Module.h"  // MODULE_TICK, MODULE_PLUGIN, MODULE_RELEASE
#include "mendrel/base/Queue.h"

namespace mendrel {

class CModule;

// One entry of a module's message ring.
struct MODULE_MESSAGE {
  int32_t nMessage;
  uint32_t reserved;
  uintptr_t first;
  uintptr_t second;
  CModule* pSender;
};

class CModule {
 public:
  enum { STATE_RUN = 0, STATE_PAUSE = 1, STATE_STOP = 2 };
  // PlugIn flags.
  enum { MODULE_THREADED = 1 };
  static constexpr uint32_t kNoModuleId = 0xFFFFFFFFu;
  static constexpr int kDescriptionSize = 256;
  // Bytes of a mother's own ring and of the ring every plugged-in child gets.
  static constexpr uint32_t kMotherRingSize = 8192;
  static constexpr uint32_t kChildRingSize = 8191;
  // How long Release waits for a worker before it says so (it keeps waiting).
  static constexpr uint32_t kWorkerNoticeMs = 60000;

  // Created stopped.
  CModule();
  // Ends the workers of threaded children (no messages are sent: children may
  // be gone already) and frees the ring and the slots.
  virtual ~CModule();

  CModule(const CModule&) = delete;
  CModule& operator=(const CModule&) = delete;

  // Takes the old subtree down, then gives the module its ring of
  // kMotherRingSize bytes and n free slots. 0 when n <= 0 or out of memory.
  int CreateMother(int n);
  // Ends every threaded child's worker, sends MODULE_RELEASE to every child
  // (not to the module itself), takes each child's subtree down, frees the
  // module's ring and slots and cleans it. Always 1.
  int DestroyMother();
  // Gives the child a ring of kChildRingSize bytes and asks it with
  // MODULE_PLUGIN; on acceptance puts it into the first free slot and, with
  // MODULE_THREADED in flags, starts its worker. 0 when the child is null,
  // there are no slots or none is free, the child refuses (it keeps id and
  // itemData), or its worker cannot be started (it is then taken out again
  // with MODULE_RELEASE).
  int PlugIn(CModule* child, uint32_t id, uintptr_t itemData, int flags = 0);
  // Stops the child; when it is in a slot, ends its worker (waiting as long as
  // it takes), frees the slot, sends MODULE_RELEASE (unless it is this module)
  // and frees the child's ring: 1. A child in no slot still loses its ring: 0.
  int Release(CModule* child);

  // Delivers a message to this module at once, on the calling thread.
  int SendMessageA(int message, uintptr_t first, uintptr_t second, CModule* sender);
  // Queues a message on this module's ring, for its worker (or whoever pulls).
  // 0 when the module has no ring or the ring is full. Any thread.
  int PushMessage(int message, uintptr_t first, uintptr_t second, CModule* sender);
  // Takes the oldest message of this module's ring; 0 when empty. Any thread.
  int PullMessage(MODULE_MESSAGE* message);
  // (Re)creates this module's ring of size bytes; 0 when out of memory.
  int InitMessageRing(uint32_t size);
  void DestroyMessageRing();

  CModule* GetChildModule(int index);
  CModule* GetChildModule(const char* text);  // ASCII case folded

  void SetDescription(const char* text);  // keeps at most 255 characters
  const char* GetDescription() { return m_szDescription; }

  void Start() { m_nState = STATE_RUN; }
  void Pause() { m_nState = STATE_PAUSE; }
  void Stop() { m_nState = STATE_STOP; }
  int IsRun() { return m_nState == STATE_RUN; }
  int IsPause() { return m_nState == STATE_PAUSE; }
  int IsStop() { return m_nState == STATE_STOP; }

  int GetChildCount() { return m_nChildCount; }
  uint32_t GetModuleID() { return m_dwModuleID; }
  CModule* GetOwner() { return m_pOwner; }
  void SetOwner(CModule* owner) { m_pOwner = owner; }
  uintptr_t GetItemData() { return m_dwItemData; }
  void SetItemData(uintptr_t data) { m_dwItemData = data; }

  // 1 when the child in slot index runs on a worker thread of its own.
  int IsThreaded(int index);

 protected:
  // Base handling: MODULE_PLUGIN is accepted (0) and not forwarded. Otherwise
  // 1 when the module has no slots; else forwards to every child that is not
  // stopped and not this module (MODULE_TICK not to a threaded child, whose
  // worker ticks it) and returns 0.
  virtual int ProcessMessage(int message, uintptr_t first, uintptr_t second, CModule* sender);
  void SetModuleID(uint32_t id) { m_dwModuleID = id; }
  void Clean();

  // Called on the releasing thread each time a worker has not ended within the
  // notice interval; the wait goes on. The default writes a line to stderr.
  virtual void OnWorkerSlow(CModule* child, uint32_t waitedMs);
  // Test hook: the notice interval (kWorkerNoticeMs by default).
  void SetWorkerNoticeInterval(uint32_t ms) { m_nWorkerNoticeMs = ms; }

 private:
  struct WorkerControl;
  struct THREAD_RECORD;
  static void ModuleThreadProc(std::shared_ptr<WorkerControl> control);
  void EndWorker(THREAD_RECORD& record);
  // Joins the workers of children that released themselves from their handlers.
  void JoinParkedWorkers();
  // Waits until the worker that ran this module (if any) has left it.
  void WaitForOwnWorker();
  int SlotOf(CModule* child);

  std::atomic<int32_t> m_nState;
  int32_t m_nCapacity;
  CModule* m_pOwner;
  CModule** m_ppSlots;
  int32_t m_nChildCount;
  uintptr_t m_dwItemData;
  uint32_t m_dwModuleID;
  char m_szDescription[kDescriptionSize];
  THREAD_RECORD* m_pThreads;
  uint32_t m_nWorkerNoticeMs;
  std::mutex m_RingLock;  // guards m_MessageRing between pushers and pullers
  CQueue3 m_MessageRing;
  std::shared_ptr<WorkerControl> m_pOwnWorker;  // the worker this module runs on when threaded
  std::mutex m_ParkLock;                        // guards m_ParkedWorkers
  std::vector<std::thread> m_ParkedWorkers;     // of self-released children, joined later
};

}  // namespace mendrel

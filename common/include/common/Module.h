// A node of a tree of cooperating modules that talk by messages. A module made
// a mother (CreateMother) has a fixed number of child slots; children plugged
// into them receive what their owner forwards. A message is a synchronous call
// of the virtual ProcessMessage; subclasses handle their own numbers and pass
// the rest to the base version.
//
// The tree does not own its children: plugging in and releasing never creates
// or deletes a module; the creator deletes it. No threads and no lock: a
// message runs on the thread that sends it, and a tree is used from one thread
// at a time.
#pragma once
#include <cstdint>

// Message numbers of the tree itself; every other number belongs to the
// subclasses and passes through unchanged.
enum {
  MODULE_TICK = 3,     // one step of periodic work; forwarded like any message
  MODULE_PLUGIN = 5,   // to a child about to be attached: non-zero refuses
  MODULE_RELEASE = 6,  // to a child leaving the tree: drop what you hold for the owner
};

class CModule {
 public:
  enum { STATE_RUN = 0, STATE_PAUSE = 1, STATE_STOP = 2 };
  static constexpr uint32_t kNoModuleId = 0xFFFFFFFFu;
  static constexpr int kDescriptionSize = 256;

  CModule();
  // Frees the slots without sending anything (children may be gone already).
  virtual ~CModule();

  CModule(const CModule&) = delete;
  CModule& operator=(const CModule&) = delete;

  // Takes the old subtree down, then gives the module n free slots. 0 when
  // n <= 0 or out of memory (no slots then).
  int CreateMother(int n);
  // Sends MODULE_RELEASE to every child, takes each child's subtree down with
  // its own DestroyMother, frees the slots and cleans the module. Always 1.
  int DestroyMother();
  // Puts the child into the first free slot after it accepts MODULE_PLUGIN.
  // The child gets id and itemData even when it refuses. 0 when child is null
  // or this module, there are no slots, none is free, or the child refuses.
  // flags are ignored here (the operator tool's tree uses them).
  int PlugIn(CModule* child, uint32_t id, uintptr_t itemData, int flags = 0);
  // Frees the child's slot and sends it MODULE_RELEASE; the child's owner
  // pointer is left as it was. 0 when the child is in no slot.
  int Release(CModule* child);

  // Delivers a message to this module at once; returns its answer.
  int SendMessageA(int message, uintptr_t first, uintptr_t second, CModule* sender);

  // The module in slot index; null for a free slot or an index out of range.
  CModule* GetChildModule(int index);
  // First child (slot order) whose description equals text, ASCII case folded.
  CModule* GetChildModule(const char* text);

  // Keeps at most 255 characters.
  void SetDescription(const char* text);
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

 protected:
  // Base handling: 1 when the module has no slots; otherwise forwards the
  // message unchanged (same sender) to every child that is not stopped, in
  // slot order, ignores their answers and returns 0.
  virtual int ProcessMessage(int message, uintptr_t first, uintptr_t second, CModule* sender);
  void SetModuleID(uint32_t id) { m_dwModuleID = id; }
  void Clean();

  int32_t m_nState;
  int32_t m_nCapacity;
  CModule* m_pOwner;
  CModule** m_ppSlots;
  int32_t m_nChildCount;
  uintptr_t m_dwItemData;
  uint32_t m_dwModuleID;
  char m_szDescription[kDescriptionSize];
};

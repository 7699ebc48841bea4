#include "common/Module.h"

#include <new>

#include "common/ModuleSlots.h"

CModule::CModule() {
  Clean();
  m_nState = STATE_RUN;
}

CModule::~CModule() { delete[] m_ppSlots; }

void CModule::Clean() {
  m_nState = STATE_RUN;
  m_nCapacity = 0;
  m_pOwner = nullptr;
  m_ppSlots = nullptr;
  m_nChildCount = 0;
  m_dwItemData = 0;
  m_dwModuleID = kNoModuleId;
  m_szDescription[0] = 0;
}

int CModule::CreateMother(int n) {
  DestroyMother();
  if (n <= 0) return 0;
  CModule** slots = new (std::nothrow) CModule*[static_cast<size_t>(n)]();
  if (!slots) return 0;
  m_ppSlots = slots;
  m_nCapacity = n;
  return 1;
}

// Only the tree is taken down: the module keeps its own state, owner, ID,
// item data and description, so that CreateMother (which starts here) does not
// wipe what was set up before it. The children it takes down are out of every
// tree afterwards and lose their owner, which may be deleted next.
int CModule::DestroyMother() {
  for (int k = 0; k < m_nCapacity && m_ppSlots; k++) {
    CModule* child = m_ppSlots[k];
    if (!child) continue;
    m_ppSlots[k] = nullptr;
    child->SendMessageA(MODULE_RELEASE, 0, 0, this);
    child->DestroyMother();
    child->SetOwner(nullptr);
  }
  delete[] m_ppSlots;
  m_ppSlots = nullptr;
  m_nCapacity = 0;
  m_nChildCount = 0;
  return 1;
}

int CModule::PlugIn(CModule* child, uint32_t id, uintptr_t itemData, int flags) {
  // A module in its own slot would forward every message to itself forever.
  if (!child || child == this || !m_ppSlots) return 0;
  int slot = common::SlotIndexOf<CModule>(m_ppSlots, m_nCapacity, nullptr);
  if (slot < 0) return 0;
  child->SetModuleID(id);
  child->SetItemData(itemData);
  if (child->SendMessageA(MODULE_PLUGIN, 0, 0, this) != 0) return 0;
  m_ppSlots[slot] = child;
  m_nChildCount++;
  child->SetOwner(this);
  return 1;
}

int CModule::Release(CModule* child) {
  int slot = child ? common::SlotIndexOf(m_ppSlots, m_nCapacity, child) : -1;
  if (slot < 0) return 0;
  m_nChildCount--;
  child->SendMessageA(MODULE_RELEASE, 0, 0, this);
  m_ppSlots[slot] = nullptr;
  return 1;
}

int CModule::ProcessMessage(int message, uintptr_t first, uintptr_t second, CModule* sender) {
  if (!m_ppSlots) return 1;
  for (int k = 0; k < m_nCapacity; k++) {
    CModule* child = m_ppSlots[k];
    if (child && !child->IsStop()) child->SendMessageA(message, first, second, sender);
  }
  return 0;
}

int CModule::SendMessageA(int message, uintptr_t first, uintptr_t second, CModule* sender) {
  return ProcessMessage(message, first, second, sender);
}

CModule* CModule::GetChildModule(int index) { return common::SlotModule(m_ppSlots, m_nCapacity, index); }

CModule* CModule::GetChildModule(const char* text) {
  return common::SlotModuleByDescription(m_ppSlots, m_nCapacity, text);
}

void CModule::SetDescription(const char* text) {
  common::CopyDescription(m_szDescription, sizeof m_szDescription, text);
}

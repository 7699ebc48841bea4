#include "mendrel/data/Table.h"

#include <cstring>

namespace mendrel {

namespace {
// The tool's files carry a 4-byte header before their base items and skills,
// and no blocks after the skills.
constexpr uint32_t kItemHeader = 4;
constexpr uint32_t kSkillHeader = 4;
}  // namespace

CTable::CTable() : ::CTable(Layout{kItemHeader, sizeof(BASEITEM), kSkillHeader, sizeof(SSkill), false, true, true}) {
  m_GrowthList.Initialize(0, 0);
}

CTable::~CTable() { FreeRecords(m_GrowthList); }

int CTable::LoadGrowthTable(const char* path) {
  FreeRecords(m_GrowthList);
  if (!path) return 0;
  return LoadRecords(m_GrowthList, path, 0, sizeof(GROWTHINFO), false);
}

OPTIONS* CTable::GetOption(int id) { return const_cast<OPTIONS*>(FindOptionRecord(static_cast<int16_t>(id))); }

int CTable::FindItem(int id, BASEITEM* out) {
  const void* r = FindItemRecord(id);
  if (!r) return 0;
  if (out) std::memcpy(out, r, sizeof *out);
  return 1;
}

int CTable::FindSkill(int id, SSkill* out) {
  const void* r = FindSkillRecord(id);
  if (!r) return 0;
  if (out) std::memcpy(out, r, sizeof *out);
  return 1;
}

}  // namespace mendrel

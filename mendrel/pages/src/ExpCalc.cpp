/*
 * Turns a percentage of a level into an experience amount, recomputed whenever the chosen line or
 * the percentage changes.
 */
#include "mendrel/pages/ExpCalc.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "mendrel/pages/TableRecords.h"

namespace mendrel::pages {

int CExpCalc::Open(int level) {
  m_nLevel = level;
  m_Levels.clear();
  m_nLine = -1;
  for (EXPINFO* e : ListRecords<EXPINFO>(m_Table.m_ExpList)) {
    // The first record with the level wins; without one the line stays -1.
    if (e->level == level && m_nLine < 0) m_nLine = static_cast<int>(m_Levels.size());
    m_Levels.push_back(e->level);
  }
  Recompute();
  return m_nLine;
}

bool CExpCalc::SetPercent(const std::string& text) {
  size_t b = text.find_first_not_of(" \t");
  if (b == std::string::npos) return false;
  errno = 0;
  char* end = nullptr;
  double v = std::strtod(text.c_str() + b, &end);
  while (end && (*end == ' ' || *end == '\t')) ++end;
  // The whole text must be one finite number: "12.5 " passes, "12x" does not, and a refusal keeps
  // the former percentage.
  if (errno == ERANGE || !end || *end != 0 || !std::isfinite(v)) return false;
  m_dPercent = v;
  Recompute();
  return true;
}

void CExpCalc::SelectLine(int line) {
  m_nLine = line >= 0 && line < static_cast<int>(m_Levels.size()) ? line : -1;
  Recompute();
}

double CExpCalc::Compute(int level, double percent) {
  double high = m_Table.GetLevelToExp(level);
  // If the table gives 1000 for the level and 600 for the one below, 25 percent is 400 * 25 * 0.01
  // = 100. Level 0 is its own lower bound and gives 0.
  double low = level - 1 < 0 ? m_Table.GetLevelToExp(0) : m_Table.GetLevelToExp(level - 1);
  return (high - low) * percent * 0.01;
}

void CExpCalc::Recompute() {
  // Without a chosen line the amounts looked up are those of no level: 0.
  m_dExp = m_nLine < 0 ? 0.0 : Compute(m_Levels[m_nLine], m_dPercent);
}

}  // namespace mendrel::pages

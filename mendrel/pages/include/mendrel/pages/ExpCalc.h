// "Calc Percent of Exp per Level" (window: CDlgExpCalc): a percentage of one
// level's experience span turned into an amount of experience, for the base
// info page to add. The amount follows both the percentage and the chosen
// level. User-interface thread only.
#pragma once
#include <string>
#include <vector>

#include "mendrel/data/Table.h"

namespace mendrel::pages {

class CExpCalc {
 public:
  explicit CExpCalc(CTable& table) : m_Table(table) {}

  // Opening: one line per record of the exp table, in table order; returns
  // the index of the line of `level` (-1 when the table has none).
  int Open(int level);
  const std::vector<int>& Levels() const { return m_Levels; }
  // The percentage text or the chosen line changed: recomputes. A text that
  // is not a number is refused (false) and leaves the amount as it was.
  bool SetPercent(const std::string& text);
  void SelectLine(int line);
  double Experience() const { return m_dExp; }
  double Percent() const { return m_dPercent; }
  int SelectedLine() const { return m_nLine; }
  // The amount for a level and percentage: the level's span (its experience
  // less that of the level below, 0 below level 1) times percent / 100.
  double Compute(int level, double percent);

  int m_nLevel = 0;

 private:
  void Recompute();

  CTable& m_Table;
  std::vector<int> m_Levels;
  int m_nLine = -1;
  double m_dPercent = 0.0;
  double m_dExp = 0.0;
};

}  // namespace mendrel::pages

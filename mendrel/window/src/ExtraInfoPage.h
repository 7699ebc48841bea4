// The character sheet's "Extra Info" page (CPageExtra): the apprentices,
// skills and friends of the record shown, over pages::CExtraInfo. For
// Editors and Directors a right click on a list opens its menu ("Insert",
// "Delete", "Export", "Import"), whose commands act on that list.
// User-interface thread only.
#pragma once
#include <QMenu>
#include <QTreeWidget>
#include <QWidget>

#include "mendrel/pages/ExtraInfo.h"

namespace mendrel::window {

class CPageExtra : public QWidget {
 public:
  CPageExtra(pages::CExtraInfo& logic, QWidget* parent = nullptr);

  // Refills the lists from the logic's rows.
  void ShowRows();
  // The menu of a list (mode 1 apprentices, 2 friends, 3 skills) as a right
  // click opens it; null below level 3. The caller runs or shows it.
  QMenu* MenuFor(int mode);
  // The command of a menu entry on the list of that mode.
  void Run(int mode, const QString& command);

  QTreeWidget* apprentices;
  QTreeWidget* friends;
  QTreeWidget* skills;

 private:
  QTreeWidget* ListOf(int mode) const;
  pages::CExtraInfo& m_logic;
  QMenu* m_menu = nullptr;
};

}  // namespace mendrel::window

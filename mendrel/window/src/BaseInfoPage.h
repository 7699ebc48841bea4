// The character sheet's "User Info" page (CPageUserBase): one control per
// base field of the character record, over pages::CBaseInfo. A typed value
// is handed to the logic when its control loses the focus or Enter is
// pressed; a value the field cannot hold is refused there with a message
// and the control shows the earlier value again. User-interface thread only.
#pragma once
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>
#include <map>

#include "mendrel/pages/CharSheet.h"

namespace mendrel::window {

class CPageUserBase : public QWidget {
 public:
  CPageUserBase(pages::CCharSheet& sheet, QWidget* parent = nullptr);

  // Shows the logic's values.
  void ShowValues();
  // Hands every control's text to the logic; false (after saying why) when
  // one is refused.
  bool CommitEdits();

  QLineEdit* Edit(int control) const;
  QComboBox* classList;
  QComboBox* zoneList;
  QPushButton* accountButton;
  QPushButton* guildButton;
  QPushButton* unionButton;
  QPushButton* expButton;
  QPushButton* percent;
  QPushButton* initQuest;

 private:
  bool Accept(int control);
  void OnExpPercent();

  pages::CCharSheet& m_sheet;
  std::map<int, QLineEdit*> m_edits;
  bool m_showing = false;
  bool m_refusing = false;
};

}  // namespace mendrel::window

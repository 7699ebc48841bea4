// The main window's form: the logged-in operators (list 1000) and the log
// ring shown in "Ouput Viewer", newest line first, refreshed every second
// unless "Lock View" is ticked.
#pragma once
#include <QWidget>

namespace pellory {
class CServerSelect;
}
class QTreeWidget;
class QPlainTextEdit;
class QCheckBox;
class QTimer;

namespace pellory::window {

class CPelloryView : public QWidget {
 public:
  CPelloryView(QWidget* parent, CServerSelect& server);
  void RefreshOperators();
  // Timer 1: the log text from the ring, unless the view is locked.
  void OnTimer();
  void OnLockView();

  QTreeWidget* m_pOperators;
  QPlainTextEdit* m_pLog;
  QCheckBox* m_pLockView;
  QTimer* m_pTimer;
  int m_bViewLock = 0;

 private:
  CServerSelect& m_Server;
};

}  // namespace pellory::window

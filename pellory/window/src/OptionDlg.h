// "Option": the operator table and the version-check option, edited on the
// console. Insert, Edit and Delete save at once; the option is saved only by
// "Save And Close". Modal, on the user-interface thread.
#pragma once
#include <QDialog>

namespace pellory {
class CServerSelect;
}
class QTreeWidget;
class QCheckBox;
class QPushButton;

namespace pellory::window {

class COptionDlg : public QDialog {
 public:
  COptionDlg(QWidget* parent, CServerSelect& server);
  void RefreshList();
  void OnInsert();
  void OnEdit();
  void OnDelete();
  void OnSaveAndClose();

  QTreeWidget* m_pList;
  QCheckBox* m_pVersionCheck;
  QPushButton* m_pInsert;
  QPushButton* m_pEdit;
  QPushButton* m_pDelete;
  QPushButton* m_pSaveAndClose;

 private:
  CServerSelect& m_Server;
};

}  // namespace pellory::window

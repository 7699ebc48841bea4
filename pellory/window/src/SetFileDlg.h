// "Set File": the files to push, each with its destination path on the game
// servers. Accepts files dropped onto it. Modal; edits the caller's list.
#pragma once
#include <QDialog>
#include <QStringList>
#include <vector>

#include "pellory/Protocol.h"

class QTreeWidget;
class QCheckBox;
class QLabel;

namespace pellory::window {

class CSetFileDlg : public QDialog {
 public:
  CSetFileDlg(QWidget* parent, std::vector<TRANSFER_JOB>& files, int execute, int overright);
  void RefreshList();
  void OnInsert();
  void OnDelete();
  // Files dropped or chosen: asks for the folder, then appends one job each.
  void AddFiles(const QStringList& paths);

  QTreeWidget* m_pList;
  QCheckBox* m_pOverright;
  QCheckBox* m_pExecute;
  QCheckBox* m_pRepeat;
  QLabel* m_pCount;
  int m_nExecute, m_nOverright, m_nRepeat = 1;
  uint32_t m_nCount = 0;

 public:
  void accept() override;

 protected:
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dropEvent(QDropEvent* e) override;

 private:
  std::vector<TRANSFER_JOB>& m_Files;
};

}  // namespace pellory::window

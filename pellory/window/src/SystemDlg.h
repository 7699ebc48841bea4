// "System": the game servers of "ServerInfo.ini" with their connection state,
// and the Reboot, Abort and Transfer commands. Modeless, created hidden at
// start-up; "Cancel" hides it. Owns the transfer file list.
#pragma once
#include <QDialog>
#include <vector>

#include "pellory/Protocol.h"

namespace pellory {
class CServerSelect;
}
class QTreeWidget;
class QPushButton;

namespace pellory::window {

class CSystemDlg : public QDialog {
 public:
  CSystemDlg(QWidget* parent, CServerSelect& server);
  // Refills the rows in name-list order (overwriting them in place after the first fill).
  void RefreshServers();
  void OnColumnClick(int column);
  void OnReboot();
  void OnAbort();
  void OnTransfer();
  // The address word of each selected row, in row order (0: not connected).
  std::vector<uint32_t> SelectedWords() const;

  QTreeWidget* m_pList;
  QPushButton* m_pReboot;
  QPushButton* m_pAbort;
  QPushButton* m_pTransfer;
  std::vector<TRANSFER_JOB> m_FileList;
  int m_nExecute = 0;
  int m_nOverright = 0;

 private:
  CServerSelect& m_Server;
};

}  // namespace pellory::window

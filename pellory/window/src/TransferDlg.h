// "Transfer": the progress of the file being pushed. Modeless, created
// hidden; shown when a transfer starts and hidden when it ends. Cancel asks
// the engine to stop; the dialog stays until the engine says it ended.
#pragma once
#include <QDialog>

#include "pellory/ServerEvents.h"

namespace pellory {
class CServerSelect;
}
class QProgressBar;
class QLineEdit;
class QLabel;

namespace pellory::window {

class CTransferDlg : public QDialog {
 public:
  CTransferDlg(QWidget* parent, CServerSelect& server);
  void OnProgress(const TransferProgress& p);

  QProgressBar* m_pProgress;
  QLineEdit* m_pSource;
  QLineEdit* m_pDestination;
  QLabel* m_pCount;

 public:
  void reject() override;  // Cancel and Escape

 private:
  CServerSelect& m_Server;
  uint32_t m_nSize = 0;
};

}  // namespace pellory::window

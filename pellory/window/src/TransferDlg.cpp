/*
 * Follows one transfer through its start, progress and end stages, which the main frame hands over
 * on the user-interface thread. Start resets the bar and shows the window, and end hides it.
 */
#include "TransferDlg.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <climits>

#include "ConsoleLogic.h"
#include "pellory/ServerSelect.h"
#include "platform/Text.h"

namespace pellory::window {

namespace {
// QProgressBar counts in int: sizes above INT_MAX are shown in scale.
int Scaled(uint32_t v, uint32_t size) {
  // Small sizes, 0 included, pass unscaled, so the division below never meets a zero size.
  if (size <= static_cast<uint32_t>(INT_MAX)) return static_cast<int>(v);
  // The product needs 64 bits. With 3,000,000,000 of 4,000,000,000 bytes sent, the bar gets
  // 1,610,612,735, three quarters of INT_MAX.
  return static_cast<int>(static_cast<uint64_t>(v) * INT_MAX / size);
}
}  // namespace

CTransferDlg::CTransferDlg(QWidget* parent, CServerSelect& server) : QDialog(parent), m_Server(server) {
  setWindowTitle("Transfer");
  auto* form = new QFormLayout(this);
  m_pProgress = new QProgressBar(this);
  m_pSource = new QLineEdit(this);
  m_pSource->setReadOnly(true);
  m_pDestination = new QLineEdit(this);
  m_pDestination->setReadOnly(true);
  m_pCount = new QLabel(this);
  auto* overright = new QCheckBox("Overright", this);
  auto* execute = new QCheckBox("Execute", this);
  overright->setEnabled(false);
  execute->setEnabled(false);
  auto* cancel = new QPushButton("Cancel", this);
  form->addRow(m_pProgress);
  form->addRow("Source", m_pSource);
  form->addRow("Destination", m_pDestination);
  form->addRow(m_pCount);
  form->addRow(overright, execute);
  form->addRow(cancel);
  setMinimumWidth(420);
  connect(cancel, &QPushButton::clicked, this, &CTransferDlg::reject);
}

void CTransferDlg::OnProgress(const TransferProgress& p) {
  switch (p.stage) {
    case TRANSFER_START:
      m_nSize = p.size;
      // The maximum is scaled like the values: the size itself, or INT_MAX for larger files. A
      // size of 0 gives an empty range, which Qt draws as a busy bar.
      m_pProgress->setRange(0, Scaled(p.size, p.size));
      m_pProgress->setValue(0);
      m_pSource->setText(QString::fromStdString(p.source));
      m_pDestination->setText(QString::fromStdString(platform::Cp949ToUtf8(p.destination)));
      m_pCount->setText(QString::fromStdString(console::ProgressText(0, p.size)));
      show();
      break;
    case TRANSFER_PROGRESS:
      m_pProgress->setValue(Scaled(p.sent, p.size));
      m_pCount->setText(QString::fromStdString(console::ProgressText(p.sent, p.size)));
      break;
    case TRANSFER_END: hide(); break;
    default: break;
  }
}

// The base class is deliberately not called, as it would hide the window at once. The title bar's
// close button comes here too, through QDialog's close handling.
void CTransferDlg::reject() { m_Server.CancelTransfer(); }

}  // namespace pellory::window

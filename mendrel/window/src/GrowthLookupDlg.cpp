/*
 * Looks up a growth item by server and serial and shows the answer as text. The constructor fills
 * the server list from the lookup logic, and each click on Make passes the three entries to that
 * logic and displays its result. The dialog stays open after a lookup, so several can be run in a
 * row; only cancelling closes it.
 */
#include "GrowthLookupDlg.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "ItemBufferDlg.h"

namespace mendrel::window {

CDlgGrowthFind::CDlgGrowthFind(QWidget* parent, pages::CToolState& state) : QDialog(parent), m_Lookup(state) {
  setWindowTitle("Account Make");
  auto* grid = new QGridLayout(this);
  auto* serverLabel = new QLabel("&Server", this);
  m_pServer = new QComboBox(this);
  // Editable, so a server outside the list can be typed in; OnMake() therefore reads the text and
  // not the index.
  m_pServer->setEditable(true);
  m_pServer->setAccessibleName("Server");
  serverLabel->setBuddy(m_pServer);
  for (const std::string& s : m_Lookup.Servers()) m_pServer->addItem(QString::fromStdString(s));
  if (m_pServer->count()) m_pServer->setCurrentIndex(0);
  auto* serialLabel = new QLabel("Item Serial", this);
  m_pSerialCount = new QLineEdit("0", this);
  m_pSerialCount->setAccessibleName("Item Serial count");
  serialLabel->setBuddy(m_pSerialCount);
  m_pSerialTime = new QLineEdit("0", this);
  m_pSerialTime->setAccessibleName("Item Serial time");
  m_pResult = itemui::ReadOnlyText("Result", this);
  m_pMake = itemui::Button("Make", this);
  m_pMake->setDefault(true);
  m_pCancel = itemui::Button("Cancel", this);
  grid->addWidget(serverLabel, 0, 0);
  grid->addWidget(m_pServer, 0, 1, 1, 2);
  grid->addWidget(serialLabel, 1, 0);
  grid->addWidget(m_pSerialCount, 1, 1);
  grid->addWidget(m_pSerialTime, 1, 2);
  grid->addWidget(m_pResult, 2, 0, 1, 3);
  grid->addWidget(m_pMake, 0, 3);
  grid->addWidget(m_pCancel, 1, 3);
  setTabOrder(m_pServer, m_pSerialCount);
  setTabOrder(m_pSerialCount, m_pSerialTime);
  setTabOrder(m_pSerialTime, m_pResult);
  setTabOrder(m_pResult, m_pMake);
  setTabOrder(m_pMake, m_pCancel);
  connect(m_pMake, &QPushButton::clicked, this, [this] { OnMake(); });
  connect(m_pCancel, &QPushButton::clicked, this, &QDialog::reject);
  resize(420, 220);
}

void CDlgGrowthFind::OnMake() {
  // The entries go over as raw text, the serial count before the serial time, and no number is
  // parsed here.
  m_Lookup.Make(m_pServer->currentText().toStdString(), m_pSerialCount->text().toStdString(),
                m_pSerialTime->text().toStdString());
  // The result is shown whatever the outcome, so it replaces the text of the lookup before.
  itemui::SetText(m_pResult, m_Lookup.Result());
}

}  // namespace mendrel::window

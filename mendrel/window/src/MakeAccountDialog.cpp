/*
 * Builds the account dialog's widgets and carries their texts into the logic object. The
 * constructor lays out the controls, has the logic prepare its server list, fills the combo from
 * it and then wires the buttons. A press of Make copies both fields into the logic before its
 * handler runs; the logic reaches back through one callback, which switches the Make button on and
 * off.
 */
#include "MakeAccountDialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>

#include "AccountPage.h"

namespace mendrel::window {

CDlgAccountMake::CDlgAccountMake(QWidget* parent) : QDialog(parent) {
  setObjectName("AccountMakeDialog");
  setWindowTitle("Account Make");
  server = new QComboBox;
  server->setEditable(true);
  // A typed name stays in the edit field: Enter does not add it to the entries the logic supplied.
  server->setInsertPolicy(QComboBox::NoInsert);
  account = new QLineEdit;
  account->setValidator(new CAccountNameValidator(account));
  make = new QPushButton("Make");
  make->setAccessibleName("Make");
  make->setDefault(true);
  make->setAutoDefault(true);
  cancel = new QPushButton("Cancel");
  cancel->setAccessibleName("Cancel");
  auto* serverLabel = new QLabel("&Server");
  serverLabel->setBuddy(server);
  server->setAccessibleName("Server");
  auto* accountLabel = new QLabel("&Account");
  accountLabel->setBuddy(account);
  account->setAccessibleName("Account");
  auto* grid = new QGridLayout(this);
  grid->addWidget(serverLabel, 0, 0);
  grid->addWidget(server, 0, 1);
  grid->addWidget(accountLabel, 1, 0);
  grid->addWidget(account, 1, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(make);
  buttons->addWidget(cancel);
  grid->addLayout(buttons, 2, 0, 1, 2);
  setTabOrder(server, account);
  setTabOrder(account, make);
  setTabOrder(make, cancel);
  resize(320, 130);

  // enableMake is still unset while Init runs, so the button starts out enabled.
  m_logic.Init();
  for (const auto& s : m_logic.servers) server->addItem(QString::fromStdString(s));
  if (server->count() > 0) server->setCurrentIndex(0);
  m_logic.enableMake = [this](bool on) { make->setEnabled(on); };
  connect(make, &QPushButton::clicked, this, [this] { OnMake(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void CDlgAccountMake::OnMake() {
  // currentText is what the edit field shows, so a typed name counts as much as a picked one.
  m_logic.serverText = server->currentText().toStdString();
  m_logic.account = account->text().toStdString();
  m_logic.OnMake();
}

}  // namespace mendrel::window

/*
 * Asks for an account and a password in a modal dialog and passes them to the login logic, whose
 * status text it shows after each attempt. Run resets the fields and must be used instead of a
 * bare exec, since the same dialog object can be opened again. OnConnect closes the dialog only on
 * success; a failed attempt leaves it open with an empty password field.
 */
#include "DlgLogin.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <string>

#include "mendrel/client/RequestJob.h"

namespace mendrel::window {

CDlgLogin::CDlgLogin(QWidget* owner, pages::CToolState& state) : QDialog(owner), m_Logic(state) {
  setWindowTitle("Login");
  setModal(true);
  auto* grid = new QGridLayout(this);
  m_pInstruction = new QLabel(pages::CDlgLoginLogic::kInstruction, this);
  m_pInstruction->setWordWrap(true);
  grid->addWidget(m_pInstruction, 0, 0, 1, 3);

  auto* accountLabel = new QLabel("FS &Account", this);
  m_pAccount = new QLineEdit(this);
  m_pAccount->setAccessibleName("FS Account");
  accountLabel->setBuddy(m_pAccount);
  auto* passwordLabel = new QLabel("FS &Password", this);
  m_pPassword = new QLineEdit(this);
  m_pPassword->setAccessibleName("FS Password");
  m_pPassword->setEchoMode(QLineEdit::Password);
  passwordLabel->setBuddy(m_pPassword);
  grid->addWidget(accountLabel, 1, 0);
  grid->addWidget(m_pAccount, 1, 1, 1, 2);
  grid->addWidget(passwordLabel, 2, 0);
  grid->addWidget(m_pPassword, 2, 1, 1, 2);

  m_pStatus = new QLineEdit(this);
  m_pStatus->setReadOnly(true);
  m_pStatus->setAccessibleName("Status");
  // Keeps the read-only status line out of the Tab order and from taking focus on a click.
  m_pStatus->setFocusPolicy(Qt::NoFocus);
  grid->addWidget(m_pStatus, 3, 0, 1, 3);

  auto* buttons = new QHBoxLayout;
  m_pConnect = new QPushButton("&Connect", this);
  m_pConnect->setAccessibleName("Connect");
  m_pConnect->setDefault(true);
  m_pCancel = new QPushButton("Cancel", this);
  m_pCancel->setAccessibleName("Cancel");
  m_pMinimize = new QPushButton("_", this);
  m_pMinimize->setAccessibleName("Minimize");
  m_pMinimize->setToolTip("Minimize");
  m_pMinimize->setFixedWidth(32);
  buttons->addStretch();
  buttons->addWidget(m_pConnect);
  buttons->addWidget(m_pCancel);
  buttons->addWidget(m_pMinimize);
  grid->addLayout(buttons, 4, 0, 1, 3);

  setTabOrder(m_pAccount, m_pPassword);
  setTabOrder(m_pPassword, m_pConnect);
  setTabOrder(m_pConnect, m_pCancel);
  setTabOrder(m_pCancel, m_pMinimize);

  connect(m_pConnect, &QPushButton::clicked, this, [this] { OnConnect(); });
  connect(m_pCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(m_pMinimize, &QPushButton::clicked, this, [this] {
    // Minimizes the owner rather than this dialog; without an owner the button does nothing.
    if (QWidget* w = parentWidget()) w->showMinimized();
  });
  // The owner comes back whenever the application is switched to or from
  // while the dialog is up.
  connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState) {
    if (!isVisible()) return;
    if (QWidget* w = parentWidget(); w && w->isMinimized()) w->showNormal();
  });
  setMinimumWidth(380);
}

// The account comes from the logic, so it is offered again, while the password is cleared. Connect
// is enabled anew and the focus starts in the account field.
int CDlgLogin::Run() {
  m_pAccount->setText(QString::fromStdString(m_Logic.Account()));
  m_pPassword->clear();
  m_pStatus->setText(QString::fromStdString(m_Logic.Status()));
  m_pConnect->setEnabled(true);
  m_pAccount->setFocus();
  return exec();
}

void CDlgLogin::OnConnect() {
  std::string account = m_pAccount->text().toStdString();
  QString typed = m_pPassword->text();
  std::string password = typed.toStdString();
  // The field's own copy goes first; then the UTF-16 copy.
  m_pPassword->clear();
  // The size is in bytes: each UTF-16 unit takes two, so 8 units mean 16 bytes. An empty string is
  // skipped, as it has nothing to wipe.
  if (!typed.isEmpty()) WipeBytes(typed.data(), static_cast<size_t>(typed.size()) * sizeof(QChar));
  m_pStatus->clear();
  // Disabled until the attempt returns, so a second click cannot start another one inside it.
  m_pConnect->setEnabled(false);
  int ok = m_Logic.Connect(account, password);
  m_pConnect->setEnabled(true);
  m_pStatus->setText(QString::fromStdString(m_Logic.Status()));
  if (ok) {
    // Shows the account as the logic holds it after the login, which need not be the text as
    // typed.
    m_pAccount->setText(QString::fromStdString(m_Logic.Account()));
    accept();
  }
}

}  // namespace mendrel::window

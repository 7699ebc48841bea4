// The login dialog: "FS Account", "FS Password" (masked), the status of the
// last attempt, Connect, Cancel and "_" (minimises the main frame). Its
// decisions are CDlgLoginLogic's. A member of the main frame: the account of
// the last login is offered again, the password never. The password's copies
// are wiped once the request is out. User-interface thread only.
#pragma once
#include <QDialog>

#include "mendrel/pages/DlgLogin.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace mendrel::window {

class CDlgLogin : public QDialog {
 public:
  CDlgLogin(QWidget* owner, pages::CToolState& state);
  // Opens it modally (password cleared); Accepted after a login.
  int Run();

  QLineEdit* Account() const { return m_pAccount; }
  QLineEdit* Password() const { return m_pPassword; }
  QLineEdit* Status() const { return m_pStatus; }
  QPushButton* ConnectButton() const { return m_pConnect; }
  QPushButton* CancelButton() const { return m_pCancel; }
  QPushButton* MinimizeButton() const { return m_pMinimize; }
  QLabel* Instruction() const { return m_pInstruction; }

 private:
  void OnConnect();

  pages::CDlgLoginLogic m_Logic;
  QLabel* m_pInstruction;
  QLineEdit* m_pAccount;
  QLineEdit* m_pPassword;
  QLineEdit* m_pStatus;
  QPushButton* m_pConnect;
  QPushButton* m_pCancel;
  QPushButton* m_pMinimize;
};

}  // namespace mendrel::window

// The "Account Make" dialog: a game server (a sorted combo that also takes a
// typed name) and an account name; "Make" creates the account on that server
// unless it exists there, and the dialog stays open for the next one until
// "Cancel". Thin widgets over CAccountMakeLogic. User-interface thread only.
#pragma once
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>

#include "mendrel/pages/AccountPage.h"

namespace mendrel::window {

class CDlgAccountMake : public QDialog {
 public:
  explicit CDlgAccountMake(QWidget* parent = nullptr);
  pages::CAccountMakeLogic& Logic() { return m_logic; }
  void OnMake();

  QComboBox* server;
  QLineEdit* account;
  QPushButton* make;
  QPushButton* cancel;

 private:
  pages::CAccountMakeLogic m_logic;
};

}  // namespace mendrel::window

// "Edit Operator": account, level, password with its confirmation, name and
// descriptor of one operator record. Modal, on the user-interface thread.
#pragma once
#include <QDialog>

#include "ConsoleLogic.h"

class QLineEdit;
class QComboBox;

namespace pellory::window {

class CEditOperatorDlg : public QDialog {
 public:
  // `emptyKeepsPassword`: editing an existing operator, whose stored password
  // is never shown; both password fields left empty keep it.
  CEditOperatorDlg(QWidget* parent, const console::EditorFields& initial, bool passwordEditable,
                   bool emptyKeepsPassword);
  const console::EditorFields& Fields() const { return m_Fields; }

  QLineEdit* m_pAccount;
  QComboBox* m_pLevel;
  QLineEdit* m_pPassword;
  QLineEdit* m_pRefirm;
  QLineEdit* m_pName;
  QLineEdit* m_pDescriptor;

 public:
  void accept() override;

 private:
  console::EditorFields m_Fields;
  bool m_bPasswordEditable;
  bool m_bEmptyKeepsPassword;
};

}  // namespace pellory::window

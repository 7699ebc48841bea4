// The Director page ("Director") and its operator editor ("Operator
// Editor"): the operators and the admitted addresses of the operators'
// server, for operators of level 4. Thin over CDirectorPageLogic; the lists
// are loaded each time the page is shown.
// User-interface thread only.
#pragma once
#include <QDialog>

#include "ToolPage.h"
#include "mendrel/pages/DirectorPage.h"

class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTreeWidget;

namespace mendrel::window {

class CDlgOperator : public QDialog {
 public:
  CDlgOperator(QWidget* parent, pages::CDlgOperatorLogic& logic);

  QLineEdit* Account() const { return m_pAccount; }
  QLineEdit* Password() const { return m_pPassword; }
  QLineEdit* Confirmation() const { return m_pConfirmation; }
  QLineEdit* UserName() const { return m_pUserName; }
  QLineEdit* Descriptor() const { return m_pDescriptor; }
  QComboBox* Level() const { return m_pLevel; }
  QPushButton* ApplyButton() const { return m_pApply; }

 private:
  void OnApply();

  pages::CDlgOperatorLogic& m_Logic;
  QLineEdit *m_pAccount, *m_pPassword, *m_pConfirmation, *m_pUserName, *m_pDescriptor;
  QComboBox* m_pLevel;
  QPushButton* m_pApply;
};

class CDirectorPage : public CToolPage {
 public:
  explicit CDirectorPage(QWidget* parent);
  QString Title() const override { return "Director"; }

  // Shows the logic's lists.
  void Refresh();
  pages::CDirectorPageLogic& Logic() { return m_Logic; }

  QTreeWidget* Operators() const { return m_pOperators; }
  QListWidget* Addresses() const { return m_pAddresses; }
  QLineEdit* AddressField() const { return m_pAddress; }
  QPushButton *m_pInsert, *m_pEdit, *m_pDelete, *m_pLoadList;
  QPushButton *m_pInsertAddress, *m_pDeleteAddress, *m_pLoadAddr;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  // Runs a command with its button disabled meanwhile, then shows the lists.
  void Run(QPushButton* button, const std::function<void()>& command);
  int SelectedRow() const;

  pages::CDirectorPageLogic m_Logic;
  QTreeWidget* m_pOperators;
  QListWidget* m_pAddresses;
  QLineEdit* m_pAddress;
  bool m_bLoadPending = false;
};

}  // namespace mendrel::window

// The two input dialogs over their logic (pages/InputDlg.h):
//   CDlgInput   "Input Dialog": prompt, one text, a status line; "Insert", "Cancel"
//   CDlgInput2  no caption: prompt, one whole number; "OK"
// User-interface thread only.
#pragma once
#include <QDialog>

#include "mendrel/pages/InputDlg.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace mendrel::window {

class CDlgInput : public QDialog {
 public:
  CDlgInput(QWidget* parent, pages::CInputText& input);
  void accept() override;

  QLabel* m_pPrompt;
  QLineEdit* m_pInput;
  QLineEdit* m_pStatus;
  QPushButton *m_pInsert, *m_pCancel;

 private:
  pages::CInputText& m_Input;
};

class CDlgInput2 : public QDialog {
 public:
  CDlgInput2(QWidget* parent, pages::CInputNumber& input);
  void accept() override;

  QPlainTextEdit* m_pPrompt;
  QLineEdit* m_pNumber;
  QLabel* m_pWhy;
  QPushButton* m_pOk;

 private:
  pages::CInputNumber& m_Input;
};

}  // namespace mendrel::window

// The "Union" dialog: thin widgets over CDlgUnionLogic, run modally by the
// guild and castle pages. The record is fetched before the dialog shows; a
// failed fetch ends it at once, as Cancel. User-interface thread only.
#pragma once
#include <QDialog>
#include <QPlainTextEdit>
#include <QPushButton>

#include "mendrel/pages/UnionDialog.h"

namespace mendrel::window {

class CDlgUnion : public QDialog {
 public:
  explicit CDlgUnion(QWidget* parent = nullptr);
  pages::CDlgUnionLogic& Logic() { return m_logic; }
  // Fetches the record (SetTarget first) and shows the values; false when
  // the fetch failed and the dialog must not open.
  bool Prepare();
  // Prepare, then the modal run: QDialog::Accepted after a broadcast.
  int Run();

  QPlainTextEdit* text;
  QPushButton* broadcast;
  QPushButton* insert;
  QPushButton* remove;
  QPushButton* close;

 private:
  void ShowValues();
  pages::CDlgUnionLogic m_logic;
};

}  // namespace mendrel::window

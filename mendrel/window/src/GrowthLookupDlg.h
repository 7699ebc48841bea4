// The growth item lookup over its logic (pages/GrowthLookup.h); its caption
// is the one its resource carries, "Account Make". Opened modally from the
// frame's menu entry "Find Growth". User-interface thread only.
#pragma once
#include <QDialog>

#include "mendrel/pages/GrowthLookup.h"

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace mendrel::window {

class CDlgGrowthFind : public QDialog {
 public:
  CDlgGrowthFind(QWidget* parent, pages::CToolState& state);
  void OnMake();

  QComboBox* m_pServer;
  QLineEdit *m_pSerialCount, *m_pSerialTime;
  QPlainTextEdit* m_pResult;
  QPushButton *m_pMake, *m_pCancel;

 private:
  pages::CGrowthLookup m_Lookup;
};

}  // namespace mendrel::window

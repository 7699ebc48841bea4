// The item creation wizard's dialogs over their logic (pages/ItemWizard.h):
//   CDlgItemList    the item picker, "Item Creation Wizard"
//   CDlgItemOption  the option page, "Item Creation Wizard"
//   CDlgItemWizard  the growth page, "Item Creation Wizard"
// and CQtWizardDialogs, which runs them (and the amount input, InputDlgs.h)
// modally for the wizard. Each dialog ends with the wizard's result: 1 for
// "&Create"/"Next", 2 for "Cancel(&X)", 6 for "&Next" of the picker and
// "&Prev"/"Prev". User-interface thread only.
#pragma once
#include <QDialog>

#include "mendrel/pages/ItemWizard.h"

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTreeWidget;

namespace mendrel::window {

class CDlgItemList : public QDialog {
 public:
  CDlgItemList(QWidget* parent, pages::CItemPicker& picker);
  void reject() override { done(pages::WIZARD_CANCEL); }
  void FillRows();

  QLineEdit* m_pSearch;
  QRadioButton *m_pByName, *m_pById;
  QPushButton *m_pFind, *m_pSearchOn, *m_pNext, *m_pCreate, *m_pCancel;
  QTreeWidget* m_pList;
  QPlainTextEdit* m_pInfo;

 private:
  void SelectRow(int row);
  pages::CItemPicker& m_Picker;
};

class CDlgItemOption : public QDialog {
 public:
  CDlgItemOption(QWidget* parent, pages::CItemOptions& options);
  void reject() override { done(pages::WIZARD_CANCEL); }
  void FillOffered();
  void FillChosen();

  QTreeWidget* m_pOffered;
  QLineEdit* m_pSearch;
  QPushButton *m_pSearchOn, *m_pInsert, *m_pDelete;
  QListWidget* m_pChosen;
  QComboBox* m_pValue;
  QPlainTextEdit* m_pInfo;
  QRadioButton *m_pMinimum, *m_pAverage, *m_pMaximum;
  QComboBox *m_pGrade, *m_pColor;
  QPushButton *m_pPrev, *m_pCreate, *m_pCancel;

 private:
  void OnChosen();
  pages::CItemOptions& m_Options;
  bool m_bFilling = false;
};

class CDlgItemWizard : public QDialog {
 public:
  CDlgItemWizard(QWidget* parent, pages::CGrowthOptions& growth);
  void reject() override { done(pages::WIZARD_CANCEL); }
  void Refresh();

  QLabel *m_pBiteId, *m_pItemName;
  QLineEdit *m_pLevel, *m_pName, *m_pExp, *m_pHp, *m_pSleepTime, *m_pRemoveTime;
  QRadioButton *m_pGentle, *m_pImmoral;
  QComboBox* m_pCandidates;
  QPushButton *m_pNextOption, *m_pPrevOption;
  QTreeWidget* m_pChosen;
  QPushButton *m_pPrev, *m_pNext, *m_pCancel;

 private:
  pages::CGrowthOptions& m_Growth;
};

// Runs the wizard's dialogs modally over `parent`. A test may look at each
// dialog through the hook before it runs (and drive it from a timer).
class CQtWizardDialogs : public pages::IItemWizardDialogs {
 public:
  explicit CQtWizardDialogs(QWidget* parent) : m_pParent(parent) {}
  int RunPicker(pages::CItemPicker& picker) override;
  int RunOptions(pages::CItemOptions& options) override;
  int RunGrowth(pages::CGrowthOptions& growth) override;
  int RunAmount(pages::CInputNumber& amount) override;

 private:
  QWidget* m_pParent;
};

}  // namespace mendrel::window

// "Find Item" over its logic (pages/FindItem.h): searches the list of the
// inventory page that owns it, and leaves the row it found selected, marked
// and in view. User-interface thread only.
#pragma once
#include <QDialog>

#include "mendrel/pages/FindItem.h"

class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace mendrel::window {

class CPageInvenData;

class CDlgFindItem : public QDialog {
 public:
  CDlgFindItem(QWidget* parent, pages::CFindItem& find);
  // The inventory page whose list it searches.
  void SetList(CPageInvenData* page) { m_pPage = page; }
  void OnFindNext();

  QLineEdit *m_pItemId, *m_pSerialTime, *m_pSerialCount;
  QPushButton *m_pFindNext, *m_pCancel;

 private:
  pages::CFindItem& m_Find;
  CPageInvenData* m_pPage = nullptr;
};

}  // namespace mendrel::window

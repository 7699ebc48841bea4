// The character sheet (CSheetView): the "User Info", "Item Info" and
// "Extra Info" pages over the working character record, nested in the
// character page. User-interface thread only.
#pragma once
#include <QTabWidget>

#include "BaseInfoPage.h"
#include "ExtraInfoPage.h"
#include "InventoryPageWidget.h"
#include "mendrel/pages/CharSheet.h"

namespace mendrel::window {

class CSheetView : public QTabWidget {
 public:
  CSheetView(pages::CCharSheet& sheet, QWidget* parent = nullptr);
  ~CSheetView() override;

  // Shows the record the logic last took, on every page.
  void ShowPages();

  CPageUserBase* base;
  CPageInvenData* inventory;
  CPageExtra* extra;

 private:
  pages::CCharSheet& m_sheet;
};

}  // namespace mendrel::window

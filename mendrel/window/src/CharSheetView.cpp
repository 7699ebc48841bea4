#include "CharSheetView.h"

#include <QLabel>
#include <QVBoxLayout>

namespace mendrel::window {

CSheetView::CSheetView(pages::CCharSheet& sheet, QWidget* parent) : QTabWidget(parent), sheet_(sheet) {
  setObjectName("CharacterSheet");
  setAccessibleName("Character sheet");
  base = new CPageUserBase(sheet);
  extra = new CPageExtra(sheet.Extra());
  inventory = new QWidget;
  inventory->setObjectName("ItemInfoPage");
  inventory->setAccessibleName("Item Info");
  auto* l = new QVBoxLayout(inventory);
  l->addWidget(new QLabel("The item list comes with the inventory page."));
  addTab(base, "User Info");
  addTab(inventory, "Item Info");
  addTab(extra, "Extra Info");
  sheet.shown = [this] { ShowPages(); };
  sheet.commit = [this] { return base->CommitEdits(); };
}

CSheetView::~CSheetView() {
  sheet_.shown = nullptr;
  sheet_.commit = nullptr;
}

void CSheetView::ShowPages() {
  base->ShowValues();
  extra->ShowRows();
}

}  // namespace mendrel::window

/*
 * Nests three pages in a tab widget over one CCharSheet and sets the sheet's callbacks, through
 * which the logic can have typed text committed and the pages shown again.
 */
#include "CharSheetView.h"

#include "mendrel/pages/ToolState.h"

namespace mendrel::window {

CSheetView::CSheetView(pages::CCharSheet& sheet, QWidget* parent) : QTabWidget(parent), m_sheet(sheet) {
  setObjectName("CharacterSheet");
  setAccessibleName("Character sheet");
  base = new CPageUserBase(sheet);
  extra = new CPageExtra(sheet.Extra());
  pages::CToolState& state = pages::ToolState();
  inventory = new CPageInvenData(nullptr, state.Tables(), &state.ColorStrings(), state.Prompt());
  inventory->setObjectName("ItemInfoPage");
  inventory->setAccessibleName("Item Info");
  inventory->SetLevel(state.Level());
  // Gives the sheet the item page's own logic to work on; ShowPages refills only the other two
  // pages.
  sheet.UseInventory(&inventory->Logic());
  addTab(base, "User Info");
  addTab(inventory, "Item Info");
  addTab(extra, "Extra Info");
  sheet.shown = [this] { ShowPages(); };
  sheet.commit = [this] { return base->CommitEdits(); };
}

CSheetView::~CSheetView() {
  m_sheet.shown = nullptr;
  m_sheet.commit = nullptr;
}

void CSheetView::ShowPages() {
  base->ShowValues();
  extra->ShowRows();
}

}  // namespace mendrel::window

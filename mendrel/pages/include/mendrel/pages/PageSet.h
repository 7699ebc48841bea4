// Which pages the main sheet offers an operator of each level, which page a
// jump goes to, and which pages hear the tool's private messages. The sheet
// builds its tabs from this over the pages the program holds (a page kind
// without a page is left out, never shown as a placeholder).
#pragma once
#include <vector>

namespace mendrel::pages {

// The sheet's pages, in the order of its members.
enum PageSlot : int {
  PAGE_ACCOUNT = 0,
  PAGE_CHARACTER,
  PAGE_GUILD,
  PAGE_CASTLE,
  PAGE_SERVER_MANAGER,
  PAGE_SCENARIO,
  PAGE_DIRECTOR,
  PAGE_SLOTS
};

// The tool's private window messages.
enum ToolMessage : int {
  WM_PAGE_CONTROL = 2053,
  WM_STATUS_TEXT = 2061,
};
// wParam of WM_PAGE_CONTROL.
enum PageControl : int {
  PAGES_REMOVE = 0,
  PAGES_ADD = 1,
  PAGES_JUMP_ACCOUNT = 2,
  PAGES_JUMP_CHARACTER = 3,
  PAGES_JUMP_GUILD = 4
};

struct PageSet {
  std::vector<PageSlot> pages;  // in tab order
  int active = -1;              // the slot made active; -1 for none
};

// The set of a level: 1 Character; 2 and 3 the six working pages (the
// scenario and server manager in the order of each); 4 those and the
// Director page; any other level nothing.
PageSet PageSetForLevel(int level);
// The page a jump's wParam (2, 3, 4) goes to; -1 for any other value.
int JumpTarget(int wParam);
// The pages that hear the other private messages, in order (the castle and
// server manager pages hear none).
const std::vector<PageSlot>& MessagePages();
// The page set as the sheet shows it, of the pages it holds: pages the
// program lacks are dropped, and when the active one is among them the
// first page shown becomes active.
PageSet PresentPages(const PageSet& set, const std::vector<bool>& held);

}  // namespace mendrel::pages

// The main sheet: the tab widget that holds the operator pages. It adds the
// page set of the logged-in operator's level from whatever pages the program
// holds (each page registers its maker; the sheet names none), removes them
// at every login, carries out the page jumps and routes the tool's private
// messages to the pages that have been shown. Removing the pages destroys
// them, as the Windows design destroys their windows: each login's pages are
// made anew and set up under its level, so nothing one operator fetched,
// typed or listed is there for the next. What lives longer lives outside
// the pages (the tool's state, the item buffer, files such as the guild
// history, which the guild page reads again when it is made). A page counts
// as shown only once it was shown after the last change of the page set.
// User-interface thread only.
#pragma once
#include <QTabWidget>
#include <array>

#include "ToolPage.h"
#include "mendrel/pages/PageSet.h"

namespace mendrel::window {

class CMainSheet : public QTabWidget {
 public:
  using MakerTable = std::array<PageMaker, pages::PAGE_SLOTS>;

  // makers: the pages to offer (tests give their own); null: the registered ones.
  explicit CMainSheet(QWidget* parent, const MakerTable* makers = nullptr);
  ~CMainSheet() override;

  // WM_PAGE_CONTROL 0: every page removed, last to first, and destroyed.
  void RemoveAllPages();
  // WM_PAGE_CONTROL 1: new pages of the level, in order, the level's page
  // made active (any pages still held are removed first).
  void AddPageSet(int level);
  // WM_PAGE_CONTROL 2, 3, 4: to the account, character or guild page when it is in the sheet.
  void Jump(int wParam, const PAGE_JUMP& jump);
  // Any other private message: to the shown pages among Account,
  // Character, Guild, Director, Scenario, in that order.
  void RouteMessage(int number, uintptr_t wParam, uintptr_t lParam);

  // Whether the program holds a page of the slot (made or not yet made).
  bool Holds(pages::PageSlot slot) const;
  // The slot's page of the current page set; null when it has none. A new
  // login's page is another object.
  CToolPage* Page(pages::PageSlot slot) const { return m_Pages[slot]; }
  // Whether the page's window "exists": shown since the page set changed.
  bool WasShown(pages::PageSlot slot) const { return m_Shown[slot]; }

 private:
  CToolPage* Make(pages::PageSlot slot);
  void OnCurrentChanged(int index);

  MakerTable m_Makers{};
  std::array<CToolPage*, pages::PAGE_SLOTS> m_Pages{};
  std::array<bool, pages::PAGE_SLOTS> m_Shown{};
  bool m_bChanging = false;
};

}  // namespace mendrel::window

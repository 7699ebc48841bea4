/*
 * Keeps one page pointer and one shown flag per slot. Make fills a slot on first demand, from the
 * maker table or else the page registry, and later calls return the same object. AddPageSet
 * destroys the old pages, adds those of the level and activates one. Tab changes, jumps and
 * AddPageSet set the shown flags, which RouteMessage then checks before it delivers.
 */
#include "MainSheet.h"

#include <QTabBar>

namespace mendrel::window {

using namespace mendrel::pages;

// Holds and Make cast a slot straight to a PageKind, so both enumerations must keep equal values.
static_assert(static_cast<int>(PageKind::Account) == PAGE_ACCOUNT);
static_assert(static_cast<int>(PageKind::Character) == PAGE_CHARACTER);
static_assert(static_cast<int>(PageKind::Guild) == PAGE_GUILD);
static_assert(static_cast<int>(PageKind::Castle) == PAGE_CASTLE);
static_assert(static_cast<int>(PageKind::ServerManager) == PAGE_SERVER_MANAGER);
static_assert(static_cast<int>(PageKind::Scenario) == PAGE_SCENARIO);
static_assert(static_cast<int>(PageKind::Director) == PAGE_DIRECTOR);

namespace {
CToolPage* MakeRegistered(PageKind kind, QWidget* parent) { return CreatePage(kind, parent); }
}  // namespace

CMainSheet::CMainSheet(QWidget* parent, const MakerTable* makers) : QTabWidget(parent) {
  setAccessibleName("Pages");
  setDocumentMode(false);
  tabBar()->setExpanding(false);
  if (makers) m_Makers = *makers;
  // Connected before the first addTab, whose currentChanged signal then marks the character page
  // as shown.
  connect(this, &QTabWidget::currentChanged, this, [this](int i) { OnCurrentChanged(i); });
  // Before the login the sheet holds the character page alone.
  if (CToolPage* p = Make(PAGE_CHARACTER)) addTab(p, p->Title());
}

CMainSheet::~CMainSheet() {
  for (CToolPage*& p : m_Pages) {
    delete p;
    p = nullptr;
  }
}

bool CMainSheet::Holds(PageSlot slot) const {
  if (m_Pages[slot]) return true;
  // An empty entry in a given maker table falls back to the registered page; it does not hide the
  // slot.
  return m_Makers[slot] ? true : HasPage(static_cast<PageKind>(slot));
}

CToolPage* CMainSheet::Make(PageSlot slot) {
  if (m_Pages[slot]) return m_Pages[slot];
  CToolPage* p = m_Makers[slot] ? m_Makers[slot](this) : MakeRegistered(static_cast<PageKind>(slot), this);
  m_Pages[slot] = p;
  return p;
}

void CMainSheet::OnCurrentChanged(int index) {
  // QTabWidget makes the first tab added to an empty sheet current, so without m_bChanging that
  // page would count as shown.
  if (m_bChanging || index < 0) return;
  for (int s = 0; s < PAGE_SLOTS; ++s)
    if (m_Pages[s] && widget(index) == m_Pages[s]) m_Shown[s] = true;
}

void CMainSheet::RemoveAllPages() {
  m_bChanging = true;
  // removeTab only detaches a page; the loop below deletes it.
  for (int i = count() - 1; i >= 0; --i) removeTab(i);
  // Removing a page destroys its window: whatever the last operator fetched,
  // typed or listed goes with it, and the next login's page is set up anew
  // under that login's level.
  for (CToolPage*& p : m_Pages) {
    delete p;
    p = nullptr;
  }
  m_bChanging = false;
  m_Shown.fill(false);
}

void CMainSheet::AddPageSet(int level) {
  // A page set always starts afresh, also over the page held before the
  // first login.
  RemoveAllPages();
  std::vector<bool> held(PAGE_SLOTS);
  for (int s = 0; s < PAGE_SLOTS; ++s) held[s] = Holds(static_cast<PageSlot>(s));
  PageSet set = PresentPages(PageSetForLevel(level), held);
  m_bChanging = true;
  for (PageSlot s : set.pages) {
    CToolPage* p = Make(s);
    if (p) addTab(p, p->Title());
  }
  m_bChanging = false;
  if (set.active >= 0 && m_Pages[set.active]) {
    setCurrentWidget(m_Pages[set.active]);
    // Set by hand: setCurrentWidget emits no signal when the page is already current, as the first
    // added one is.
    m_Shown[set.active] = true;
  }
}

void CMainSheet::Jump(int wParam, const PAGE_JUMP& jump) {
  int target = JumpTarget(wParam);
  if (target < 0) return;
  CToolPage* p = m_Pages[target];
  if (!p || indexOf(p) < 0) return;
  setCurrentWidget(p);
  m_Shown[target] = true;
  p->OnJump(jump);
}

void CMainSheet::RouteMessage(int number, uintptr_t wParam, uintptr_t lParam) {
  for (PageSlot s : MessagePages())
    if (m_Pages[s] && m_Shown[s] && indexOf(m_Pages[s]) >= 0) m_Pages[s]->OnToolMessage(number, wParam, lParam);
}

}  // namespace mendrel::window

// A page of the main sheet. Each page's file registers a maker for its kind
// (a static PageRegistration), so the sheet builds the page sets of the
// levels from whatever pages the program holds, without naming them. The
// sheet makes a login's pages after the login, so a page decides what the
// operator's level allows when it is made. Created, shown and destroyed on
// the user-interface thread.
#pragma once
#include <QWidget>
#include <cstdint>
#include <string>

namespace mendrel::window {

// The pages the sheet knows, in the order of its members.
enum class PageKind { Account, Character, Guild, Castle, ServerManager, Scenario, Director };

// The jump block: the server combo entry to select and the text for the
// search field of the target page. Each posted jump carries its own copy.
#pragma pack(push, 1)
struct PAGE_JUMP {
  int32_t server;
  char name[20];  // CP949, NUL-terminated
};
#pragma pack(pop)
static_assert(sizeof(PAGE_JUMP) == 24);

class CToolPage : public QWidget {
 public:
  explicit CToolPage(QWidget* parent = nullptr) : QWidget(parent) {}
  // The tab's caption.
  virtual QString Title() const = 0;
  // A private message of the tool (number above 2048) routed by the sheet.
  virtual void OnToolMessage(int number, uintptr_t wParam, uintptr_t lParam) {}
  // A page jump to this page: search text, combo entry, then the page's own
  // commands (Direct and Get List, or Find) as for a click.
  virtual void OnJump(const PAGE_JUMP& jump) {}
};

using PageMaker = CToolPage* (*)(QWidget* parent);

// Registers the maker of a page kind; a static object of the page's file.
struct PageRegistration {
  PageRegistration(PageKind kind, PageMaker maker);
};

// A new page of that kind, or null when the program holds no such page.
CToolPage* CreatePage(PageKind kind, QWidget* parent);
bool HasPage(PageKind kind);

}  // namespace mendrel::window

#include "ToolPage.h"

#include <array>

namespace mendrel::window {

namespace {
// Function-local, so that registrations in other files' static objects never
// see it unconstructed.
std::array<PageMaker, 7>& Makers() {
  static std::array<PageMaker, 7> makers{};
  return makers;
}
}  // namespace

PageRegistration::PageRegistration(PageKind kind, PageMaker maker) { Makers()[static_cast<size_t>(kind)] = maker; }

CToolPage* CreatePage(PageKind kind, QWidget* parent) {
  PageMaker m = Makers()[static_cast<size_t>(kind)];
  return m ? m(parent) : nullptr;
}

bool HasPage(PageKind kind) { return Makers()[static_cast<size_t>(kind)] != nullptr; }

}  // namespace mendrel::window

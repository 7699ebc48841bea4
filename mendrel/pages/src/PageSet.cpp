/*
 * Maps a level to the pages it shows and the page opened first, then narrows that set to the pages
 * really held. An unlisted level gives a default PageSet, and an unlisted jump code gives -1
 * instead of a slot.
 */
#include "mendrel/pages/PageSet.h"

#include <cstddef>

namespace mendrel::pages {

PageSet PageSetForLevel(int level) {
  switch (level) {
    case 1: return {{PAGE_CHARACTER}, PAGE_CHARACTER};
    case 2:
      return {{PAGE_ACCOUNT, PAGE_CHARACTER, PAGE_GUILD, PAGE_CASTLE, PAGE_SCENARIO, PAGE_SERVER_MANAGER},
              PAGE_ACCOUNT};
    case 3:
      return {{PAGE_ACCOUNT, PAGE_CHARACTER, PAGE_GUILD, PAGE_CASTLE, PAGE_SERVER_MANAGER, PAGE_SCENARIO},
              PAGE_ACCOUNT};
    case 4:
      return {
          {PAGE_ACCOUNT, PAGE_CHARACTER, PAGE_GUILD, PAGE_CASTLE, PAGE_SERVER_MANAGER, PAGE_SCENARIO, PAGE_DIRECTOR},
          PAGE_ACCOUNT};
    default: return {};
  }
}

int JumpTarget(int wParam) {
  switch (wParam) {
    case PAGES_JUMP_ACCOUNT: return PAGE_ACCOUNT;
    case PAGES_JUMP_CHARACTER: return PAGE_CHARACTER;
    case PAGES_JUMP_GUILD: return PAGE_GUILD;
    default: return -1;
  }
}

const std::vector<PageSlot>& MessagePages() {
  static const std::vector<PageSlot> pages = {PAGE_ACCOUNT, PAGE_CHARACTER, PAGE_GUILD, PAGE_DIRECTOR, PAGE_SCENARIO};
  return pages;
}

PageSet PresentPages(const PageSet& set, const std::vector<bool>& held) {
  PageSet out;
  bool activeHeld = false;
  for (PageSlot p : set.pages) {
    // A slot past the end of held counts as not held, so a short vector drops pages.
    if (static_cast<size_t>(p) >= held.size() || !held[static_cast<size_t>(p)]) continue;
    out.pages.push_back(p);
    if (p == set.active) activeHeld = true;
  }
  // With ACCOUNT active but only GUILD held, GUILD becomes active; with nothing held, active keeps
  // its default.
  if (activeHeld)
    out.active = set.active;
  else if (!out.pages.empty())
    out.active = out.pages.front();
  return out;
}

}  // namespace mendrel::pages

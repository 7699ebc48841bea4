// The page sets of the levels, the jump targets and the message route.
#include <gtest/gtest.h>

#include "mendrel/pages/PageSet.h"

using namespace mendrel::pages;

// Checks the tables that decide which pages a level sees and where jumps and messages go. A level
// gives a page set with one active page, which is then narrowed to the pages the program holds.
// Levels outside 1 to 4 give no pages and an active page of -1.
TEST(PageSet, EachLevelHasItsPagesInOrder) {
  // Order matters in the comparison: level 2 has the scenario page before the server manager,
  // while levels 3 and 4 have it after.
  struct Case {
    int level;
    std::vector<PageSlot> pages;
    int active;
  } cases[] = {
      {0, {}, -1},
      {1, {PAGE_CHARACTER}, PAGE_CHARACTER},
      {2, {PAGE_ACCOUNT, PAGE_CHARACTER, PAGE_GUILD, PAGE_CASTLE, PAGE_SCENARIO, PAGE_SERVER_MANAGER}, PAGE_ACCOUNT},
      {3, {PAGE_ACCOUNT, PAGE_CHARACTER, PAGE_GUILD, PAGE_CASTLE, PAGE_SERVER_MANAGER, PAGE_SCENARIO}, PAGE_ACCOUNT},
      {4,
       {PAGE_ACCOUNT, PAGE_CHARACTER, PAGE_GUILD, PAGE_CASTLE, PAGE_SERVER_MANAGER, PAGE_SCENARIO, PAGE_DIRECTOR},
       PAGE_ACCOUNT},
      {5, {}, -1},
  };
  for (const Case& c : cases) {
    PageSet s = PageSetForLevel(c.level);
    EXPECT_EQ(s.pages, c.pages) << c.level;
    EXPECT_EQ(s.active, c.active) << c.level;
  }
}

TEST(PageSet, OnlyThePagesTheProgramHoldsAreShown) {
  std::vector<bool> held(PAGE_SLOTS, false);
  held[PAGE_CHARACTER] = held[PAGE_DIRECTOR] = true;
  PageSet s = PresentPages(PageSetForLevel(4), held);
  EXPECT_EQ(s.pages, (std::vector<PageSlot>{PAGE_CHARACTER, PAGE_DIRECTOR}));
  // When the active page is dropped, the first page left takes its place.
  EXPECT_EQ(s.active, PAGE_CHARACTER) << "the account page is not there to be active";
  held[PAGE_ACCOUNT] = true;
  EXPECT_EQ(PresentPages(PageSetForLevel(4), held).active, PAGE_ACCOUNT);
  EXPECT_TRUE(PresentPages(PageSetForLevel(2), std::vector<bool>(PAGE_SLOTS, false)).pages.empty());
}

TEST(PageSet, JumpsAndMessagesGoWhereTheyBelong) {
  EXPECT_EQ(JumpTarget(PAGES_JUMP_ACCOUNT), PAGE_ACCOUNT);
  EXPECT_EQ(JumpTarget(PAGES_JUMP_CHARACTER), PAGE_CHARACTER);
  EXPECT_EQ(JumpTarget(PAGES_JUMP_GUILD), PAGE_GUILD);
  // Numbers that are not jump messages, 0 among them, must give -1 and not a page.
  for (int w : {0, 1, 5}) EXPECT_EQ(JumpTarget(w), -1);
  // The castle and server manager pages are not on the route.
  EXPECT_EQ(MessagePages(),
            (std::vector<PageSlot>{PAGE_ACCOUNT, PAGE_CHARACTER, PAGE_GUILD, PAGE_DIRECTOR, PAGE_SCENARIO}));
}

// The demo installation: the tool starts on it without a message box, the
// tables hold their rows at the tool's record sizes, and the settings name
// every server on 127.0.0.1.
#include <gtest/gtest.h>

#include <cstring>

#include "DemoInstall.h"
#include "ScriptedPrompt.h"
#include "mendrel/pages/StartUp.h"
#include "platform/Text.h"
#include "testsupport/TempDir.h"

using namespace mendrel;
using namespace mendrel::pages;

// The start-up code is handed no directory, so both writers put their files in "." before
// InitApplicationData runs.
TEST(DemoInstall, TheToolStartsOnItWithoutABox) {
  testsupport::TempWorkDir dir;
  std::string error;
  install::Ports ports;
  // 5123 differs from the default 5000, so the later check shows that the port passed in is the
  // one that reaches "Option.ini".
  ports.operators = 5123;
  ASSERT_EQ(install::WriteOptionIni(".", ports, &error), 1) << error;
  ASSERT_EQ(install::WriteDemoTables(".", &error), 1) << error;

  CToolState state;
  mendrel::pages::testing::ScriptedPrompt prompt;
  // The prompt is set before start-up so that a message raised there is recorded and fails the
  // check for an empty list.
  state.SetPrompt(&prompt);
  EXPECT_EQ(InitApplicationData(state), 1);
  EXPECT_TRUE(prompt.messages.empty()) << prompt.LastMessage();
  EXPECT_EQ(LoadColorStrings(state), 1);

  for (const char* name : {"!GameCertify", "!FileCertify", "!Backup", "!Web", "Server01", "@Server01"}) {
    SERVERLIST* s = state.DataList().FindServerList(name);
    ASSERT_NE(s, nullptr) << name;
    EXPECT_STREQ(s->ip, "127.0.0.1") << name;
  }
  EXPECT_EQ(state.DataList().FindServerList("!FileCertify")->port, 5123);
  // 8080 is the default of Ports::web and differs from the 80 passed to the lookup.
  EXPECT_EQ(state.DataList().FindOption("WebPort", 80), 8080);

  mendrel::CTable& t = state.Tables();
  mendrel::BASEITEM item;
  ASSERT_EQ(t.FindItem(2105, &item), 1) << "the demo knight's sword";
  EXPECT_EQ(platform::Cp949ToUtf8(platform::FieldText(item.name, sizeof item.name)), "기사의 장검");
  for (int id : {1201, 3110, 4120, 6012, 6105}) EXPECT_EQ(t.FindItem(id, nullptr), 1) << id;
  ASSERT_NE(t.GetOption(4), nullptr);
  EXPECT_STREQ(platform::Cp949ToUtf8(t.GetOption(4)->name).c_str(), "최대 체력 증가");
  EXPECT_EQ(t.FindSkill(301, nullptr), 1);
  EXPECT_EQ(t.FindSpecial(2105, nullptr), 1);
  EXPECT_EQ(t.GetExpToLevel(0), 2) << "level 1 needs nothing";
  // The experience here is 1500 * 1681 = 2521500. As with 0 giving 2, the expected result is the
  // level being worked towards, not the one reached.
  EXPECT_EQ(t.GetExpToLevel(1500.0 * 41 * 41), 43) << "a level-42 character works towards 43";
  EXPECT_EQ(t.m_GrowthList.GetCurrentCount(), 7);
  EXPECT_EQ(platform::Cp949ToUtf8(state.ColorStrings().FindStringTable(1)), "빨간색");
}

// The "Waiting" dialog as the fixed clients run it: a request answered by the
// real operators' server ends it with OK; a Cancel ends it at once, stops the
// worker and logs the operator out.
#include <gtest/gtest.h>

#include <cstring>

#include "ScriptedPrompt.h"
#include "ServersForTests.h"
#include "mendrel/pages/ToolState.h"

using namespace mendrel;
using namespace mendrel::pages;

TEST(DlgWait, RequestsWaitInTheDialogAndCancelLogsOut) {
  mendrel::testing::CTestWorkDir dir;
  mendrel::testing::COperatorsServer server;
  ASSERT_NE(server.Start(), 0);
  ASSERT_TRUE(server.AddOperator("boss", "bosspass", 4));
  CToolState state;
  mendrel::pages::testing::ScriptedPrompt prompt;
  state.SetPrompt(&prompt);
  COperatorClient& client = state.OperatorClient();
  ASSERT_EQ(client.Connect("127.0.0.1", server.Port()), 1);
  ASSERT_EQ(client.Login(MSG_LOGIN, "boss", "bosspass", 8), 1);
  PACKET_HEADER h{};
  ASSERT_TRUE(client.PopReply(&h, nullptr));
  client.SetLevel(h.parameter);
  EXPECT_TRUE(prompt.modals.empty()) << "the login waits without a dialog";

  ASSERT_EQ(client.Request(MSG_LIST_OPERATORS, "", nullptr, 0, 0), 1);
  ASSERT_EQ(prompt.modals.size(), 1u);
  EXPECT_EQ(prompt.modals[0].caption, "Waiting");
  EXPECT_EQ(prompt.modals[0].text, "Please wait for loading data...");
  EXPECT_EQ(prompt.modals[0].cancelText, "Cancel");
  ASSERT_TRUE(client.PopReply(&h, nullptr));
  EXPECT_EQ(h.result, 0);
  EXPECT_EQ(state.Level(), 4);

  // Cancelled on the first tick, before the worker could even start.
  prompt.cancelAfterTicks.push_back(0);
  EXPECT_EQ(client.Request(MSG_LIST_OPERATORS, "", nullptr, 0, 0), 0);
  EXPECT_FALSE(client.IsOpen());
  EXPECT_EQ(state.Level(), 0);
  EXPECT_EQ(client.Request(MSG_LIST_OPERATORS, "", nullptr, 0, 0), 0);
  EXPECT_EQ(prompt.modals.size(), 2u) << "a closed client opens no dialog";
}

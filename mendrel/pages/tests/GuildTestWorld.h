// The world the guild, castle and union page tests run in: the stand-in game
// and backup servers with the demo world on free loopback ports, an
// "Option.ini" naming them in a private working directory, and a tool state
// of its own with a scripted prompt, a recording frame and an operator of
// the level a test asks for.
#pragma once
#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <string>
#include <vector>

#include "RecordingFrame.h"
#include "ScriptedPrompt.h"
#include "mendrel/pages/ToolState.h"
#include "testpeers/gamedata/GameDataServer.h"
#include "testsupport/TempDir.h"

namespace mendrel::pages::testing {

class GuildTestWorld : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(game.Start());
    ASSERT_TRUE(backup.Start());
    testpeers::SeedDemoWorld(game, &backup, "Server01");
    // A certification entry, a server manager entry and the backup server
    // around the one game server: only the game server is offered.
    std::ofstream("Option.ini") << "[ServerList]\nName:!GameCertify\nIP:127.0.0.1\nPort:1\n"
                                << "Name:Server01\nIP:127.0.0.1\nPort:" << game.Port() << "\n"
                                << "Name:@Server01\nIP:127.0.0.1\nPort:2\n"
                                << "Name:!Backup\nIP:127.0.0.1\nPort:" << backup.Port() << "\n";
    ASSERT_EQ(state.DataList().OpenDataFile("Option.ini", 0), 1);
    state.SetOperatorName("gm01");
    state.OperatorClient().SetLevel(3);
    state.SetPrompt(&prompt);
    state.SetFrame(&frame);
    SetToolState(&state);
    game.ClearRequests();
  }
  void TearDown() override {
    SetToolState(nullptr);
    game.Stop();
    backup.Stop();
  }

  // Answers the input dialog from `typed`, in order; Cancel when it runs out.
  std::function<bool(const std::string&, std::string&)> Typed() {
    return [this](const std::string& prompt, std::string& text) {
      inputPrompts.push_back(prompt);
      if (typed.empty()) return false;
      text = typed.front();
      typed.pop_front();
      return true;
    };
  }
  // Requests of one command the game server got.
  std::vector<testpeers::GameDataServer::Request> Sent(uint8_t command) const {
    std::vector<testpeers::GameDataServer::Request> out;
    for (auto& r : game.Requests())
      if (r.Command() == command) out.push_back(r);
    return out;
  }
  bool Said(const std::string& text) const {
    for (const auto& m : prompt.messages)
      if (m.text == text) return true;
    for (const auto& s : prompt.statuses)
      if (s == text) return true;
    return false;
  }

  testsupport::TempWorkDir work{"guilds"};
  testpeers::GameDataServer game;
  testpeers::GameDataServer backup{testpeers::GameDataServer::kBackup};
  CToolState state;
  ScriptedPrompt prompt;
  RecordingFrame frame;
  std::deque<std::string> typed;
  std::vector<std::string> inputPrompts;
};

}  // namespace mendrel::pages::testing

// A stand-in game server and backup server seeded with the demo world, an
// "Option.ini" that names the game server Server01, and a tool state whose
// prompt answers by script and whose frame records the jumps posted: what
// the character page, collection and macro tests run against.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ItemTestTables.h"
#include "ScriptedPrompt.h"
#include "mendrel/pages/ToolState.h"
#include "testpeers/gamedata/GameDataServer.h"
#include "testsupport/TempDir.h"

namespace mendrel::pages {

class DemoServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(work.Path().empty());
    ASSERT_TRUE(game.Start());
    ASSERT_TRUE(backup.Start());
    testpeers::SeedDemoWorld(game, &backup, "Server01");
    std::ofstream("Option.ini") << "[ServerList]\nName:Server01\nIP:127.0.0.1\nPort:" << game.Port()
                                << "\nName:Server02\nIP:127.0.0.1\nPort:1\nName:!Backup\nIP:127.0.0.1\nPort:"
                                << backup.Port() << "\n[NameList]\nName:127.0.0.1\nData:Demo_Field\n";
    ASSERT_EQ(state.DataList().OpenDataFile("Option.ini", 0), 1);
    // Item names for the inventory page (most of the demo world's ids).
    std::filesystem::create_directories(work.Path() + "/tables");
    ASSERT_TRUE(testing::ItemTestTables::LoadInto(work.Path() + "/tables", state.Tables(), state.ColorStrings()));
    state.SetOperatorName("opname");
    state.SetPrompt(&prompt);
    state.SetFrame(&frame);
    SetToolState(&state);
  }
  void TearDown() override {
    SetToolState(nullptr);
    state.SetFrame(nullptr);
  }

  struct Jump {
    int target;
    int32_t server;
    std::string name;
    bool operator==(const Jump&) const = default;
  };
  struct Frame : IToolFrame {
    std::vector<Jump> jumps;
    void PostPageJump(int target, int32_t server, const std::string& name) override {
      jumps.push_back({target, server, name});
    }
    void PostToolMessage(int, uintptr_t, uintptr_t) override {}
  };

  // Whether a message box said this text.
  bool Said(const std::string& text) const {
    for (const auto& m : prompt.messages)
      if (m.text == text) return true;
    return false;
  }

  std::string WriteList(const std::string& name, const std::string& text) {
    std::string path = work.Path() + "/" + name;
    std::ofstream(path) << text;
    return path;
  }

  testsupport::TempWorkDir work{"batch"};
  testpeers::GameDataServer game;
  testpeers::GameDataServer backup{testpeers::GameDataServer::kBackup};
  CToolState state;
  testing::ScriptedPrompt prompt;
  Frame frame;
};

}  // namespace mendrel::pages

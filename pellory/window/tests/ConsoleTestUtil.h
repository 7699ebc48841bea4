// What the console tests share: a private working directory per test (the
// server keeps its files and day logs there), a prompt that answers message
// boxes from a script, and bounded polling.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "ConsoleLogic.h"
#include "platform/Socket.h"
#include "platform/Time.h"

namespace pellory::console::test {

// Polls `pred` with `step` between tries until it holds; the bound is
// generous and never part of what a test asserts.
inline bool PollUntil(const std::function<bool()>& pred, const std::function<void()>& step, uint32_t ms = 10000) {
  const uint32_t start = platform::GetTickCount();
  while (!pred()) {
    if (platform::GetTickCount() - start >= ms) return false;
    step();
  }
  return true;
}

// Answers the questions in order (OK when none is left) and keeps each as "text|caption".
class ScriptedPrompt : public IConsolePrompt {
 public:
  int MessageBox(const std::string& text, const std::string& caption, int buttons) override {
    asked.push_back(text + "|" + caption);
    buttonSets.push_back(buttons);
    if (answers.empty()) return ANSWER_OK;
    int a = answers.front();
    answers.pop_front();
    return a;
  }
  std::vector<std::string> asked;
  std::vector<int> buttonSets;
  std::deque<int> answers;
};

// Runs each test in a fresh temporary working directory.
class WorkDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/pellory-console-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    platform::PrepareProcessForSockets();
  }
  void TearDown() override {
    std::filesystem::current_path(old_);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::string dir_;
  std::filesystem::path old_;
};

}  // namespace pellory::console::test

// What the console tests share: a private working directory per test (the
// server keeps its files and day logs there) and a prompt that answers
// message boxes from a script.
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
#include "testsupport/TempDir.h"
#include "testsupport/Wait.h"

namespace pellory::console::test {

using testsupport::PollUntil;
using testsupport::WaitUntil;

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
class WorkDirTest : public testsupport::WorkDirTest {
 protected:
  void SetUp() override {
    testsupport::WorkDirTest::SetUp();
    platform::PrepareProcessForSockets();
  }
};

}  // namespace pellory::console::test

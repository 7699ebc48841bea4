// The operator answered by a script: every message box, status text, file
// dialog and modal wait is recorded, message boxes and dialogs are answered
// from queues (OK, and "cancelled", when a queue is empty), and a modal wait is
// run by ticking its work as the window's timer would, optionally cancelled
// after a number of ticks as a person pressing Cancel.
#pragma once
#include <chrono>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include "mendrel/pages/ToolPrompt.h"

namespace mendrel::pages::testing {

class ScriptedPrompt : public IToolPrompt {
 public:
  struct Message {
    std::string text, caption;
    int buttons;
  };

  std::vector<Message> messages;      // every message box, in order
  std::vector<std::string> statuses;  // every status text, in order
  std::vector<FileDialogSpec> fileDialogs;
  std::vector<ModalSpec> modals;  // every modal wait opened

  std::deque<int> answers;          // message box answers; ANSWER_OK when empty
  std::deque<std::string> files;    // file dialog answers; "" (cancel) when empty
  std::deque<std::string> folders;  // folder dialog answers; "" (cancel) when empty
  // Ticks after which the next modal wait is cancelled (one entry per wait;
  // -1 or an empty queue: never cancelled).
  std::deque<int> cancelAfterTicks;
  // A wait that is never answered ends as cancelled after this many ticks, so
  // that a test cannot hang.
  int maxTicks = 5000;
  // Real time between ticks, so that servers on other threads get their turn.
  int tickSleepMs = 1;

  int MessageBox(const std::string& text, const std::string& caption, int buttons) override {
    messages.push_back({text, caption, buttons});
    if (answers.empty()) return ANSWER_OK;
    int a = answers.front();
    answers.pop_front();
    return a;
  }
  void StatusText(const std::string& text) override { statuses.push_back(text); }
  std::string ChooseFile(const FileDialogSpec& spec) override {
    fileDialogs.push_back(spec);
    return Pop(files);
  }
  std::string ChooseFolder(const std::string&, const std::string&) override { return Pop(folders); }
  int RunModal(const ModalSpec& spec, IModalWork& work) override {
    modals.push_back(spec);
    int cancelAt = -1;
    if (!cancelAfterTicks.empty()) {
      cancelAt = cancelAfterTicks.front();
      cancelAfterTicks.pop_front();
    }
    for (int tick = 0; tick < maxTicks; ++tick) {
      if (tick == cancelAt) break;
      int r = work.Tick();
      if (r != MODAL_RUNNING) return r;
      std::this_thread::sleep_for(std::chrono::milliseconds(tickSleepMs));
    }
    work.Cancelled();
    return MODAL_CANCEL;
  }

  // The text of the last message box, "" when there was none.
  std::string LastMessage() const { return messages.empty() ? std::string() : messages.back().text; }
  std::string LastStatus() const { return statuses.empty() ? std::string() : statuses.back(); }
  void Clear() {
    messages.clear();
    statuses.clear();
    fileDialogs.clear();
    modals.clear();
  }

 private:
  static std::string Pop(std::deque<std::string>& q) {
    if (q.empty()) return std::string();
    std::string s = q.front();
    q.pop_front();
    return s;
  }
};

}  // namespace mendrel::pages::testing

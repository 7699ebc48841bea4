/*
 * Keeps the state the tool's pages share and the fallbacks that let them run with no window.
 * Prompt and Frame hand back the installed object or a silent one, so a caller always gets
 * something it can call. ToolState returns the state given to SetToolState, or else one of its
 * own.
 */
#include "mendrel/pages/ToolState.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "platform/Text.h"

namespace mendrel::pages {

namespace {

// Used before the window sets its own (and by programs without one): every
// question answered OK, every wait ticked to its end within a minute.
class SilentPrompt : public IToolPrompt {
 public:
  int MessageBox(const std::string&, const std::string&, int) override { return ANSWER_OK; }
  void StatusText(const std::string&) override {}
  std::string ChooseFile(const FileDialogSpec&) override { return {}; }
  std::string ChooseFolder(const std::string&, const std::string&) override { return {}; }
  int RunModal(const ModalSpec& spec, IModalWork& work) override {
    int interval = spec.intervalMs > 0 ? spec.intervalMs : 10;
    // The count adds up the requested sleeps, so with no interval given the 10 ms default allows
    // 6000 ticks before the work is told it was cancelled.
    for (int elapsed = 0; elapsed < 60000; elapsed += interval) {
      int r = work.Tick();
      if (r != MODAL_RUNNING) return r;
      std::this_thread::sleep_for(std::chrono::milliseconds(interval));
    }
    work.Cancelled();
    return MODAL_CANCEL;
  }
};

class SilentFrame : public IToolFrame {
 public:
  void PostPageJump(int, int32_t, const std::string&) override {}
  void PostToolMessage(int, uintptr_t, uintptr_t) override {}
};

SilentPrompt g_SilentPrompt;
SilentFrame g_SilentFrame;
CToolState* g_pInstalled = nullptr;

}  // namespace

CToolState::CToolState() : m_Wait(nullptr) {
  m_GameCertifyClient.Init();
  m_OperatorClient.SetWait(&m_Wait);
  m_GameServerClient.SetWait(&m_Wait);
  m_Wait.SetPrompt(&Prompt());
}

CToolState::~CToolState() {
  m_GameServerClient.Close();
  m_OperatorClient.Close();
  m_GameCertifyClient.Close();
  m_DataList.Destroy();
}

void CToolState::SetOperatorName(std::string_view name) {
  platform::CopyCp949(m_szOperatorName, sizeof m_szOperatorName, name);
}

void CToolState::ClearWorkingRecords() {
  std::memset(m_CharData, 0, sizeof m_CharData);
  std::memset(m_GuildData, 0, sizeof m_GuildData);
}

IToolPrompt& CToolState::Prompt() { return m_pPrompt ? *m_pPrompt : g_SilentPrompt; }
IToolFrame& CToolState::Frame() { return m_pFrame ? *m_pFrame : g_SilentFrame; }

void CToolState::SetPrompt(IToolPrompt* prompt) {
  m_pPrompt = prompt;
  // The wait keeps the prompt it was handed, so it must be told of each change; passing null puts
  // it back on the silent prompt.
  m_Wait.SetPrompt(&Prompt());
}

void CToolState::SetFrame(IToolFrame* frame) { m_pFrame = frame; }

CToolState& ToolState() {
  static CToolState program;
  return g_pInstalled ? *g_pInstalled : program;
}

// The pointer is only borrowed: pass null before the installed state is destroyed, or ToolState
// returns a dead object.
void SetToolState(CToolState* state) { g_pInstalled = state; }

}  // namespace mendrel::pages

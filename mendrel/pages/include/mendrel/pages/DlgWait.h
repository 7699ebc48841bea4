// The "Waiting" dialog of the fixed clients ("Please wait for loading
// data...", Cancel): it starts the request's worker on its first tick and
// ends when the worker reports a reply (OK) or the end of the connection
// (Cancel), or when the operator cancels; the worker is then stopped and
// joined before the dialog returns, so it never outlives the request. The
// requester closes its client on Cancel, whoever caused it.
// User-interface thread only.
#pragma once
#include "mendrel/client/RequestJob.h"
#include "mendrel/pages/ToolPrompt.h"

namespace mendrel::pages {

class CDlgWait : public IRequestWait, private IModalWork {
 public:
  static constexpr int kTickMs = 10;

  explicit CDlgWait(IToolPrompt* prompt = nullptr) : m_pPrompt(prompt) {}
  void SetPrompt(IToolPrompt* prompt) { m_pPrompt = prompt; }
  // The dialog's caption, text and button.
  static ModalSpec Spec();

  // Runs the dialog over the job; 1 when it ended with OK.
  int Wait(CRequestJob& job) override;

 private:
  int Tick() override;
  void Cancelled() override;

  IToolPrompt* m_pPrompt;
  CRequestJob* m_pJob = nullptr;
};

}  // namespace mendrel::pages

/*
 * Shows a modal wait box over a request job: the first tick starts the job, and later ticks poll
 * its result.
 */
#include "mendrel/pages/DlgWait.h"

#include "mendrel/pages/ToolState.h"

namespace mendrel::pages {

ModalSpec CDlgWait::Spec() {
  ModalSpec s;
  s.caption = "Waiting";
  s.text = "Please wait for loading data...";
  s.cancelText = "Cancel";
  s.intervalMs = kTickMs;
  return s;
}

int CDlgWait::Wait(CRequestJob& job) {
  m_pJob = &job;
  IToolPrompt& prompt = m_pPrompt ? *m_pPrompt : ToolState().Prompt();
  int r = prompt.RunModal(Spec(), *this);
  // The job is stopped however the loop ended, and the pointer is cleared only afterwards, because
  // Tick() and Cancelled() use it unchecked.
  job.Stop();
  m_pJob = nullptr;
  return r == MODAL_OK && job.Result() == CRequestJob::RESULT_REPLY ? 1 : 0;
}

int CDlgWait::Tick() {
  if (!m_pJob->Started()) {
    m_pJob->Start();
    return MODAL_RUNNING;
  }
  switch (m_pJob->Result()) {
    case CRequestJob::RESULT_REPLY: return MODAL_OK;
    case CRequestJob::RESULT_OVER: return MODAL_CANCEL;
    default: return m_pJob->Done() ? MODAL_CANCEL : MODAL_RUNNING;
  }
}

void CDlgWait::Cancelled() { m_pJob->Stop(); }

}  // namespace mendrel::pages

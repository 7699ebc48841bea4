/*
 * Runs one request procedure on its own thread while the caller waits with a time limit.
 * CBlockingWait shows the order: start, wait, then stop, which joins the worker before its result
 * is read. A job that has been joined cannot be started again.
 */
#include "mendrel/client/RequestJob.h"

#include <string.h>

#include <chrono>

namespace mendrel {

CRequestJob::CRequestJob(void* client, std::vector<uint8_t> packet, Procedure procedure)
    : m_client(client), m_packet(std::move(packet)), m_procedure(procedure) {}

CRequestJob::~CRequestJob() {
  Stop();
  if (wipeAfterSend) WipeBytes(m_packet.data(), m_packet.size());
}

void CRequestJob::Start() {
  if (m_thread.joinable() || m_finished) return;
  m_thread = std::thread([this] { Run(); });
}

void CRequestJob::Run() {
  int r = m_procedure(*this);
  m_result.store(r);
  {
    // Taking the mutex keeps the store from falling between a waiter's check and its sleep, where
    // the notification would be lost.
    std::lock_guard<std::mutex> lock(m_mu);
    m_done.store(true);
  }
  m_cv.notify_all();
}

bool CRequestJob::WaitFor(uint32_t timeoutMs) {
  std::unique_lock<std::mutex> lock(m_mu);
  return m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_done.load(); });
}

void CRequestJob::Stop() {
  m_running.store(false);
  if (m_thread.joinable()) {
    m_thread.join();
    m_finished = true;
  }
}

int CBlockingWait::Wait(CRequestJob& job) {
  job.Start();
  job.WaitFor(m_timeoutMs);
  job.Stop();
  // A reply that lands after the time-out but before the join still counts.
  return job.Result() == CRequestJob::RESULT_REPLY ? 1 : 0;
}

void WipeBytes(void* data, size_t size) {
  if (data && size) explicit_bzero(data, size);
}

}  // namespace mendrel

#include "mendrel/client/RequestJob.h"

#include <string.h>

#include <chrono>

namespace mendrel {

CRequestJob::CRequestJob(void* client, std::vector<uint8_t> packet, Procedure procedure)
    : client_(client), packet_(std::move(packet)), procedure_(procedure) {}

CRequestJob::~CRequestJob() {
  Stop();
  if (wipeAfterSend) WipeBytes(packet_.data(), packet_.size());
}

void CRequestJob::Start() {
  if (thread_.joinable() || finished_) return;
  thread_ = std::thread([this] { Run(); });
}

void CRequestJob::Run() {
  int r = procedure_(*this);
  result_.store(r);
  {
    std::lock_guard<std::mutex> lock(mu_);
    done_.store(true);
  }
  cv_.notify_all();
}

bool CRequestJob::WaitFor(uint32_t timeoutMs) {
  std::unique_lock<std::mutex> lock(mu_);
  return cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return done_.load(); });
}

void CRequestJob::Stop() {
  running_.store(false);
  if (thread_.joinable()) {
    thread_.join();
    finished_ = true;
  }
}

int CBlockingWait::Wait(CRequestJob& job) {
  job.Start();
  job.WaitFor(timeoutMs_);
  job.Stop();
  return job.Result() == CRequestJob::RESULT_REPLY ? 1 : 0;
}

void WipeBytes(void* data, size_t size) {
  if (data && size) explicit_bzero(data, size);
}

}  // namespace mendrel

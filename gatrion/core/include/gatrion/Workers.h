// The two worker threads of the certification service and what the main
// thread needs to start, watch and stop them.
//
// Worker A (LoginServerThread) builds the login server, listens, then repeats
// CLoginServer::RunOnce while its run flag is set. Worker B (AuthSocketThread)
// builds the billing link, initialises it, then repeats CAuthSocket::Process
// while its run flag is set. Both sleep on readiness (sockets and the result
// ring's wake-up for A, the request ring's wake-up for B) and wake at least
// every kWorkerIdleWaitMs to look at their run flag; B first looks at its
// ring for a moment after its last record, as A's next pass is near under
// load (CAuthSocket::WaitForRequest). Worker A's replies leave on a third
// thread that its login server owns (ReplySender.h), started and stopped
// with it.
//
// States, written by the worker and read by the main thread (release/acquire):
//   0 not started, 1 thread running, 2 object built,
//   3 worker A listening, 4 worker B running, -1 ended or failed (final).
// A worker raises its run flag before it publishes 3 or 4, so a stop that
// follows a successful start always finds the flag set. When a worker ends
// (failure or stop) it destroys its object (worker A's saves the block file),
// sets -1 and posts kWmWorkerEnded (both parameters 0) to `mainQueue`.
//
// The main thread: create WorkerShared with a valid billing queue before
// either worker starts; start worker A on a thread of its own and poll
// stateA every second until it is 3 (listening) or -1 (failed); then the same
// for worker B with 4. At shutdown StopAuthSocketThread, then
// StopLoginServerThread, then join both threads; the queue and the account
// store may be destroyed only after that.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "gatrion/AccountStore.h"
#include "gatrion/AuthSocket.h"
#include "gatrion/BillingQueue.h"
#include "gatrion/LoginServer.h"
#include "platform/MessageQueue.h"

namespace gatrion {

enum WorkerState : int {
  kWorkerNotStarted = 0,
  kWorkerStarted = 1,
  kWorkerBuilt = 2,
  kWorkerListening = 3,  // worker A
  kWorkerRunning = 4,    // worker B
  kWorkerEnded = -1,
};

// The first user message number plus one: a worker has ended.
constexpr uint32_t kWmWorkerEnded = 0x0400 + 1;
constexpr int kWorkerIdleWaitMs = 200;

struct WorkerShared {
  // Set up by the main thread before the workers start, then read-only.
  CBillingQueue* billingQueue = nullptr;
  LoginServerConfig loginConfig = LoginServerConfig::Defaults();
  std::string domainFile = CAuthSocket::DefaultDomainFile();
  // Called on worker A before it builds the login server; the store lives on
  // worker A until the login server is gone and is destroyed there. A null
  // result fails worker A, as a database that cannot be reached at start.
  std::function<std::unique_ptr<IAccountStore>()> makeAccountStore;
  platform::ThreadMessageQueue* mainQueue = nullptr;

  std::atomic<int> stateA{kWorkerNotStarted};
  std::atomic<int> stateB{kWorkerNotStarted};
  std::atomic<uint8_t> runA{0};
  std::atomic<uint8_t> runB{0};
  // The workers' objects while they exist (for inspection only; owned by the worker).
  std::atomic<CLoginServer*> loginServer{nullptr};
  std::atomic<CAuthSocket*> authSocket{nullptr};
  // The port worker A listens on once stateA is 3 (useful with port 0).
  std::atomic<uint16_t> listenPort{0};
};

// Thread procedures; each returns when its worker has ended (state -1).
void LoginServerThread(WorkerShared& shared);
void AuthSocketThread(WorkerShared& shared);

// Clear a worker's run flag and wake it; safe from any thread.
void StopLoginServerThread(WorkerShared& shared);
void StopAuthSocketThread(WorkerShared& shared);
// True when worker A or worker B is in state -1.
bool AnyWorkerStopped(const WorkerShared& shared);

}  // namespace gatrion

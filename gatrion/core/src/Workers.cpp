/*
 * Bodies of the two worker threads, for logins and for billing, with the calls that stop them.
 * Each thread builds its own objects, publishes a pointer and its state through atomics in
 * WorkerShared, and loops until its run flag is cleared. If a step of the start fails, it falls
 * through to the same clean-up and reports its end.
 */
#include "gatrion/Workers.h"

#include <new>

#include "platform/Thread.h"

namespace gatrion {
namespace {

// The state is stored before the message is posted, so whoever handles the message already reads
// kWorkerEnded.
void Ended(WorkerShared& shared, std::atomic<int>& state) {
  state.store(kWorkerEnded, std::memory_order_release);
  if (shared.mainQueue) shared.mainQueue->Post(kWmWorkerEnded, 0, 0);
}

}  // namespace

void LoginServerThread(WorkerShared& shared) {
  platform::NameThisThread("gatrion-login");
  shared.stateA.store(kWorkerStarted, std::memory_order_release);
  std::unique_ptr<IAccountStore> store;
  std::unique_ptr<CLoginServer> server;
  if (shared.billingQueue && shared.makeAccountStore) store = shared.makeAccountStore();
  if (store) server = CLoginServer::Create(shared.loginConfig, *shared.billingQueue, *store, &shared.runA);
  if (server) {
    shared.loginServer.store(server.get(), std::memory_order_release);
    shared.stateA.store(kWorkerBuilt, std::memory_order_release);
    if (server->Listen(shared.loginConfig.port)) {
      shared.listenPort.store(server->ListenPort(), std::memory_order_release);
      // The flag goes up before the state says "listening", so a stop that
      // follows the start always finds it set.
      shared.runA.store(1, std::memory_order_release);
      shared.stateA.store(kWorkerListening, std::memory_order_release);
      while (shared.runA.load(std::memory_order_acquire)) server->RunOnce(kWorkerIdleWaitMs);
    }
  }
  // Unpublished before it is destroyed, so a later load gives null and not a stale address. The
  // store goes after the server, which was given a reference to it.
  shared.loginServer.store(nullptr, std::memory_order_release);
  server.reset();  // saves the block file
  store.reset();
  Ended(shared, shared.stateA);
}

void AuthSocketThread(WorkerShared& shared) {
  platform::NameThisThread("gatrion-billing");
  shared.stateB.store(kWorkerStarted, std::memory_order_release);
  std::unique_ptr<CAuthSocket> auth;
  if (shared.billingQueue) auth.reset(new (std::nothrow) CAuthSocket(*shared.billingQueue, shared.domainFile));
  if (auth) {
    shared.authSocket.store(auth.get(), std::memory_order_release);
    shared.stateB.store(kWorkerBuilt, std::memory_order_release);
    if (auth->Init()) {
      shared.runB.store(1, std::memory_order_release);
      shared.stateB.store(kWorkerRunning, std::memory_order_release);
      while (shared.runB.load(std::memory_order_acquire)) {
        auth->Process(&shared.runB);
        // A stop that arrives during Process ends the loop here, without one more idle wait.
        if (!shared.runB.load(std::memory_order_acquire)) break;
        auth->WaitForRequest(kWorkerIdleWaitMs);
      }
    }
  }
  shared.authSocket.store(nullptr, std::memory_order_release);
  auth.reset();
  Ended(shared, shared.stateB);
}

// The flag is cleared before the wake, so the woken worker finds it at 0.
void StopLoginServerThread(WorkerShared& shared) {
  shared.runA.store(0, std::memory_order_release);
  if (shared.billingQueue) shared.billingQueue->WakeWorkerA();
}

void StopAuthSocketThread(WorkerShared& shared) {
  shared.runB.store(0, std::memory_order_release);
  if (shared.billingQueue) shared.billingQueue->WakeWorkerB();
}

// True after a failed start as well as after a requested stop, as both end in the same state.
bool AnyWorkerStopped(const WorkerShared& shared) {
  return shared.stateA.load(std::memory_order_acquire) == kWorkerEnded ||
         shared.stateB.load(std::memory_order_acquire) == kWorkerEnded;
}

}  // namespace gatrion

// The service shell of the certification service: the switch scan and the
// registration in the registry store and as a systemd unit, the choice of
// service mode (started by systemd) or plain mode, the stop control, and Run,
// which starts and watches the two workers and runs the main thread's message
// loop until a stop or the end of a worker.
//
// One instance for the process (the program's main creates it). Its methods
// run on the main thread, but Handler, which the stop-signal thread calls.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "ServiceLog.h"
#include "ServiceSettings.h"
#include "StopSignals.h"
#include "UnitFile.h"
#include "gatrion/Workers.h"
#include "platform/MessageQueue.h"
#include "platform/Registry.h"

namespace gatrion::service {

// The AppID of the service in registry form, and the registry keys that
// registration writes under the store's HKEY_CLASSES_ROOT.
constexpr const char* kAppId = "{6F2C9B1E-4A7D-4E31-9C58-2B0D7E3A91F4}";
constexpr const char* kAppIdRoot = "HKEY_CLASSES_ROOT\\AppID";
constexpr const char* kAppIdKey = "HKEY_CLASSES_ROOT\\AppID\\{6F2C9B1E-4A7D-4E31-9C58-2B0D7E3A91F4}";
constexpr const char* kExeKey = "HKEY_CLASSES_ROOT\\AppID\\Gatrion.EXE";
// The registry store's file in the root directory.
constexpr const char* kRegistryFileName = "registry.txt";

// Service states as the service control manager numbers them.
enum ServiceState : uint32_t {
  kServiceStopped = 1,
  kServiceStartPending = 2,
  kServiceStopPending = 3,
  kServiceRunning = 4,
};
// Control codes of Handler.
enum ServiceControl : uint32_t {
  kControlStop = 1,
  kControlPause = 2,
  kControlContinue = 3,
  kControlInterrogate = 4,
  kControlShutdown = 5,
};

struct SERVICE_STATUS_INFO {
  uint32_t serviceType = 16;  // own process
  uint32_t currentState = kServiceStopped;
  uint32_t controlsAccepted = 1;  // stop only
  uint32_t exitCode = 0;
  uint32_t serviceSpecificExitCode = 0;
  uint32_t checkPoint = 0;
  uint32_t waitHint = 0;
};

class CServiceModule {
 public:
  CServiceModule();
  ~CServiceModule();
  CServiceModule(const CServiceModule&) = delete;
  CServiceModule& operator=(const CServiceModule&) = delete;

  // The process entry: root directory, settings, switch scan, registry check
  // and start. Returns the process's exit code: the switch's result, the
  // registry error (2 when the AppID entries are missing), or the status's
  // exit code once the service has stopped.
  int WinMain(int argc, char** argv);

  void Init();
  long RegisterServer(bool typeLibrary, bool asService);
  long UnregisterServer();
  bool Install();
  bool Uninstall();
  bool IsInstalled() const;

  void Start();
  void ServiceMain();
  // The stop control (kControlStop) reports stop-pending and ends the message
  // loop; safe from any thread.
  void Handler(uint32_t control);
  void SetServiceStatus(uint32_t state);
  void Run();

  // The service's log writer, printf-style, cut to 1,023 characters: the
  // system log as a service, standard error as a plain process (the sinks of
  // CServiceLog behind gatrion::LogEvent, which the workers call directly).
  static void LogEvent(const char* format, ...) __attribute__((format(printf, 1, 2)));

  void StartLoginServerThread();
  void StartAuthSocketThread();
  void StopLoginServerThread();
  void StopAuthSocketThread();
  bool AnyWorkerStopped() const;

  const char* ServiceName() const { return m_serviceName; }
  bool IsService() const { return m_isService != 0; }

 private:
  void MessageBox(const char* text) const;
  platform::CRegistryStore Registry() const;
  UnitConfig UnitSettings() const;
  // Starts `proc` on `thread`, then reads `state` every second until it is
  // `running` (true) or the worker has ended (false).
  bool StartWorker(std::thread& thread, void (*proc)(WorkerShared&), std::atomic<int>& state, int running);
  void JoinWorkers();

  char m_serviceName[256] = {};
  SERVICE_STATUS_INFO m_status;
  std::atomic<uint32_t> m_statusState{kServiceStopped};
  int32_t m_isService = 0;
  ServiceSettings m_settings;
  bool m_settingsOthersMayRead = false;
  CServiceLog m_log;
  CStopSignals m_stopSignals;

  platform::ThreadMessageQueue m_mainQueue;
  std::unique_ptr<CBillingQueue> m_billingQueue;
  std::unique_ptr<WorkerShared> m_shared;
  std::thread m_workerA, m_workerB;
  bool m_workerAFailed = false, m_workerBFailed = false;
};

}  // namespace gatrion::service

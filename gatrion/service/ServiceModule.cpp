#include "ServiceModule.h"

#include <limits.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "OdbcAccountStore.h"
#include "SwitchScan.h"
#include "SystemdNotify.h"
#include "gatrion/Log.h"
#include "platform/File.h"
#include "platform/Path.h"
#include "platform/Socket.h"
#include "platform/Time.h"

namespace gatrion::service {
namespace {

constexpr const char* kServiceNameText = "Gatrion";  // the service's name, as its string resource held it
constexpr uint32_t kStartWatchMs = 1000;
// Exit code of a start whose worker A failed (port taken, no memory).
constexpr uint32_t kExitStartFailed = 1;
// Returned by a switch whose unit could not be installed or removed (its
// message is on standard error): a script must not take that for success.
constexpr long kRegistrationFailed = 1;

}  // namespace

CServiceModule::CServiceModule() = default;

CServiceModule::~CServiceModule() {
  JoinWorkers();
  m_stopSignals.Stop();
  m_log.Uninstall();
}

void CServiceModule::Init() {
  std::snprintf(m_serviceName, sizeof m_serviceName, "%s", kServiceNameText);
  m_status = SERVICE_STATUS_INFO{};
  m_statusState.store(kServiceStopped);
  m_workerAFailed = m_workerBFailed = false;
}

platform::CRegistryStore CServiceModule::Registry() const {
  return platform::CRegistryStore(platform::RootDirectory() + "/" + kRegistryFileName);
}

UnitConfig CServiceModule::UnitSettings() const {
  UnitConfig u;
  u.directory = m_settings.unitDirectory;
  u.systemctl = m_settings.systemctl;
  u.serviceName = m_serviceName;
  u.programPath = ProgramPath();
  u.rootDirectory = platform::RootDirectory();
  return u;
}

// Registration has no window to show its failures in: they go to standard
// error, captioned with the service name as the message boxes were.
void CServiceModule::MessageBox(const char* text) const { std::fprintf(stderr, "%s: %s\n", m_serviceName, text); }

int CServiceModule::WinMain(int argc, char** argv) {
  // The root is absolute from here on: the unit file and the log name it.
  const char* root = std::getenv("GATRION_ROOT");
  std::string dir = root && *root ? std::string(root) : std::string(".");
  char resolved[PATH_MAX];
  if (::realpath(dir.c_str(), resolved)) dir = resolved;
  platform::SetRootDirectory(dir);
  Init();
  m_settings = ServiceSettings::Load(ServiceSettings::DefaultPath(), &m_settingsOthersMayRead);
  m_isService = 1;
  // Said at once, before any switch runs: a unit directory or a password of
  // the defaults would otherwise be used without a word.
  if (m_settings.unreadable)
    std::fprintf(stderr, "%s: %s cannot be read; every setting is its default\n", m_serviceName,
                 ServiceSettings::DefaultPath().c_str());

  switch (ScanSwitches(JoinCommandLine(argc, argv))) {
    case Switch::kUnregServer: return static_cast<int>(UnregisterServer());
    case Switch::kRegServer: return static_cast<int>(RegisterServer(true, false));
    case Switch::kService: return static_cast<int>(RegisterServer(true, true));
    case Switch::kNone: break;
  }

  platform::CRegistryStore reg = Registry();
  long rc = reg.OpenKey(kAppIdRoot);
  if (rc == platform::kErrorSuccess) rc = reg.OpenKey(kAppIdKey);
  if (rc != platform::kErrorSuccess) return static_cast<int>(rc);
  std::string localService;
  if (reg.QueryString(kAppIdKey, "LocalService", localService) != platform::kErrorSuccess) m_isService = 0;

  Start();
  return static_cast<int>(m_status.exitCode);
}

long CServiceModule::RegisterServer(bool typeLibrary, bool asService) {
  (void)typeLibrary;  // no type library: the program exposes no COM classes
  // A unit left behind still starts the program as a service: the entries
  // are written all the same, but the switch reports the failure.
  bool uninstalled = Uninstall();
  platform::CRegistryStore reg = Registry();
  long rc = reg.CreateKey(kAppIdKey);
  if (rc == platform::kErrorSuccess) rc = reg.SetString(kAppIdKey, "", m_serviceName);
  if (rc == platform::kErrorSuccess) rc = reg.CreateKey(kExeKey);
  if (rc == platform::kErrorSuccess) rc = reg.SetString(kExeKey, "AppID", kAppId);
  if (rc == platform::kErrorSuccess) rc = reg.OpenKey(kAppIdRoot);
  if (rc == platform::kErrorSuccess) rc = reg.OpenKey(kAppIdKey);
  if (rc != platform::kErrorSuccess) {
    std::fprintf(stderr, "%s: the registry store %s cannot be written (error %ld)\n", m_serviceName, reg.Path().c_str(),
                 rc);
    return rc;
  }
  reg.DeleteValue(kAppIdKey, "LocalService");
  if (asService) {
    rc = reg.SetString(kAppIdKey, "LocalService", m_serviceName);
    if (rc == platform::kErrorSuccess) rc = reg.SetString(kAppIdKey, "ServiceParameters", "-Service");
    if (rc != platform::kErrorSuccess) {
      std::fprintf(stderr, "%s: the registry store %s cannot be written (error %ld)\n", m_serviceName,
                   reg.Path().c_str(), rc);
      return rc;
    }
    // A unit that could not be installed is a failed registration, not a
    // success: the caller's script must see it.
    if (!Install()) return kRegistrationFailed;
  }
  return uninstalled ? platform::kErrorSuccess : kRegistrationFailed;
}

long CServiceModule::UnregisterServer() {
  platform::CRegistryStore reg = Registry();
  // The key "AppID" itself stays, as other programs' entries may live there.
  reg.DeleteKey(kAppIdKey);
  reg.DeleteKey(kExeKey);
  return Uninstall() ? platform::kErrorSuccess : kRegistrationFailed;
}

bool CServiceModule::IsInstalled() const {
  UnitConfig u = UnitSettings();
  return ::access(u.directory.c_str(), X_OK) == 0 && ::access(UnitFilePath(u).c_str(), F_OK) == 0;
}

bool CServiceModule::Install() {
  if (IsInstalled()) return true;
  UnitConfig u = UnitSettings();
  if (::access(u.directory.c_str(), W_OK | X_OK) != 0) {
    MessageBox("Couldn't open service manager");
    return false;
  }
  std::string text;
  if (u.programPath.empty() || !UnitFileText(u, text) || !platform::ReplaceFile(UnitFilePath(u), text, 0644)) {
    MessageBox("Couldn't create service");
    return false;
  }
  if (RunSystemctl(u.systemctl, {"daemon-reload"}) != 0)
    std::fprintf(stderr, "%s: \"%s daemon-reload\" failed; the unit is read at the next reload\n", m_serviceName,
                 u.systemctl.c_str());
  return true;
}

bool CServiceModule::Uninstall() {
  if (!IsInstalled()) return true;
  UnitConfig u = UnitSettings();
  std::string path = UnitFilePath(u);
  if (::access(u.directory.c_str(), W_OK | X_OK) != 0) {
    MessageBox("Couldn't open service manager");
    return false;
  }
  if (::access(path.c_str(), R_OK) != 0) {
    MessageBox("Couldn't open service");
    return false;
  }
  RunSystemctl(u.systemctl, {"stop", UnitName(u.serviceName)});  // whatever it answers
  if (::unlink(path.c_str()) != 0) {
    MessageBox("Service could not be deleted");
    return false;
  }
  RunSystemctl(u.systemctl, {"daemon-reload"});
  return true;
}

void CServiceModule::Start() {
  if (m_isService && !StartedByServiceManager()) m_isService = 0;  // started by hand: a plain process
  m_log.Install(m_serviceName, m_isService != 0);
  if (m_settingsOthersMayRead)
    LogEvent("%s may be read by other users, and it holds the database password\n",
             ServiceSettings::DefaultPath().c_str());
  if (m_settings.badLines > 0)
    LogEvent("%d lines of %s could not be read and were skipped\n", m_settings.badLines,
             ServiceSettings::DefaultPath().c_str());
  if (!m_settings.badPort.empty())
    LogEvent("Port=%s in %s is no port number; the service listens on port %u\n", m_settings.badPort.c_str(),
             ServiceSettings::DefaultPath().c_str(), static_cast<unsigned>(m_settings.port));
  if (m_isService) {
    ServiceMain();
    return;
  }
  // Plain mode stops on SIGTERM and SIGINT the same way, so the workers are
  // joined and the block file saved.
  if (!m_stopSignals.Start([this] { Handler(kControlStop); })) LogEvent("Handler not installed");
  Run();
  m_stopSignals.Stop();
}

void CServiceModule::ServiceMain() {
  m_status.currentState = kServiceStartPending;
  if (!m_stopSignals.Start([this] { Handler(kControlStop); })) {
    LogEvent("Handler not installed");
    return;
  }
  SetServiceStatus(kServiceStartPending);
  m_status.exitCode = 0;
  m_status.checkPoint = 0;
  m_status.waitHint = 0;
  Run();
  m_stopSignals.Stop();
  SetServiceStatus(kServiceStopped);
  LogEvent("Service stopped");
}

void CServiceModule::Handler(uint32_t control) {
  switch (control) {
    case kControlStop:
      SetServiceStatus(kServiceStopPending);
      m_mainQueue.Post(platform::kWmQuit);
      break;
    case kControlPause:
    case kControlContinue:
    case kControlInterrogate:
    case kControlShutdown: break;
    default: LogEvent("Bad service request");
  }
}

void CServiceModule::SetServiceStatus(uint32_t state) {
  // Written from the main thread and from the stop-signal thread.
  m_statusState.store(state, std::memory_order_release);
  if (!m_isService) return;
  switch (state) {
    case kServiceStartPending: NotifyServiceManager("STATUS=Starting"); break;
    case kServiceRunning:
      NotifyServiceManager("READY=1\nSTATUS=Listening on TCP port " +
                           std::to_string(m_shared ? m_shared->listenPort.load() : 0));
      break;
    case kServiceStopPending: NotifyServiceManager("STOPPING=1\nSTATUS=Stopping"); break;
    case kServiceStopped: NotifyServiceManager("STATUS=Stopped"); break;
    default: break;
  }
}

void CServiceModule::Run() {
  m_billingQueue = std::make_unique<CBillingQueue>();
  m_shared = std::make_unique<WorkerShared>();
  m_shared->loginConfig.port = m_settings.port;
  m_shared->loginConfig.mailDomain = m_settings.mailDomain;
  if (m_settings.sendThreads >= 0) m_shared->loginConfig.sendThreads = m_settings.sendThreads;
  m_shared->mainQueue = &m_mainQueue;
  DatabaseSettings db = m_settings.database;
  m_shared->makeAccountStore = [db]() -> std::unique_ptr<IAccountStore> {
    auto store = std::make_unique<COdbcAccountStore>(db);
    // Opening now shows a wrong setting at once; a database that is down is
    // tried again by every lookup, so the service starts without it.
    store->Open();
    return store;
  };
  if (!m_billingQueue->Valid()) {
    LogEvent("No memory for the billing queue\n");
    LogEvent("Error Occor");
    m_status.exitCode = kExitStartFailed;
    return;
  }
  m_shared->billingQueue = m_billingQueue.get();

  StartLoginServerThread();
  StartAuthSocketThread();

  if (m_workerAFailed) {
    LogEvent("Error Occor");
    StopAuthSocketThread();
    JoinWorkers();
    m_status.exitCode = kExitStartFailed;
    return;
  }

  LogEvent("Service started");
  LogEvent("Listening on TCP port %u\n", static_cast<unsigned>(m_shared->listenPort.load()));
  if (m_isService) SetServiceStatus(kServiceRunning);

  platform::ThreadMessage msg;
  while (m_mainQueue.Get(msg)) {
    if (AnyWorkerStopped()) break;
  }
  StopAuthSocketThread();
  StopLoginServerThread();
  JoinWorkers();
}

void CServiceModule::LogEvent(const char* format, ...) {
  char text[kLogTextMax + 1];
  va_list ap;
  va_start(ap, format);
  int n = std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  if (n < 0) text[0] = 0;
  gatrion::LogEvent("%s", text);
}

void CServiceModule::StartLoginServerThread() {
  m_workerAFailed = !StartWorker(m_workerA, &LoginServerThread, m_shared->stateA, kWorkerListening);
}

void CServiceModule::StartAuthSocketThread() {
  m_workerBFailed = !StartWorker(m_workerB, &AuthSocketThread, m_shared->stateB, kWorkerRunning);
}

bool CServiceModule::StartWorker(std::thread& thread, void (*proc)(WorkerShared&), std::atomic<int>& state,
                                 int running) {
  WorkerShared& shared = *m_shared;
  try {
    thread = std::thread([&shared, proc] { proc(shared); });
  } catch (const std::system_error&) {
    // The worker never ran, so this thread ends it as the worker would have:
    // a failed worker B then ends the message loop as well.
    LogEvent("A worker thread cannot be started\n");
    state.store(kWorkerEnded, std::memory_order_release);
    m_mainQueue.Post(kWmWorkerEnded);
    return false;
  }
  for (;;) {
    platform::Sleep(kStartWatchMs);
    int now = state.load(std::memory_order_acquire);
    if (now == running) return true;
    if (now == kWorkerEnded) return false;
  }
}

void CServiceModule::StopLoginServerThread() {
  if (m_shared) gatrion::StopLoginServerThread(*m_shared);
}

void CServiceModule::StopAuthSocketThread() {
  if (m_shared) gatrion::StopAuthSocketThread(*m_shared);
}

bool CServiceModule::AnyWorkerStopped() const { return m_shared && gatrion::AnyWorkerStopped(*m_shared); }

void CServiceModule::JoinWorkers() {
  if (m_workerB.joinable()) m_workerB.join();
  if (m_workerA.joinable()) m_workerA.join();
}

}  // namespace gatrion::service

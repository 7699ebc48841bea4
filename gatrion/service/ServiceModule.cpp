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
  stopSignals_.Stop();
  log_.Uninstall();
}

void CServiceModule::Init() {
  std::snprintf(serviceName_, sizeof serviceName_, "%s", kServiceNameText);
  status_ = SERVICE_STATUS_INFO{};
  statusState_.store(kServiceStopped);
  workerAFailed_ = workerBFailed_ = false;
}

platform::CRegistryStore CServiceModule::Registry() const {
  return platform::CRegistryStore(platform::RootDirectory() + "/" + kRegistryFileName);
}

UnitConfig CServiceModule::UnitSettings() const {
  UnitConfig u;
  u.directory = settings_.unitDirectory;
  u.systemctl = settings_.systemctl;
  u.serviceName = serviceName_;
  u.programPath = ProgramPath();
  u.rootDirectory = platform::RootDirectory();
  return u;
}

// Registration has no window to show its failures in: they go to standard
// error, captioned with the service name as the message boxes were.
void CServiceModule::MessageBox(const char* text) const { std::fprintf(stderr, "%s: %s\n", serviceName_, text); }

int CServiceModule::WinMain(int argc, char** argv) {
  // The root is absolute from here on: the unit file and the log name it.
  const char* root = std::getenv("GATRION_ROOT");
  std::string dir = root && *root ? std::string(root) : std::string(".");
  char resolved[PATH_MAX];
  if (::realpath(dir.c_str(), resolved)) dir = resolved;
  platform::SetRootDirectory(dir);
  Init();
  settings_ = ServiceSettings::Load(ServiceSettings::DefaultPath(), &settingsOthersMayRead_);
  isService_ = 1;
  // Said at once, before any switch runs: a unit directory or a password of
  // the defaults would otherwise be used without a word.
  if (settings_.unreadable)
    std::fprintf(stderr, "%s: %s cannot be read; every setting is its default\n", serviceName_,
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
  if (reg.QueryString(kAppIdKey, "LocalService", localService) != platform::kErrorSuccess) isService_ = 0;

  Start();
  return static_cast<int>(status_.exitCode);
}

long CServiceModule::RegisterServer(bool typeLibrary, bool asService) {
  (void)typeLibrary;  // no type library: the program exposes no COM classes
  // A unit left behind still starts the program as a service: the entries
  // are written all the same, but the switch reports the failure.
  bool uninstalled = Uninstall();
  platform::CRegistryStore reg = Registry();
  long rc = reg.CreateKey(kAppIdKey);
  if (rc == platform::kErrorSuccess) rc = reg.SetString(kAppIdKey, "", serviceName_);
  if (rc == platform::kErrorSuccess) rc = reg.CreateKey(kExeKey);
  if (rc == platform::kErrorSuccess) rc = reg.SetString(kExeKey, "AppID", kAppId);
  if (rc == platform::kErrorSuccess) rc = reg.OpenKey(kAppIdRoot);
  if (rc == platform::kErrorSuccess) rc = reg.OpenKey(kAppIdKey);
  if (rc != platform::kErrorSuccess) {
    std::fprintf(stderr, "%s: the registry store %s cannot be written (error %ld)\n", serviceName_, reg.Path().c_str(),
                 rc);
    return rc;
  }
  reg.DeleteValue(kAppIdKey, "LocalService");
  if (asService) {
    rc = reg.SetString(kAppIdKey, "LocalService", serviceName_);
    if (rc == platform::kErrorSuccess) rc = reg.SetString(kAppIdKey, "ServiceParameters", "-Service");
    if (rc != platform::kErrorSuccess) {
      std::fprintf(stderr, "%s: the registry store %s cannot be written (error %ld)\n", serviceName_,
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
    std::fprintf(stderr, "%s: \"%s daemon-reload\" failed; the unit is read at the next reload\n", serviceName_,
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
  if (isService_ && !StartedByServiceManager()) isService_ = 0;  // started by hand: a plain process
  log_.Install(serviceName_, isService_ != 0);
  if (settingsOthersMayRead_)
    LogEvent("%s may be read by other users, and it holds the database password\n",
             ServiceSettings::DefaultPath().c_str());
  if (settings_.badLines > 0)
    LogEvent("%d lines of %s could not be read and were skipped\n", settings_.badLines,
             ServiceSettings::DefaultPath().c_str());
  if (!settings_.badPort.empty())
    LogEvent("Port=%s in %s is no port number; the service listens on port %u\n", settings_.badPort.c_str(),
             ServiceSettings::DefaultPath().c_str(), static_cast<unsigned>(settings_.port));
  if (isService_) {
    ServiceMain();
    return;
  }
  // Plain mode stops on SIGTERM and SIGINT the same way, so the workers are
  // joined and the block file saved.
  if (!stopSignals_.Start([this] { Handler(kControlStop); })) LogEvent("Handler not installed");
  Run();
  stopSignals_.Stop();
}

void CServiceModule::ServiceMain() {
  status_.currentState = kServiceStartPending;
  if (!stopSignals_.Start([this] { Handler(kControlStop); })) {
    LogEvent("Handler not installed");
    return;
  }
  SetServiceStatus(kServiceStartPending);
  status_.exitCode = 0;
  status_.checkPoint = 0;
  status_.waitHint = 0;
  Run();
  stopSignals_.Stop();
  SetServiceStatus(kServiceStopped);
  LogEvent("Service stopped");
}

void CServiceModule::Handler(uint32_t control) {
  switch (control) {
    case kControlStop:
      SetServiceStatus(kServiceStopPending);
      mainQueue_.Post(platform::kWmQuit);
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
  statusState_.store(state, std::memory_order_release);
  if (!isService_) return;
  switch (state) {
    case kServiceStartPending: NotifyServiceManager("STATUS=Starting"); break;
    case kServiceRunning:
      NotifyServiceManager("READY=1\nSTATUS=Listening on TCP port " +
                           std::to_string(shared_ ? shared_->listenPort.load() : 0));
      break;
    case kServiceStopPending: NotifyServiceManager("STOPPING=1\nSTATUS=Stopping"); break;
    case kServiceStopped: NotifyServiceManager("STATUS=Stopped"); break;
    default: break;
  }
}

void CServiceModule::Run() {
  billingQueue_ = std::make_unique<CBillingQueue>();
  shared_ = std::make_unique<WorkerShared>();
  shared_->loginConfig.port = settings_.port;
  shared_->loginConfig.mailDomain = settings_.mailDomain;
  shared_->mainQueue = &mainQueue_;
  DatabaseSettings db = settings_.database;
  shared_->makeAccountStore = [db]() -> std::unique_ptr<IAccountStore> {
    auto store = std::make_unique<COdbcAccountStore>(db);
    // Opening now shows a wrong setting at once; a database that is down is
    // tried again by every lookup, so the service starts without it.
    store->Open();
    return store;
  };
  if (!billingQueue_->Valid()) {
    LogEvent("No memory for the billing queue\n");
    LogEvent("Error Occor");
    status_.exitCode = kExitStartFailed;
    return;
  }
  shared_->billingQueue = billingQueue_.get();

  StartLoginServerThread();
  StartAuthSocketThread();

  if (workerAFailed_) {
    LogEvent("Error Occor");
    StopAuthSocketThread();
    JoinWorkers();
    status_.exitCode = kExitStartFailed;
    return;
  }

  LogEvent("Service started");
  LogEvent("Listening on TCP port %u\n", static_cast<unsigned>(shared_->listenPort.load()));
  if (isService_) SetServiceStatus(kServiceRunning);

  platform::ThreadMessage msg;
  while (mainQueue_.Get(msg)) {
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
  workerAFailed_ = !StartWorker(workerA_, &LoginServerThread, shared_->stateA, kWorkerListening);
}

void CServiceModule::StartAuthSocketThread() {
  workerBFailed_ = !StartWorker(workerB_, &AuthSocketThread, shared_->stateB, kWorkerRunning);
}

bool CServiceModule::StartWorker(std::thread& thread, void (*proc)(WorkerShared&), std::atomic<int>& state,
                                 int running) {
  WorkerShared& shared = *shared_;
  try {
    thread = std::thread([&shared, proc] { proc(shared); });
  } catch (const std::system_error&) {
    // The worker never ran, so this thread ends it as the worker would have:
    // a failed worker B then ends the message loop as well.
    LogEvent("A worker thread cannot be started\n");
    state.store(kWorkerEnded, std::memory_order_release);
    mainQueue_.Post(kWmWorkerEnded);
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
  if (shared_) gatrion::StopLoginServerThread(*shared_);
}

void CServiceModule::StopAuthSocketThread() {
  if (shared_) gatrion::StopAuthSocketThread(*shared_);
}

bool CServiceModule::AnyWorkerStopped() const { return shared_ && gatrion::AnyWorkerStopped(*shared_); }

void CServiceModule::JoinWorkers() {
  if (workerB_.joinable()) workerB_.join();
  if (workerA_.joinable()) workerA_.join();
}

}  // namespace gatrion::service

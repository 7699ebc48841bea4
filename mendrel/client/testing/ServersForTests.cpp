#include "ServersForTests.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "pellory/ServerSelect.h"
#include "platform/Socket.h"
#include "platform/Text.h"
#include "platform/Time.h"
#include "testsupport/Odbc.h"
#include "testsupport/Programs.h"
#include "testsupport/TempDir.h"
#include "testsupport/Wait.h"

namespace mendrel::testing {

bool WaitUntil(const std::function<bool()>& pred, uint32_t ms, const std::function<void()>& step) {
  if (step) return testsupport::PollUntil(pred, step, ms);
  return testsupport::WaitUntil(pred, ms);
}

CTestWorkDir::CTestWorkDir() : dir_(std::make_unique<testsupport::TempWorkDir>("mendrel")) {
  platform::PrepareProcessForSockets();
}
CTestWorkDir::~CTestWorkDir() = default;
const std::string& CTestWorkDir::Path() const { return dir_->Path(); }

COperatorsServer::COperatorsServer() : server_(std::make_unique<pellory::CServerSelect>()) {}
COperatorsServer::~COperatorsServer() { Stop(); }

uint16_t COperatorsServer::Start() {
  pellory::ServerSettings s;
  s.port = 0;
  if (!server_->InitializeServer(nullptr, s)) return 0;
  port_ = static_cast<uint16_t>(server_->GetPort());
  return port_;
}

void COperatorsServer::Stop() {
  if (server_) server_->TerminateServer();
  port_ = 0;
}

bool COperatorsServer::AddOperator(const std::string& account, const std::string& password, int level,
                                   const std::string& name, const std::string& descriptor) {
  pellory::OPERATORINFO info;
  std::memset(&info, 0, sizeof info);
  platform::CopyField(info.account, sizeof info.account, account);
  platform::CopyCp949(info.name, sizeof info.name, platform::Utf8ToCp949(name.empty() ? account : name));
  platform::CopyCp949(info.descriptor, sizeof info.descriptor, platform::Utf8ToCp949(descriptor));
  info.level = level;
  return server_->InsertOperator(info, password) == 1;
}

CCertifyService::CCertifyService() = default;
CCertifyService::~CCertifyService() { Stop(); }

bool CCertifyService::Available() { return !testsupport::FindOdbcDriver(testsupport::kSqliteOdbcDriver).empty(); }

uint16_t CCertifyService::Start() {
  using namespace testsupport;
  root_ = std::make_unique<GatrionRoot>();
  if (!root_->UseSqlite(root_->File("accounts.db")) || !CreateDemoAccounts(root_->File("accounts.db"))) return 0;
  std::string systemctl = root_->File("fake-systemctl");
  if (!WriteFile(systemctl, "#!/bin/sh\nexit 0\n")) return 0;
  ::chmod(systemctl.c_str(), 0755);
  std::filesystem::create_directories(root_->File("units"));
  root_->WriteSettings({{"ConnectionString", "dsn=vardune;"}},
                       {{"Port", "0"}, {"UnitDirectory", root_->File("units")}, {"Systemctl", systemctl}});
  if (RunGatrion(*root_, {"-RegServer"}) != 0) return 0;
  process_ = std::make_unique<GatrionProcess>();
  port_ = process_->StartListening(*root_);
  return port_;
}

void CCertifyService::Stop() {
  if (process_ && process_->Running()) {
    process_->Signal(SIGTERM);
    process_->Wait(30000);
  }
  process_.reset();
  port_ = 0;
}

std::string CCertifyService::Log() const { return process_ ? process_->Log() : std::string(); }

}  // namespace mendrel::testing

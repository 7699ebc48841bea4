/*
 * Starts and stops the servers that the client tests connect to. One runs inside the test process,
 * the other is a child program working from a freshly made root; both are given port 0 and report
 * the port they got, or 0 for failure. Their destructors call Stop, so a test that ends early
 * still shuts them down.
 */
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

CTestWorkDir::CTestWorkDir() : m_dir(std::make_unique<testsupport::TempWorkDir>("mendrel")) {
  platform::PrepareProcessForSockets();
}
CTestWorkDir::~CTestWorkDir() = default;
const std::string& CTestWorkDir::Path() const { return m_dir->Path(); }

COperatorsServer::COperatorsServer() : m_server(std::make_unique<pellory::CServerSelect>()) {}
COperatorsServer::~COperatorsServer() { Stop(); }

uint16_t COperatorsServer::Start() {
  pellory::ServerSettings s;
  s.port = 0;
  if (!m_server->InitializeServer(nullptr, s)) return 0;
  m_port = static_cast<uint16_t>(m_server->GetPort());
  return m_port;
}

void COperatorsServer::Stop() {
  // Runs again from the destructor after an explicit Stop, and also when Start never ran. The
  // server object itself is kept, so Server() can still be called afterwards.
  if (m_server) m_server->TerminateServer();
  m_port = 0;
}

bool COperatorsServer::AddOperator(const std::string& account, const std::string& password, int level,
                                   const std::string& name, const std::string& descriptor) {
  pellory::OPERATORINFO info;
  std::memset(&info, 0, sizeof info);
  platform::CopyField(info.account, sizeof info.account, account);
  // An empty name falls back to the account. The text is converted before the copy, so the field
  // size limits CP949 bytes, not UTF-8 ones.
  platform::CopyCp949(info.name, sizeof info.name, platform::Utf8ToCp949(name.empty() ? account : name));
  platform::CopyCp949(info.descriptor, sizeof info.descriptor, platform::Utf8ToCp949(descriptor));
  info.level = level;
  return m_server->InsertOperator(info, password) == 1;
}

CCertifyService::CCertifyService() = default;
CCertifyService::~CCertifyService() { Stop(); }

bool CCertifyService::Available() { return !testsupport::FindOdbcDriver(testsupport::kSqliteOdbcDriver).empty(); }

uint16_t CCertifyService::Start() {
  using namespace testsupport;
  m_root = std::make_unique<GatrionRoot>();
  if (!m_root->UseSqlite(m_root->File("accounts.db")) || !CreateDemoAccounts(m_root->File("accounts.db"))) return 0;
  std::string systemctl = m_root->File("fake-systemctl");
  // A script that only exits with 0, so that registering the service leaves the machine's own
  // systemd alone.
  if (!WriteFile(systemctl, "#!/bin/sh\nexit 0\n")) return 0;
  ::chmod(systemctl.c_str(), 0755);
  std::filesystem::create_directories(m_root->File("units"));
  m_root->WriteSettings({{"ConnectionString", "dsn=vardune;"}},
                        {{"Port", "0"}, {"UnitDirectory", m_root->File("units")}, {"Systemctl", systemctl}});
  if (RunGatrion(*m_root, {"-RegServer"}) != 0) return 0;
  m_process = std::make_unique<GatrionProcess>();
  // When this gives 0 the process object stays, so Log() can still tell why.
  m_port = m_process->StartListening(*m_root);
  return m_port;
}

void CCertifyService::Stop() {
  if (m_process && m_process->Running()) {
    m_process->Signal(SIGTERM);
    // Allows up to 30 seconds for an orderly end. The log goes with the process object, so it has
    // to be read before Stop.
    m_process->Wait(30000);
  }
  m_process.reset();
  m_port = 0;
}

std::string CCertifyService::Log() const { return m_process ? m_process->Log() : std::string(); }

}  // namespace mendrel::testing

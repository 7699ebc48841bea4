/*
 * Runs the login server and the billing side in one thread without real sockets. Bytes given to
 * Feed are parsed by the server, pumped through the queue, and the replies pile up per connection
 * until TakeOutput. Construction must have succeeded before a connection is made.
 */
#include "gatrion/CertifyHarness.h"

#include "platform/Socket.h"

namespace gatrion {

CCertifyHarness::CCertifyHarness(const std::string& mailDomain, const std::string& domainFile) {
  m_queue = std::make_unique<CBillingQueue>();
  if (!m_queue->Valid()) return;
  LoginServerConfig config;
  config.mailDomain = mailDomain;
  config.sendThreads = 0;  // replies are captured in memory, on the caller's thread
  m_server = CLoginServer::Create(config, *m_queue, m_accounts);
  if (!m_server) return;
  m_server->Connections().SetSendHook(&CCertifyHarness::Capture, this);
  m_billing = std::make_unique<CAuthSocket>(*m_queue, domainFile);
  // Dropping the server here leaves m_server null after a failure of any set-up step.
  if (!m_billing->Init()) m_server.reset();
}

CCertifyHarness::~CCertifyHarness() = default;

int CCertifyHarness::Capture(void* ctx, int socket, const void* data, int len) {
  auto* self = static_cast<CCertifyHarness*>(ctx);
  self->m_output[socket].append(static_cast<const char*>(data), static_cast<size_t>(len));
  // Claiming the full length makes the sender count the reply as delivered, so no connection is
  // marked failed.
  return len;
}

int CCertifyHarness::Connect(uint32_t address) {
  // The number is used up even when the host is refused, so output of two connections never mixes.
  int s = m_nextSocket++;
  return m_server->AdmitHost(s, address) ? s : -1;
}

void CCertifyHarness::Pump() {
  // Confirmations may queue logoffs (undeliverable logins), which yield no
  // further results: two rounds settle everything.
  for (int round = 0; round < 2; ++round) {
    // Billing goes first so that its confirmations are delivered in the same round.
    m_billing->Process();
    m_server->DeliverResults();
  }
}

bool CCertifyHarness::Feed(int connection, std::string_view bytes) {
  bool ok = m_server->FeedBytes(connection, bytes.data(), bytes.size());
  Pump();
  return ok;
}

void CCertifyHarness::Disconnect(int connection) {
  if (m_server->Connections().FindHost(connection) >= 0) m_server->CloseServer(connection);
  Pump();
}

std::string CCertifyHarness::TakeOutput(int connection) {
  auto it = m_output.find(connection);
  if (it == m_output.end()) return {};
  std::string out = std::move(it->second);
  m_output.erase(it);
  return out;
}

std::string CCertifyHarness::Run(std::string_view bytes) {
  // The connection is kept between calls and replaced only once the server has dropped it.
  if (m_runConnection < 0 || m_server->Connections().FindHost(m_runConnection) < 0)
    m_runConnection = Connect(platform::InetAddr("127.0.0.1"));
  if (m_runConnection < 0) return {};
  Feed(m_runConnection, bytes);
  return TakeOutput(m_runConnection);
}

}  // namespace gatrion

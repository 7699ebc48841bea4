#include "gatrion/CertifyHarness.h"

#include "platform/Socket.h"

namespace gatrion {

CCertifyHarness::CCertifyHarness(const std::string& mailDomain, const std::string& domainFile) {
  queue_ = std::make_unique<CBillingQueue>();
  if (!queue_->Valid()) return;
  LoginServerConfig config;
  config.mailDomain = mailDomain;
  server_ = CLoginServer::Create(config, *queue_, accounts_);
  if (!server_) return;
  server_->Connections().SetSendHook(&CCertifyHarness::Capture, this);
  billing_ = std::make_unique<CAuthSocket>(*queue_, domainFile);
  if (!billing_->Init()) server_.reset();
}

CCertifyHarness::~CCertifyHarness() = default;

int CCertifyHarness::Capture(void* ctx, int socket, const void* data, int len) {
  auto* self = static_cast<CCertifyHarness*>(ctx);
  self->output_[socket].append(static_cast<const char*>(data), static_cast<size_t>(len));
  return len;
}

int CCertifyHarness::Connect(uint32_t address) {
  int s = nextSocket_++;
  return server_->AdmitHost(s, address) ? s : -1;
}

void CCertifyHarness::Pump() {
  // Confirmations may queue logoffs (undeliverable logins), which yield no
  // further results: two rounds settle everything.
  for (int round = 0; round < 2; ++round) {
    billing_->Process();
    server_->DeliverResults();
  }
}

bool CCertifyHarness::Feed(int connection, std::string_view bytes) {
  bool ok = server_->FeedBytes(connection, bytes.data(), bytes.size());
  Pump();
  return ok;
}

void CCertifyHarness::Disconnect(int connection) {
  if (server_->Connections().FindHost(connection) >= 0) server_->CloseServer(connection);
  Pump();
}

std::string CCertifyHarness::TakeOutput(int connection) {
  auto it = output_.find(connection);
  if (it == output_.end()) return {};
  std::string out = std::move(it->second);
  output_.erase(it);
  return out;
}

std::string CCertifyHarness::Run(std::string_view bytes) {
  if (runConnection_ < 0 || server_->Connections().FindHost(runConnection_) < 0)
    runConnection_ = Connect(platform::InetAddr("127.0.0.1"));
  if (runConnection_ < 0) return {};
  Feed(runConnection_, bytes);
  return TakeOutput(runConnection_);
}

}  // namespace gatrion

/*
 * Logs the operator in: it converts the typed account and password to CP949, looks up the login
 * server, connects the shared operator client and takes the level and name from the reply. A
 * failing step stores its status text and returns 0.
 */
#include "mendrel/pages/DlgLogin.h"

#include <cstring>

#include "platform/Text.h"

namespace mendrel::pages {

namespace {
void Wipe(std::string& s) {
  WipeBytes(s.data(), s.size());
  s.clear();
}
}  // namespace

CDlgLoginLogic::CDlgLoginLogic(CToolState& state) : m_State(state) {}

int CDlgLoginLogic::Fail(const char* status) {
  m_strStatus = status;
  return 0;
}

int CDlgLoginLogic::Connect(const std::string& accountUtf8, std::string& passwordUtf8) {
  m_strAccount = accountUtf8;
  m_strStatus.clear();
  std::string password = platform::Utf8ToCp949(passwordUtf8);
  // The caller's string is emptied as well, so another attempt needs the password typed again.
  Wipe(passwordUtf8);
  std::string account = platform::Utf8ToCp949(accountUtf8);
  // A longer account would be cut to someone else's name in the 16-byte field.
  if (account.size() > COperatorClient::kMaxName) {
    Wipe(password);
    return Fail(kAccountTooLong);
  }
  SERVERLIST* entry = m_State.DataList().FindServerList("!FileCertify");
  if (!entry) {
    Wipe(password);
    return Fail(kCannotFindServer);
  }
  COperatorClient& client = m_State.OperatorClient();
  if (!client.Connect(entry->ip, entry->port)) {
    Wipe(password);
    return Fail(kNotConnected);
  }
  int sent = client.Login(MSG_LOGIN, account, password.data(), static_cast<int32_t>(password.size()), m_dwTimeoutMs);
  Wipe(password);
  if (!sent) return Fail(kNoAnswer);
  PACKET_HEADER reply{};
  // A sent request is not yet a login: the reply must be there, answer MSG_LOGIN and report
  // OPERATOR_DONE before level and name are taken over.
  if (!client.PopReply(&reply, nullptr) || reply.code != MSG_LOGIN || reply.result != OPERATOR_DONE) {
    return Fail(kLoginFailed);
  }
  client.SetLevel(reply.parameter);
  m_State.SetOperatorName(platform::FieldText(reply.account, 15));
  m_strAccount = platform::Cp949ToUtf8(m_State.OperatorName());
  return 1;
}

}  // namespace mendrel::pages

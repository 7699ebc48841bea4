// What the login dialog decides: it connects the operators' client to the
// data list's "!FileCertify" entry, sends the timed login and, when the
// server accepts it, keeps the operator's level (in the client) and name (in
// the tool's state). Every failure is a status text and the dialog stays
// open for another attempt. The password is never kept: every copy of it is
// wiped once the request is out. User-interface thread only; it lives as
// long as the main frame, so the account of the last login is offered again.
#pragma once
#include <string>

#include "mendrel/pages/ToolState.h"

namespace mendrel::pages {

class CDlgLoginLogic {
 public:
  static constexpr const char* kInstruction = "Prease input the account and password for connect certify server.";
  static constexpr const char* kCannotFindServer = "Cannot find ServerList.";
  static constexpr const char* kNotConnected = "Not connected to FileServer leader";
  static constexpr const char* kNoAnswer = "Can not connect server.";
  static constexpr const char* kLoginFailed = "Log in failed.";
  static constexpr const char* kAccountTooLong = "The account is longer than 15 bytes.";

  explicit CDlgLoginLogic(CToolState& state);

  // The Connect button, with the fields as typed (UTF-8). The password is
  // wiped in place whatever the outcome. 1 when logged in: the dialog ends
  // with OK.
  int Connect(const std::string& account, std::string& password);

  // The account offered when the dialog opens (the last one tried).
  const std::string& Account() const { return m_strAccount; }
  // The last attempt's status text (UTF-8); "" after a login.
  const std::string& Status() const { return m_strStatus; }
  // How long the login waits for its answer (5,000 ms).
  void SetTimeout(uint32_t ms) { m_dwTimeoutMs = ms; }

 private:
  int Fail(const char* status);

  CToolState& m_State;
  std::string m_strAccount;
  std::string m_strStatus;
  uint32_t m_dwTimeoutMs = COperatorClient::kLoginTimeoutMs;
};

}  // namespace mendrel::pages

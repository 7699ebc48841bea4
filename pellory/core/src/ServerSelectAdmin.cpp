// The Director's administration requests: operators and admitted addresses.
#include "pellory/ServerSelect.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "ServerSelectInternal.h"
#include "platform/File.h"
#include "platform/Path.h"
#include "platform/Profile.h"
#include "platform/Text.h"

namespace pellory {

// ------------------------------------------------------------ administration

int CServerSelect::OnListOperators(CDescriptor* d) {
  // The count is capped because the records are copied into the one packet buffer that also held
  // the request. An empty table is answered as a failure, not as an empty list.
  std::vector<OPERATORINFO> list = m_Operators.ListOperators(COperatorTable::kMaxListedOperators);
  if (list.empty()) {
    Reply(d, RESULT_FAILED, 0);
    return 0;
  }
  std::memcpy(Body(), list.data(), list.size() * sizeof(OPERATORINFO));
  Reply(d, RESULT_DONE, static_cast<int32_t>(list.size() * sizeof(OPERATORINFO)));
  return 0;
}

// The header's account selects the record and the body carries the new values, so a differing
// account in the body is a rename. If no record matches, the body is inserted as a new operator.
// On a change the body's password is not used.
int CServerSelect::OnSetOperator(CDescriptor* d) {
  const FieldCopy account(Header()->account);
  OPERATORINFO body;
  std::memcpy(&body, Body(), sizeof body);
  // The fields come from the peer and may be unterminated; they are closed here before being used
  // as text.
  body.account[15] = body.name[15] = body.descriptor[127] = 0;
  if (OPERATORINFO* rec = m_Operators.FindOperator(account.c_str())) {
    if (m_Operators.AccountTakenByOther(rec, body.account)) {
      Reply(d, RESULT_TABLE_REFUSED, 0);
      return 0;
    }
    // Kept for the hash and the sessions, which are still filed under the old account after the
    // record changes.
    const FieldCopy oldAccount(rec->account);
    std::memcpy(rec->account, body.account, sizeof rec->account);
    std::memcpy(rec->name, body.name, sizeof rec->name);
    std::memcpy(rec->descriptor, body.descriptor, sizeof rec->descriptor);
    rec->level = body.level;
    // A copy, so the steps below do not depend on the record's place in the table.
    const OPERATORINFO changed = *rec;
    m_Operators.RenameHash(oldAccount.c_str(), changed.account);
    m_Operators.Save();
    if (m_Operators.UpdateSessions(oldAccount.c_str(), changed) > 0) NotifyOperatorChanged();
    Reply(d, RESULT_DONE, 0);
    return 1;
  }
  const FieldCopy password(body.password);
  body.ApplyTime = body.LastTime = platform::UnixTime32();
  if (!m_Operators.InsertOperator(body, password.c_str(), 1)) {
    Reply(d, RESULT_TABLE_REFUSED, 0);
    return 0;
  }
  Reply(d, RESULT_DONE, 0);
  return 1;
}

int CServerSelect::OnDeleteOperator(CDescriptor* d) {
  const FieldCopy account(Header()->account);
  if (!m_Operators.DeleteOperator(account.c_str())) {
    Reply(d, RESULT_TABLE_REFUSED, 0);
    return 0;
  }
  // Sessions are ended only when the record was really deleted.
  if (m_Operators.EndSessions(account.c_str()) > 0) NotifyOperatorChanged();
  Reply(d, RESULT_DONE, 0);
  return 1;
}

int CServerSelect::OnListAddresses(CDescriptor* d) {
  std::vector<std::string> list = m_Operators.ListAddresses();
  if (list.empty()) {
    Reply(d, RESULT_FAILED, 0);
    return 0;
  }
  // Addresses go out in fixed-width slots: the third starts at 2 * kWidth, and three make a length
  // of 3 * kWidth.
  for (size_t i = 0; i < list.size(); ++i)
    platform::CopyField(reinterpret_cast<char*>(Body()) + FieldCopy::kWidth * i, FieldCopy::kWidth, list[i]);
  Reply(d, RESULT_DONE, static_cast<int32_t>(FieldCopy::kWidth * list.size()));
  return 0;
}

int CServerSelect::OnAddAddress(CDescriptor* d) {
  // The address is taken from the body, while operator requests name their account in the header.
  const FieldCopy address(Body());
  if (!m_Operators.AddAddress(address.c_str())) {
    Reply(d, RESULT_TABLE_REFUSED, 0);
    return 0;
  }
  Reply(d, RESULT_DONE, 0);
  return 1;
}

int CServerSelect::OnDeleteAddress(CDescriptor* d) {
  const FieldCopy address(Body());
  // Returning 0 after a refusal leaves the peer's further packets for the next pass.
  if (!m_Operators.DeleteAddress(address.c_str())) {
    Reply(d, RESULT_TABLE_REFUSED, 0);
    return 0;
  }
  Reply(d, RESULT_DONE, 0);
  return 1;
}

}  // namespace pellory

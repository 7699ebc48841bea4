// The operators' protocol: a packet's dispatch and the handlers of the
// game servers' and the operator tools' requests.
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

// ------------------------------------------------------------ dispatch

void CServerSelect::Reply(CDescriptor* d, int32_t result, int32_t length) {
  PACKET_HEADER* h = Header();
  h->result = result;
  h->length = length;
  // A reply that does not fit the peer's send buffer is lost, as any reply
  // to a peer that does not read.
  d->QueueSend(m_Packet, kHeaderSize + static_cast<uint32_t>(length));
}

int CServerSelect::ProcessPacket(CDescriptor* d) {
  std::memset(m_Packet, 0, sizeof m_Packet);
  if (!d->PullPacket(m_Packet)) return 0;
  CModule::ProcessMessage(MODULE_PACKET, reinterpret_cast<uintptr_t>(d), reinterpret_cast<uintptr_t>(m_Packet), this);
  const uint8_t code = Header()->code;
  // Administration (a Director) and item serials (an Editor or a Director)
  // are rights of a session bound to this very connection; the header's
  // account proves nothing.
  if (code >= MSG_LIST_OPERATORS && code <= MSG_ITEM_SERIAL && !m_Operators.FindPermittedOn(d, code)) {
    Reply(d, RESULT_NOT_PERMITTED, 0);
    return 0;
  }
  switch (code) {
    case MSG_SERVER_HELLO: return OnHello(d);
    case MSG_REBOOT: return OnRebootStatus(d);
    case MSG_LOGIN: return OnLogin(d);
    case MSG_CHECK_SESSION: return OnCheckSession(d);
    case MSG_CHECK_ACTION: return OnCheckAction(d);
    case MSG_LIST_OPERATORS: return OnListOperators(d);
    case MSG_SET_OPERATOR: return OnSetOperator(d);
    case MSG_DELETE_OPERATOR: return OnDeleteOperator(d);
    case MSG_LIST_ADDRESSES: return OnListAddresses(d);
    case MSG_ADD_ADDRESS: return OnAddAddress(d);
    case MSG_DELETE_ADDRESS: return OnDeleteAddress(d);
    case MSG_ITEM_SERIAL: return OnItemSerial(d);
    default: return 0;  // transfer answers (taken by the engine) and unknown codes
  }
}

int CServerSelect::OnHello(CDescriptor* d) {
  if (d->GetKind() != PEER_GAMESERVER) {
    d->SetKind(PEER_GAMESERVER);
    NotifyServerChanged();
  }
  return 0;
}

int CServerSelect::OnRebootStatus(CDescriptor* d) {
  const int32_t status = Header()->result;
  const int32_t before = d->GetRebooting();
  d->SetRebooting(status);
  if (status == 1) Log("#Notice: Set Rebooting... %s", d->GetAddressText());
  if (status != before) NotifyServerChanged();
  return 0;
}

int CServerSelect::OnLogin(CDescriptor* d) {
  PACKET_HEADER* h = Header();
  const FieldCopy account(h->account);
  if (h->parameter != CLIENT_VERSION && m_Operators.VersionCheck()) {
    Log("%s Version Error.(%s)", account.Logged().c_str(), d->GetAddressText());
    Reply(d, RESULT_VERSION, 0);
    return 0;
  }
  OPERATORINFO* rec = m_Operators.FindOperator(account.c_str());
  // The tool sends the password's characters without a terminator.
  const size_t bodyLength = static_cast<size_t>(h->length);
  const char* body = reinterpret_cast<const char*>(Body());
  const std::string_view password(body, strnlen(body, bodyLength));
  if (!rec || !m_Operators.CheckPassword(rec, password)) {
    Log("Try connected. (%s)", d->GetAddressText());
    Reply(d, RESULT_FAILED, 0);
    return 0;
  }
  m_Operators.DropSessions(rec->account, [&](const OPERATOR_SESSION& s) {
    const FieldCopy dropped(s.account);
    Log("%s Check a duplicate account.\r\nHas been Disconnected.(%s)", dropped.Logged().c_str(), d->GetAddressText());
  });
  const uint32_t now = platform::UnixTime32();
  if (!m_Operators.AddSession(*rec, d, d->GetAddressText(), now)) {
    // A login without a session would be told "done" and then refused
    // everywhere; say so at once.
    Log("%s login refused, all sessions in use.(%s)", account.Logged().c_str(), d->GetAddressText());
    NotifyOperatorChanged();
    Reply(d, RESULT_FAILED, 0);
    return 0;
  }
  rec->LastTime = now;
  const int32_t level = rec->level;
  m_Operators.Save();
  NotifyOperatorChanged();
  h->parameter = level;
  Reply(d, RESULT_DONE, 0);
  Log("%s login server (%s)", account.Logged().c_str(), d->GetAddressText());
  return 1;
}

int CServerSelect::OnCheckSession(CDescriptor* d) {
  PACKET_HEADER* h = Header();
  const FieldCopy account(h->account);
  const FieldCopy address(Body());
  OPERATOR_SESSION* s = m_Operators.FindSession(account.c_str(), address.c_str());
  if (!s) {
    Reply(d, RESULT_FAILED, 0);
    return 0;
  }
  h->parameter = s->level;
  Reply(d, RESULT_DONE, 0);
  const FieldCopy sa(s->account), sd(s->address);
  Log("%s(%s) request action(%s)", sa.Logged().c_str(), sd.Logged().c_str(), d->GetAddressText());
  return 1;
}

int CServerSelect::OnCheckAction(CDescriptor* d) {
  PACKET_HEADER* h = Header();
  const auto* body = reinterpret_cast<const CHECK_ACTION_BODY*>(Body());
  const int action = body->action;
  const FieldCopy account(body->account), address(body->address), asker(h->account);
  if (IsNoSessionAction(action)) {
    // These actions need no particular level, but they still need an
    // operator who is logged in at that address.
    if (m_Operators.FindSessionAt(address.c_str())) {
      Log("%s(%s) request data(%s) %s", account.Logged().c_str(), address.Logged().c_str(), d->GetAddressText(),
          asker.Logged().c_str());
      Reply(d, RESULT_DONE, h->length);
      return 1;
    }
  } else if (OPERATOR_SESSION* s = m_Operators.FindSession(account.c_str(), address.c_str())) {
    if (CheckPermission(action, s->level)) {
      const FieldCopy sa(s->account);
      Log("%s(%s) request action %d(%s) %s", sa.Logged().c_str(), address.Logged().c_str(), action, d->GetAddressText(),
          asker.Logged().c_str());
      Reply(d, RESULT_DONE, 0);
    } else {
      Reply(d, RESULT_NOT_PERMITTED, 0);
    }
    return 1;
  }
  h->parameter = 0;
  Reply(d, RESULT_NOT_PERMITTED, 0);
  return 0;
}

int CServerSelect::OnItemSerial(CDescriptor* d) {
  const OPERATOR_SESSION* s = m_Operators.FindPermittedOn(d, MSG_ITEM_SERIAL);  // found by ProcessPacket
  auto* item = reinterpret_cast<ITEM_SERIAL*>(Body());
  item->serial = m_dwSerial;
  item->time = platform::UnixTime32();
  const FieldCopy acc(item->account), chr(item->character), by(s->account);
  Log("Create Item: %d %u %u Acc: %s Chr: %s by %s", item->itemCode, item->serial, m_dwStartTime, acc.Logged().c_str(),
      chr.Logged().c_str(), by.Logged().c_str());
  Reply(d, RESULT_DONE, static_cast<int32_t>(sizeof(ITEM_SERIAL)));
  ++m_dwSerial;
  return 0;
}

}  // namespace pellory

/*
 * Sends requests to a game server or the "!Backup" server and returns an outcome code with the
 * reply as plain data. The three free functions each use a CDlgRequest of their own for one
 * exchange: connect, fill a packet, transfer, copy the answer out, close. CDirectSession works on
 * the one client held by the tool state instead, and its caller must call Open before Request and
 * Close afterwards.
 */
#include "mendrel/pages/GuildRequests.h"

#include <cstring>

#include "common/LinkedList.h"
#include "mendrel/net/PacketBuffer.h"
#include "mendrel/pages/DlgRequest.h"
#include "mendrel/pages/ToolState.h"
#include "platform/Text.h"

namespace mendrel::pages {

namespace {

// Room for the largest record these pages move (a guild, 12,570 bytes).
constexpr uint32_t kPacketRoom = 20000;

bool ConnectDialog(CDlgRequest& dlg, const std::string& server, const CallerButton& button) {
  if (dlg.Connect(platform::Utf8ToCp949(server).c_str(), button)) return true;
  ToolState().Prompt().StatusText("Can not connect server.");
  return false;
}

// A missing record is reported in two ways: by its own result code, or by an OK result whose
// length is 0 or negative, such as -1.
bool IsNotFound(const GAME_PACKET_HEADER& h) {
  return h.result == kGameResultNotFound || (h.result == kGameResultOk && h.length <= 0);
}

}  // namespace

int RequestRecord(const std::string& server, uint8_t command, const GAME_KEY& key, const void* payload, int32_t length,
                  uint32_t expected, std::vector<uint8_t>* out, bool quietNotFound, const CallerButton& button) {
  CDlgRequest dlg;
  if (!ConnectDialog(dlg, server, button)) return kRecordFailed;
  CPacketBuffer packet(kPacketRoom);
  packet.Fill(command, &key, length, payload);
  int ok = dlg.Transfer(packet, expected, quietNotFound ? 1 : 0);
  int outcome = kRecordFailed;
  if (ok) {
    // A negative length counts as 0, since assign must not get an end that lies before its start.
    int32_t n = packet.GetLength();
    if (out) out->assign(packet.GetPayload(), packet.GetPayload() + (n > 0 ? n : 0));
    outcome = kRecordOk;
  } else if (quietNotFound && packet.GetHeader() && dlg.Client().GetState() == CClientSocket::STATE_CONNECTED) {
    // Still connected: a reply came (a cancel closes the connection).
    const GAME_PACKET_HEADER& h = *packet.GetHeader();
    // Only a header that carries this command is taken as the answer. With the quiet flag an OK
    // result that still failed the transfer, yet has a positive length, is reported here as a
    // wrong size.
    if (h.command == command && IsNotFound(h)) {
      outcome = kRecordNotFound;
    } else if (h.command == command && h.result == kGameResultOk) {
      ToolState().Prompt().MessageBox("Datasize error.", "Error", BUTTONS_OK);
    }
  }
  dlg.Close();
  return outcome;
}

int RequestStore(const std::string& server, uint8_t command, const GAME_KEY& key, const void* payload, int32_t length,
                 int32_t* replyLength, const CallerButton& button, bool* unsaid) {
  // Set before the first return, so the caller can read it even when the connection fails. It
  // becomes true only for a reply whose result the dialog has no words for, which leaves the
  // message to the caller.
  if (unsaid) *unsaid = false;
  CDlgRequest dlg;
  if (!ConnectDialog(dlg, server, button)) return kRecordFailed;
  CPacketBuffer packet(kPacketRoom);
  packet.Fill(command, &key, length, payload);
  int ok = dlg.Transfer(packet, 0, 0);
  // Written on success only; after a failure the caller's variable keeps its earlier value.
  if (ok && replyLength) *replyLength = packet.GetLength();
  // Still connected: a reply came (a cancel closes the connection). The
  // dialog speaks of results 0, 2 and 3 only.
  if (!ok && unsaid && packet.GetHeader() && dlg.Client().GetState() == CClientSocket::STATE_CONNECTED) {
    int32_t result = packet.GetHeader()->result;
    *unsaid = result != kGameResultOk && result != kGameResultNotFound && result != kGameResultAccessDenied;
  }
  dlg.Close();
  return ok ? kRecordOk : kRecordFailed;
}

// Returns 1 when the list was filled, 0 when the server answered with nothing to list, and -1 when
// the request failed. The entries are cleared first, so the last two leave them empty.
int RequestBackupList(uint8_t command, const std::string& keyName, const std::string& payloadText,
                      std::vector<BackupListEntry>& entries, const CallerButton& button) {
  entries.clear();
  CDlgRequest dlg;
  if (!ConnectDialog(dlg, "!Backup", button)) return -1;
  CPacketBuffer packet(65536);
  GAME_KEY key = MakeNameKey(keyName);
  packet.Fill(command, &key, static_cast<int32_t>(payloadText.size()), payloadText.data());
  CLinkedList list;
  list.Initialize();
  int filled = dlg.GetList(packet, list);
  int outcome = -1;
  if (filled) {
    LISTPOS pos = list.GetFirstItem();
    while (auto* item = static_cast<REQUEST_LIST_ITEM*>(list.GetNextItem(pos))) {
      entries.push_back({GameListPath(item->entry), std::string(platform::FieldText(item->name, sizeof item->name))});
    }
    outcome = 1;
    ToolState().Prompt().StatusText("Receive user list completed.");
  } else if (packet.GetHeader() && packet.GetHeader()->command == command &&
             packet.GetHeader()->result == kGameResultOk && packet.GetLength() == 0) {
    // GetList gives the same result for an empty list as for a failure. An OK header for this
    // command with length 0 tells the two apart.
    outcome = 0;
  }
  // Runs for each outcome past the connect, and only after the loop above, which still reads the
  // items.
  CDlgRequest::FreeList(list);
  dlg.Close();
  return outcome;
}

int CDirectSession::Open(const std::string& server) {
  // Ends a session left open, so that opening twice does not lose track of the first connection.
  Close();
  SERVERLIST* entry = ToolState().DataList().FindServerList(platform::Utf8ToCp949(server).c_str());
  if (!entry) return kDirectNoServer;
  CGameServerClient& client = ToolState().GameServerClient();
  if (!client.Connect(entry->ip, entry->port, ToolState().OperatorName(), ToolState().WaitDialog()))
    return kDirectNoConnect;
  m_open = true;
  return kDirectOk;
}

int CDirectSession::Request(uint8_t command, const GAME_KEY& key, const void* payload, int32_t length,
                            DirectReply& reply) {
  if (!m_open) return kDirectSendFailed;
  CGameServerClient& client = ToolState().GameServerClient();
  if (!client.Request(command, &key, payload, length, 0, ToolState().WaitDialog())) {
    // After a failed send the session counts as closed: Close does nothing, and another request
    // needs a new Open.
    m_open = false;
    return kDirectSendFailed;
  }
  // Emptied so that nothing of an earlier reply remains if none arrives. A failed send returns
  // before this and leaves the caller's reply alone, so check the return value first.
  reply = DirectReply{};
  // The session stays open without a reply; the caller still has to close it.
  if (!client.GetReply(&reply.header, &reply.payload)) return kDirectNoReply;
  return kDirectOk;
}

void CDirectSession::Close() {
  // Makes a second Close harmless, and keeps a session that never opened from closing the shared
  // client.
  if (!m_open) return;
  ToolState().GameServerClient().Close();
  m_open = false;
}

}  // namespace mendrel::pages

/*
 * Carries requests to a game server while a modal dialog keeps the operator waiting. After
 * Connect, Transfer fetches or stores one record and GetList fetches a list; both send the
 * caller's packet and enter RunWait. The modal loop then calls Tick, which takes the header and
 * then the payload into that same packet, overwriting the request. Once the wait ends, the result
 * code in the packet's header decides what is reported and returned. Close also gives the caller
 * its button back.
 */
#include "mendrel/pages/DlgRequest.h"

#include <cstring>

#include "common/Functions.h"
#include "mendrel/pages/ToolState.h"

namespace mendrel::pages {

namespace {
const char kCaption[] = "Error";
}

CDlgRequest::CDlgRequest() : CDlgRequest(ToolState()) {}
CDlgRequest::CDlgRequest(CToolState& state) : m_State(state) {}

CDlgRequest::~CDlgRequest() {
  // Several failure paths have already closed the connection, and m_bOpen keeps the caller's
  // button from being switched on a second time.
  if (m_bOpen) Close();
}

ModalSpec CDlgRequest::Spec() {
  ModalSpec s;
  s.caption = "Processing";
  s.text = "Please wait...";
  s.cancelText = "Cancel";
  s.intervalMs = kTickMs;
  return s;
}

int CDlgRequest::Connect(const char* serverName, std::function<void(bool)> callerButton) {
  if (!serverName) return 0;
  SERVERLIST* entry = m_State.DataList().FindServerList(serverName);
  if (!entry) return 0;
  const char* name = m_State.OperatorName();
  if (!m_Client.Connect(entry->ip, entry->port, name)) return 0;
  m_nState = STATE_START;
  m_dwReceived = 0;
  m_pPacket = nullptr;
  m_bOpen = true;
  m_CallerButton = std::move(callerButton);
  // The button goes off only once the connection attempt was accepted, so a failed Connect leaves
  // it as it was.
  if (m_CallerButton) m_CallerButton(false);
  return 1;
}

void CDlgRequest::Close() {
  m_Client.Close();
  m_bOpen = false;
  if (m_CallerButton) m_CallerButton(true);
}

// The list holds untyped pointers and its items come from GetList's new, so they are deleted here
// by their real type before the list is emptied.
void CDlgRequest::FreeList(CLinkedList& list) {
  LISTPOS pos = list.GetFirstItem();
  while (void* item = list.GetNextItem(pos)) delete static_cast<REQUEST_LIST_ITEM*>(item);
  list.Clear();
}

int CDlgRequest::RunWait(int firstState) {
  m_nState = firstState;
  // Counts and flags belong to a single reply; leftovers from the last one would spoil the next on
  // the same connection.
  m_dwReceived = m_dwWanted = m_dwDrain = 0;
  m_bTooLong = false;
  std::memset(&m_Header, 0, sizeof m_Header);
  return m_State.Prompt().RunModal(Spec(), *this);
}

void CDlgRequest::TakeHeader() {
  m_Client.Take(&m_Header, sizeof m_Header);
  // A negative length is a code, not a size: no payload is expected, but the header keeps the
  // value for Judge.
  uint32_t length = m_Header.length > 0 ? static_cast<uint32_t>(m_Header.length) : 0u;
  if (m_bList) {
    // The list is cut to what the caller's packet holds; the rest is drained.
    m_dwWanted = length < m_dwListRoom ? length : m_dwListRoom;
    // With room for 1000 bytes and a reply of 2500, 1000 are kept and 1500 drained, and the stored
    // header says 1000 so that the entry count matches what is really there.
    m_dwDrain = length - m_dwWanted;
    GAME_PACKET_HEADER kept = m_Header;
    if (m_Header.length > 0) kept.length = static_cast<int32_t>(m_dwWanted);
    // The packet keeps its room: a caller that reuses it for the next list
    // must not find that list cut to this one's length.
    m_pPacket->Free();
    m_pPacket->Create(m_dwListRoom);
    m_pPacket->SetPacket(&kept, nullptr);
  } else if (length > m_pPacket->GetPayloadRoom()) {
    // None of an oversized record is kept. The stored length becomes 0, so m_bTooLong is the only
    // trace by which Judge can tell it from an empty reply.
    m_bTooLong = true;
    m_dwWanted = 0;
    m_dwDrain = length;
    GAME_PACKET_HEADER kept = m_Header;
    kept.length = 0;
    m_pPacket->SetPacket(&kept, nullptr);
  } else {
    m_dwWanted = length;
    m_dwDrain = 0;
    m_pPacket->SetPacket(&m_Header, nullptr);
  }
  m_dwReceived = 0;
}

bool CDlgRequest::TakePayload() {
  // Each call may bring only part of the payload, so m_dwReceived carries the write position from
  // one tick to the next.
  if (m_dwReceived < m_dwWanted)
    m_dwReceived += m_Client.Take(m_pPacket->GetPayload() + m_dwReceived, m_dwWanted - m_dwReceived);
  // Draining must wait until the wanted bytes are complete, or payload would end up in the sink.
  // When nothing is available the loop stops and the next tick goes on.
  while (m_dwReceived == m_dwWanted && m_dwDrain > 0) {
    uint8_t sink[4096];
    uint32_t n = m_Client.Take(sink, m_dwDrain < sizeof sink ? m_dwDrain : sizeof sink);
    if (n == 0) break;
    m_dwDrain -= n;
  }
  return m_dwReceived == m_dwWanted && m_dwDrain == 0;
}

int CDlgRequest::Tick() {
  // Transfer's wait spends its first tick here without polling; GetList starts at
  // STATE_LIST_HEADER and skips this step.
  if (m_nState == STATE_START) {
    m_nState = STATE_PACKET;
    return MODAL_RUNNING;
  }
  if (!m_pPacket) return MODAL_CANCEL;
  m_Client.Poll();
  if (m_nState == STATE_PACKET || m_nState == STATE_LIST_HEADER) {
    if (m_Client.HasHeader()) {
      TakeHeader();
      m_nState = STATE_LIST_PAYLOAD;
    }
  }
  // This runs in the same tick that took the header, so a reply without payload finishes at once.
  // It also comes before the state check below, so a reply that is complete when the server closes
  // still counts.
  if (m_nState == STATE_LIST_PAYLOAD && TakePayload()) return MODAL_OK;
  // Bytes that came before the end were taken above; nothing more will come.
  int s = m_Client.GetState();
  if (s == CClientSocket::STATE_FAILED || s == CClientSocket::STATE_CLOSED) return MODAL_CANCEL;
  return MODAL_RUNNING;
}

namespace {
void ClearPayload(CPacketBuffer& packet) {
  if (packet.GetPayload()) std::memset(packet.GetPayload(), 0, packet.GetPayloadRoom());
}
}  // namespace

int CDlgRequest::Transfer(CPacketBuffer& packet, uint32_t expected, int quiet) {
  m_pPacket = &packet;
  m_bList = false;
  bool sent = packet.GetHeader() && m_Client.Send(packet.GetHeader());
  // The request is in the out-ring now. Whatever the packet held before is
  // wiped, so that a reply without a payload can never be read as a record.
  ClearPayload(packet);
  if (!sent || RunWait(STATE_START) != MODAL_OK) {
    m_State.Prompt().MessageBox("Disconected.", kCaption, BUTTONS_OK);
    Close();
    return 0;
  }
  // A refused reply leaves the connection open, unlike a failed send or wait, but its payload is
  // wiped so the caller cannot use it.
  int ok = Judge(*packet.GetHeader(), expected, quiet);
  if (!ok) ClearPayload(packet);
  return ok;
}

// Returns 1 only for a usable reply. An expected size of 0 accepts other sizes too, and quiet
// silences the not-found and size messages but not "Access denied.".
int CDlgRequest::Judge(const GAME_PACKET_HEADER& h, uint32_t expected, int quiet) {
  IToolPrompt& prompt = m_State.Prompt();
  switch (h.result) {
    case kGameResultOk:
      prompt.StatusText("Get direct data completed.");
      // This has to come before the length tests: an oversized reply was stored with length 0 and
      // would pass as good when expected is 0.
      if (m_bTooLong) {
        if (!quiet) prompt.MessageBox("Datasize error.", kCaption, BUTTONS_OK);
        return 0;
      }
      if (h.length == kGameLengthNotFound) {
        if (!quiet) prompt.MessageBox("Not found file.", kCaption, BUTTONS_OK);
        return 0;
      }
      if (expected == 0) return 1;
      // A record of a known size comes whole or not at all: a negative length
      // carries none (not found, as -2 says), another size is not that record.
      if (h.length < 0) {
        if (!quiet) prompt.MessageBox("Not found file.", kCaption, BUTTONS_OK);
        return 0;
      }
      if (static_cast<uint32_t>(h.length) != expected) {
        if (!quiet) prompt.MessageBox("Datasize error.", kCaption, BUTTONS_OK);
        return 0;
      }
      return 1;
    case kGameResultNotFound:
      if (!quiet) prompt.MessageBox("Not found file.", kCaption, BUTTONS_OK);
      return 0;
    case kGameResultAccessDenied: prompt.MessageBox("Access denied.", kCaption, BUTTONS_OK); return 0;
    default: return 0;
  }
}

int CDlgRequest::GetList(CPacketBuffer& packet, CLinkedList& list) {
  IToolPrompt& prompt = m_State.Prompt();
  m_pPacket = &packet;
  m_bList = true;
  // The room is read before the wait because TakeHeader frees the packet and creates it again with
  // this size.
  m_dwListRoom = packet.GetPayloadRoom();
  if (!packet.GetHeader() || !m_Client.Send(packet.GetHeader()) || RunWait(STATE_LIST_HEADER) != MODAL_OK) {
    prompt.MessageBox("Disconected.", kCaption, BUTTONS_OK);
    Close();
    return 0;
  }
  // Bound only after the wait, since the packet's memory may have been replaced by then.
  const GAME_PACKET_HEADER& h = *packet.GetHeader();
  switch (h.result) {
    case kGameResultOk: {
      prompt.StatusText("Get direct data completed.");
      uint32_t count = GameListCount(h.length);
      if (count == 0) {
        prompt.MessageBox("Not found data.", kCaption, BUTTONS_OK);
        Close();
        return 0;
      }
      // The old items are dropped only now, so a failed or empty reply leaves the caller's list as
      // it was.
      FreeList(list);
      const uint8_t* payload = packet.GetPayload();
      for (uint32_t i = 0; i < count; ++i) {
        auto* item = new REQUEST_LIST_ITEM{};
        std::memcpy(&item->entry, payload + i * sizeof(GAME_LIST_ENTRY), sizeof(GAME_LIST_ENTRY));
        // The buffer must stay longer than the entry's path, so that a path filling its whole
        // field still ends in a zero.
        char path[65] = {};
        std::memcpy(path, item->entry.path, sizeof item->entry.path);
        ExtractNameFromPath(path, 3, 0, item->name, sizeof item->name);
        // An item the list refuses still belongs to this loop and is deleted here; those already
        // added are kept, sorted and returned.
        if (!list.AddListToTail(item)) {
          delete item;
          break;
        }
      }
      list.Sort(offsetof(REQUEST_LIST_ITEM, name), 0, CLinkedList::KEY_TEXT);
      list.Home();
      return 1;
    }
    case kGameResultNotFound:
      prompt.MessageBox("Not found file.", kCaption, BUTTONS_OK);
      Close();
      return 0;
    case kGameResultAccessDenied:
      prompt.MessageBox("Access denied.", kCaption, BUTTONS_OK);
      Close();
      return 0;
    default: return 0;
  }
}

}  // namespace mendrel::pages

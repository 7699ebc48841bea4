// The record transfer dialog: every record a page reads from or writes to a
// game server or the backup server goes through it. A page makes one on its
// stack, connects it to a server by name, runs any number of transfers on
// that connection, each a modal "Processing" wait ("Please wait...",
// Cancel) that polls the request client every 20 ms, and closes it at the
// end. The dialog owns the texts the pages show for failed transfers:
// "Disconected.", "Not found file.", "Datasize error.", "Access denied.",
// "Not found data." (message boxes captioned "Error"), and the status text
// "Get direct data completed.".
//
// Replies are taken header first and then payload as it arrives, so a reply
// of any announced length is read through; one longer than the caller's
// packet is drained and refused as a size error. A connection that dies
// ends the wait at once as a cancel. User-interface thread only.
//
//   CDlgRequest dlg;
//   if (!dlg.Connect(serverName, [&](bool on) { button->setEnabled(on); })) ...;
//   CPacketBuffer packet(20000);
//   GAME_KEY key = MakeNameKey(name);
//   packet.Fill(kGameGetCharacter, &key, 0, nullptr);
//   if (dlg.Transfer(packet, kCharDataSize, 0)) ... packet.GetPayload() ...;
//   dlg.Close();
#pragma once
#include <cstdint>
#include <functional>

#include "common/LinkedList.h"
#include "mendrel/client/RequestClient.h"
#include "mendrel/net/PacketBuffer.h"
#include "mendrel/pages/ToolPrompt.h"

namespace mendrel::pages {

class CToolState;

#pragma pack(push, 1)
// One entry of a backup list as GetList keeps it.
struct REQUEST_LIST_ITEM {
  GAME_LIST_ENTRY entry;  // 0: as received
  char name[64];          // 68: the third path component from the end (the date)
};
#pragma pack(pop)
static_assert(sizeof(REQUEST_LIST_ITEM) == 132);

class CDlgRequest : private IModalWork {
 public:
  static constexpr int kTickMs = 20;
  enum { STATE_START = 0, STATE_PACKET = 1, STATE_LIST_HEADER = 10, STATE_LIST_PAYLOAD = 11 };

  // The tool's state gives the data list, the operator's name and the prompt.
  CDlgRequest();
  explicit CDlgRequest(CToolState& state);
  // Closes the connection when it is still open.
  ~CDlgRequest() override;
  CDlgRequest(const CDlgRequest&) = delete;
  CDlgRequest& operator=(const CDlgRequest&) = delete;

  static ModalSpec Spec();

  // Connects to the server entry of that name (without regard to case) with
  // the logged-in operator's name. callerButton, when given, is called with
  // false once connected and with true by Close. 0 when the name is null or
  // not in the data list, or the connect fails.
  int Connect(const char* serverName, std::function<void(bool enabled)> callerButton = {});
  // One record request and its reply, which lands in the packet. expected:
  // the payload size the reply must have (0: any length, negative ones
  // included, as a save's -1). With a size expected only a reply of exactly
  // that size succeeds: a negative length is "Not found file.", another size
  // "Datasize error.". quiet: neither box. 1 on success. The packet's payload
  // is zeroed once the request is queued and again after every failure, so
  // only a reply that succeeded is ever found there; the header of a reply
  // stays for the caller to judge. After a cancel the connection is closed;
  // after every other outcome it stays open.
  int Transfer(CPacketBuffer& packet, uint32_t expected, int quiet);
  // One list request: the reply's entries become REQUEST_LIST_ITEMs of the
  // list (freed first), sorted by their date text, greatest first. 1 when the
  // list was filled; the list's items belong to the caller (FreeList). The
  // packet keeps its payload room, so it can carry the next list as well.
  int GetList(CPacketBuffer& packet, CLinkedList& list);
  // Closes the connection and enables the caller's button again.
  void Close();
  // Frees every REQUEST_LIST_ITEM of a list and empties it.
  static void FreeList(CLinkedList& list);

  CRequestClient& Client() { return m_Client; }
  int GetState() const { return m_nState; }

 private:
  int Tick() override;
  int RunWait(int firstState);
  // What a transfer's reply means, with the dialog's text for it; 1: a success.
  int Judge(const GAME_PACKET_HEADER& h, uint32_t expected, int quiet);
  // Takes the reply's header: sizes the payload to receive and to drain.
  void TakeHeader();
  // Moves buffered payload bytes; true when the whole reply is in.
  bool TakePayload();

  CToolState& m_State;
  CRequestClient m_Client;
  std::function<void(bool)> m_CallerButton;
  bool m_bOpen = false;
  CPacketBuffer* m_pPacket = nullptr;
  int m_nState = STATE_START;
  bool m_bList = false;
  GAME_PACKET_HEADER m_Header{};
  uint32_t m_dwWanted = 0;    // payload bytes to keep
  uint32_t m_dwReceived = 0;  // of them taken so far
  uint32_t m_dwDrain = 0;     // payload bytes to drop behind them
  bool m_bTooLong = false;    // the reply did not fit the caller's packet
  uint32_t m_dwListRoom = 0;
};

}  // namespace mendrel::pages

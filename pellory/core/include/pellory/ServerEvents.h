// What the operators' server tells its window. Each event carries its own
// copy of its data; nothing in it points into the server.
//
// Threads: events are delivered on the poll thread after each pass, with the
// server lock released (and, after Stop, on the thread that called Stop). A
// sink may call back into the server (every command takes the lock itself);
// a window sink posts each event to its user-interface thread and returns.
#pragma once
#include <cstdint>
#include <string>

namespace pellory {

// The window messages of the server, by number.
enum WindowMessage : uint32_t {
  WM_OPERATOR_CHANGED = 1025,
  WM_SERVER_CHANGED = 1026,
  WM_TRANSFER_PROGRESS = 1027,
  WM_TRANSFER_CONTROL = 1028,  // window -> engine: the plain calls PushTransferJob, CancelTransfer, SetTransferRepeat
  WM_LOG_LINE = 1029,
};

enum TransferStage : int {
  TRANSFER_START = 1,     // source, destination and size are set
  TRANSFER_PROGRESS = 2,  // sent and size are set
  TRANSFER_END = 3,       // hide the progress dialog
};

struct TransferProgress {
  int stage = 0;
  std::string source;       // local path
  std::string destination;  // backslash path on the game server (CP949 bytes)
  uint32_t size = 0;
  uint32_t sent = 0;
};

class IServerEvents {
 public:
  virtual ~IServerEvents() = default;
  // 1025: a session came or went (login, drop, closed connection, changed
  // or deleted operator). Refill the operator list from Sessions().
  virtual void OnOperatorChanged() {}
  // 1026: a peer announced itself, changed its reboot status or was closed.
  // Refill the game-server list from ServerRows().
  virtual void OnServerChanged() {}
  // 1027: progress of the current file transfer.
  virtual void OnTransferProgress(const TransferProgress& progress) {}
  // 1029: a line of the transfer engine. The server has already put it into
  // its log ring; the window only shows it (CP949 bytes, no CR LF).
  virtual void OnLogLine(int important, const std::string& line) {}
};

}  // namespace pellory

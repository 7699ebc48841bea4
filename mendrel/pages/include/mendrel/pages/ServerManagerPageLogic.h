// What the "Game Server Manager" page decides: the works (a notice, PK on or
// off, a scenario action, listen, shutdown) on the chosen "@" servers, at once
// or at their due time, run by a one-second step machine that connects one
// remote-control client per server, logs in, performs the work and drops the
// clients; and the remote debug connection to one server, whose text goes to
// the output pane. The Qt page (CServerManagerPage) shows this state, copies
// its fields in before each command and calls OnTimer every second and
// PumpSockets often (every 50 ms) so that replies are read as they come.
//
// Nothing here waits on the network: connects are non-blocking with a
// time-out, so an unreachable server never freezes the window or the steps.
// A server that refuses the login leaves the work with a log line; one that
// cannot be reached keeps the work cycling until the operator pauses or stops.
// User-interface thread only. Texts are UTF-8 here and CP949 on the wire.
#pragma once
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/DataList.h"
#include "mendrel/client/RemoteClient.h"
#include "mendrel/client/RemoteDebug.h"
#include "mendrel/pages/ScenarioOutputPane.h"
#include "mendrel/pages/ToolPrompt.h"

namespace mendrel::pages {

#pragma pack(push, 1)
struct WORKTYPE {
  char name[64];      // 0
  int32_t kind;       // 64  WorkKind
  int32_t needsData;  // 68  1: the work carries the data field's text
  char zero[256];     // 72
};
#pragma pack(pop)
static_assert(sizeof(WORKTYPE) == 328, "WORKTYPE is 328 bytes");

enum WorkKind : int32_t {
  WORK_NONE = 0,
  WORK_MENT = 1,
  WORK_ALLOW_PK = 2,
  WORK_DISALLOW_PK = 3,
  WORK_SCENARIO = 4,
  WORK_SHUTDOWN = 5,
  WORK_LISTEN = 6,
};

// In combo order; ends at the row whose name begins with a newline.
extern const WORKTYPE WorkTypeTable[];

// The level from which shutdown works and the remote debug view are offered.
constexpr int kShutdownLevel = 3;

struct WORKITEM {
  WORKTYPE type{};
  int64_t due = 0;                  // seconds since 1970; 0 for the immediate work
  char data[256] = {};              // CP949, at most 255 bytes
  std::vector<SERVERLIST> servers;  // copies of the chosen entries
  bool done = false;                // ran to its end: not run again
};

class CServerManagerPageLogic : public IRemoteWindow, public IRemoteDebugSink {
 public:
  enum Step { STEP_CONNECT = 0, STEP_LOGIN = 10, STEP_CHECK = 50, STEP_PERFORM = 100, STEP_FINISH = 999 };
  static constexpr const char* kDataPrompt = "Please Input at this place";
  static constexpr int kMentWarnBytes = 90;

  // entries: the data list's servers (only the "@" ones are shown); level:
  // the operator level kept after the login, asked each time it matters.
  CServerManagerPageLogic(IToolPrompt& prompt, std::vector<SERVERLIST> entries, std::function<int()> level);
  ~CServerManagerPageLogic() override;
  CServerManagerPageLogic(const CServerManagerPageLogic&) = delete;
  CServerManagerPageLogic& operator=(const CServerManagerPageLogic&) = delete;

  // Settings: the clock (seconds), the connect time-out and the debug port.
  void SetClock(std::function<int64_t()> now) { m_Now = std::move(now); }
  void SetConnectTimeoutMs(uint32_t ms) { m_dwConnectTimeout = ms; }
  void SetDebugPort(uint16_t port) { m_wDebugPort = port; }

  // ---- what the page shows
  struct ServerRow {
    std::string name;  // without the "@"
    std::string address;
  };
  const std::vector<ServerRow>& Servers() const { return m_ServerRows; }
  // The combo's work types for the operator's level.
  std::vector<const WORKTYPE*> WorkTypes() const;
  bool RemoteDebugVisible() const;
  struct WorkRow {
    std::string work, time, data;
    bool done;
  };
  std::vector<WorkRow> Works() const;
  size_t WorkCount() const { return m_Works.size(); }
  const WORKITEM* Work(size_t index) const { return index < m_Works.size() ? m_Works[index].get() : nullptr; }
  // Index of the work at the cursor, -1 for none.
  int CursorIndex() const;
  const WORKITEM& ImmediateWork() const { return m_Immediate; }
  int StepValue() const { return m_nStep; }
  bool IsStarted() const { return m_bStarted; }
  // Clients of the work in progress (servers that refused are not counted).
  size_t ClientCount() const;
  COutputPane& Output() { return m_Output; }

  // ---- the fields, copied in by the page before a command ("read the fields")
  std::vector<int> selectedServers;  // rows of Servers()
  int workType = -1;                 // entry of WorkTypes(), -1 none
  std::string data;                  // the data field
  std::string account;
  std::string password;
  int64_t due = 0;  // the pickers' value

  // The combo's choice: true when the data field is to be enabled (it then
  // holds kDataPrompt, all selected); false disables it.
  bool OnWorkTypeChanged(int index);

  // ---- commands
  void OnInsertWork();
  void OnExecute();
  // The selected works (rows of Works()); refused while started.
  void OnDelete(std::vector<int> works);
  void OnResetTime();
  void OnStart();
  void OnPause();
  void OnStop();
  // The server at the list's selection mark; -1 for none.
  void OnRemoteDebug(int server);
  void CloseRemoteDebug();
  bool IsDebugOpen() const { return m_Debug.IsOpen(); }

  // The step machine, every second.
  void OnTimer();
  // Replies, closes and debug text; never waits. The message boxes a pass
  // raises are shown after its sockets were read, and while one is up (its
  // own event loop runs the page's timers) a pass does nothing, so the
  // sockets are never read from inside a box.
  void PumpSockets();

  // IRemoteWindow: a client's log line into the output pane.
  void RemoteLog(const std::string& text) override;
  // IRemoteDebugSink
  void OnDebugConnected() override;
  void OnDebugConnectFailed(int winsockCode) override;
  void OnDebugText(std::string_view bytes) override;
  void OnDebugClosed() override;

 private:
  const WORKTYPE* ChosenType() const;
  bool ReadChosenServers(std::vector<SERVERLIST>& out) const;
  // The chosen servers and work type, told to the operator when either is
  // missing; a shutdown also needs the level and a yes to `shutdownQuestion`.
  // Null when the work is not to be done.
  const WORKTYPE* ChooseWork(std::vector<SERVERLIST>& servers, const char* shutdownQuestion);
  // The data field as the work keeps it; warns at 90 bytes or more.
  void TakeData(WORKITEM& item);
  WORKITEM* CurrentWork();
  void FinishWork();
  void DropClients();
  void Append(const std::string& text) { m_Output.Append(text); }
  // A box of the socket pass, shown when the pass has read its sockets.
  void BoxAfterPass(std::string text);

  IToolPrompt& m_Prompt;
  std::vector<SERVERLIST> m_Entries;  // the "@" entries, in list order
  std::vector<ServerRow> m_ServerRows;
  std::function<int()> m_Level;
  std::function<int64_t()> m_Now;
  uint32_t m_dwConnectTimeout = CRemoteClient::kDefaultConnectTimeoutMs;
  uint16_t m_wDebugPort = kRemoteDebugPort;

  std::vector<std::unique_ptr<WORKITEM>> m_Works;
  WORKITEM* m_pCursor = nullptr;
  WORKITEM m_Immediate;
  int m_nStep = STEP_CONNECT;
  bool m_bStarted = false;
  // One per server of the running work, null where the server left it.
  std::vector<std::unique_ptr<CRemoteClient>> m_Clients;
  // The work whose steps are under way, and its servers that refused the login.
  const WORKITEM* m_pRunning = nullptr;
  std::vector<bool> m_Excluded;
  uint32_t m_dwConnectStart = 0;

  CRemoteDebugClient m_Debug;
  std::string m_DebugServer;
  std::string m_DebugCarry;  // a lead byte whose second byte has not come yet
  COutputPane m_Output;
  bool m_bPumping = false;
  std::vector<std::string> m_PassBoxes;  // "Notice" boxes of the pass under way
};

}  // namespace mendrel::pages

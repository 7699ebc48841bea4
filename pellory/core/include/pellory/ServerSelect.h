// The operators' server: one listening TCP port for operator tools and game
// servers, up to 128 peers, the operators' protocol over the operator table
// and the session list, the file-transfer engine, the game-server name list
// of "ServerInfo.ini" and the log ring (99 lines of at most 199 characters,
// every line also in the day's log file).
//
// Threads: the poll thread makes one pass about every 10 ms holding the server
// lock for the whole pass. Every public method below marked "locks" takes the
// server lock itself and returns copies, never pointers into locked data; the
// window calls only those. Methods marked "REQUIRES: lock" are for the
// server's own modules (the transfer engine), which run inside a pass. The log
// ring has its own lock, taken inside the server lock, never the other way.
//
// Texts handed out (accounts, names, display names, paths, log lines) are
// CP949 bytes as the wire and the files carry them; a window converts them
// with platform::Cp949ToUtf8 to show them, and back to store them.
//
// Start-up and shut-down (the window does exactly this):
//   CServerSelect server;           // one per program
//   server.InitializeServer(&sink); // log, table, ServerInfo.ini, listen, engine
//   ...                             // window commands
//   server.TerminateServer();       // engine released, peers closed, sessions freed
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/DataList.h"
#include "common/LinkedList.h"
#include "common/Module.h"
#include "common/StringBuffer.h"
#include "pellory/Descriptor.h"
#include "pellory/OperatorTable.h"
#include "pellory/Protocol.h"
#include "pellory/ServerEvents.h"
#include "pellory/TransferModule.h"

namespace pellory {

// Where the server finds its files. Relative paths are relative to the
// working directory; the day's log files go to ".\Log" below it.
struct ServerSettings {
  std::string userTable = "UserTable.dat";
  std::string serverInfo = "ServerInfo.ini";
  // Private-profile file holding [Pellory] REBOOT_WORD=<12 characters>. Keep
  // it readable by the server's user only; the word is never logged.
  std::string settingsFile = "Pellory.ini";
  // 0..65535 overrides the port of "ServerInfo.ini" (0: any free port, for
  // tests); -1 takes the file's port (5000 without one).
  int port = -1;
};

// One row of the window's operator list.
struct SessionRow {
  int number = 0;  // from 1
  std::string account, name, levelName, address;
  int level = 0;
  uint32_t loginTime = 0;
};

// One row of the window's game-server list, in name-list order.
struct ServerRow {
  std::string name;     // display name (CP949 bytes, underscores read as blanks)
  std::string address;  // the dotted address of the entry
  std::string status;   // "Rebooting..", "Connecting" or "Disconnected"
  // The entry's address word while the game server (a peer of that address
  // that announced itself) is connected, else 0: what Reboot, Abort and a
  // TRANSFER_JOB's target take.
  uint32_t addressWord = 0;
};

// Admission of a new peer: with admitted addresses in the table, a peer
// must match one of them; with none, only this machine's own addresses
// (127.0.0.0/8) are admitted. 1 when admitted.
int AdmitPeer(COperatorTable& table, uint32_t addressWord);

// The listening port from "ServerInfo.ini": its [ServerInfo] port when the
// file was read and the port is usable, else 5000.
int ServerInfoPort(int fileRead, int port);

class CServerSelect : public CModule {
 public:
  static constexpr int kMaxPeers = 128;
  static constexpr int kChildSlots = 20;
  // The system's longest accept queue: one accept per pass takes a crowd
  // that connects at once in a couple of seconds, while connects that
  // overflow a short queue wait on SYN retries that back off to minutes.
  static constexpr int kListenBacklog = platform::kSystemMaxBacklog;
  static constexpr int kDefaultPort = 5000;
  static constexpr uint32_t kLogLines = 100;
  static constexpr uint32_t kLogSlot = 200;
  static constexpr uint32_t kFirstSerial = 0xFF000000u;
  static constexpr uint32_t kPassMs = 10;

  CServerSelect();
  ~CServerSelect() override;

  // ---- start-up and shut-down (user-interface thread)

  // The whole start-up: log ring, operator table, "ServerInfo.ini" and its
  // name list, the session list, Start, the transfer engine plugged in. Logs
  // "#Notice: Initializing. and all close the GameServer" or "#Notice:
  // Initializing failed."; 1 when the server listens. Call once.
  int InitializeServer(IServerEvents* sink, const ServerSettings& settings = {});
  // The whole shut-down: poll thread ended, engine released, sessions freed,
  // Stop. Safe to call twice and without InitializeServer.
  void TerminateServer();
  // Listens on `port` and starts the poll thread; 1 on success. Each start
  // begins item serials at 0xFF000000 again.
  int Start(IServerEvents* sink, int port);
  // Ends the poll thread, releases the children, closes every peer and the
  // listening socket. Returns what DestroyMother returned.
  int Stop();

  // ---- window commands (each locks; call them without holding anything)

  std::vector<SessionRow> Sessions();
  std::vector<ServerRow> ServerRows();
  // Sorts the name list: column 0 by display name (longer-is-greater first,
  // byte order at the next click), column 1 by address word; other columns
  // sort nothing.
  void SortServers(int column);
  // The log ring, newest line first, CP949 bytes with CR LF.
  std::string GetLog();
  // The bound port (0 when not listening).
  int GetPort();

  // Console edits of the operator table. Passwords are given in the clear and
  // stored only as hashes; ListOperators copies carry zeroed passwords.
  std::vector<OPERATORINFO> ListOperators();
  // Insert: a new record with both times now. 0 when refused (empty account,
  // or an operator of that account, without regard to case, exists).
  int InsertOperator(const OPERATORINFO& info, const std::string& password);
  // Edit: the record of `account` (without regard to case) is replaced by
  // info's account, name, descriptor and level, both times 0; a non-empty
  // password replaces the hash, an empty one keeps it. Live sessions follow.
  // 0 when there is no such record, or when info's account names another
  // operator (without regard to case).
  int EditOperator(const std::string& account, const OPERATORINFO& info, const std::string& password);
  // Delete: the record of exactly `account`, its hash, and its sessions.
  int DeleteOperator(const std::string& account);
  int GetVersionCheck();
  // "Save And Close": every option record removed, {1, 1} added when `on`.
  int SaveVersionCheck(int on);

  // Reboot and abort towards the game server (announced peer) of an address
  // word. FindGameServer gives the peer's address text for the confirmation,
  // empty when none is connected; look it up again after any dialog.
  std::string FindGameServer(uint32_t addressWord);
  // 1 queued; 0 no such game server; -1 refused because no REBOOT_WORD is set
  // (logged).
  int Reboot(uint32_t addressWord);
  // 1 queued and logged; 0 no such game server.
  int Abort(uint32_t addressWord);
  void SetRebootWord(const std::string& word);

  // The transfer engine's window controls (message 1028).
  int PushTransferJob(const TRANSFER_JOB& job);  // 0 when the ring is full
  void CancelTransfer();
  void SetTransferRepeat(int repeat);
  int GetTransferState();
  int GetQueuedTransferJobs();

  // ---- the poll thread's work (public for tests that drive passes)

  // One pass; locks. Always 1.
  int Poll();

  // ---- for the server's own modules (REQUIRES: lock)

  std::mutex& Lock() { return m_Lock; }
  CLinkedList& GetDescriptorList() { return m_DescriptorList; }
  // The first announced game server (kind 1) of the address word.
  CDescriptor* FindGameServerPeer(uint32_t addressWord);
  // The display name of a dotted address, or the text itself.
  std::string FindNameData(const char* dotted);
  // A log line (format and arguments as printf; outside texts only as
  // arguments). Every line is important.
  void Log(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // A line of the transfer engine: into the log ring and to the window.
  void LogLine(const std::string& line);
  void NotifyOperatorChanged();
  void NotifyServerChanged();
  void NotifyTransfer(const TransferProgress& progress);
  uint32_t Tick() { return m_fnTick ? m_fnTick() : platform::GetTickCount(); }
  CTransferModule& Transfer() { return m_Transfer; }
  COperatorTable& Operators() { return m_Operators; }
  uint32_t GetStartTime() const { return m_dwStartTime; }

  // Tests: a clock in place of the tick count (set before Start).
  void SetTickSource(std::function<uint32_t()> tick) { m_fnTick = std::move(tick); }

  // The permission table (see Protocol.h).
  static int CheckPermission(int action, int level) { return pellory::CheckPermission(action, level); }

 protected:
  int ProcessMessage(int message, uintptr_t first, uintptr_t second, CModule* sender) override;

 private:
  int CreateMotherSocket(int port);
  void ServerSelectThread();
  void PassLocked();
  int NewDescriptor();
  int ProcessPacket(CDescriptor* d);
  void CloseDescriptor(CDescriptor* d, int notify);
  void DropPeer(CDescriptor* d);
  void RemoveSession(CDescriptor* d);
  void FlushEvents();
  void LoadServerInfo(const std::string& path, int& port);

  // Handlers; 1 means the peer's next packet is handled at once.
  int OnHello(CDescriptor* d);
  int OnRebootStatus(CDescriptor* d);
  int OnLogin(CDescriptor* d);
  int OnCheckSession(CDescriptor* d);
  int OnCheckAction(CDescriptor* d);
  int OnListOperators(CDescriptor* d);
  int OnSetOperator(CDescriptor* d);
  int OnDeleteOperator(CDescriptor* d);
  int OnListAddresses(CDescriptor* d);
  int OnAddAddress(CDescriptor* d);
  int OnDeleteAddress(CDescriptor* d);
  int OnItemSerial(CDescriptor* d);
  void Reply(CDescriptor* d, int32_t result, int32_t length);
  PACKET_HEADER* Header() { return reinterpret_cast<PACKET_HEADER*>(m_Packet); }
  uint8_t* Body() { return m_Packet + kHeaderSize; }

  struct Event {
    uint32_t message;
    TransferProgress progress;
    std::string line;
  };

  uint32_t m_dwStartTime = 0;
  uint32_t m_dwSerial = 0;
  IServerEvents* m_pSink = nullptr;
  std::thread m_Thread;
  std::atomic<int32_t> m_bRunning{0};
  platform::SocketHandle m_Listen = platform::kNoSocket;
  int m_nPort = 0;

  std::mutex m_Lock;  // the server lock
  std::mutex m_LogLock;
  std::mutex m_GetLogLock;
  CStringBuffer m_Log;
  CLinkedList m_DescriptorList;
  COperatorTable m_Operators;
  CDataList m_ServerInfo;  // "ServerInfo.ini": port and the name list
  int m_nSortToggle = 0;
  CTransferModule m_Transfer;
  bool m_bTransferPlugged = false;
  bool m_bInitialized = false;
  std::string m_strRebootWord;
  std::vector<Event> m_Events;
  std::mutex m_FlushLock;
  std::function<uint32_t()> m_fnTick;
  uint8_t m_Packet[kPacketSize] = {};
};

}  // namespace pellory

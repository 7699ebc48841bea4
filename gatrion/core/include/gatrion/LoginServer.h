// Worker A's object: the listening socket, admission of each new connection
// by its address, one readiness step over every connection, and the request
// handlers of the login road (block check, account lookup, password compare,
// end of an older session, billing queue, confirmation), logoff, re-sync,
// password check, mail query, game-server list and block requests. It also
// delivers the billing worker's confirmations and closes connections with
// everything that hangs on them.
//
// Worker A creates, runs and destroys it; nothing here is thread-safe. The
// only structure shared with worker B is the billing queue.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gatrion/AccountStore.h"
#include "gatrion/BillingQueue.h"
#include "gatrion/BlockList.h"
#include "gatrion/ConnectSend.h"
#include "gatrion/ServerList.h"
#include "gatrion/UserList.h"
#include "platform/Socket.h"

namespace gatrion {

constexpr uint16_t kCertifyPort = 9999;
constexpr int kMaxSocketSet = 1024;
// Connections taken from the accept queue in one pass at most.
constexpr int kAcceptsPerPass = 64;

constexpr int kMaxSendThreads = 8;

// One connection's share of worker A: the requests it may cut from its
// stream in one turn of a pass, and the records of its requests that may
// wait on the billing request ring for worker B (a hundredth of the ring, at
// least one turn's share). Every connection with requests gets its turn in
// each pass; while a pass has cut fewer than kPassRequests in all, those
// that still hold requests get further turns, so a game server alone with
// its burst is not slowed. What a connection sends beyond its share waits in
// its receive buffer and then in its socket: TCP holds back a game server
// that sends faster than it is served, and the others are served each pass.
constexpr int kPassShare = 64;
constexpr int kPassRequests = 512;
constexpr int kRingSharePerCent = 1;

struct LoginServerConfig {
  uint32_t listenAddress = 0;    // network order; 0 = every local address
  uint16_t port = kCertifyPort;  // used by the worker; 0 picks a free port
  std::string serverListFile;    // local path of "ServerList.ini"
  std::string blockFile;         // local path of the block file; empty: memory only
  // Mail texts are returned by the mail query only when they contain "@"
  // followed by this domain (compared in lower case).
  std::string mailDomain = "example.com";
  uint32_t sendTimeoutMs = 5000;  // a peer that stops reading is dropped after this
  // When an accept fails for want of descriptors or memory, the waiting
  // connection stays queued and the listener stays readable: the listener
  // then rests this long, or until a connection closes, instead of being
  // retried (and logged) on every step.
  uint32_t acceptRestMs = 500;
  // The replies a pass produced leave on threads of their own while worker
  // A goes on (ConnectSend.h, ReplySender.h); with 0, worker A sends them
  // itself at the end of the pass. By default one where a processor is left
  // for it, two where there are eight or more.
  int sendThreads = DefaultSendThreads();  // at most kMaxSendThreads
  static int DefaultSendThreads();

  // Ports and files of the service: port 9999, "c:\gameserver\ServerList.ini"
  // and "c:\BlockList.dat" under the program's root directory.
  static LoginServerConfig Defaults();
};

class CLoginServer {
 public:
  // Builds the login server: the connection table, the admitted-address list,
  // the block list (which loads its file). Null when memory is short.
  // `store` and `queue` must outlive it. `runFlag` is worker A's run flag:
  // a drain or work loop stops after the current item once it is cleared
  // (null: never stops early).
  static std::unique_ptr<CLoginServer> Create(const LoginServerConfig& config, CBillingQueue& queue,
                                              IAccountStore& store, const std::atomic<uint8_t>* runFlag = nullptr);
  // Closes the listener and every connection; writes the block file when it
  // changed since the last write.
  ~CLoginServer();
  CLoginServer(const CLoginServer&) = delete;
  CLoginServer& operator=(const CLoginServer&) = delete;

  // Opens the listening socket on the configured address; false (logged)
  // when it cannot, or when it is open already.
  bool Listen(uint16_t port);
  uint16_t ListenPort() const;

  // One step of worker A: waits at most `timeoutMs` (-1 no limit, 0 look
  // only) until a connection, the listener or the result ring is ready, then
  // accepts, receives and handles requests, closes failed connections and
  // delivers every confirmation waiting on the result ring.
  void RunOnce(int timeoutMs);

  void OnAccept();
  void OnReceive(int socket);
  void CloseServer(int socket);

  // In-memory entry points (tests, fuzzing, benchmarks). Replies go through
  // the send hook of Connections().
  // Registers a connection that is never polled nor closed as a descriptor
  // (`socket` is any number not in use); false as CConnectSend::AddHost.
  bool AdmitHost(int socket, uint32_t address);
  // Hands bytes in as if received on the connection and handles every
  // request they complete. False when the connection was closed on the way
  // (framing error, failed send).
  bool FeedBytes(int socket, const void* data, size_t len);
  // Delivers every confirmation waiting on the result ring.
  void DeliverResults();
  // Dispatches every queued request.
  void HandleWork();

  // Handlers of single requests.
  void Dispatch(BILLING_RECORD& record);
  void Login(BILLING_RECORD& record);
  void LogOff(BILLING_RECORD& record);
  void ReSync(BILLING_RECORD& record);
  void QueryMail(BILLING_RECORD& record);
  bool VerifyPassword(const BILLING_RECORD& record);
  static bool CheckPassword(const BILLING_RECORD& record, const USER_INFO& row);
  void ConfirmUser(BILLING_RECORD& record, int code);
  void KickUser(std::string_view account);
  bool IsUnknownGameServer(uint32_t address) const;

  CConnectSend& Connections() { return m_connections; }
  CUserList& Users() { return m_users; }
  CBlockList& Blocks() { return *m_blocks; }
  CServerList& ServerList() { return m_serverList; }
  const std::vector<int>& SocketSet() const { return m_socketSet; }
  // True while the listener rests after an accept that ran out of resources.
  bool AcceptResting() const { return m_acceptResting; }

 private:
  CLoginServer(const LoginServerConfig& config, CBillingQueue& queue, IAccountStore& store,
               const std::atomic<uint8_t>* runFlag);
  // One accept; false when nothing more can be taken this pass.
  bool AcceptOne();
  bool Running() const { return !m_runFlag || m_runFlag->load(std::memory_order_acquire) != 0; }
  void CloseFailedSends();
  // HandleWork and DeliverResults without their sends: the step sends once
  // per connection at the end of its pass.
  void DispatchWork();
  void TakeResults();
  // Every account lookup; inside a step the first one opens the store's pass.
  int LookUp(std::string_view account, USER_INFO& row);
  void ParsePendingHosts();
  void LogoffToBilling(const BILLING_RECORD& record, uint32_t address);
  // Hands the connection its share before it cuts requests, and counts what
  // it cut of it afterwards. Outside a step (FeedBytes) there is no bound.
  void GiveShare(int hostIndex);
  void CountShare(int hostIndex);

  LoginServerConfig m_config;
  CBillingQueue& m_billing;
  IAccountStore& m_store;
  const std::atomic<uint8_t>* m_runFlag;
  CServerList m_serverList;
  CConnectSend m_connections;
  CUserList m_users;
  int m_listener = -1;
  std::vector<int> m_socketSet;  // listener and admitted connections, in order added
  // Kept by the kernel: a socket joins when it is added and leaves when it
  // is closed, so a step costs what is ready, not what is connected.
  platform::EventSet m_events;
  // Readiness is handled in the order the sockets were added, as the set
  // lists them: by descriptor, the number of its addition.
  std::vector<uint32_t> m_addedAs;
  uint32_t m_additions = 0;
  bool m_listenerWatched = false;
  struct ReadySocket {
    uint32_t order;
    int socket;
    bool readable;
    bool failed;
  };
  std::vector<ReadySocket> m_ready;
  uint32_t m_passNumber = 0;
  int m_passLimit = kPassShare;       // requests a connection may cut in this pass's turns so far
  int m_passCutAll = 0;               // requests cut in this pass by every connection
  std::vector<uint32_t> m_cutInPass;  // by host slot: the pass of m_cut
  std::vector<int32_t> m_cut;         // by host slot: requests cut in that pass
  std::vector<int32_t> m_given;       // by host slot: the share handed over last
  void Watch(int socket);
  void Unwatch(int socket);
  std::unique_ptr<CBlockList> m_blocks;
  std::string m_mailSuffix;
  bool m_inPass = false;         // within RunOnce
  bool m_storePassOpen = false;  // the store heard BeginPass this step
  bool m_acceptResting = false;
  uint32_t m_acceptRestSince = 0;  // tick of the failed accept
};

}  // namespace gatrion

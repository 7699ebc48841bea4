// The tool's direct client of one game server at a time (a server entry the
// operator picked): it logs in with the operator's name on every connect and
// then sends direct commands, each answered by one reply. Keep-alive frames
// (command 24) are dropped by the worker, so they never pass for the reply.
// Connected for one page action and closed by the page afterwards. One
// instance for the process; user-interface thread, with a worker per request.
#pragma once
#include <cstdint>
#include <vector>

#include "mendrel/client/FixedClient.h"
#include "mendrel/net/GamePacket.h"

namespace mendrel {

class CGameServerClient : public CFixedClient {
 public:
  CGameServerClient();
  ~CGameServerClient() override;

  // Closes; connects; logs in (command 100 with the operator's name as key)
  // and takes its reply. 1 only when the reply carries command 100 and
  // result 0; otherwise the client is closed and 0 returned.
  int Connect(const char* address, int32_t port, const char* operatorName);
  int Connect(const char* address, int32_t port, const char* operatorName, IRequestWait& wait);
  void Close();
  // A direct command with the waiting dialog (SetWait's, or a blocking wait
  // of 30 s). key null: an all-zero key. 1 when a reply came; 0 when not
  // connected or the wait ended without one (the client is then closed).
  int Request(uint8_t command, const GAME_KEY* key, const void* payload, int32_t length, int32_t parameter2);
  int Request(uint8_t command, const GAME_KEY* key, const void* payload, int32_t length, int32_t parameter2,
              IRequestWait& wait);
  // The oldest reply that is not a keep-alive frame: header and payload.
  bool GetReply(GAME_PACKET_HEADER* header, std::vector<uint8_t>* payload);

  void SetWait(IRequestWait* wait) { m_pWait = wait; }

  static int GameServerRequestThread(CRequestJob& job);

 protected:
  int CutReply(const uint8_t* buf, uint32_t size, uint32_t* frame, bool* skip) override;

 private:
  IRequestWait* m_pWait = nullptr;
};

}  // namespace mendrel

// The operators'-protocol side of the stand-in game server: one connection
// to the operators' server that announces itself, reports its reboot status,
// takes reboot and abort commands, receives pushed files (OPEN, DATA, END)
// with answers that the test chooses, and asks the session and action
// questions (131, 132). A reader thread of its own answers the server as a
// game server would; every method is safe from any thread.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "testpeers/opsclient/OpsWire.h"

namespace testpeers {

class CGameServerOps {
 public:
  // What the stand-in answers to the transfer messages. A result of -1 for
  // END means "0 when the received bytes match size and CRC, else 4".
  struct Answers {
    bool answerOpen = true;
    int32_t open = 0;
    std::string handle = "STANDIN-HANDLE1";  // 15 characters
    bool answerData = true;
    int32_t data = 0;
    bool answerEnd = true;
    int32_t end = -1;
    // Reports reboot status 1 on a reboot command and 0 on an abort.
    bool reportReboot = false;
    // When set, only a reboot command carrying this word is obeyed (and its
    // status reported); one with another word is recorded and ignored, as a
    // game server ignores a reboot it does not expect.
    std::string rebootWord;
  };

  struct ReceivedFile {
    std::string destination;
    uint32_t flags = 0, size = 0;
    std::string data;
    std::vector<uint32_t> sequences;   // chunk numbers of the DATA messages
    std::vector<std::string> handles;  // transfer handle of each DATA
    int unreadChunks = 0;              // DATA with result 1
    bool ended = false;
    uint32_t endCheck = 0;            // CRC field of END
    OpsPacket openHeader, endHeader;  // the OPEN and END messages as they came
  };

  struct Received {
    std::vector<std::string> rebootWords;  // account field of each reboot command
    int aborts = 0;
    std::vector<ReceivedFile> files;
    std::vector<OpsPacket> others;  // anything else the server sent
  };

  CGameServerOps() = default;
  ~CGameServerOps();
  CGameServerOps(const CGameServerOps&) = delete;
  CGameServerOps& operator=(const CGameServerOps&) = delete;

  // Connects (optionally from another loopback address) and starts the reader;
  // sends the hello unless `hello` is false. False when the connect fails.
  bool Start(const std::string& host, uint16_t port, bool hello = true, const std::string& localAddr = "");
  // Closes the connection and joins the reader. Safe to call twice.
  void Stop();
  // True while the server has not closed the connection.
  bool Connected() const { return m_connected.load(); }

  void SetAnswers(const Answers& a);
  bool SendHello();
  bool SendRebootStatus(int32_t rebooting);
  bool SendRaw(const std::string& bytes);

  // 131: asks whether `account` is logged in from `address`; waits up to `ms`.
  bool CheckSession(const std::string& account, const std::string& address, OpsPacket& reply, uint32_t ms = 5000);
  // 132: asks whether the operator may run `action`.
  bool CheckAction(uint8_t action, const std::string& account, const std::string& address, OpsPacket& reply,
                   const std::string& headerAccount = "", uint32_t ms = 5000);

  Received Snapshot() const;
  // Polls `pred` over the received state until it holds or `ms` passed.
  bool WaitFor(const std::function<bool(const Received&)>& pred, uint32_t ms = 10000) const;

  // Called with every line the stand-in wants to tell a person (the program
  // prints them); may be empty. Set before Start.
  std::function<void(const std::string&)> onEvent;

 private:
  void Reader();
  void Handle(const OpsPacket& p);
  bool SendPacket(const OpsPacket& p);
  bool Ask(OpsPacket req, OpsPacket& reply, uint32_t ms);
  void Tell(const std::string& s);

  int m_sock = -1;
  std::atomic<bool> m_run{false};
  std::atomic<bool> m_connected{false};
  std::thread m_reader;
  mutable std::mutex m_mu;
  std::mutex m_sendMu;
  std::condition_variable m_cv;
  Answers m_answers;
  Received m_received;
  std::deque<OpsPacket> m_replies;
  uint32_t m_sequence = 1;
};

}  // namespace testpeers

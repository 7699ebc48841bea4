// A peer on 127.0.0.1 that the test scripts byte by byte: it accepts one
// connection, keeps what arrives, and once `after` bytes came sends its
// answer (or nothing), then optionally closes. For the wire layouts and for
// replies no real server sends.
#pragma once
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/Socket.h"
#include "platform/Time.h"

namespace mendrel::testing {

// Two threads share this object. The worker started by Start runs Run and owns the accepted
// connection, while the test thread looks in through the mutex or the atomics. One object serves
// one Start.
class CRawPeer {
 public:
  ~CRawPeer() { Stop(); }
  // Starts listening; the port.
  uint16_t Start(std::vector<uint8_t> answer, size_t after, bool closeAfter = false) {
    // The script is stored before the thread exists, so Run reads these three fields without the
    // lock.
    m_answer = std::move(answer);
    m_after = after;
    m_closeAfter = closeAfter;
    m_listener = platform::TcpListen(platform::InetAddr("127.0.0.1"), 0, 4);
    uint16_t port = platform::LocalPort(m_listener);
    m_running = true;
    m_thread = std::thread([this] { Run(); });
    return port;
  }
  void Stop() {
    // The flag falls first and the listener closes last: Run checks the flag between short waits
    // and still polls the listener until it is joined.
    m_running = false;
    if (m_thread.joinable()) m_thread.join();
    platform::CloseSocket(m_listener);
  }
  std::vector<uint8_t> Received() {
    std::lock_guard<std::mutex> l(m_mu);
    return m_received;
  }
  bool Closed() const { return m_peerClosed; }

 private:
  void Run() {
    platform::SocketHandle s = platform::kNoSocket;
    while (m_running && s == platform::kNoSocket) {
      platform::PollSet ps;
      ps.Add(m_listener, platform::PollSet::kRead);
      if (ps.Wait(5) > 0) s = platform::TcpAccept(m_listener);
    }
    bool answered = false;
    while (m_running && s != platform::kNoSocket) {
      platform::PollSet ps;
      ps.Add(s, platform::PollSet::kRead);
      if (ps.Wait(5) > 0) {
        uint8_t buf[4096];
        int n = platform::Recv(s, buf, sizeof buf);
        if (n <= 0) {
          // An ended stream and a receive error both count as closed by the peer. Our own close
          // after the answer leaves this false.
          m_peerClosed = true;
          break;
        }
        std::lock_guard<std::mutex> l(m_mu);
        m_received.insert(m_received.end(), buf, buf + n);
      }
      size_t have;
      {
        std::lock_guard<std::mutex> l(m_mu);
        have = m_received.size();
      }
      // With `after` 0 the answer goes out without a single byte having arrived. The flag keeps
      // later data from triggering it again.
      if (!answered && have >= m_after) {
        answered = true;
        size_t sent = 0;
        while (sent < m_answer.size()) {
          int n = platform::Send(s, m_answer.data() + sent, static_cast<int>(m_answer.size() - sent));
          if (n <= 0) break;
          sent += static_cast<size_t>(n);
        }
        if (m_closeAfter) break;
      }
    }
    platform::CloseSocket(s);
  }

  std::vector<uint8_t> m_answer;
  size_t m_after = 0;
  bool m_closeAfter = false;
  platform::SocketHandle m_listener = platform::kNoSocket;
  std::atomic<bool> m_running{false};
  std::atomic<bool> m_peerClosed{false};
  std::mutex m_mu;
  std::vector<uint8_t> m_received;
  std::thread m_thread;
};

}  // namespace mendrel::testing

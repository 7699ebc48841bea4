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

class CRawPeer {
 public:
  ~CRawPeer() { Stop(); }
  // Starts listening; the port.
  uint16_t Start(std::vector<uint8_t> answer, size_t after, bool closeAfter = false) {
    answer_ = std::move(answer);
    after_ = after;
    closeAfter_ = closeAfter;
    listener_ = platform::TcpListen(platform::InetAddr("127.0.0.1"), 0, 4);
    uint16_t port = platform::LocalPort(listener_);
    running_ = true;
    thread_ = std::thread([this] { Run(); });
    return port;
  }
  void Stop() {
    running_ = false;
    if (thread_.joinable()) thread_.join();
    platform::CloseSocket(listener_);
  }
  std::vector<uint8_t> Received() {
    std::lock_guard<std::mutex> l(mu_);
    return received_;
  }
  bool Closed() const { return peerClosed_; }

 private:
  void Run() {
    platform::SocketHandle s = platform::kNoSocket;
    while (running_ && s == platform::kNoSocket) {
      platform::PollSet ps;
      ps.Add(listener_, platform::PollSet::kRead);
      if (ps.Wait(5) > 0) s = platform::TcpAccept(listener_);
    }
    bool answered = false;
    while (running_ && s != platform::kNoSocket) {
      platform::PollSet ps;
      ps.Add(s, platform::PollSet::kRead);
      if (ps.Wait(5) > 0) {
        uint8_t buf[4096];
        int n = platform::Recv(s, buf, sizeof buf);
        if (n <= 0) {
          peerClosed_ = true;
          break;
        }
        std::lock_guard<std::mutex> l(mu_);
        received_.insert(received_.end(), buf, buf + n);
      }
      size_t have;
      {
        std::lock_guard<std::mutex> l(mu_);
        have = received_.size();
      }
      if (!answered && have >= after_) {
        answered = true;
        size_t sent = 0;
        while (sent < answer_.size()) {
          int n = platform::Send(s, answer_.data() + sent, static_cast<int>(answer_.size() - sent));
          if (n <= 0) break;
          sent += static_cast<size_t>(n);
        }
        if (closeAfter_) break;
      }
    }
    platform::CloseSocket(s);
  }

  std::vector<uint8_t> answer_;
  size_t after_ = 0;
  bool closeAfter_ = false;
  platform::SocketHandle listener_ = platform::kNoSocket;
  std::atomic<bool> running_{false};
  std::atomic<bool> peerClosed_{false};
  std::mutex mu_;
  std::vector<uint8_t> received_;
  std::thread thread_;
};

}  // namespace mendrel::testing

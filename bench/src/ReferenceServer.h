// The loopback limit: a server that speaks the certification framing and
// answers every request at once with a fixed reply (a login with code 0,
// a password check with code 0, a mail query with code 0 and no text, an
// empty server list, "not set" / "not found" to block requests). It does no
// work at all, so what a load generator reaches against it is what the
// loopback device, the kernel and the generator allow.
// Listens on 127.0.0.1 only. Start() spawns the threads, Stop() joins them.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace bench {

class CReferenceServer {
 public:
  CReferenceServer();
  ~CReferenceServer();
  CReferenceServer(const CReferenceServer&) = delete;
  CReferenceServer& operator=(const CReferenceServer&) = delete;

  // Listens on 127.0.0.1:port (0 = any free port) with `threads` threads,
  // each serving the connections handed to it. False when it cannot listen.
  bool Start(uint16_t port, int threads = 1);
  uint16_t Port() const { return m_port; }
  void Stop();
  struct Peer;  // one served connection (defined in the source)
  uint64_t Requests() const { return m_requests.load(std::memory_order_relaxed); }

 private:
  void Serve(int index);

  int m_listener = -1;
  uint16_t m_port = 0;
  std::atomic<bool> m_run{false};
  std::atomic<uint64_t> m_requests{0};
  std::vector<int> m_epolls;
  std::vector<std::thread> m_threads;
  std::mutex m_peersLock;  // guards m_peers: the accepting thread adds, Stop frees
  std::vector<std::unique_ptr<Peer>> m_peers;
};

}  // namespace bench

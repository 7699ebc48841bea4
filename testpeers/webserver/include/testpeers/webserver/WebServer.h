// Stand-in for the game's web site. It accepts connections on a chosen
// address and port, reads each request up to the empty line that ends its
// headers (or until the peer closes), keeps the request line and the header
// lines byte for byte, and answers like a web page: "200 OK" with a small
// HTML page, or, when switched, "500 Internal Server Error" with an error
// page. Nobody is obliged to read the answer; a peer that closes right after
// sending is normal.
// One server thread owns the sockets; every public method may be called from
// any thread (one lock guards the switches and the recording).
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/Socket.h"

namespace testpeers {

class WebServer {
 public:
  // One request as it arrived.
  struct Request {
    std::string requestLine;           // without its CR LF
    std::vector<std::string> headers;  // each without its CR LF
    std::string raw;                   // every byte received on the connection, as it came
    bool complete = false;             // the empty line after the headers arrived
    int connection = 0;                // counts accepted connections from 1
    // The path of "GET <path> HTTP/1.1", "" when the line has another form.
    std::string Target() const;
    // The value of the first header of that name (ASCII case ignored), "" when absent.
    std::string Header(const std::string& name) const;
  };

  WebServer();
  ~WebServer();
  WebServer(const WebServer&) = delete;
  WebServer& operator=(const WebServer&) = delete;

  // Listens on address:port (0 picks a free port) and starts the thread.
  // False when the port cannot be had or the server runs already.
  bool Start(uint16_t port = 0, const char* address = "127.0.0.1");
  void Stop();
  uint16_t Port() const { return m_port; }

  // Answers with the error page from now on (or again with the normal page).
  void SetErrorPage(bool on);
  // Each request is printed as it is recorded (for the program), or not.
  void SetEcho(void (*echo)(const Request&));

  std::vector<Request> Requests() const;
  size_t RequestCount() const;
  void ClearRequests();
  int AcceptedCount() const;
  // Waits until at least n requests are recorded, at most timeoutMs; true when they are.
  bool WaitForRequests(size_t n, uint32_t timeoutMs) const;

  static constexpr size_t kMaxRequestBytes = 65536;  // a request longer than this is cut off and recorded

 private:
  struct Connection {
    platform::SocketHandle socket = platform::kNoSocket;
    int number = 0;
    std::string in;
    std::string out;
    size_t sent = 0;
    bool recorded = false;
  };
  void Run();
  void Record(Connection& c, bool complete);
  std::string Answer() const;

  mutable std::mutex m_mu;
  mutable std::condition_variable m_cv;
  std::vector<Request> m_requests;
  bool m_errorPage = false;
  void (*m_echo)(const Request&) = nullptr;
  int m_accepted = 0;

  uint16_t m_port = 0;
  platform::SocketHandle m_listener = platform::kNoSocket;
  platform::EventFd m_wake;
  std::atomic<bool> m_running{false};
  std::thread m_thread;
};

}  // namespace testpeers

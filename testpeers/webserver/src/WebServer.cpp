/*
 * A single thread polls the wake descriptor, the listener and the open connections, and moves each
 * connection from reading to recording to sending to closing. Record turns the collected bytes
 * into a Request, stores it under the lock and, for a complete one, fixes the answer that the loop
 * then sends in as many pieces as the socket takes. The connection list belongs to that thread
 * alone, while the recorded requests, the switches and the accepted count are shared through m_mu.
 * Start must succeed before anything is served, and Stop joins the thread before the listener is
 * closed.
 */
#include "testpeers/webserver/WebServer.h"

#include <chrono>

#include "platform/Text.h"

namespace testpeers {
namespace {

constexpr int kPollMs = 50;

// A CR LF at the very end adds no empty last line, and a last line cut off before its CR LF is
// kept as it stands.
std::vector<std::string> SplitLines(const std::string& head) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < head.size()) {
    size_t end = head.find("\r\n", at);
    if (end == std::string::npos) {
      lines.push_back(head.substr(at));
      break;
    }
    lines.push_back(head.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

}  // namespace

std::string WebServer::Request::Target() const {
  const std::string get = "GET ";
  const std::string tail = " HTTP/1.1";
  // The length test comes first because "GET HTTP/1.1" (12 bytes) matches both ends by sharing one
  // space, and 12 - 4 - 9 would wrap around. "GET /a?b=1 HTTP/1.1" has 19 bytes, so 6 are left for
  // the path.
  if (requestLine.size() < get.size() + tail.size() || requestLine.compare(0, get.size(), get) != 0 ||
      requestLine.compare(requestLine.size() - tail.size(), tail.size(), tail) != 0)
    return std::string();
  return requestLine.substr(get.size(), requestLine.size() - get.size() - tail.size());
}

std::string WebServer::Request::Header(const std::string& name) const {
  for (const auto& h : headers) {
    size_t colon = h.find(':');
    if (colon == std::string::npos) continue;
    if (platform::CompareNoCase(std::string_view(h).substr(0, colon), name) != 0) continue;
    // Only spaces before the value are skipped; trailing ones stay in the result.
    size_t v = colon + 1;
    while (v < h.size() && h[v] == ' ') ++v;
    return h.substr(v);
  }
  return std::string();
}

WebServer::WebServer() = default;
WebServer::~WebServer() { Stop(); }

bool WebServer::Start(uint16_t port, const char* address) {
  // A joinable thread means the server is running; after Stop has joined it, Start may be called
  // again.
  if (m_thread.joinable()) return false;
  m_listener = platform::TcpListen(platform::InetAddr(address), port, 64);
  if (m_listener == platform::kNoSocket) return false;
  platform::SetNonBlocking(m_listener, true);
  m_port = platform::LocalPort(m_listener);
  m_running = true;
  m_thread = std::thread([this] { Run(); });
  return true;
}

void WebServer::Stop() {
  if (!m_thread.joinable()) return;
  // Cleared before the wake-up, so the woken loop finds it false and ends without waiting out its
  // poll.
  m_running = false;
  m_wake.Notify();
  m_thread.join();
  platform::CloseSocket(m_listener);
}

void WebServer::SetErrorPage(bool on) {
  std::lock_guard<std::mutex> lock(m_mu);
  m_errorPage = on;
}

void WebServer::SetEcho(void (*echo)(const Request&)) {
  std::lock_guard<std::mutex> lock(m_mu);
  m_echo = echo;
}

std::vector<WebServer::Request> WebServer::Requests() const {
  std::lock_guard<std::mutex> lock(m_mu);
  return m_requests;
}

size_t WebServer::RequestCount() const {
  std::lock_guard<std::mutex> lock(m_mu);
  return m_requests.size();
}

void WebServer::ClearRequests() {
  std::lock_guard<std::mutex> lock(m_mu);
  m_requests.clear();
}

int WebServer::AcceptedCount() const {
  std::lock_guard<std::mutex> lock(m_mu);
  return m_accepted;
}

bool WebServer::WaitForRequests(size_t n, uint32_t timeoutMs) const {
  std::unique_lock<std::mutex> lock(m_mu);
  // Counts what is stored now, so ClearRequests starts the count afresh; n = 0 returns true at
  // once.
  return m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_requests.size() >= n; });
}

// Reads m_errorPage without locking: the caller must already hold m_mu, which is not recursive.
std::string WebServer::Answer() const {
  std::string status, body;
  if (m_errorPage) {
    status = "500 Internal Server Error";
    body =
        "<html><head><title>Error</title></head><body><h1>Internal Server Error</h1>"
        "<p>The block could not be recorded.</p></body></html>\r\n";
  } else {
    status = "200 OK";
    body = "<html><head><title>Block</title></head><body><p>The block is recorded.</p></body></html>\r\n";
  }
  return "HTTP/1.1 " + status + "\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

void WebServer::Record(Connection& c, bool complete) {
  // A connection yields one request at most, so the peer's close after a complete request adds no
  // second one.
  if (c.recorded) return;
  c.recorded = true;
  Request r;
  r.raw = c.in;
  r.complete = complete;
  r.connection = c.number;
  size_t end = c.in.find("\r\n\r\n");
  std::vector<std::string> lines = SplitLines(end == std::string::npos ? c.in : c.in.substr(0, end));
  if (!lines.empty()) {
    r.requestLine = lines.front();
    r.headers.assign(lines.begin() + 1, lines.end());
  }
  void (*echo)(const Request&) = nullptr;
  {
    std::lock_guard<std::mutex> lock(m_mu);
    m_requests.push_back(r);
    echo = m_echo;
    // Stored before any answer byte goes out, so a client that has read its answer finds the
    // request recorded. A later SetErrorPage no longer changes this answer, and an incomplete
    // request gets none.
    if (complete) c.out = Answer();
  }
  m_cv.notify_all();
  // Called on the server thread with the lock released, so the callback may use the public
  // methods; while it runs, no connection is served.
  if (echo) echo(r);
}

void WebServer::Run() {
  std::vector<Connection> conns;
  platform::PollSet ps;
  while (m_running) {
    ps.Clear();
    ps.Add(m_wake.Fd(), platform::PollSet::kRead);
    ps.Add(m_listener, platform::PollSet::kRead);
    for (auto& c : conns)
      ps.Add(c.socket,
             static_cast<short>(platform::PollSet::kRead | (c.sent < c.out.size() ? platform::PollSet::kWrite : 0)));
    if (ps.Wait(kPollMs) < 0) continue;
    if (ps.Readable(m_wake.Fd())) m_wake.Drain();

    if (ps.Readable(m_listener)) {
      platform::SocketHandle s = platform::TcpAccept(m_listener);
      if (s != platform::kNoSocket) {
        platform::SetNonBlocking(s, true);
        Connection c;
        c.socket = s;
        {
          std::lock_guard<std::mutex> lock(m_mu);
          c.number = ++m_accepted;
        }
        conns.push_back(std::move(c));
      }
    }

    for (auto& c : conns) {
      bool drop = false;
      if (ps.Ready(c.socket)) {
        char buf[8192];
        int n = platform::Recv(c.socket, buf, sizeof buf);
        if (n > 0) {
          if (!c.recorded) {
            c.in.append(buf, static_cast<size_t>(n));
            // The whole buffer is searched, since the empty line may arrive split over two reads.
            // Bytes that come after recording are read and discarded.
            if (c.in.find("\r\n\r\n") != std::string::npos)
              Record(c, true);
            else if (c.in.size() >= kMaxRequestBytes)
              Record(c, false), drop = true;
          }
        } else if (n == 0 || platform::LastSocketError() != platform::kWsaEwouldblock) {
          // The tool closes right after its one send: what came is the request.
          if (!c.in.empty()) Record(c, false);
          drop = true;
        }
      }
      // The first send is tried in the same turn as the recording; polling for writability only
      // serves a remainder.
      if (!drop && c.sent < c.out.size()) {
        int n = platform::Send(c.socket, c.out.data() + c.sent, static_cast<int>(c.out.size() - c.sent));
        if (n > 0)
          c.sent += static_cast<size_t>(n);
        else if (platform::LastSocketError() != platform::kWsaEwouldblock)
          drop = true;
        // A web server closes after its answer, as "Connection: close" says.
        if (c.sent >= c.out.size()) drop = true;
      }
      if (drop) platform::CloseSocket(c.socket);
    }
    // Removal waits until the loop over the list is done, and relies on CloseSocket leaving
    // kNoSocket in the handle.
    std::erase_if(conns, [](const Connection& c) { return c.socket == platform::kNoSocket; });
  }
  for (auto& c : conns) platform::CloseSocket(c.socket);
}

}  // namespace testpeers

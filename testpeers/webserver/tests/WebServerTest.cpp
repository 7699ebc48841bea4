/*
 * Each test runs its own server on a free port and talks to it over real loopback sockets through
 * Exchange, then compares the answer and the recorded request. One covers complete requests with
 * both pages, the other a peer that leaves before its headers end.
 */
#include "testpeers/webserver/WebServer.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/Socket.h"

namespace testpeers {
namespace {

// Sends bytes on a fresh connection and reads the answer until the server closes.
std::string Exchange(uint16_t port, const std::string& request, bool closeAfterSend = false) {
  platform::SocketHandle s = platform::TcpSocket();
  EXPECT_EQ(platform::TcpConnect(s, platform::InetAddr("127.0.0.1"), port), 0);
  // Bounds each read, so a missing answer ends the loop and fails the test's checks instead of
  // hanging it.
  platform::SetRecvTimeout(s, 5000);
  platform::Send(s, request.data(), static_cast<int>(request.size()));
  std::string answer;
  if (!closeAfterSend) {
    char buf[4096];
    int n;
    while ((n = platform::Recv(s, buf, sizeof buf)) > 0) answer.append(buf, static_cast<size_t>(n));
  }
  platform::CloseSocket(s);
  return answer;
}

TEST(WebServer, RecordsTheRequestAndAnswersLikeAPage) {
  WebServer web;
  ASSERT_TRUE(web.Start());
  std::string answer = Exchange(web.Port(), "GET /a?b=1 HTTP/1.1\r\nHost: x\r\nAccept: text/html\r\n\r\n");
  EXPECT_EQ(answer.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << answer;
  EXPECT_NE(answer.find("<html>"), std::string::npos);
  // No wait is needed here: the request is recorded before its answer is sent.
  ASSERT_EQ(web.RequestCount(), 1u);
  auto r = web.Requests().front();
  EXPECT_EQ(r.requestLine, "GET /a?b=1 HTTP/1.1");
  EXPECT_EQ(r.Target(), "/a?b=1");
  ASSERT_EQ(r.headers.size(), 2u);
  EXPECT_EQ(r.headers[1], "Accept: text/html");
  EXPECT_EQ(r.Header("HOST"), "x");
  EXPECT_TRUE(r.complete);

  web.SetErrorPage(true);
  answer = Exchange(web.Port(), "GET / HTTP/1.1\r\n\r\n");
  EXPECT_EQ(answer.rfind("HTTP/1.1 500 ", 0), 0u) << answer;
  EXPECT_NE(answer.find("Error"), std::string::npos);
}

TEST(WebServer, APeerThatClosesEarlyIsStillRecorded) {
  WebServer web;
  ASSERT_TRUE(web.Start());
  Exchange(web.Port(), "GET /half HTTP/1.1\r\nHost: x\r\n", true);
  // Here no answer marks the moment of recording, so the test has to wait for the server thread to
  // notice the close.
  ASSERT_TRUE(web.WaitForRequests(1, 5000));
  auto r = web.Requests().front();
  EXPECT_FALSE(r.complete);
  EXPECT_EQ(r.requestLine, "GET /half HTTP/1.1");
  EXPECT_EQ(r.raw, "GET /half HTTP/1.1\r\nHost: x\r\n");
}

}  // namespace
}  // namespace testpeers

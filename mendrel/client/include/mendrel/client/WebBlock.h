// The block request to the game's web site: one HTTP GET of the block page
// with the block's values in the query, sent and closed without reading the
// answer. The site's address is the data list's "!Web" entry; its host name
// (for the Host header) and port are options of the tool, since the entry
// carries neither: "WebHost" and "WebPort" (80 when absent). Without a host
// name the tool does not send the request at all.
//
// SendBlock blocks for up to the connect time-out: callers on the
// user-interface thread run it on a worker behind a waiting dialog, and may
// stop it early through the stop flag. One CWebBlock per request.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace mendrel {

class CDataList;

struct WEB_BLOCK_SETTINGS {
  std::string address;   // dotted address of the "!Web" entry
  std::string hostName;  // the Host header's value; "" when not configured
  uint16_t port = 80;
};

// The "!Web" entry and the two options. False when the data list has no
// "!Web" entry (the tool then has no web site to tell).
bool ReadWebBlockSettings(CDataList& list, WEB_BLOCK_SETTINGS* out);
constexpr const char* kWebHostOption = "WebHost";
constexpr const char* kWebPortOption = "WebPort";

enum WebBlockResult : int {
  kWebBlockFailed = 0,  // no connection, or the send failed (also: empty account)
  kWebBlockSent = 1,
  kWebBlockTooLong = -1,  // the encoded path would exceed kWebBlockPathMax; nothing sent
  kWebBlockBadHost = -2,  // the host name is empty or not a host name; nothing sent
  kWebBlockStopped = -3,  // the stop flag was raised before the request went out
};

// The longest path the request carries. The comment dialog keeps a memo to
// 255 bytes, which encodes to at most 765 and always fits beside the longest
// account and operator names.
constexpr size_t kWebBlockPathMax = 2048;

// Every byte but A-Z a-z 0-9 - . _ ~ as %XX (upper-case hex); CP949 text is
// encoded byte by byte.
std::string PercentEncode(std::string_view text);
// A time as the block page wants it: local time "YYYY-MM-DD%20HH:MM".
std::string WebBlockTime(std::time_t t);
// A host name safe for the Host header: letters, digits, '.', '-', '_', ':',
// '[' and ']', 1 to 255 bytes.
bool IsWebHostName(std::string_view host);

// The whole request (request line, headers, empty line); "" when the path
// would exceed kWebBlockPathMax.
std::string BuildWebBlockRequest(std::string_view hostName, int block, std::string_view account, std::time_t start,
                                 std::time_t end, int nmenu, std::string_view admin, std::string_view memo);

class CWebBlock {
 public:
  static constexpr uint32_t kConnectTimeoutMs = 3000;
  static constexpr uint32_t kSendTimeoutMs = 3000;

  CWebBlock() = default;
  ~CWebBlock() { Close(); }
  CWebBlock(const CWebBlock&) = delete;
  CWebBlock& operator=(const CWebBlock&) = delete;

  // Host name and port of the site; until set, the request is refused as kWebBlockBadHost.
  void SetServer(std::string_view hostName, uint16_t port) {
    m_hostName = std::string(hostName);
    m_port = port;
  }
  // Raised by the waiting side to give up a connect that is still under way.
  void SetStopFlag(const std::atomic<bool>* stop) { m_stop = stop; }

  // Connects to address (a dotted address) with a time-out, sends the request
  // in one send call and closes without reading. A WebBlockResult; the socket
  // is closed on every path.
  int SendBlock(const char* address, int block, const char* account, std::time_t start, std::time_t end, int nmenu,
                const char* admin, const char* memo);
  void Close();

 private:
  int m_socket = -1;
  std::string m_hostName;
  uint16_t m_port = 80;
  const std::atomic<bool>* m_stop = nullptr;
};

}  // namespace mendrel

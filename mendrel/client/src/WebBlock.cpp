/*
 * Tells a web site about an account block by sending one HTTP GET whose query string carries the
 * block's data. ReadWebBlockSettings takes address, port and host name from the data list;
 * SendBlock checks its input and builds the request text before it opens a socket, then connects,
 * sends and closes. The site's answer is not read, so kWebBlockSent says that bytes went out, not
 * that the block was applied.
 */
#include "mendrel/client/WebBlock.h"

#include <cstdio>
#include <cstring>

#include "mendrel/data/DataList.h"
#include "platform/Socket.h"
#include "platform/Text.h"
#include "platform/Time.h"

namespace mendrel {
namespace {

constexpr uint32_t kConnectStepMs = 10;

// Plain ASCII ranges, so the result does not change with the locale as isalnum's can.
bool Unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

const OPTIONLIST* FindTextOption(CDataList& list, const char* key) {
  LISTPOS pos = list.m_OptionList.GetFirstItem();
  while (void* item = list.m_OptionList.GetNextItem(pos)) {
    auto* option = static_cast<OPTIONLIST*>(item);
    if (std::strcmp(option->key, key) == 0) return option;
  }
  return nullptr;
}

}  // namespace

bool ReadWebBlockSettings(CDataList& list, WEB_BLOCK_SETTINGS* out) {
  SERVERLIST* web = list.FindServerList("!Web");
  if (!web || !out) return false;
  out->address = std::string(platform::FieldText(web->ip, sizeof web->ip));
  const OPTIONLIST* host = FindTextOption(list, kWebHostOption);
  out->hostName = host ? std::string(platform::FieldText(host->value, sizeof host->value)) : std::string();
  int port = list.FindOption(kWebPortOption, 80);
  // Numbers outside 1 to 65535 fall back to 80: 0, -1 and 70000 all give 80.
  out->port = (port > 0 && port <= 65535) ? static_cast<uint16_t>(port) : 80;
  return true;
}

// Works byte by byte, whatever the encoding: a space (0x20) becomes %20 and byte 0xE9 becomes %E9,
// high four bits first. The loop variable is unsigned so that bytes from 0x80 up still give a
// digit index of 0 to 15.
std::string PercentEncode(std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  for (unsigned char c : text) {
    if (Unreserved(c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// The doubled percent sign prints one, so the space is already encoded, as in 2024-03-05%2009:07.
// Passing the result through PercentEncode would turn that %20 into %2520.
std::string WebBlockTime(std::time_t t) {
  platform::LocalTime lt = platform::ToLocalTime(t);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d%%20%02d:%02d", lt.year, lt.month, lt.day, lt.hour, lt.minute);
  return buf;
}

// The name goes into the Host line unencoded, so a space, CR or LF must not get through. Colon and
// brackets are let in for a port or an IPv6 literal.
bool IsWebHostName(std::string_view host) {
  if (host.empty() || host.size() > 255) return false;
  for (unsigned char c : host) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
              c == '_' || c == ':' || c == '[' || c == ']';
    if (!ok) return false;
  }
  return true;
}

std::string BuildWebBlockRequest(std::string_view hostName, int block, std::string_view account, std::time_t start,
                                 std::time_t end, int nmenu, std::string_view admin, std::string_view memo) {
  std::string path = "/blockinfo/block_insert.asp?block=" + std::to_string(block) +
                     "&straccount=" + PercentEncode(account) + "&dwstarttime=" + WebBlockTime(start) +
                     "&dwendtime=" + WebBlockTime(end) + "&nmenu=" + std::to_string(nmenu) +
                     "&AdminID=" + PercentEncode(admin) + "&Memo=" + PercentEncode(memo);
  // The limit applies to the encoded path, where one escaped byte counts as three characters.
  // SendBlock turns the empty string into kWebBlockTooLong.
  if (path.size() > kWebBlockPathMax) return std::string();
  return "GET " + path + " HTTP/1.1\r\nConnection: Closed\r\nAccept: text/html\r\nHost: " + std::string(hostName) +
         "\r\n\r\n";
}

void CWebBlock::Close() { platform::CloseSocket(m_socket); }

int CWebBlock::SendBlock(const char* address, int block, const char* account, std::time_t start, std::time_t end,
                         int nmenu, const char* admin, const char* memo) {
  Close();
  if (!account || !*account) return kWebBlockFailed;
  if (!IsWebHostName(m_hostName)) return kWebBlockBadHost;
  std::string request =
      BuildWebBlockRequest(m_hostName, block, account, start, end, nmenu, admin ? admin : "", memo ? memo : "");
  if (request.empty()) return kWebBlockTooLong;
  uint32_t addr = platform::InetAddr(address ? address : "");
  if (addr == platform::kInaddrNone) return kWebBlockFailed;

  m_socket = platform::TcpSocket();
  if (m_socket == platform::kNoSocket) return kWebBlockFailed;
  // A non-blocking connect watched in short steps: an unreachable site costs
  // at most the time-out, and the waiting dialog's Cancel ends it sooner.
  platform::SetNonBlocking(m_socket, true);
  if (platform::TcpConnect(m_socket, addr, m_port) != 0) {
    int err = platform::LastSocketError();
    if (err != platform::kWsaEwouldblock && err != platform::kWsaEinprogress) {
      Close();
      return kWebBlockFailed;
    }
    uint32_t begun = platform::GetTickCount();
    for (;;) {
      // Looked at before each poll, so a stop is noticed after about one step of 10 ms.
      if (m_stop && m_stop->load()) {
        Close();
        return kWebBlockStopped;
      }
      platform::PollSet ps;
      ps.Add(m_socket, platform::PollSet::kWrite);
      if (ps.Wait(static_cast<int>(kConnectStepMs)) > 0 && ps.Ready(m_socket)) break;
      if (platform::TickElapsed(platform::GetTickCount(), begun, kConnectTimeoutMs)) {
        Close();
        return kWebBlockFailed;
      }
    }
    // Writable only means that the connect has ended; this tells whether it succeeded.
    if (platform::ConnectResult(m_socket) != 0) {
      Close();
      return kWebBlockFailed;
    }
  }
  // Last chance to stop before anything is sent: a connect that succeeds at once never enters the
  // loop above.
  if (m_stop && m_stop->load()) {
    Close();
    return kWebBlockStopped;
  }
  platform::SetNonBlocking(m_socket, false);
  // The socket blocks again from here, so this time-out is what bounds the send.
  platform::SetSendTimeout(m_socket, kSendTimeoutMs);
  int sent = platform::Send(m_socket, request.data(), static_cast<int>(request.size()));
  Close();
  return sent > 0 ? kWebBlockSent : kWebBlockFailed;
}

}  // namespace mendrel

/*
 * Keeps one connection to the operators' server alive by polling: Tick compares the connection's
 * state with what it saw last time and either reports, waits or tries again. Configure must come
 * first, since the link does nothing while the port is 0. The retry state is plain members touched
 * by the polling thread alone, while events from the connection arrive through the tell function.
 * Option parsing and console commands stand apart from the link and work on the options or the
 * connection passed to them.
 */
#include "testpeers/standin/OpsLink.h"

#include <cstdlib>
#include <cstring>
#include <sstream>

#include "platform/Time.h"
#include "testpeers/gamedata/StandIn.h"

namespace testpeers {
namespace {

// Takes the whole text or nothing: "12x" leaves end on the x and fails, and the test of *s refuses
// empty text, which strtol would read as 0. On failure *out keeps its value.
bool ParseLong(const char* s, long min, long max, long* out) {
  char* end = nullptr;
  long v = std::strtol(s, &end, 10);
  if (!*s || *end || v < min || v > max) return false;
  *out = v;
  return true;
}

bool ParseResult(const char* s, int32_t* out) {
  long v = 0;
  // The lower bound is written as a subtraction because 2147483648 need not fit a long.
  if (!ParseLong(s, -2147483647L - 1, 2147483647L, &v)) return false;
  *out = static_cast<int32_t>(v);
  return true;
}

}  // namespace

int ParseOpsOption(int argc, char** argv, int& i, OpsLinkOptions& o) {
  const std::string name = argv[i];
  if (name == "--no-hello") {
    o.hello = false;
    return 1;
  }
  if (name == "--report-reboot" || name == "--no-report-reboot") {
    o.answers.reportReboot = name == "--report-reboot";
    return 1;
  }
  static const char* const kWithValue[] = {"--ops-host", "--ops-port", "--ops-local", "--ops-retry",
                                           "--open",     "--data",     "--end",       "--reboot-word"};
  bool known = false;
  for (const char* n : kWithValue) known |= name == n;
  if (!known) return 0;
  if (i + 1 >= argc) return -1;
  // From here i stands on the value, so a caller that prints argv[i] after -1 shows the bad value;
  // when the value is missing, i still stands on the option.
  const char* v = argv[++i];
  if (name == "--ops-host" || name == "--ops-local") {
    if (!IsLoopbackAddress(v)) return -1;
    (name == "--ops-host" ? o.host : o.localAddress) = v;
    return 1;
  }
  if (name == "--reboot-word") {
    // The reboot command carries it in a 16-byte field.
    if (!*v || std::strlen(v) > 15) return -1;
    o.answers.rebootWord = v;
    return 1;
  }
  if (name == "--ops-port") return ParseLong(v, 1, 65535, &o.port) ? 1 : -1;
  if (name == "--ops-retry") return ParseLong(v, 10, 3600000, &o.retryMs) ? 1 : -1;
  if (name == "--open") return ParseResult(v, &o.answers.open) ? 1 : -1;
  if (name == "--data") return ParseResult(v, &o.answers.data) ? 1 : -1;
  // Only --end is left here; a new option with a value needs its own branch above.
  return ParseResult(v, &o.answers.end) ? 1 : -1;
}

const char* OpsUsage() {
  return "  --ops-port N       operators' server port; without it no operators' side\n"
         "  --ops-host A       operators' server loopback address (127.0.0.1)\n"
         "  --ops-local A      loopback address to connect from (any)\n"
         "  --ops-retry MS     pause between connection attempts (3000)\n"
         "  --open R, --data R, --end R\n"
         "                     results answered to pushed files (0, 0, and for the end\n"
         "                     0 or 4 by the file's size and CRC)\n"
         "  --reboot-word W    obey only reboot commands carrying W (any)\n"
         "  --no-hello         do not announce the game server\n"
         "  --no-report-reboot report no reboot status (reported by default)\n";
}

std::string RunOpsCommand(CGameServerOps& ops, const std::string& line) {
  std::istringstream in(line);
  std::string cmd, account, address;
  in >> cmd;
  if (cmd.empty()) return std::string();
  OpsPacket r;
  if (cmd == "rebooting") {
    int v = 0;
    in >> v;
    // A missing or unreadable number leaves v at 0, so a bare "rebooting" sends status 0.
    return ops.SendRebootStatus(v) ? "rebooting: sent " + std::to_string(v) : "rebooting: not connected";
  }
  if (cmd == "session") {
    in >> account >> address;
    bool ok = ops.CheckSession(account, address, r);
    return "session: " + std::string(ok ? "reply" : "no reply") + " result " + std::to_string(r.result) + " level " +
           std::to_string(r.parameter);
  }
  if (cmd == "action") {
    int code = 0;
    in >> code >> account >> address;
    bool ok = ops.CheckAction(static_cast<uint8_t>(code), account, address, r);
    return "action: " + std::string(ok ? "reply" : "no reply") + " result " + std::to_string(r.result);
  }
  return "unknown command: " + cmd + " (rebooting 1|0, session ACCOUNT ADDRESS, action CODE ACCOUNT ADDRESS)";
}

COpsLink::COpsLink(std::function<void(const std::string&)> tell) : m_tell(std::move(tell)) {
  // The handler holds this, which stays valid because the link can be neither copied nor moved.
  m_ops.onEvent = [this](const std::string& s) { Tell("ops: " + s); };
}

// Stopping here, before the members are destroyed, keeps m_tell usable for events that still come
// in.
COpsLink::~COpsLink() { m_ops.Stop(); }

void COpsLink::Tell(const std::string& s) const {
  if (m_tell) m_tell(s);
}

std::string COpsLink::Where() const { return m_options.host + ":" + std::to_string(m_options.port); }

void COpsLink::Configure(const OpsLinkOptions& options) {
  m_options = options;
  m_ops.SetAnswers(options.answers);
  // Lets the next Tick try without waiting. An open connection is not closed here; a new host or
  // port counts from the next connect.
  m_everTried = false;
}

bool COpsLink::Tick() {
  if (m_options.port <= 0) return false;
  const uint32_t now = platform::GetTickCount();
  const uint32_t retry = static_cast<uint32_t>(m_options.retryMs);
  if (m_ops.Connected()) return true;
  // Still set although the connection is gone: this is the first Tick after a drop, so the loss is
  // told once.
  if (m_wasConnected) {
    // The server went away (or dropped us): wait a whole interval, so a
    // server that refuses this peer is not hammered.
    m_wasConnected = false;
    // The message below already announces the retries, so failed tries after a drop stay silent
    // until a connect clears the flag.
    m_failureTold = true;
    m_lastTry = now;
    m_ops.Stop();
    Tell("operators' server " + Where() + " went away; trying again every " + std::to_string(retry) + " ms");
    return false;
  }
  // With a retry of 3000, a try or a noticed drop at tick 10000 holds the next try back until
  // about 13000. The first try skips this test.
  if (m_everTried && !platform::TickElapsed(now, m_lastTry, retry)) return false;
  m_everTried = true;
  m_lastTry = now;
  ++m_attempts;
  if (m_ops.Start(m_options.host, static_cast<uint16_t>(m_options.port), m_options.hello, m_options.localAddress)) {
    ++m_connects;
    m_wasConnected = true;
    m_failureTold = false;
    Tell("connected to the operators' server " + Where() + (m_options.hello ? ", hello sent" : ""));
    return true;
  }
  if (!m_failureTold) {
    m_failureTold = true;
    Tell("operators' server " + Where() + " is not up; trying again every " + std::to_string(retry) + " ms");
  }
  return false;
}

void COpsLink::Stop() {
  m_ops.Stop();
  m_wasConnected = false;
  // Clearing both flags makes the next Tick connect at once and keeps it from taking this stop for
  // a drop.
  m_everTried = false;
}

}  // namespace testpeers

/*
 * Reads the command-line options and runs a game data server with an optional backup server beside
 * it. ParseGameDataOption fills the options one argument at a time, and Start seeds both servers
 * from them before opening any port. The loopback check is made in both places, so options set
 * directly in code are held to it too.
 */
#include "testpeers/gamedata/StandIn.h"

#include <cstdlib>
#include <cstring>

#include "platform/Socket.h"

namespace testpeers {
namespace {

// Empty parts are dropped, so "gm01,,gm02" gives two names.
std::vector<std::string> SplitComma(const char* s) {
  std::vector<std::string> out;
  std::string cur;
  for (; *s; ++s) {
    if (*s == ',') {
      if (!cur.empty()) out.push_back(cur);
      cur.clear();
    } else {
      cur += *s;
    }
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

bool ParseNumber(const char* s, long max, long* out) {
  char* end = nullptr;
  long v = std::strtol(s, &end, 10);
  // Refuses empty text and trailing characters such as in "12x". A number too big for long comes
  // back from strtol as the largest long, which is above the limits used here.
  if (!*s || *end || v < 0 || v > max) return false;
  *out = v;
  return true;
}

}  // namespace

bool IsLoopbackAddress(const char* dotted) {
  uint32_t addr = platform::InetAddr(dotted);
  // Network order: the first octet is the lowest byte.
  return addr != platform::kInaddrNone && (addr & 0xFFu) == 127u;
}

// Returns 1 when the option was taken, 0 when the name is unknown and -1 when the value is missing
// or bad. Taking a value moves i onto it, so the caller's own increment goes to the next option.
int ParseGameDataOption(int argc, char** argv, int& i, GameDataOptions& o) {
  const char* name = argv[i];
  if (!std::strcmp(name, "--no-backup")) {
    o.backup = false;
    return 1;
  }
  static const char* const kNames[] = {"--data-address", "--data-port", "--backup-port",
                                       "--server-name",  "--keepalive", "--operators"};
  bool known = false;
  for (const char* n : kNames) known |= std::strcmp(name, n) == 0;
  if (!known) return 0;
  if (i + 1 >= argc) return -1;
  const char* v = argv[++i];
  if (!std::strcmp(name, "--data-address")) {
    if (!IsLoopbackAddress(v)) return -1;
    o.address = v;
    return 1;
  }
  if (!std::strcmp(name, "--data-port")) return ParseNumber(v, 65535, &o.port) ? 1 : -1;
  if (!std::strcmp(name, "--backup-port")) return ParseNumber(v, 65535, &o.backupPort) ? 1 : -1;
  if (!std::strcmp(name, "--keepalive")) return ParseNumber(v, 86400000, &o.keepAliveMs) ? 1 : -1;
  if (!std::strcmp(name, "--server-name")) {
    o.serverName = v;
    return o.serverName.empty() ? -1 : 1;
  }
  // The one name left is --operators, so a name added to kNames needs its own branch above.
  o.operators = SplitComma(v);
  return 1;
}

const char* GameDataUsage() {
  return "  --data-address A   loopback address the data servers listen on (127.0.0.1)\n"
         "  --data-port P      game server's data port (6100)\n"
         "  --backup-port P    backup server's port (6101)\n"
         "  --no-backup        no backup server\n"
         "  --server-name N    game server name the backups are filed under (Server01)\n"
         "  --keepalive MS     keep-alive interval, 0 for none (30000)\n"
         "  --operators a,b    operator names the login admits (any when not given)\n";
}

bool GameDataStandIn::Start(const GameDataOptions& o, std::string* error) {
  if (!IsLoopbackAddress(o.address.c_str())) {
    if (error) *error = "not a loopback address: " + o.address;
    return false;
  }
  // Done before either server listens, so the first client already finds the records.
  SeedDemoWorld(game, o.backup ? &backup : nullptr, o.serverName, o.address);
  game.SetOperators(o.operators);
  backup.SetOperators(o.operators);
  uint32_t keepAlive = static_cast<uint32_t>(o.keepAliveMs);
  if (!game.Start(static_cast<uint16_t>(o.port), o.address.c_str(), keepAlive)) {
    if (error) *error = "cannot listen on " + o.address + ":" + std::to_string(o.port);
    return false;
  }
  if (o.backup && !backup.Start(static_cast<uint16_t>(o.backupPort), o.address.c_str(), keepAlive)) {
    if (error) *error = "cannot listen on " + o.address + ":" + std::to_string(o.backupPort);
    // A failed Start must not leave the game server running alone.
    game.Stop();
    return false;
  }
  return true;
}

void GameDataStandIn::Stop() {
  // Harmless when the backup was never started, because a server without a thread returns at once.
  backup.Stop();
  game.Stop();
}

}  // namespace testpeers

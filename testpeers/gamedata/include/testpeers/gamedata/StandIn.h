// The data side of a stand-in game server as a program runs it: the command
// line options, and a game server plus a backup server seeded with the demo
// world. Any stand-in program can take these options beside its own ones.
//
//   --data-address A   address both servers listen on (127.0.0.1); only
//                      loopback addresses (127.0.0.0/8) are taken, so a
//                      stand-in never answers a peer on another machine
//   --data-port P      game server's data port (6100)
//   --backup-port P    backup server's port (6101)
//   --no-backup        no backup server
//   --server-name N    game server name the backups are filed under (Server01)
//   --keepalive MS     keep-alive interval, 0 for none (30000)
//   --operators a,b    operator names the login admits (any when not given)
#pragma once
#include <string>
#include <vector>

#include "testpeers/gamedata/GameDataServer.h"

namespace testpeers {

struct GameDataOptions {
  std::string address = "127.0.0.1";
  long port = 6100;
  long backupPort = 6101;  // 0: any free port, as for the data port
  bool backup = true;
  std::string serverName = "Server01";
  long keepAliveMs = 30000;
  std::vector<std::string> operators;
};

// True for a dotted address inside 127.0.0.0/8.
bool IsLoopbackAddress(const char* dotted);

// Takes argv[i] (and its value, advancing i) when it is one of the options
// above: 1 taken, 0 not one of them, -1 taken but its value is missing or bad.
int ParseGameDataOption(int argc, char** argv, int& i, GameDataOptions& options);
// The usage lines of those options.
const char* GameDataUsage();

// Owns the two servers. Not copyable; Stop (or destruction) ends both.
class GameDataStandIn {
 public:
  // Seeds and starts the game server, and the backup server when asked for. False with a message in *error when a port
  // cannot be had.
  bool Start(const GameDataOptions& options, std::string* error);
  void Stop();

  GameDataServer game{GameDataServer::kGame};
  GameDataServer backup{GameDataServer::kBackup};
};

}  // namespace testpeers

// standin-opsclient: talks the operators' protocol by hand.
//   standin-opsclient [--host 127.0.0.1] --port N
// then one command a line on standard input:
//   login ACCOUNT PASSWORD [VERSION]     list         addrs
//   set ACCOUNT PASSWORD NAME LEVEL [DESCRIPTOR]      del ACCOUNT
//   addaddr A.B.C.D    deladdr A.B.C.D   serial ACCOUNT CHARACTER ITEMCODE
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

#include "platform/Socket.h"
#include "testpeers/opsclient/OpsClient.h"

using testpeers::COpsClient;
using testpeers::OpsPacket;

// ok says only whether a reply arrived. The verdict is in r.result, so a refused command still
// prints a full line here.
static void Show(const char* what, bool ok, const OpsPacket& r) {
  if (!ok) {
    std::printf("%s: no reply\n", what);
    return;
  }
  std::printf("%s: result %d parameter %d length %d\n", what, r.result, r.parameter, static_cast<int>(r.body.size()));
}

int main(int argc, char** argv) {
  std::string host = "127.0.0.1";
  int port = 5000;
  // Options are taken in name and value pairs. The i + 1 < argc test keeps argv[i + 1] in range,
  // so a last name without its value is ignored, and an unknown pair is skipped.
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string a = argv[i];
    if (a == "--host")
      host = argv[i + 1];
    else if (a == "--port")
      port = std::atoi(argv[i + 1]);
  }
  platform::PrepareProcessForSockets();
  COpsClient c;
  if (!c.Connect(host, static_cast<uint16_t>(port))) {
    std::fprintf(stderr, "cannot connect to %s:%d\n", host.c_str(), port);
    return 1;
  }
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    std::string cmd;
    in >> cmd;
    // A fresh packet for each line, so no command can show the reply of an earlier one.
    OpsPacket r;
    if (cmd == "login") {
      std::string acc, pw;
      // This stays in force when the line ends after the password, since an extraction at the end
      // of the stream leaves its target alone.
      int32_t version = 40212;
      in >> acc >> pw >> version;
      c.account = acc;
      // Show takes r by reference, so it sees what Login put there, whatever order the arguments
      // are evaluated in.
      Show("login", c.Login(acc, pw, version, r), r);
    } else if (cmd == "list") {
      std::vector<testpeers::OperatorRecord> ops;
      bool ok = c.ListOperators(ops, r);
      Show("list", ok, r);
      for (auto& o : ops)
        std::printf("  %s %s level %d %s\n", o.account.c_str(), o.name.c_str(), o.level, o.descriptor.c_str());
    } else if (cmd == "set") {
      testpeers::OperatorRecord o;
      in >> o.account >> o.password >> o.name >> o.level;
      // The descriptor is the rest of the line and may hold spaces. Reading resumes right after
      // the level, so one separating blank is removed: "set a p n 3 two words" gives "two words".
      std::getline(in, o.descriptor);
      if (!o.descriptor.empty() && o.descriptor[0] == ' ') o.descriptor.erase(0, 1);
      Show("set", c.SetOperator(o, r), r);
    } else if (cmd == "del") {
      std::string acc;
      in >> acc;
      Show("del", c.DeleteOperator(acc, r), r);
    } else if (cmd == "addrs") {
      std::vector<std::string> list;
      bool ok = c.ListAddresses(list, r);
      Show("addrs", ok, r);
      for (auto& a : list) std::printf("  %s\n", a.c_str());
    } else if (cmd == "addaddr" || cmd == "deladdr") {
      std::string a;
      in >> a;
      bool ok = cmd == "addaddr" ? c.AddAddress(a, r) : c.DeleteAddress(a, r);
      Show(cmd.c_str(), ok, r);
    } else if (cmd == "serial") {
      std::string acc, chr;
      int32_t code = 0;
      in >> acc >> chr >> code;
      uint32_t serial = 0, t = 0;
      bool ok = c.ItemSerial(acc, chr, code, serial, t, r);
      Show("serial", ok, r);
      if (ok && r.result == 0) std::printf("  serial %u time %u\n", serial, t);
    } else if (!cmd.empty()) {
      std::printf("unknown command %s\n", cmd.c_str());
    }
    // Output to a pipe is buffered in blocks; without the flush a driving program would wait for
    // its answer.
    std::fflush(stdout);
  }
  return 0;
}

// mendrel-install DIR [--tables] [--options] [--certify-port N] [--operators-port N]
//   [--game-port N] [--backup-port N] [--remote-port N] [--web-port N]
// Writes the operator tool's demo installation into DIR: with --options its
// "Option.ini" (every server on 127.0.0.1 at the ports given, the defaults of
// ./run.sh otherwise), with --tables the colour strings and game tables;
// with neither, both.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "DemoInstall.h"
#include "platform/Path.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s DIR [--tables] [--options] [--<server>-port N]...\n", argv[0]);
    return 2;
  }
  std::string dir = argv[1];
  mendrel::install::Ports ports;
  bool tables = false, options = false;
  for (int i = 2; i < argc; ++i) {
    std::string a = argv[i];
    auto port = [&](uint16_t& out) {
      if (i + 1 >= argc) return false;
      long v = std::strtol(argv[++i], nullptr, 10);
      if (v <= 0 || v > 65535) return false;
      out = static_cast<uint16_t>(v);
      return true;
    };
    bool ok = true;
    if (a == "--tables")
      tables = true;
    else if (a == "--options")
      options = true;
    else if (a == "--certify-port")
      ok = port(ports.certify);
    else if (a == "--operators-port")
      ok = port(ports.operators);
    else if (a == "--game-port")
      ok = port(ports.game);
    else if (a == "--backup-port")
      ok = port(ports.backup);
    else if (a == "--remote-port")
      ok = port(ports.remote);
    else if (a == "--web-port")
      ok = port(ports.web);
    else
      ok = false;
    if (!ok) {
      std::fprintf(stderr, "%s: bad argument %s\n", argv[0], a.c_str());
      return 2;
    }
  }
  if (!tables && !options) tables = options = true;
  if (!platform::MakeDirectories(dir)) {
    std::fprintf(stderr, "%s: cannot make %s\n", argv[0], dir.c_str());
    return 1;
  }
  std::string error;
  if ((options && !mendrel::install::WriteOptionIni(dir, ports, &error)) ||
      (tables && !mendrel::install::WriteDemoTables(dir, &error))) {
    std::fprintf(stderr, "%s: %s\n", argv[0], error.c_str());
    return 1;
  }
  return 0;
}

// The operator tool's demo installation, made here byte by byte: its
// settings ("Option.ini" with every server on 127.0.0.1), the colour strings
// and the six game tables, a small set of made-up items, options, skills,
// specials, levels and growth records that names what the stand-in game
// server's demo world holds. Each file is one table of rows below; a new row
// is one more line there.
#pragma once
#include <cstdint>
#include <string>

namespace mendrel::install {

struct Ports {
  uint16_t certify = 9999;    // "!GameCertify"
  uint16_t operators = 5000;  // "!FileCertify"
  uint16_t game = 6100;       // the game server "Server01"
  uint16_t backup = 6101;     // "!Backup"
  uint16_t remote = 6110;     // "@Server01"
  uint16_t web = 8080;        // "!Web" and the WebPort option
};

// "Option.ini" in dir. 1, or 0 with *error set.
int WriteOptionIni(const std::string& dir, const Ports& ports, std::string* error);
// "colorstrings.tbl" and ".\baseitem.dat", ".\Optionv1.opt", ".\skill.dat",
// ".\Special.dat", ".\Exp.tbl", "Growth.dat" in dir. 1, or 0 with *error set.
int WriteDemoTables(const std::string& dir, std::string* error);

}  // namespace mendrel::install

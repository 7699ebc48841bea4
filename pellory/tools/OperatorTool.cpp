// pellory-operator: adds an operator to "UserTable.dat" from the shell, for
// setting up a server before anybody can log in to administer it.
//   pellory-operator [--table FILE] --account NAME --level 1..4 [--name TEXT]
// The password is read from the first line of standard input (never from the
// command line, where other users of the machine could read it).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "pellory/OperatorTable.h"
#include "platform/Text.h"
#include "platform/Time.h"

int main(int argc, char** argv) {
  std::string table = "UserTable.dat", account, name;
  int level = 0;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    std::string v = i + 1 < argc ? argv[i + 1] : "";
    if (a == "--table")
      table = v, ++i;
    else if (a == "--account")
      account = v, ++i;
    else if (a == "--name")
      name = v, ++i;
    else if (a == "--level")
      level = std::atoi(v.c_str()), ++i;
    else {
      std::fprintf(stderr, "pellory-operator: unknown argument %s\n", a.c_str());
      return 64;
    }
  }
  if (account.empty() || level < 1 || level > 4) {
    std::fprintf(stderr,
                 "usage: pellory-operator [--table FILE] --account NAME --level 1..4 [--name TEXT] < password\n");
    return 64;
  }
  std::string password;
  std::getline(std::cin, password);
  if (!password.empty() && password.back() == '\r') password.pop_back();
  if (password.empty()) {
    std::fprintf(stderr, "pellory-operator: no password on standard input\n");
    return 64;
  }
  pellory::COperatorTable ops;
  ops.Open(table);
  std::string acc = platform::Utf8ToCp949(account);
  if (ops.FindOperator(acc.c_str())) {
    std::fprintf(stderr, "pellory-operator: %s is already an operator\n", account.c_str());
    return 1;
  }
  pellory::OPERATORINFO info;
  std::memset(&info, 0, sizeof info);
  platform::CopyCp949(info.account, sizeof info.account, acc);
  platform::CopyCp949(info.name, sizeof info.name, platform::Utf8ToCp949(name.empty() ? account : name));
  info.level = level;
  info.ApplyTime = info.LastTime = platform::UnixTime32();
  if (!ops.InsertOperator(info, platform::Utf8ToCp949(password), 1)) {
    std::fprintf(stderr, "pellory-operator: %s could not be written\n", table.c_str());
    return 1;
  }
  std::printf("%s added with level %d to %s\n", account.c_str(), level, table.c_str());
  return 0;
}

// The ODBC drivers of this machine, and statements run on a SQLite file
// through the SQLite driver on a connection of the test's own.
#pragma once
#include <string>
#include <vector>

namespace testsupport {

constexpr const char* kSqliteOdbcDriver = "libsqlite3odbc.so";
constexpr const char* kPostgresOdbcDriver = "psqlodbcw.so";

// The absolute path of a driver library: as the system's driver list names
// it, else found in the usual driver folders of any architecture. Empty when absent.
std::string FindOdbcDriver(const std::string& library);

// Runs the statements (a script is cut at its ";" line ends) on `dbFile`;
// false, with the driver's message on standard error, at the first that fails.
bool SqliteExec(const std::string& dbFile, const std::vector<std::string>& statements);

}  // namespace testsupport

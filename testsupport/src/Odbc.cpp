/*
 * Finds an ODBC driver library on the machine and runs SQL scripts on a SQLite file through it,
 * with no data source configured. SqliteExec asks FindOdbcDriver for the library's path, puts that
 * path straight into the connection string and sends the scripts piece by piece over one statement
 * handle. The first piece that fails ends the run, goes to stderr with the driver's message and
 * makes the result false; pieces that ran before it are not undone here.
 */
#include "testsupport/Odbc.h"

#include <glob.h>
#include <sql.h>
#include <sqlext.h>

#include <cstdio>

#include "platform/Profile.h"
#include "platform/Text.h"
#include "testsupport/TempDir.h"

namespace testsupport {

// Drivers registered in the ini file win over the folder search below. An empty result means that
// neither place had the library.
std::string FindOdbcDriver(const std::string& library) {
  platform::CProfile ini;
  if (ini.Load("/etc/odbcinst.ini")) {
    for (const auto& section : ini.Sections()) {
      for (const auto& e : section.entries) {
        if (platform::CompareNoCase(e.key, "Driver") != 0 || e.value.empty()) continue;
        const std::string& v = e.value;
        // The value must be an absolute path that ends in the library name and exists: for
        // "libx.so", "/opt/libx.so" can match while a bare "libx.so" is passed over.
        if (v[0] == '/' && v.size() >= library.size() &&
            v.compare(v.size() - library.size(), library.size(), library) == 0 && FileExists(v))
          return v;
      }
    }
  }
  const char* patterns[] = {"/usr/lib/*/odbc/", "/usr/lib/odbc/", "/usr/lib64/odbc/", "/usr/local/lib/odbc/",
                            "/usr/lib/*/",      "/usr/lib64/",    "/usr/local/lib/"};
  for (const char* p : patterns) {
    glob_t g{};
    std::string pattern = std::string(p) + library;
    // glob sorts its matches, so with several architecture folders the first by name is taken.
    if (::glob(pattern.c_str(), 0, nullptr, &g) == 0 && g.gl_pathc > 0) {
      // Copied out first, because globfree releases the string.
      std::string found = g.gl_pathv[0];
      ::globfree(&g);
      return found;
    }
    ::globfree(&g);
  }
  return {};
}

namespace {

// The driver runs one statement per call: a script is cut at its ";" line ends.
std::vector<std::string> Pieces(const std::vector<std::string>& statements) {
  // "A;\nB;\n" gives "A", "B" and an empty last piece, which OnlyComments lets the caller skip.
  std::vector<std::string> pieces;
  for (const std::string& script : statements) {
    size_t pos = 0;
    for (size_t end; (end = script.find(";\n", pos)) != std::string::npos; pos = end + 2)
      pieces.push_back(script.substr(pos, end - pos));
    pieces.push_back(script.substr(pos));
  }
  return pieces;
}

// True for empty and blank text as well, so nothing without a statement in it reaches the driver.
bool OnlyComments(const std::string& s) {
  for (size_t pos = 0; pos < s.size();) {
    size_t end = s.find('\n', pos);
    std::string line = s.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    size_t first = line.find_first_not_of(" \t\r");
    if (first != std::string::npos && line.compare(first, 2, "--") != 0) return false;
    pos = end == std::string::npos ? s.size() : end + 1;
  }
  return true;
}

}  // namespace

bool SqliteExec(const std::string& dbFile, const std::vector<std::string>& statements) {
  std::string driver = FindOdbcDriver(kSqliteOdbcDriver);
  if (driver.empty()) return false;
  SQLHENV env;
  SQLHDBC dbc;
  SQLHSTMT stmt;
  SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
  std::string conn = "Driver=" + driver + ";Database=" + dbFile + ";";
  bool ok = SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(conn.data()), SQL_NTS, nullptr, 0,
                                           nullptr, SQL_DRIVER_NOPROMPT));
  if (ok) {
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    for (const std::string& s : Pieces(statements)) {
      if (!ok) break;
      if (OnlyComments(s)) continue;
      SQLRETURN rc = SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(s.c_str())), SQL_NTS);
      ok = SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA;  // a statement that touches no row
      if (!ok) {
        SQLCHAR state[6] = {}, text[512] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT len = 0;
        SQLGetDiagRec(SQL_HANDLE_STMT, stmt, 1, state, &native, text, sizeof text, &len);
        std::fprintf(stderr, "%s: %s\n", s.c_str(), reinterpret_cast<char*>(text));
      }
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    SQLDisconnect(dbc);
  }
  SQLFreeHandle(SQL_HANDLE_DBC, dbc);
  SQLFreeHandle(SQL_HANDLE_ENV, env);
  return ok;
}

}  // namespace testsupport

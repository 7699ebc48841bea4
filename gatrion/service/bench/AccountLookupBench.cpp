// Lookups per second of the account database through the SQLite ODBC driver:
// the kept-open connection with its prepared query, against a connection
// opened and closed for every lookup (what ADO's Open/Close did without its
// pool). The login road runs one lookup per login on worker A, so this bounds
// the logins a single service answers.
//
// Where the time of a kept-connection lookup goes: the query is prepared
// once and its columns bound once, so SQLite parses nothing per lookup; most
// of the time is SQLite's own read transaction, which takes and releases the
// write-ahead log's read lock (two fcntl calls) and checks the file's size
// (one fstat) every time. Those are what let an operator's tool write while
// the service reads and what make every lookup see the current row; holding
// them across lookups (an exclusive locking mode, a read transaction kept
// open) would lock the writers out or pin an old snapshot. The driver adds
// about a third to SQLite's own instructions (it copies each result into a
// row buffer of its own); closing the cursor with SQLCloseCursor rather than
// SQLFreeStmt, the driver's StepAPI option or the driver manager's Threading=0
// change nothing measurable, and SQL_ATTR_MAX_ROWS=1 makes this driver miss
// every second row.
#include <benchmark/benchmark.h>

#include <string>

#include "OdbcAccountStore.h"
#include "TestSupport.h"

using namespace gatrion;
using namespace gatrion::service;

namespace {

constexpr int kAccounts = 10000;

struct Database {
  Database() {
    driver = test::FindOdbcDriver("libsqlite3odbc.so");
    file = dir.File("accounts.db");
    ok = !driver.empty() &&
         test::SqliteExec(file, {test::ReadFile(std::string(GATRION_SQL_DIR) + "/sqlite.sql"),
                                 "INSERT INTO DB_Battle_Event (id, passwd) WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL "
                                 "SELECT i + 1 FROM n WHERE i < " +
                                     std::to_string(kAccounts - 1) +
                                     ") SELECT printf('user%06d', i), printf('pass%06d', i) FROM n"});
  }
  DatabaseSettings Settings() const {
    DatabaseSettings s;
    s.connectionString = "Driver=" + driver + ";Database=" + file + ";";
    return s;
  }
  test::TempDir dir;
  std::string driver, file;
  bool ok = false;
};

Database& Db() {
  static Database db;
  return db;
}

std::string Account(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "user%06d", i % kAccounts);
  return name;
}

void BM_LookupKeptConnection(benchmark::State& state) {
  if (!Db().ok) return state.SkipWithError("no SQLite ODBC driver");
  COdbcAccountStore store(Db().Settings());
  USER_INFO row;
  int i = 0;
  for (auto _ : state)
    if (store.GetUserInfo(Account(i++), row) != kUserInfoFound) return state.SkipWithError("lookup failed");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LookupKeptConnection);

void BM_LookupConnectionPerLookup(benchmark::State& state) {
  if (!Db().ok) return state.SkipWithError("no SQLite ODBC driver");
  COdbcAccountStore store(Db().Settings());
  USER_INFO row;
  int i = 0;
  for (auto _ : state) {
    if (store.GetUserInfo(Account(i++), row) != kUserInfoFound) return state.SkipWithError("lookup failed");
    store.Close();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LookupConnectionPerLookup);

}  // namespace

BENCHMARK_MAIN();

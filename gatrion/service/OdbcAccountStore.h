// The account database behind an ODBC data source: one row of the table
// "DB_Battle_Event" (columns "id" and "passwd") per lookup, the account name
// passed as a bound parameter. One connection is kept open with its prepared
// query between lookups (the pool of one that replaces ADO's pooled
// Open/Close): a lookup that fails logs every diagnostic record and closes
// it, and a lookup finds it closed opens it afresh, so a database that comes
// back is used again without a restart. A failure on a connection kept from
// an earlier lookup (a database restarted behind it) is retried once on a
// fresh connection before the lookup answers 11.
//
// Worker A owns the object; not thread-safe. The password of the settings is
// never logged: diagnostic texts that contain it have it masked.
#pragma once
#include <sql.h>
#include <sqlext.h>

#include <string>

#include "ServiceSettings.h"
#include "gatrion/AccountStore.h"

namespace gatrion::service {

// The query's row as the columns are bound to it, once per connection:
// column 1 into id, column 2 into passwd. Wide enough to read an over-long
// value whole, so that it can be told apart from one of 15 bytes.
struct CUserRow {
  char id[256] = {};
  SQLLEN idInd = 0;
  char passwd[256] = {};
  SQLLEN passwdInd = 0;
};

class COdbcAccountStore : public IAccountStore {
 public:
  static constexpr const char* kQuery = "SELECT id, passwd FROM DB_Battle_Event WHERE id = ?";
  // Seconds a connect or a query may take before the lookup fails, where the
  // driver honours the login and query time-outs (the PostgreSQL driver
  // does; the SQLite driver waits for a lock as long as the data source's
  // Timeout says instead, 100 s when it says nothing).
  static constexpr int kTimeoutSeconds = 5;

  explicit COdbcAccountStore(DatabaseSettings settings);
  ~COdbcAccountStore() override;
  COdbcAccountStore(const COdbcAccountStore&) = delete;
  COdbcAccountStore& operator=(const COdbcAccountStore&) = delete;

  int GetUserInfo(std::string_view account, USER_INFO& row) override;
  // On SQLite the lookups of a pass share one read transaction: one lock
  // and one check of the file per pass, not per lookup. Other databases
  // answer each lookup in its own statement as before.
  void BeginPass() override { m_inPass = true; }
  void EndPass() override;
  // True while a read transaction is open (tests).
  bool InTransaction() const { return m_transactionOpen; }

  // Opens the connection and prepares the query when they are not open;
  // false (diagnostics logged) when that fails.
  bool Open();
  void Close();
  bool IsOpen() const { return m_stmt != SQL_NULL_HSTMT; }
  // Connections opened so far (tests watch the kept-open connection with it).
  int Opens() const { return m_opens; }

  // The connection string handed to the driver manager: the configured one
  // with UID and PWD of the settings appended, values braced as ODBC wants.
  static std::string FullConnectionString(const DatabaseSettings& settings);
  // `message` with every occurrence of the password, as given and as the
  // connection string braces it, replaced by "***".
  static std::string MaskPassword(std::string message, const std::string& password);

 private:
  enum class Lookup { kFound, kNone, kFailed };
  Lookup RunQuery(std::string_view account, USER_INFO& row);
  // A SQLite data source gets the page cache of the settings and commits
  // by hand, so that a pass can keep its read transaction.
  void SetUpSqlite();
  // Ends the open read transaction; a failure closes the connection.
  void EndTransaction();
  // Every diagnostic record of `handle`, each as its description and "\n".
  void LogProviderErrors(SQLSMALLINT type, SQLHANDLE handle);
  // "\tCode meaning = %s\n": a failure that left no diagnostic record.
  void LogComError(const char* what);

  DatabaseSettings m_settings;
  SQLHENV m_env = SQL_NULL_HENV;
  SQLHDBC m_dbc = SQL_NULL_HDBC;
  SQLHSTMT m_stmt = SQL_NULL_HSTMT;
  int m_opens = 0;
  bool m_manualCommit = false;
  bool m_transactionOpen = false;
  bool m_inPass = false;

  // Bound once per connection; a lookup only refills them.
  char m_param[16] = {};
  SQLLEN m_paramInd = SQL_NTS;
  CUserRow m_bound;
};

}  // namespace gatrion::service

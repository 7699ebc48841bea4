#include "OdbcAccountStore.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>

#include "gatrion/CertifyPacket.h"
#include "gatrion/Log.h"
#include "platform/Text.h"

namespace gatrion::service {
namespace {

bool Ok(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

// An attribute value as a connection string carries it: braced when it holds
// a character that would end or confuse it.
std::string ConnValue(const std::string& v) {
  if (v.find_first_of(";{}=") == std::string::npos && (v.empty() || (v.front() != ' ' && v.back() != ' '))) return v;
  std::string out = "{";
  for (char c : v) {
    out += c;
    if (c == '}') out += '}';
  }
  return out + "}";
}

// Drivers that read a data source's entries load the driver manager's ini
// reader for themselves and unload it with the driver, orphaning the reader's
// cache of the ini files each time: memory lost at every reconnect. Loaded
// once here and never unloaded, the reader stays resident and keeps its cache.
void KeepIniReaderResident() {
  static const bool loaded = [] {
    for (const char* name : {"libodbcinst.so.2", "libodbcinst.so"})
      if (dlopen(name, RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE)) return true;
    return false;
  }();
  (void)loaded;
}

}  // namespace

COdbcAccountStore::COdbcAccountStore(DatabaseSettings settings) : m_settings(std::move(settings)) {}

COdbcAccountStore::~COdbcAccountStore() {
  Close();
  if (m_env != SQL_NULL_HENV) SQLFreeHandle(SQL_HANDLE_ENV, m_env);
}

std::string COdbcAccountStore::FullConnectionString(const DatabaseSettings& s) {
  std::string c = s.connectionString;
  if (!c.empty() && c.back() != ';') c += ';';
  if (!s.user.empty()) c += "UID=" + ConnValue(s.user) + ";";
  if (!s.password.empty()) c += "PWD=" + ConnValue(s.password) + ";";
  return c;
}

std::string COdbcAccountStore::MaskPassword(std::string message, const std::string& password) {
  // A driver may quote the connection string it was given, where the
  // password stands braced with its "}" doubled: both forms are masked.
  std::string braced = ConnValue(password);
  if (braced.size() >= 2 && braced.front() == '{') braced = braced.substr(1, braced.size() - 2);
  for (const std::string& secret : {braced, password})
    if (!secret.empty())
      for (size_t at; (at = message.find(secret)) != std::string::npos;) message.replace(at, secret.size(), "***");
  return message;
}

void COdbcAccountStore::LogComError(const char* what) { LogEvent("\tCode meaning = %s\n", what); }

void COdbcAccountStore::LogProviderErrors(SQLSMALLINT type, SQLHANDLE handle) {
  if (handle == SQL_NULL_HANDLE) return;
  for (SQLSMALLINT i = 1;; ++i) {
    SQLCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLCHAR text[1024] = {};
    SQLSMALLINT len = 0;
    SQLRETURN rc = SQLGetDiagRec(type, handle, i, state, &native, text, sizeof text, &len);
    if (!Ok(rc)) break;
    std::string message = MaskPassword(reinterpret_cast<char*>(text), m_settings.password);
    // One description per record, as the provider's error collection gave
    // them; drivers end some with line ends of their own.
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
    if (message.empty()) message = std::string("SQLSTATE ") + reinterpret_cast<char*>(state);
    LogEvent("%s\n", message.c_str());
  }
}

bool COdbcAccountStore::Open() {
  if (IsOpen()) return true;
  KeepIniReaderResident();
  if (m_env == SQL_NULL_HENV) {
    if (!Ok(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &m_env))) {
      m_env = SQL_NULL_HENV;
      LogComError("the ODBC environment cannot be allocated");
      return false;
    }
    if (!Ok(SQLSetEnvAttr(m_env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0))) {
      LogProviderErrors(SQL_HANDLE_ENV, m_env);
      SQLFreeHandle(SQL_HANDLE_ENV, m_env);
      m_env = SQL_NULL_HENV;
      return false;
    }
  }
  if (!Ok(SQLAllocHandle(SQL_HANDLE_DBC, m_env, &m_dbc))) {
    m_dbc = SQL_NULL_HDBC;
    LogProviderErrors(SQL_HANDLE_ENV, m_env);
    return false;
  }
  ++m_opens;
  SQLSetConnectAttr(m_dbc, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(static_cast<intptr_t>(kTimeoutSeconds)),
                    0);
  std::string conn = FullConnectionString(m_settings);
  SQLRETURN rc = SQLDriverConnect(m_dbc, nullptr, reinterpret_cast<SQLCHAR*>(conn.data()), SQL_NTS, nullptr, 0, nullptr,
                                  SQL_DRIVER_NOPROMPT);
  // The string held the password; it goes before anything else can see it.
  std::memset(conn.data(), 0, conn.size());
  if (!Ok(rc)) {
    LogProviderErrors(SQL_HANDLE_DBC, m_dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, m_dbc);
    m_dbc = SQL_NULL_HDBC;
    return false;
  }
  SetUpSqlite();
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  bool ok = Ok(SQLAllocHandle(SQL_HANDLE_STMT, m_dbc, &stmt));
  if (ok) {
    SQLSetStmtAttr(stmt, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(static_cast<intptr_t>(kTimeoutSeconds)),
                   0);
    ok = Ok(SQLPrepare(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(kQuery)), SQL_NTS)) &&
         Ok(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, kAccountLen, 0, m_param, sizeof m_param,
                             &m_paramInd)) &&
         Ok(SQLBindCol(stmt, 1, SQL_C_CHAR, m_bound.id, sizeof m_bound.id, &m_bound.idInd)) &&
         Ok(SQLBindCol(stmt, 2, SQL_C_CHAR, m_bound.passwd, sizeof m_bound.passwd, &m_bound.passwdInd));
    if (!ok) LogProviderErrors(SQL_HANDLE_STMT, stmt);
  } else {
    LogProviderErrors(SQL_HANDLE_DBC, m_dbc);
  }
  if (!ok) {
    if (stmt != SQL_NULL_HSTMT) SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    SQLDisconnect(m_dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, m_dbc);
    m_dbc = SQL_NULL_HDBC;
    return false;
  }
  m_stmt = stmt;
  return true;
}

void COdbcAccountStore::SetUpSqlite() {
  SQLCHAR dbms[64] = {};
  SQLSMALLINT len = 0;
  if (!Ok(SQLGetInfo(m_dbc, SQL_DBMS_NAME, dbms, sizeof dbms, &len))) return;
  if (platform::CompareNoCase(reinterpret_cast<const char*>(dbms), "SQLite") != 0) return;
  // Every lookup in its own transaction costs file locks and a check of the
  // file on each; with commits by hand a pass pays them once.
  m_manualCommit =
      Ok(SQLSetConnectAttr(m_dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0));
  // The driver has no connection option for the page cache; the pragma
  // holds for this connection, which stays open, so it is set once per
  // connect.
  if (m_settings.sqliteCacheKiB <= 0) return;
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  if (!Ok(SQLAllocHandle(SQL_HANDLE_STMT, m_dbc, &stmt))) return;
  // A negative size counts KiB rather than pages.
  std::string pragma = "PRAGMA cache_size = -" + std::to_string(m_settings.sqliteCacheKiB);
  if (!Ok(SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(pragma.data()), SQL_NTS)))
    LogProviderErrors(SQL_HANDLE_STMT, stmt);
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  // The pragma ran inside a transaction of its own.
  if (m_manualCommit) SQLEndTran(SQL_HANDLE_DBC, m_dbc, SQL_COMMIT);
}

void COdbcAccountStore::EndTransaction() {
  m_transactionOpen = false;
  if (Ok(SQLEndTran(SQL_HANDLE_DBC, m_dbc, SQL_COMMIT))) return;
  LogProviderErrors(SQL_HANDLE_DBC, m_dbc);
  Close();
}

void COdbcAccountStore::EndPass() {
  m_inPass = false;
  if (m_transactionOpen) EndTransaction();
}

void COdbcAccountStore::Close() {
  if (m_stmt != SQL_NULL_HSTMT) SQLFreeHandle(SQL_HANDLE_STMT, m_stmt);
  m_stmt = SQL_NULL_HSTMT;
  // A connection with a transaction open refuses to disconnect.
  if (m_transactionOpen && m_dbc != SQL_NULL_HDBC) SQLEndTran(SQL_HANDLE_DBC, m_dbc, SQL_ROLLBACK);
  m_transactionOpen = false;
  m_manualCommit = false;
  if (m_dbc != SQL_NULL_HDBC) {
    SQLDisconnect(m_dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, m_dbc);
  }
  m_dbc = SQL_NULL_HDBC;
}

COdbcAccountStore::Lookup COdbcAccountStore::RunQuery(std::string_view account, USER_INFO& row) {
  std::memset(m_param, 0, sizeof m_param);
  std::memcpy(m_param, account.data(), account.size());
  m_paramInd = SQL_NTS;
  if (m_manualCommit) m_transactionOpen = true;  // the driver began one, or the statement ran in it
  if (!Ok(SQLExecute(m_stmt))) {
    LogProviderErrors(SQL_HANDLE_STMT, m_stmt);
    return Lookup::kFailed;
  }
  SQLRETURN rc = SQLFetch(m_stmt);
  Lookup result = Lookup::kNone;
  if (Ok(rc)) {
    result = Lookup::kFound;
    if (m_bound.idInd > 0)
      platform::CopyField(row.id, sizeof row.id, std::string_view(m_bound.id, std::strlen(m_bound.id)));
    if (m_bound.passwdInd == SQL_NULL_DATA) {
      // A row without a password must not log in with an empty one.
      row.passwordTooLong = 1;
    } else {
      size_t len = std::strlen(m_bound.passwd);
      if (len > static_cast<size_t>(kPasswordLen) || m_bound.passwdInd == SQL_NO_TOTAL ||
          m_bound.passwdInd > static_cast<SQLLEN>(kPasswordLen))
        row.passwordTooLong = 1;
      platform::CopyField(row.password, sizeof row.password,
                          std::string_view(m_bound.passwd, std::min<size_t>(len, kPasswordLen)));
    }
  } else if (rc != SQL_NO_DATA) {
    LogProviderErrors(SQL_HANDLE_STMT, m_stmt);
    result = Lookup::kFailed;
  }
  if (result != Lookup::kFailed && !Ok(SQLFreeStmt(m_stmt, SQL_CLOSE))) {
    LogProviderErrors(SQL_HANDLE_STMT, m_stmt);
    result = Lookup::kFailed;
  }
  return result;
}

int COdbcAccountStore::GetUserInfo(std::string_view account, USER_INFO& row) {
  std::memset(&row, 0, sizeof row);
  size_t nul = account.find('\0');
  if (nul != std::string_view::npos) account = account.substr(0, nul);
  if (account.size() > static_cast<size_t>(kAccountLen)) account = account.substr(0, kAccountLen);
  if (account.find('\'') != std::string_view::npos) return kUserInfoNone;
  for (int attempt = 0; attempt < 2; ++attempt) {
    bool kept = IsOpen();
    if (!kept && !Open()) return kUserInfoNone;
    Lookup r = RunQuery(account, row);
    if (r != Lookup::kFailed && m_transactionOpen && !m_inPass) EndTransaction();
    if (r == Lookup::kFound) return kUserInfoFound;
    if (r == Lookup::kNone) {
      std::memset(&row, 0, sizeof row);
      return kUserInfoNone;
    }
    std::memset(&row, 0, sizeof row);
    Close();
    if (!kept) break;  // a fresh connection failed: the database is down, not our connection stale
  }
  return kUserInfoNone;
}

}  // namespace gatrion::service

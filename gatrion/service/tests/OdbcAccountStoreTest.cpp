/*
 * Runs COdbcAccountStore directly, without the service around it, against SQLite files in a
 * temporary directory. A second connection changes the same file behind the store's back, and the
 * tests then check which row it returns, what it logs and whether it reconnects. Opens() is the
 * main witness: it counts connections, so it tells a kept one from a reopened one. The tests of
 * the connection string and of password masking use static functions and need neither driver nor
 * database.
 */
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "OdbcAccountStore.h"
#include "TestSupport.h"
#include "gatrion/Log.h"
#include "platform/Text.h"
#include "testsupport/Require.h"

using namespace gatrion;
using namespace gatrion::service;
using gatrion::service::test::TempDir;

namespace {

// Collects what the store logs.
struct LogCapture {
  // The sink keeps a pointer to this object, so it must stay where it is while installed. The
  // destructor sets the sink to null and does not bring back an earlier one, so only one capture
  // should be alive at a time.
  LogCapture() { SetLogSink(&LogCapture::Sink, this); }
  ~LogCapture() { SetLogSink(nullptr); }
  static void Sink(void* ctx, const char* text) { static_cast<LogCapture*>(ctx)->lines.push_back(text); }
  std::vector<std::string> lines;
};

class OdbcAccountStoreTest : public ::testing::Test {
 protected:
  // The driver is looked up first because Settings puts its path into each connection string. m_db
  // is a new file for every test, as m_dir is.
  void SetUp() override {
    m_driver = test::FindOdbcDriver("libsqlite3odbc.so");
    TESTSUPPORT_NEED(!m_driver.empty(), "the SQLite ODBC driver");
    m_db = m_dir.File("accounts.db");
    ASSERT_TRUE(CreateAccounts(m_db));
  }
  // Takes the file as a parameter because tests also create a database later at another path, or
  // fill m_db again after dropping its table. The rows lie around the 15 character limit of a
  // field: "exact15" has a password that just fits, and "long" has one of 19.
  bool CreateAccounts(const std::string& file) {
    return test::SqliteExec(file, {test::ReadFile(std::string(GATRION_SQL_DIR) + "/sqlite.sql"),
                                   "INSERT INTO DB_Battle_Event VALUES ('Alice', 'secret1')",
                                   "INSERT INTO DB_Battle_Event VALUES ('exact15', '0123456789abcde')",
                                   "INSERT INTO DB_Battle_Event VALUES ('long', '0123456789abcdefXYZ')",
                                   "INSERT INTO DB_Battle_Event VALUES ('LongNameOf15ch_', 'pw')",
                                   // Names and passwords in code page 949 are bytes the database keeps as they are.
                                   "INSERT INTO DB_Battle_Event VALUES ('" + platform::Utf8ToCp949("김철수a") + "', '" +
                                       platform::Utf8ToCp949("비밀") + "')"});
  }
  DatabaseSettings Settings(const std::string& file) const {
    DatabaseSettings s;
    s.connectionString = "Driver=" + m_driver + ";Database=" + file + ";";
    return s;
  }
  TempDir m_dir;
  std::string m_driver, m_db;
};

}  // namespace

// The first part gets its closing semicolon if it lacks one, and empty credentials add nothing. A
// password with a semicolon, a brace or a leading space is put in braces with each closing brace
// doubled: "a;b}c" becomes "{a;b}}c}". Unbraced, the driver manager would end the value at the
// semicolon.
TEST(OdbcConnectionString, CredentialsAreAppendedAndBracedWhenNeeded) {
  struct Case {
    DatabaseSettings in;
    const char* want;
  } cases[] = {
      {{"dsn=vardune;", "vardune", "kfx3851"}, "dsn=vardune;UID=vardune;PWD=kfx3851;"},
      {{"dsn=x", "", ""}, "dsn=x;"},
      {{"dsn=x;", "u", "a;b}c"}, "dsn=x;UID=u;PWD={a;b}}c};"},
      {{"dsn=x;", "u", " lead"}, "dsn=x;UID=u;PWD={ lead};"},
  };
  for (const Case& c : cases) EXPECT_EQ(COdbcAccountStore::FullConnectionString(c.in), c.want);
}

// The password "a;b}c" appears in a connection string as "a;b}}c", where a search for the plain
// form finds nothing, so both forms have to be replaced. The outer braces stay, which gives
// "PWD={***}". An empty password leaves the message as it is.
TEST(OdbcDiagnostics, ThePasswordIsMaskedAsGivenAndAsTheConnectionStringBracesIt) {
  struct Case {
    const char* message;
    const char* password;
    const char* want;
  } cases[] = {
      {"login kfx3851 refused, kfx3851", "kfx3851", "login *** refused, ***"},
      {"in DSN=x;PWD={a;b}}c};", "a;b}c", "in DSN=x;PWD={***};"},  // the braced form
      {"raw a;b}c here", "a;b}c", "raw *** here"},
      {"nothing secret", "", "nothing secret"},
      {"PWD={ lead};", " lead", "PWD={***};"},
  };
  for (const Case& c : cases) EXPECT_EQ(COdbcAccountStore::MaskPassword(c.message, c.password), c.want) << c.message;
}

TEST_F(OdbcAccountStoreTest, RowsAreReadThroughOneKeptConnection) {
  LogCapture log;
  COdbcAccountStore store(Settings(m_db));
  struct Case {
    const char* account;
    int want;
    const char* id;
    const char* password;
    // "long" is cut to "0123456789abcde", which is exactly the password of "exact15". Only this
    // mark tells a cut password from one that really has 15 characters.
    int tooLong;
  } cases[] = {
      {"Alice", kUserInfoFound, "Alice", "secret1", 0},
      {"aLICE", kUserInfoFound, "Alice", "secret1", 0},  // names compare without regard to case
      {"bob", kUserInfoNone, "", "", 0},
      {"exact15", kUserInfoFound, "exact15", "0123456789abcde", 0},
      {"long", kUserInfoFound, "long", "0123456789abcde", 1},  // cut, and marked so it never matches
      {"LongNameOf15ch_", kUserInfoFound, "LongNameOf15ch_", "pw", 0},
      {"Alice' OR '1'='1", kUserInfoNone, "", "", 0},
  };
  // These strings must outlive the list below, since Case holds bare pointers into them.
  const std::string korean = platform::Utf8ToCp949("김철수a"), secret = platform::Utf8ToCp949("비밀");
  const std::string koreanUpper = platform::Utf8ToCp949("김철수A");
  std::vector<Case> all(std::begin(cases), std::end(cases));
  all.push_back({korean.c_str(), kUserInfoFound, korean.c_str(), secret.c_str(), 0});
  all.push_back({koreanUpper.c_str(), kUserInfoFound, korean.c_str(), secret.c_str(), 0});  // only A-Z fold
  for (const Case& c : all) {
    USER_INFO row;
    // Fills the row with a nonzero pattern, so that the empty fields and the zeroed mail checked
    // below can only come from the store. A row left untouched after a miss would show up as 0x5a
    // bytes.
    std::memset(&row, 0x5a, sizeof row);
    EXPECT_EQ(store.GetUserInfo(c.account, row), c.want) << c.account;
    EXPECT_EQ(platform::FieldText(row.id, sizeof row.id), c.id) << c.account;
    EXPECT_EQ(platform::FieldText(row.password, sizeof row.password), c.password) << c.account;
    EXPECT_EQ(row.passwordTooLong, c.tooLong) << c.account;
    EXPECT_EQ(std::string(row.mail, sizeof row.mail), std::string(sizeof row.mail, '\0')) << c.account;
  }
  // All the lookups, hits and misses alike, went through the connection that the first one opened.
  EXPECT_EQ(store.Opens(), 1);
  EXPECT_TRUE(log.lines.empty()) << log.lines.front();  // a missing row is no error
}

TEST_F(OdbcAccountStoreTest, AnApostropheNeverReachesTheDatabase) {
  // The path leads through directories that do not exist, so an attempt to connect would fail and
  // be logged. No open and an empty log show that the name is turned away before that.
  COdbcAccountStore store(Settings(m_dir.File("no/such/dir/x.db")));
  LogCapture log;
  USER_INFO row;
  EXPECT_EQ(store.GetUserInfo("o'brien", row), kUserInfoNone);
  EXPECT_EQ(store.Opens(), 0);
  EXPECT_TRUE(log.lines.empty());
}

TEST_F(OdbcAccountStoreTest, AnUnreachableDatabaseIsLoggedAndUsedOnceItIsBack) {
  // The directory is missing as well as the file. With only the file missing SQLite would create
  // an empty database, and the test would see a missing table in place of a failed connection.
  std::string later = m_dir.File("later/accounts.db");
  COdbcAccountStore store(Settings(later));
  LogCapture log;
  USER_INFO row;
  EXPECT_EQ(store.GetUserInfo("Alice", row), kUserInfoNone);
  EXPECT_FALSE(log.lines.empty());
  EXPECT_FALSE(store.IsOpen());

  std::filesystem::create_directories(m_dir.File("later"));
  ASSERT_TRUE(CreateAccounts(later));
  // The same store object is used again: the failed attempt must leave it able to open a
  // connection at the next lookup.
  EXPECT_EQ(store.GetUserInfo("Alice", row), kUserInfoFound);
  EXPECT_EQ(platform::FieldText(row.password, sizeof row.password), "secret1");
}

TEST_F(OdbcAccountStoreTest, AFailureOnTheKeptConnectionClosesItAndTheNextLookupReopens) {
  COdbcAccountStore store(Settings(m_db));
  USER_INFO row;
  ASSERT_EQ(store.GetUserInfo("Alice", row), kUserInfoFound);
  ASSERT_EQ(store.Opens(), 1);

  // The table goes away through another connection while the store still holds its prepared query.
  ASSERT_TRUE(test::SqliteExec(m_db, {"DROP TABLE DB_Battle_Event"}));
  LogCapture log;
  EXPECT_EQ(store.GetUserInfo("Alice", row), kUserInfoNone);
  EXPECT_FALSE(log.lines.empty());
  EXPECT_FALSE(store.IsOpen());
  // The stale connection was retried once on a fresh one before the lookup gave up.
  EXPECT_EQ(store.Opens(), 2);
  bool named = false;
  for (const std::string& l : log.lines) {
    // At least one line has to name the missing table, so that an operator can tell this failure
    // from a lost connection.
    named = named || l.find("DB_Battle_Event") != std::string::npos;
    // "%s\n": the provider's description and one line end.
    EXPECT_TRUE(l.size() > 1 && l.back() == '\n' && l[l.size() - 2] != '\n') << l;
  }
  EXPECT_TRUE(named) << log.lines.front();

  ASSERT_TRUE(CreateAccounts(m_db));
  EXPECT_EQ(store.GetUserInfo("Alice", row), kUserInfoFound);
  // The count in full: 1 for the first lookup, 2 for the retry after the drop, and 3 for this
  // lookup, since the failed retry was closed too.
  EXPECT_EQ(store.Opens(), 3);
}

TEST_F(OdbcAccountStoreTest, TheKeptConnectionReadsTheCurrentRowEveryTime) {
  COdbcAccountStore store(Settings(m_db));
  USER_INFO row;
  ASSERT_EQ(store.GetUserInfo("Alice", row), kUserInfoFound);
  // These changes must get through while the store's connection is open, so a finished lookup may
  // not leave a lock behind. The next lookup has to see them without reopening.
  ASSERT_TRUE(test::SqliteExec(m_db, {"UPDATE DB_Battle_Event SET passwd = 'changed' WHERE id = 'alice'",
                                      "INSERT INTO DB_Battle_Event VALUES ('Newcomer', 'fresh')"}));
  ASSERT_EQ(store.GetUserInfo("Alice", row), kUserInfoFound);
  EXPECT_EQ(platform::FieldText(row.password, sizeof row.password), "changed");
  EXPECT_EQ(store.GetUserInfo("newcomer", row), kUserInfoFound);
  ASSERT_TRUE(test::SqliteExec(m_db, {"DELETE FROM DB_Battle_Event WHERE id = 'Newcomer'"}));
  EXPECT_EQ(store.GetUserInfo("Newcomer", row), kUserInfoNone);
  EXPECT_EQ(store.Opens(), 1);
}

TEST_F(OdbcAccountStoreTest, APassKeepsOneReadTransactionThatEndsWithIt) {
  COdbcAccountStore store(Settings(m_db));
  USER_INFO row;
  ASSERT_EQ(store.GetUserInfo("Alice", row), kUserInfoFound);
  EXPECT_FALSE(store.InTransaction()) << "a lookup outside a pass stands alone";
  store.BeginPass();
  ASSERT_EQ(store.GetUserInfo("Alice", row), kUserInfoFound);
  // A name without a row is an ordinary result and leaves the transaction open, as the next check
  // shows.
  ASSERT_EQ(store.GetUserInfo("nobody", row), kUserInfoNone);
  EXPECT_TRUE(store.InTransaction());
  store.EndPass();
  EXPECT_FALSE(store.InTransaction());
  // Nothing of the pass holds the database: a writer gets through at once,
  // and the next pass reads what it wrote.
  ASSERT_TRUE(test::SqliteExec(m_db, {"UPDATE DB_Battle_Event SET passwd = 'changed' WHERE id = 'alice'"}));
  store.BeginPass();
  ASSERT_EQ(store.GetUserInfo("Alice", row), kUserInfoFound);
  EXPECT_EQ(platform::FieldText(row.password, sizeof row.password), "changed");
  store.EndPass();
  // A failure inside a pass closes the connection with its transaction; the
  // next pass opens afresh.
  ASSERT_TRUE(test::SqliteExec(m_db, {"ALTER TABLE DB_Battle_Event RENAME TO Gone"}));
  store.BeginPass();
  EXPECT_EQ(store.GetUserInfo("Alice", row), kUserInfoNone);
  EXPECT_FALSE(store.InTransaction());
  // EndPass is called even though the failure has already closed the connection and its
  // transaction. BeginPass and EndPass stay paired whatever happens between them.
  store.EndPass();
  ASSERT_TRUE(test::SqliteExec(m_db, {"ALTER TABLE Gone RENAME TO DB_Battle_Event"}));
  store.BeginPass();
  EXPECT_EQ(store.GetUserInfo("Alice", row), kUserInfoFound);
  store.EndPass();
  // One open for the first lookup, one for the retry inside the failed pass, and one for the last
  // pass. The first two passes shared the first connection.
  EXPECT_EQ(store.Opens(), 3);
}

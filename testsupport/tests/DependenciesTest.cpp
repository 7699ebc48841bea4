// What tools/deps.sh installs and the tests of other folders need at run
// time. A missing piece fails here, whatever those tests do about it, so a
// machine without it can never report the whole tree green.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "testsupport/Odbc.h"
#include "testsupport/Programs.h"

namespace {

using namespace testsupport;

TEST(Dependencies, WhatToolsDepsInstallsIsThere) {
  EXPECT_FALSE(FindOdbcDriver(kSqliteOdbcDriver).empty()) << "libsqliteodbc";
  EXPECT_FALSE(FindOdbcDriver(kPostgresOdbcDriver).empty()) << "odbc-postgresql";
  EXPECT_FALSE(PostgresServer::BinDir().empty()) << "postgresql";
  EXPECT_EQ(RunProgram({"/bin/sh", "-c", "command -v sqlite3 >/dev/null"}), 0) << "sqlite3";
  EXPECT_EQ(RunProgram({"/bin/sh", "-c", "command -v clang++ >/dev/null"}), 0) << "clang, for the fuzzers";
}

}  // namespace

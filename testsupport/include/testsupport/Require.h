// What a test needs of the machine (an ODBC driver, a PostgreSQL server, a
// descriptor limit). Run by hand, a test whose need is missing is skipped;
// under ./test.sh (which sets OBE_REQUIRE_ALL=1) it fails, so a machine
// without what tools/deps.sh installs can never pass.
#pragma once
#include <gtest/gtest.h>

namespace testsupport {

// True when OBE_REQUIRE_ALL is set to anything but "" or "0".
bool RequireAll();

}  // namespace testsupport

// Skips, or fails under OBE_REQUIRE_ALL, when `condition` does not hold.
#define TESTSUPPORT_NEED(condition, what)                                                   \
  do {                                                                                      \
    if (!(condition)) {                                                                     \
      if (::testsupport::RequireAll()) FAIL() << "missing: " << what << " (tools/deps.sh)"; \
      GTEST_SKIP() << "missing: " << what;                                                  \
    }                                                                                       \
  } while (0)

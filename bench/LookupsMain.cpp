// gatrion_lookups: the lookup ceiling of the login road. One thread looks
// accounts up as worker A does, through the service's own account store with
// the settings of the service's root ($GATRION_ROOT/gatrion.ini, the data
// source of its ODBC configuration), so the road's rate can be read against
// what its database alone allows on the same machine. Worker A brackets the
// lookups of a pass, so the ceiling is measured in passes too (`--pass N`
// lookups each, 64 by default; 1 looks every account up on its own).
//   gatrion_lookups [--seconds S] [--accounts N] [--pass N] [--account-format F] [--password-format F]
// Prints a line and "result.lookups_per_s=<n>"; exits 1 when a lookup failed
// or found a wrong password.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "LoadGenerator.h"
#include "OdbcAccountStore.h"
#include "ServiceSettings.h"
#include "gatrion/Log.h"
#include "platform/Text.h"

// The names and passwords are those of the load generator: the same forms,
// checked the same way.
using bench::FormatName;
using bench::IsSafeIntFormat;

int main(int argc, char** argv) {
  double seconds = 5;
  int accounts = 100000;
  int pass = 64;
  std::string nameFormat = "user%06d", passwordFormat = "pass%06d";
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string a = argv[i];
    if (a == "--seconds")
      seconds = std::atof(argv[i + 1]);
    else if (a == "--accounts")
      accounts = std::atoi(argv[i + 1]);
    else if (a == "--pass")
      pass = std::atoi(argv[i + 1]);
    else if (a == "--account-format")
      nameFormat = argv[i + 1];
    else if (a == "--password-format")
      passwordFormat = argv[i + 1];
  }
  if (seconds <= 0 || seconds > 600 || accounts < 1 || pass < 1 || !IsSafeIntFormat(nameFormat) ||
      !IsSafeIntFormat(passwordFormat)) {
    std::fprintf(
        stderr,
        "usage: %s [--seconds S (<= 600)] [--accounts N] [--pass N] [--account-format F] [--password-format F]\n",
        argv[0]);
    return 2;
  }
  gatrion::service::ServiceSettings settings =
      gatrion::service::ServiceSettings::Load(gatrion::service::ServiceSettings::DefaultPath());
  gatrion::service::COdbcAccountStore store(settings.database);
  std::mt19937 rng(1);
  using Clock = std::chrono::steady_clock;
  // A warm-up second, as the service has been running before it is measured.
  long long lookups = 0, wrong = 0;
  auto warm = Clock::now() + std::chrono::seconds(1);
  auto measureEnd = warm + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  for (bool measuring = false;;) {
    auto now = Clock::now();
    if (!measuring && now >= warm) {
      measuring = true;
      lookups = wrong = 0;
    }
    if (now >= measureEnd) break;
    if (pass > 1) store.BeginPass();
    for (int k = 0; k < pass; ++k) {
      int n = static_cast<int>(rng() % static_cast<uint32_t>(accounts));
      gatrion::USER_INFO row;
      std::string name = FormatName(nameFormat, n);
      if (store.GetUserInfo(name, row) != gatrion::kUserInfoFound ||
          platform::FieldText(row.password, sizeof row.password) != FormatName(passwordFormat, n))
        ++wrong;
      ++lookups;
    }
    if (pass > 1) store.EndPass();
  }
  double rate = double(lookups) / seconds;
  std::printf("one thread, %lld lookups in %.1f s, %d a pass: %.0f lookups/s (%lld failed or wrong)\n", lookups,
              seconds, pass, rate, wrong);
  std::printf("result.lookups_per_s=%.0f\nresult.lookup_failures=%lld\n", rate, wrong);
  return wrong == 0 ? 0 : 1;
}

#include "pellory/PasswordHash.h"

#include <sodium.h>

#include <cstring>

namespace pellory {
namespace {
// Argon2id with 4 MiB and two passes: a few milliseconds here, enough to make
// a stolen table expensive to search.
constexpr unsigned long long kOpsLimit = 2;
constexpr size_t kMemLimit = 4u << 20;

static_assert(kHashTextSize == crypto_pwhash_STRBYTES);

bool Ready() {
  static const bool ok = sodium_init() >= 0;
  return ok;
}
}  // namespace

int HashPassword(std::string_view password, char* out) {
  std::memset(out, 0, kHashTextSize);
  if (!Ready()) return 0;
  if (crypto_pwhash_str(out, password.data(), password.size(), kOpsLimit, kMemLimit) != 0) {
    std::memset(out, 0, kHashTextSize);
    return 0;
  }
  return 1;
}

int VerifyPassword(std::string_view password, const char* hash, size_t hashSize) {
  if (!hash || hashSize == 0 || !Ready()) return 0;
  if (std::memchr(hash, 0, hashSize) == nullptr || hash[0] == 0) return 0;
  return crypto_pwhash_str_verify(hash, password.data(), password.size()) == 0 ? 1 : 0;
}

}  // namespace pellory

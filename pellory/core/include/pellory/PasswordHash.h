// Salted operator password hashes (Argon2id through libsodium's
// crypto_pwhash_str). The cost is kept to a few milliseconds per check because
// logins are checked on the poll thread, inside a pass; the hash text carries
// its own salt and parameters, so a later change of cost still verifies old
// hashes. Safe from any thread.
#pragma once
#include <cstddef>
#include <string_view>

namespace pellory {

// Size of a hash text with its terminator (crypto_pwhash_STRBYTES).
constexpr size_t kHashTextSize = 128;

// Writes the hash text of `password` into out[kHashTextSize]. 0 when
// libsodium cannot be initialised or runs out of memory (out is then zeroed).
int HashPassword(std::string_view password, char* out);
// 1 when `password` matches the hash text; 0 for a mismatch, an empty or
// unterminated hash text.
int VerifyPassword(std::string_view password, const char* hash, size_t hashSize = kHashTextSize);

}  // namespace pellory

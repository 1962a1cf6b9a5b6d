/*
 * Hashes and checks passwords through libsodium; the encoded string carries its own settings, so
 * verification needs nothing else.
 */
#include "auth/password.h"

#include <sodium.h>

#include "core/crypto.h"

namespace kestrim::server {

std::optional<std::string> hash_password(std::string_view password) {
  random_bytes(0);  // makes sure libsodium is initialised
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str_alg(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                            crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13) != 0)
    return std::nullopt;
  return std::string(out);
}

bool verify_password(std::string_view password, const std::string& encoded) {
  random_bytes(0);
  // A malformed encoded string gives false, just like a wrong password.
  return crypto_pwhash_str_verify(encoded.c_str(), password.data(), password.size()) == 0;
}

}  // namespace kestrim::server

#pragma once
// Password hashing with Argon2id (libsodium's crypto_pwhash, interactive limits).

#include <optional>
#include <string>
#include <string_view>

namespace kestrim::server {

// The encoded hash (algorithm, limits and salt included), or nothing when the
// machine lacks the memory for it.
std::optional<std::string> hash_password(std::string_view password);
bool verify_password(std::string_view password, const std::string& encoded);

}  // namespace kestrim::server

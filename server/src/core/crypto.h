#pragma once
// Small wrappers over libsodium and OpenSSL: randomness, encodings, hashes, MACs.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrim::server {

std::string random_bytes(std::size_t n);
std::string base64url_encode(std::string_view bytes);
std::optional<std::string> base64url_decode(std::string_view text);
std::string hex_encode(std::string_view bytes);
std::string sha256_hex(std::string_view data);
std::string hmac_sha256(std::string_view key, std::string_view data);
bool equal_constant_time(std::string_view a, std::string_view b);

// A random version-4 UUID in lower-case 8-4-4-4-12 form.
std::string uuid_v4();
bool is_uuid(std::string_view text);

// A random token for URLs and headers: n random bytes in base64url.
std::string random_token(std::size_t n = 32);
// A random decimal code of `digits` digits (one-time codes).
std::string random_digits(int digits);

}  // namespace kestrim::server

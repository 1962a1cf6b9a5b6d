#pragma once
// AES-256-GCM with a 96-bit nonce and a 128-bit tag, through OpenSSL.

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kestrim {

inline constexpr std::size_t kAesKeyBytes = 32;
inline constexpr std::size_t kGcmNonceBytes = 12;
inline constexpr std::size_t kGcmTagBytes = 16;

using AesKey = std::span<const unsigned char, kAesKeyBytes>;
using GcmNonce = std::span<const unsigned char, kGcmNonceBytes>;

// Ciphertext (as long as the plaintext) followed by the tag.
std::expected<std::string, std::string> aes_gcm_seal(AesKey key, GcmNonce nonce, std::string_view plaintext,
                                                     std::string_view associated_data);

// The plaintext, or no value when the tag does not match. OpenSSL compares
// all 16 tag bytes in constant time, and no plaintext leaves here unverified.
std::optional<std::string> aes_gcm_open(AesKey key, GcmNonce nonce, std::string_view ciphertext,
                                        std::string_view tag, std::string_view associated_data);

}  // namespace kestrim

#pragma once
// Minisign signatures on libsodium: the public key, the signature file and
// verification of a file against them. Both signature forms are accepted:
// "Ed" signs the file itself, "ED" signs its BLAKE2b-512 hash (the default of
// current minisign releases, and the only form that suits large files).

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kestrim::update {

struct MinisignPublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

struct MinisignSignature {
  bool prehashed = false;
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;  // without the "trusted comment: " prefix
  std::array<std::uint8_t, 64> global_signature{};
};

// Accepts the contents of a .pub file, that text base64-encoded (the form the
// build setting holds), or the bare key line.
std::expected<MinisignPublicKey, std::string> parse_public_key(std::string_view text);

// Accepts the contents of a .minisig file or that text base64-encoded (the
// form release manifests carry).
std::expected<MinisignSignature, std::string> parse_signature(std::string_view text);

// Checks the key id, the signature over the file and the global signature over
// the trusted comment. On success returns the trusted comment, which only now
// can be believed.
std::expected<std::string, std::string> verify_file(const std::filesystem::path& file, const MinisignSignature& sig,
                                                    const MinisignPublicKey& key);

// The release version named by a trusted comment: the first tab-separated field
// beginning with "version:", without that prefix.
std::optional<std::string> signed_version(std::string_view trusted_comment);

}  // namespace kestrim::update

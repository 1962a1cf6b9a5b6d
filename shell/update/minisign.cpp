/*
 * Parses Minisign public keys and signatures and checks a file against them with libsodium.
 * file_text accepts the plain file form or a base64 wrapping of it, lines_of splits the result,
 * and base64_decode yields fixed binary layouts that are checked by length and algorithm letters
 * before being copied. verify_file then makes two checks, one over the file's content and one over
 * the signature joined with its trusted comment. The comment in a parsed signature is unverified
 * until verify_file returns it, so signed_version should be given that returned text.
 */
#include "update/minisign.h"

#include <sodium.h>

#include <algorithm>

#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <vector>

namespace kestrim::update {
namespace {

std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text) {
  // Four characters decode to at most three bytes; the extra 3 covers a leftover group.
  std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
  std::size_t len = 0;
  // libsodium stops at the first character it cannot decode and reports the place here, so
  // anything but the end of the text means there was junk in it.
  const char* end = nullptr;
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), " \t\r\n", &len, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    return std::nullopt;
  out.resize(len);
  return out;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
  return s;
}

// The lines are views into text, which must outlive them. Empty lines in the middle are kept, so
// line numbers hold, but a final newline adds no extra line.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    auto nl = text.find('\n');
    auto line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return lines;
}

constexpr std::string_view kUntrusted = "untrusted comment:";
// The space is part of the marker: the signed comment starts right after it, and one byte more or
// less would fail the second check in verify_file.
constexpr std::string_view kTrusted = "trusted comment: ";

// The text itself when it already looks like a minisign file, else its base64 decoding.
std::optional<std::string> file_text(std::string_view text) {
  text = trim(text);
  if (text.starts_with(kUntrusted)) return std::string(text);
  auto decoded = base64_decode(text);
  if (!decoded) return std::nullopt;
  return std::string(decoded->begin(), decoded->end());
}

// sodium_init returns 1 when it has already run, so calling this from each entry point is fine.
bool init_sodium() { return sodium_init() >= 0; }

}  // namespace

std::expected<MinisignPublicKey, std::string> parse_public_key(std::string_view text) {
  if (!init_sodium()) return std::unexpected("libsodium could not start");
  text = trim(text);
  if (text.empty()) return std::unexpected("no update public key is configured");
  // Default for a bare key line. Such a line may decode as base64 too, but to binary that lacks
  // the comment marker, so the text itself is kept.
  std::string key_line(text);
  if (auto decoded = file_text(text); decoded && decoded->starts_with(kUntrusted)) {
    auto lines = lines_of(*decoded);
    if (lines.size() < 2) return std::unexpected("invalid public key: missing key line");
    key_line = trim(lines[1]);
  }
  auto raw = base64_decode(key_line);
  // 42 bytes are 2 algorithm letters, 8 of key id and 32 of key.
  if (!raw || raw->size() != 42 || (*raw)[0] != 'E' || (*raw)[1] != 'd')
    return std::unexpected("invalid public key: not a Minisign Ed25519 key");
  MinisignPublicKey key;
  std::copy_n(raw->begin() + 2, 8, key.key_id.begin());
  std::copy_n(raw->begin() + 10, 32, key.key.begin());
  return key;
}

std::expected<MinisignSignature, std::string> parse_signature(std::string_view text) {
  if (!init_sodium()) return std::unexpected("libsodium could not start");
  auto decoded = file_text(text);
  if (!decoded || !decoded->starts_with(kUntrusted)) return std::unexpected("invalid signature: not a Minisign signature");
  auto lines = lines_of(*decoded);
  if (lines.size() < 4) return std::unexpected("invalid signature: incomplete");
  auto sig = base64_decode(trim(lines[1]));
  // 74 bytes are 2 algorithm letters, 8 of key id and 64 of signature. 'd' signs the file itself,
  // 'D' its hash.
  if (!sig || sig->size() != 74 || (*sig)[0] != 'E' || ((*sig)[1] != 'd' && (*sig)[1] != 'D'))
    return std::unexpected("invalid signature: unknown algorithm or length");
  // This line is not trimmed, because spaces at its end belong to the signed comment.
  if (!lines[2].starts_with(kTrusted)) return std::unexpected("invalid signature: missing trusted comment");
  auto global = base64_decode(trim(lines[3]));
  if (!global || global->size() != 64) return std::unexpected("invalid signature: bad global signature");

  MinisignSignature out;
  out.prehashed = (*sig)[1] == 'D';
  std::copy_n(sig->begin() + 2, 8, out.key_id.begin());
  std::copy_n(sig->begin() + 10, 64, out.signature.begin());
  out.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
  std::copy_n(global->begin(), 64, out.global_signature.begin());
  return out;
}

std::expected<std::string, std::string> verify_file(const std::filesystem::path& file, const MinisignSignature& sig,
                                                    const MinisignPublicKey& key) {
  if (!init_sodium()) return std::unexpected("libsodium could not start");
  // Gives a clearer message for a wrong key; the proof lies in the signature checks below.
  if (sig.key_id != key.key_id) return std::unexpected("signature was made with a different key");

  std::ifstream in(file, std::ios::binary);
  if (!in) return std::unexpected("cannot read " + file.string());
  std::vector<char> buffer(1 << 16);
  int ok = -1;
  if (sig.prehashed) {
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
    // The last read usually comes up short and fails the stream, yet its bytes count: a file of
    // 100000 bytes arrives as 65536 and 34464. Testing gcount keeps that tail in the hash.
    while (in.read(buffer.data(), buffer.size()) || in.gcount() > 0)
      crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(buffer.data()), in.gcount());
    // The loop ends the same way on a read error as at the end of the file; only bad() tells them
    // apart.
    if (in.bad()) return std::unexpected("cannot read " + file.string());
    unsigned char hash[crypto_generichash_BYTES_MAX];
    crypto_generichash_final(&state, hash, sizeof hash);
    ok = crypto_sign_verify_detached(sig.signature.data(), hash, sizeof hash, key.key.data());
  } else {
    // The legacy form signs the whole file, so it has to be held in memory.
    std::vector<unsigned char> whole;
    std::error_code size_error;
    // The size only serves to reserve memory, so failing to get it is no error.
    auto size = std::filesystem::file_size(file, size_error);
    if (!size_error) whole.reserve(size);
    while (in.read(buffer.data(), buffer.size()) || in.gcount() > 0)
      whole.insert(whole.end(), buffer.data(), buffer.data() + in.gcount());
    if (in.bad()) return std::unexpected("cannot read " + file.string());
    ok = crypto_sign_verify_detached(sig.signature.data(), whole.data(), whole.size(), key.key.data());
  }
  if (ok != 0) return std::unexpected("signature verification failed");

  // The global signature covers the 64 signature bytes followed by the comment, which ties the
  // comment to this very signature.
  std::vector<unsigned char> global(sig.signature.begin(), sig.signature.end());
  global.insert(global.end(), sig.trusted_comment.begin(), sig.trusted_comment.end());
  if (crypto_sign_verify_detached(sig.global_signature.data(), global.data(), global.size(), key.key.data()) != 0)
    return std::unexpected("trusted comment signature verification failed");
  return sig.trusted_comment;
}

// Walks the tab-separated fields and returns the first version found. In "timestamp:1", tab,
// "version:2.0", the first field does not match, the text is cut after the tab at 11, and "2.0" is
// returned.
std::optional<std::string> signed_version(std::string_view trusted_comment) {
  constexpr std::string_view kPrefix = "version:";
  for (;;) {
    auto tab = trusted_comment.find('\t');
    auto field = trusted_comment.substr(0, tab);
    if (field.starts_with(kPrefix)) return std::string(field.substr(kPrefix.size()));
    // No tab means that was the last field; find's npos also made substr take all of the remaining
    // text.
    if (tab == std::string_view::npos) return std::nullopt;
    trusted_comment.remove_prefix(tab + 1);
  }
}

}  // namespace kestrim::update

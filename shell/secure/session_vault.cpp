/*
 * Keeps one text value encrypted on disk under a key fetched from the key store for each
 * operation. set obtains or creates the key, seals the value under a new random nonce and replaces
 * the file; get reads the file, splits it into nonce, ciphertext and tag, and opens it. Both take
 * the lock before touching key or file, so a key change and the file sealed under it are not
 * interleaved with another operation on the same vault.
 */
#include "secure/session_vault.h"

#include <openssl/crypto.h>

#include <array>

#include "secure/aes_gcm.h"
#include "storage/atomic_file.h"
#include "storage/os_random.h"

namespace kestrim {
namespace {

constexpr std::size_t kOverheadBytes = kGcmNonceBytes + kGcmTagBytes;

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    // Each lead byte sets how many bytes follow and the smallest code point that needs that
    // length. E2 82 AC gives 0x20AC, above 0x800, and passes; C0 AF gives 0x2F, below 0x80, and is
    // refused as overlong.
    std::size_t extra = 0;
    char32_t code = 0;
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
      extra = 1, code = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      extra = 2, code = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      extra = 3, code = lead & 0x07, minimum = 0x10000;
    } else {
      // A continuation byte without a lead (80 to BF), or F8 and above.
      return false;
    }
    if (i + extra >= text.size()) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

// Holds a key for one operation and overwrites it on destruction, on early returns too. It cannot
// be copied, so no second buffer escapes the wipe. The span from get is valid only while this
// object lives and needs at least 32 bytes, which obtain_key ensures.
class WipedKey {
 public:
  explicit WipedKey(SecretBytes bytes) : bytes_(std::move(bytes)) {}
  WipedKey(const WipedKey&) = delete;
  WipedKey& operator=(const WipedKey&) = delete;
  ~WipedKey() { OPENSSL_cleanse(bytes_.data(), bytes_.size()); }
  AesKey get() const { return AesKey(bytes_.data(), kAesKeyBytes); }

 private:
  SecretBytes bytes_;
};

}  // namespace

SessionVault::SessionVault(std::filesystem::path data_dir, std::shared_ptr<KeyStore> keys)
    : data_dir_(std::move(data_dir)), keys_(std::move(keys)) {}

// Call with lock_ held. Without create, a missing or wrong-sized key is answered as no value and
// the store is left alone; with create, it is replaced by a random one.
std::expected<std::optional<SecretBytes>, StoreError> SessionVault::obtain_key(bool create) {
  auto stored = keys_->read();
  if (!stored) return std::unexpected(StoreError::keystore(stored.error()));
  // A secret of any other length is not a key of ours.
  if (*stored && (*stored)->size() == kAesKeyBytes) return std::move(*stored);
  if (!create) return std::optional<SecretBytes>();

  SecretBytes key(kAesKeyBytes);
  if (auto filled = fill_random(key); !filled) return std::unexpected(filled.error());
  if (auto written = keys_->write(key); !written) return std::unexpected(StoreError::keystore(written.error()));
  // Sealing under a key the store did not keep would lose the session at the next get.
  auto kept = keys_->read();
  if (!kept) return std::unexpected(StoreError::keystore(kept.error()));
  if (!*kept || **kept != key) return std::unexpected(StoreError::keystore("no key"));
  return std::move(*kept);
}

// The result is ignored on purpose: get answers no value whether or not the removal worked.
void SessionVault::discard_file() { (void)remove_file(file()); }

std::expected<std::optional<std::string>, StoreError> SessionVault::get() {
  auto guard = lock_.acquire();
  if (!guard) return std::unexpected(StoreError::io("lock"));

  auto content = read_whole_file(file());
  if (!content) return std::unexpected(content.error());
  // No file means no need to ask the key store, which may be slow or unavailable.
  if (!*content) return std::optional<std::string>();
  const std::string_view bytes = **content;

  auto key_bytes = obtain_key(false);
  // A key-store failure returns before any discard, so a store that is down for a while does not
  // cost the user the session.
  if (!key_bytes) return std::unexpected(key_bytes.error());
  // The size test also keeps the subtractions below from wrapping. Exactly 28 bytes is allowed and
  // stands for an empty value.
  if (!*key_bytes || bytes.size() < kOverheadBytes) {
    discard_file();
    return std::optional<std::string>();
  }
  const WipedKey key(std::move(**key_bytes));

  const auto* nonce = reinterpret_cast<const unsigned char*>(bytes.data());
  // A 128-byte file splits into nonce 0 to 11, ciphertext 12 to 111 (128 - 28 = 100 bytes) and tag
  // 112 to 127.
  auto plain = aes_gcm_open(key.get(), GcmNonce(nonce, kGcmNonceBytes),
                            bytes.substr(kGcmNonceBytes, bytes.size() - kOverheadBytes),
                            bytes.substr(bytes.size() - kGcmTagBytes), kVaultLabel);
  if (!plain) {
    discard_file();
    return std::optional<std::string>();
  }
  // Authentic but not text: answer nothing and leave the file for a later set.
  if (!is_valid_utf8(*plain)) return std::optional<std::string>();
  return plain;
}

std::expected<void, StoreError> SessionVault::set(std::string_view value) {
  // Checked before the lock and the key store, so an oversized value changes nothing; exactly
  // 16384 bytes still fits.
  if (value.size() > kMaxSessionBytes) return std::unexpected(StoreError::too_large());
  auto guard = lock_.acquire();
  if (!guard) return std::unexpected(StoreError::io("lock"));

  auto key_bytes = obtain_key(true);
  if (!key_bytes) return std::unexpected(key_bytes.error());
  if (!*key_bytes) return std::unexpected(StoreError::keystore("no key"));
  const WipedKey key(std::move(**key_bytes));

  // The key is reused between calls, and GCM loses its protection if a nonce repeats under one
  // key, so each seal draws a new one.
  std::array<unsigned char, kGcmNonceBytes> nonce{};
  if (auto filled = fill_random(nonce); !filled) return std::unexpected(filled.error());
  auto sealed = aes_gcm_seal(key.get(), nonce, value, kVaultLabel);
  if (!sealed) return std::unexpected(StoreError::io(sealed.error()));

  // The nonce is not secret and get needs it to open the file, so it goes first in the clear.
  std::string file_bytes(reinterpret_cast<const char*>(nonce.data()), nonce.size());
  file_bytes += *sealed;
  // Reached only when everything before it succeeded; an earlier failure leaves the existing file
  // as it was.
  return write_file_atomic(data_dir_, kSessionFileName, file_bytes);
}

std::expected<void, StoreError> SessionVault::clear() {
  auto guard = lock_.acquire();
  if (!guard) return std::unexpected(StoreError::io("lock"));
  // The key stays in the store, so the next set finds it and need not create another.
  return remove_file(file());
}

}  // namespace kestrim

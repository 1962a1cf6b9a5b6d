#pragma once
// The encrypted session vault: one text value in session.bin, sealed with
// AES-256-GCM under a 32-byte key that lives in the key store, never beside
// the file. session.bin is nonce (12) + ciphertext (N) + tag (16), no header.

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "secure/key_store.h"
#include "storage/marked_lock.h"
#include "storage/store_error.h"

namespace kestrim {

inline constexpr std::string_view kSessionFileName = "session.bin";
inline constexpr std::size_t kMaxSessionBytes = 16384;
// Associated data of every seal and open: names the file format and its
// version, so a file of another format or version never verifies.
inline constexpr std::string_view kVaultLabel = "kestrim-session-v1";
static_assert(kVaultLabel.size() == 18);

class SessionVault {
 public:
  SessionVault(std::filesystem::path data_dir, std::shared_ptr<KeyStore> keys);

  // The stored value, or no value when there is none. A file that cannot be
  // opened under the key (no key, too short, wrong tag) is deleted and
  // answers no value; only read failures and key-store failures are errors.
  std::expected<std::optional<std::string>, StoreError> get();
  // Seals the value into a new session.bin, making the key on first use.
  std::expected<void, StoreError> set(std::string_view value);
  // Deletes session.bin and keeps the key.
  std::expected<void, StoreError> clear();

  std::filesystem::path file() const { return data_dir_ / std::string(kSessionFileName); }

 private:
  std::expected<std::optional<SecretBytes>, StoreError> obtain_key(bool create);
  void discard_file();

  const std::filesystem::path data_dir_;
  const std::shared_ptr<KeyStore> keys_;
  // Held across every key-store call and file operation of one vault operation.
  MarkedLock lock_;
};

}  // namespace kestrim

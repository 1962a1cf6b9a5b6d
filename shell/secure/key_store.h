#pragma once
// The holder of the vault's data-encryption key. The shell uses the Secret
// Service; unit tests use the in-memory store.

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kestrim {

using SecretBytes = std::vector<unsigned char>;

class KeyStore {
 public:
  virtual ~KeyStore() = default;
  // The stored secret, no value when there is no item, or the store's error text.
  virtual std::expected<std::optional<SecretBytes>, std::string> read() = 0;
  // Creates the item or replaces its secret.
  virtual std::expected<void, std::string> write(std::span<const unsigned char> secret) = 0;
  // Removes the item; succeeds also when there was none.
  virtual std::expected<void, std::string> remove() = 0;
};

}  // namespace kestrim

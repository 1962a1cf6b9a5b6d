#pragma once
// The key store on the desktop's Secret Service (gnome-keyring, KWallet, ...)
// through libsecret: one item addressed by the attributes service and account,
// holding the raw key bytes. Calls block on D-Bus, so they belong on workers.

#include <string>

#include "secure/key_store.h"

namespace kestrim {

inline constexpr const char* kSessionKeyAccount = "session-dek-v1";

class SecretServiceKeyStore : public KeyStore {
 public:
  // The shell uses the bundle identifier and kSessionKeyAccount; tests pass
  // their own service so that they never touch a real session key.
  SecretServiceKeyStore(std::string service, std::string account);

  std::expected<std::optional<SecretBytes>, std::string> read() override;
  std::expected<void, std::string> write(std::span<const unsigned char> secret) override;
  std::expected<void, std::string> remove() override;

 private:
  std::string service_;
  std::string account_;
};

}  // namespace kestrim

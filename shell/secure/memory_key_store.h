#pragma once
// A key store held in memory, for tests and benchmarks. It can be told to
// fail every call or to drop writes, to stand in for a broken credential store.

#include <mutex>

#include "secure/key_store.h"

namespace kestrim {

class MemoryKeyStore : public KeyStore {
 public:
  explicit MemoryKeyStore(std::optional<SecretBytes> secret = std::nullopt) : secret_(std::move(secret)) {}

  std::expected<std::optional<SecretBytes>, std::string> read() override {
    std::lock_guard lock(mutex_);
    if (failure_) return std::unexpected(*failure_);
    return secret_;
  }
  std::expected<void, std::string> write(std::span<const unsigned char> secret) override {
    std::lock_guard lock(mutex_);
    if (failure_) return std::unexpected(*failure_);
    ++writes_;
    if (!drop_writes_) secret_ = SecretBytes(secret.begin(), secret.end());
    return {};
  }
  std::expected<void, std::string> remove() override {
    std::lock_guard lock(mutex_);
    if (failure_) return std::unexpected(*failure_);
    secret_.reset();
    return {};
  }

  std::optional<SecretBytes> secret() const {
    std::lock_guard lock(mutex_);
    return secret_;
  }
  void set_secret(std::optional<SecretBytes> secret) {
    std::lock_guard lock(mutex_);
    secret_ = std::move(secret);
  }
  // Every call fails with this text until reset with no value.
  void fail_with(std::optional<std::string> text) {
    std::lock_guard lock(mutex_);
    failure_ = std::move(text);
  }
  // Writes report success but keep nothing.
  void drop_writes(bool drop) {
    std::lock_guard lock(mutex_);
    drop_writes_ = drop;
  }
  int writes() const {
    std::lock_guard lock(mutex_);
    return writes_;
  }

 private:
  mutable std::mutex mutex_;
  std::optional<SecretBytes> secret_;
  std::optional<std::string> failure_;
  bool drop_writes_ = false;
  int writes_ = 0;
};

}  // namespace kestrim

#pragma once
// What every route needs: the settings, the database, the signing key and the
// outbox standing in for WhatsApp and e-mail delivery.

#include <expected>
#include <memory>
#include <mutex>
#include <string>

#include "auth/limits.h"
#include "store/db.h"
#include "core/json.h"
#include "app/settings.h"

namespace kestrim::server {

class Outbox {
 public:
  explicit Outbox(std::string path) : path_(std::move(path)) {}
  // Appends one message as a JSON line to a file only the owner can read.
  bool send(const std::string& channel, const std::string& to, const std::string& kind,
            const std::string& code);
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::mutex mutex_;
};

struct Services {
  Settings settings;
  std::unique_ptr<Db> db;
  std::string jwt_key;  // the server secret (server.secret)
  std::unique_ptr<Outbox> outbox;
  // Attempt limits (sign-in, reset codes and guesses) and the password-hash gate.
  std::unique_ptr<AuthLimits> limits = std::make_unique<AuthLimits>();
  std::unique_ptr<HashGate> hash_gate = std::make_unique<HashGate>();
};

// Creates the data folder, opens (and migrates) the database and loads or makes
// the signing key kept beside it.
std::expected<std::unique_ptr<Services>, std::string> open_services(const Settings& settings);

// Reads the key file, creating it (mode 0600, 32 random bytes) on first use.
std::expected<std::string, std::string> load_or_create_secret(const std::string& path);

}  // namespace kestrim::server

#pragma once
// The server's settings: command line first, then the environment, then defaults.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace kestrim::server {

struct Settings {
  std::string command = "serve";  // serve | seed | magiclink
  std::vector<std::string> arguments;  // positional arguments after the command
  std::string host = "127.0.0.1";
  int port = 8787;
  std::string data_path;
  std::vector<std::string> cors_origins;
  std::int64_t access_token_ttl = 3600;
  std::optional<std::string> auth_key;
  bool claim_replaces = true;
  bool signup_enabled = true;
  std::string outbox_path;
  std::size_t body_limit = 1024 * 1024;
  // Connection limits: request line and headers, time to send the headers and
  // then the body, a keep-alive connection's idle time, open connections, and
  // the threads that run handlers.
  std::size_t header_limit = 16 * 1024;
  int header_timeout_ms = 10'000;
  int body_timeout_ms = 30'000;
  int idle_timeout_ms = 60'000;
  std::size_t max_connections = 4096;
  int threads = 16;
  // A refresh token stops working this long after its session began (seconds).
  std::int64_t refresh_lifetime = 30LL * 24 * 3600;
  // Sign-in and code limits per account and per client address (see auth/limits.h).
  bool rate_limits = true;
  // Fault injection for the crash tests: pause this long after a write commits,
  // before the answer goes out.
  int reply_delay_ms = 0;

  // seed
  std::string demo_email = "demo@kestrim.local";
  std::optional<std::string> demo_password;
  std::string fixture;  // "" or "e2e"
  std::optional<std::string> e2e_password;
};

using EnvLookup = std::optional<std::string> (*)(const char* name);
std::optional<std::string> process_env(const char* name);

std::expected<Settings, std::string> parse_settings(const std::vector<std::string>& args,
                                                    EnvLookup env = process_env);

// "$XDG_DATA_HOME (else ~/.local/share)/com.norvex.kestrim.desktop/server.sqlite3".
std::string default_data_path(EnvLookup env = process_env);

std::vector<std::string> split_origins(const std::string& text);

}  // namespace kestrim::server

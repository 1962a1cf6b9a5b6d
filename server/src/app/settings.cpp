/*
 * Turns the environment and the command line into one Settings value, or into a message for the
 * first problem found. parse_settings starts from the struct's defaults, lays the environment over
 * them, then lets the options overwrite that. Checks and defaults that depend on the final values
 * come after the options are read. The environment is reached through a function pointer, so a
 * caller can supply its own lookup.
 */
#include "app/settings.h"
#include "core/text.h"

#include <cstdlib>
#include <filesystem>
#include <type_traits>

namespace kestrim::server {

namespace {

constexpr const char* kDefaultOrigins =
    "kestrim://localhost,http://localhost:5173,http://127.0.0.1:5173";


std::optional<long long> to_int(const std::string& s) {
  // Needed because strtoll reads an empty text as 0 with nothing left over, which would pass the
  // test below.
  if (s.empty()) return std::nullopt;
  char* end = nullptr;
  const long long v = std::strtoll(s.c_str(), &end, 10);
  // The whole text must be used up: "80" gives 80, while "80x" is refused and not cut to 80.
  if (*end != '\0') return std::nullopt;
  return v;
}

bool parse_listen(const std::string& text, Settings& out) {
  // The last colon splits host from port, so "[::1]:8787" gives host "[::1]" and port 8787. Host
  // and port are only written once both have passed.
  const auto colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  const auto port = to_int(text.substr(colon + 1));
  if (!port || *port < 0 || *port > 65535) return false;
  out.host = text.substr(0, colon);
  out.port = static_cast<int>(*port);
  return true;
}

// Only these four lower-case spellings switch a setting off; other text counts as on.
bool truthy(const std::string& v) { return v != "0" && v != "false" && v != "no" && v != "off"; }

}  // namespace

std::optional<std::string> process_env(const char* name) {
  const char* v = std::getenv(name);
  // A variable set to nothing counts as unset, so it keeps the default.
  if (!v || !*v) return std::nullopt;
  return std::string(v);
}

// Empty items are dropped and trailing slashes removed, because a browser's Origin header has
// none: "a/, ,b" gives "a" and "b".
std::vector<std::string> split_origins(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= text.size()) {
    const auto comma = text.find(',', start);
    std::string item = trim(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    while (!item.empty() && item.back() == '/') item.pop_back();
    if (!item.empty()) out.push_back(item);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return out;
}

std::string default_data_path(EnvLookup env) {
  std::filesystem::path base;
  if (auto xdg = env("XDG_DATA_HOME")) base = *xdg;
  else if (auto home = env("HOME")) base = std::filesystem::path(*home) / ".local" / "share";
  else base = ".";
  return (base / "com.norvex.kestrim.desktop" / "server.sqlite3").string();
}

std::expected<Settings, std::string> parse_settings(const std::vector<std::string>& args,
                                                    EnvLookup env) {
  Settings s;
  // A bad value stops the start even when --listen would override it later.
  if (auto v = env("KESTRIM_SERVER_LISTEN"); v && !parse_listen(*v, s))
    return std::unexpected("KESTRIM_SERVER_LISTEN must be HOST:PORT, got " + *v);
  s.data_path = env("KESTRIM_SERVER_DATA").value_or(default_data_path(env));
  s.cors_origins = split_origins(env("KESTRIM_CORS_ORIGINS").value_or(kDefaultOrigins));
  if (auto v = env("KESTRIM_ACCESS_TOKEN_TTL")) {
    const auto ttl = to_int(*v);
    if (!ttl || *ttl < 1) return std::unexpected("KESTRIM_ACCESS_TOKEN_TTL must be a positive number of seconds");
    s.access_token_ttl = *ttl;
  }
  s.auth_key = env("KESTRIM_AUTH_KEY");
  if (auto v = env("KESTRIM_SESSION_CLAIM_REPLACES")) s.claim_replaces = truthy(*v);
  if (auto v = env("KESTRIM_SIGNUP_ENABLED")) s.signup_enabled = truthy(*v);
  // Leaves the field alone when the variable is unset, and returns an error text when the value is
  // not a whole number of at least 1.
  auto positive = [&](const char* name, auto& out) -> std::optional<std::string> {
    if (auto v = env(name)) {
      const auto n = to_int(*v);
      if (!n || *n < 1) return std::string(name) + " must be a positive number";
      out = static_cast<std::remove_reference_t<decltype(out)>>(*n);
    }
    return std::nullopt;
  };
  // The list is built before the loop starts, so all six are read and the first error in this
  // order is reported.
  for (auto err : {positive("KESTRIM_HEADER_TIMEOUT_MS", s.header_timeout_ms),
                   positive("KESTRIM_BODY_TIMEOUT_MS", s.body_timeout_ms),
                   positive("KESTRIM_KEEPALIVE_TIMEOUT_MS", s.idle_timeout_ms),
                   positive("KESTRIM_MAX_CONNECTIONS", s.max_connections),
                   positive("KESTRIM_SERVER_THREADS", s.threads),
                   positive("KESTRIM_REFRESH_TOKEN_LIFETIME", s.refresh_lifetime)})
    if (err) return std::unexpected(*err);
  if (auto v = env("KESTRIM_RATE_LIMITS")) s.rate_limits = truthy(*v);
  // Text that is not a number gives 0, no delay, instead of an error.
  if (auto v = env("KESTRIM_REPLY_DELAY_MS")) s.reply_delay_ms = static_cast<int>(to_int(*v).value_or(0));
  if (auto v = env("KESTRIM_DEMO_EMAIL")) s.demo_email = *v;
  s.demo_password = env("KESTRIM_DEMO_PASSWORD");
  s.fixture = env("KESTRIM_SERVER_SEED_EXTRA").value_or("");
  s.e2e_password = env("KESTRIM_E2E_PASSWORD");
  std::optional<std::string> outbox = env("KESTRIM_OUTBOX");

  bool have_command = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Takes the next argument and moves i past it, so the loop does not read the value as an
    // option or command. A value starting with "--" is accepted as well.
    auto value = [&](const char* name) -> std::expected<std::string, std::string> {
      if (i + 1 >= args.size()) return std::unexpected(std::string(name) + " needs a value");
      return args[++i];
    };
    if (a == "--listen") {
      auto v = value("--listen");
      if (!v) return std::unexpected(v.error());
      if (!parse_listen(*v, s)) return std::unexpected("--listen must be HOST:PORT, got " + *v);
    } else if (a == "--data") {
      auto v = value("--data");
      if (!v) return std::unexpected(v.error());
      s.data_path = *v;
    } else if (a == "--fixture") {
      auto v = value("--fixture");
      if (!v) return std::unexpected(v.error());
      s.fixture = *v;
    } else if (a == "--e2e-password") {
      auto v = value("--e2e-password");
      if (!v) return std::unexpected(v.error());
      s.e2e_password = *v;
    } else if (a.starts_with("--")) {
      return std::unexpected("unknown option " + a);
    } else if (!have_command) {
      if (a != "serve" && a != "seed" && a != "magiclink") return std::unexpected("unknown command " + a);
      s.command = a;
      have_command = true;
    } else {
      s.arguments.push_back(a);
    }
  }
  // Tested after the loop, so a name from the environment and one from --fixture pass the same
  // check.
  if (!s.fixture.empty() && s.fixture != "e2e") return std::unexpected("unknown fixture " + s.fixture);
  // Worked out last because --data may have moved the folder: with "--data /srv/k/server.sqlite3"
  // the outbox is /srv/k/outbox.jsonl, unless KESTRIM_OUTBOX names another file.
  s.outbox_path = outbox.value_or(
      (std::filesystem::path(s.data_path).parent_path() / "outbox.jsonl").string());
  return s;
}

}  // namespace kestrim::server

#pragma once
// Accounts and sessions of the auth service: sign-in sessions with rotated
// refresh tokens (stored hashed), HS256 access tokens naming their session,
// and the checks every signed-in request goes through.

#include <expected>
#include <optional>
#include <string>

#include "core/json.h"
#include "http/problem.h"
#include "app/services.h"

namespace kestrim::server {

struct Principal {
  std::string user_id;
  std::string email;
  std::string session_id;
};

// The user as the auth client reads it ({id, aud, role, email, ...}).
std::optional<Json> user_record(Services& s, const std::string& user_id);

// Creates the account; nothing when the e-mail is taken. Thread-safe.
std::expected<std::string, Problem> create_user(Services& s, const std::string& email,
                                                const std::string& password, const std::string& full_name,
                                                const std::string& phone, Json metadata = Json::object());

// A new session for the user: {access_token, token_type, expires_in, expires_at, refresh_token, user}.
Json start_session(Services& s, const std::string& user_id);
// Rotates a refresh token; the old one stops working.
std::expected<Json, Problem> refresh_session(Services& s, const std::string& refresh_token);

enum class TokenStyle { Api, Auth };
// Checks "Bearer <jwt>": signature, expiry, and that its session still stands.
std::expected<Principal, Problem> authenticate(Services& s, const std::string& authorization, TokenStyle style);

// scope: "local" (this session), "others" (all but this one), "global" (all).
void end_sessions(Services& s, const Principal& who, const std::string& scope);

// A one-time token (kind "magiclink" or "recovery"); answers the token hash to give out.
std::string issue_one_time_token(Services& s, const std::string& user_id, const std::string& kind);
std::expected<std::string, Problem> consume_one_time_token(Services& s, const std::string& token_hash,
                                                           const std::string& kind);

// Password rules shared by sign-up, the password change and reset.
std::optional<Problem> weak_password(const std::string& password);

}  // namespace kestrim::server

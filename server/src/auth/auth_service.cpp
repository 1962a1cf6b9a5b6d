/*
 * Creates accounts, runs their sign-in sessions and checks the tokens that prove a session.
 * start_session opens a session row and answers with an access token and a refresh token;
 * refresh_session swaps that refresh token for a new one, and both build their answer in
 * session_answer. authenticate verifies the access token and then looks its session up, so a
 * session revoked by end_sessions is refused even before its token expires. The state lives in the
 * database, where refresh and one-time tokens are kept only as SHA-256 hashes.
 */
#include "auth/auth_service.h"

#include "core/clock.h"
#include "core/crypto.h"
#include "auth/jwt.h"
#include "auth/password.h"

namespace kestrim::server {

namespace {

// In seconds, as it is added to now_seconds(): a token issued at 1000 stops working at 4600.
constexpr std::int64_t kOneTimeTokenTtl = 3600;

// Only the hash is stored, so the returned string is the single chance to hand the token out.
// Callers run this inside their own transaction, which ties the token row to the session change it
// belongs to.
std::string new_refresh_token(Services& s, const std::string& session_id) {
  const std::string token = random_token(32);
  s.db->run("INSERT INTO refresh_tokens (token_hash, session_id, created_at) VALUES (?, ?, ?)",
            {sha256_hex(token), session_id, now_seconds()});
  return token;
}

// Writes nothing: it reads the user back and signs the claims, so callers must finish their
// updates first. One clock reading feeds both the claims and the answer, which keeps expires_at
// equal to the token's exp; at 1000 with a lifetime of 900, both are 1900.
Json session_answer(Services& s, const std::string& user_id, const std::string& session_id,
                    const std::string& refresh_token) {
  // A missing user does not fail here: the empty object makes the email claim "" and both metadata
  // claims {}.
  const Json user = user_record(s, user_id).value_or(Json::object());
  const std::int64_t now = now_seconds();
  const std::int64_t exp = now + s.settings.access_token_ttl;
  const Json claims = {
      {"iss", "kestrim-server/auth/v1"},
      {"sub", user_id},
      {"aud", "authenticated"},
      {"exp", exp},
      {"iat", now},
      {"email", user.value("email", "")},
      {"phone", ""},
      {"app_metadata", user.value("app_metadata", Json::object())},
      {"user_metadata", user.value("user_metadata", Json::object())},
      {"role", "authenticated"},
      {"aal", "aal1"},
      {"amr", Json::array({Json{{"method", "password"}, {"timestamp", now}}})},
      {"session_id", session_id},
      {"is_anonymous", false},
  };
  return Json{{"access_token", jwt_sign(claims, s.jwt_key)},
              {"token_type", "bearer"},
              {"expires_in", s.settings.access_token_ttl},
              {"expires_at", exp},
              {"refresh_token", refresh_token},
              {"user", user}};
}

}  // namespace

std::optional<Json> user_record(Services& s, const std::string& user_id) {
  auto row = s.db->row(
      "SELECT id, email, full_name, phone, email_verified, user_metadata, created_at, updated_at, "
      "last_sign_in_at FROM users WHERE id = ?",
      {user_id});
  if (!row) return std::nullopt;
  // Parsing with exceptions off turns damaged text into a non-object value, which the next check
  // replaces with {}; setting keys by name below needs an object.
  Json meta = Json::parse((*row)["user_metadata"].get<std::string>(), nullptr, false);
  if (!meta.is_object()) meta = Json::object();
  // The columns are written over the stored metadata, so they win when it holds a key of the same
  // name. The phone appears only inside the metadata, and only when there is one.
  meta["full_name"] = (*row)["full_name"];
  if (!(*row)["phone"].get<std::string>().empty()) meta["phone"] = (*row)["phone"];
  meta["email_verified"] = (*row)["email_verified"].get<std::int64_t>() != 0;
  // The creation time also serves as both confirmation times, whatever email_verified says.
  const Json& created = (*row)["created_at"];
  return Json{{"id", (*row)["id"]},
              {"aud", "authenticated"},
              {"role", "authenticated"},
              {"email", (*row)["email"]},
              {"email_confirmed_at", created},
              {"phone", ""},
              {"confirmed_at", created},
              {"last_sign_in_at", (*row)["last_sign_in_at"]},
              {"app_metadata", Json{{"provider", "email"}, {"providers", Json::array({"email"})}}},
              {"user_metadata", meta},
              {"identities", Json::array()},
              {"created_at", created},
              {"updated_at", (*row)["updated_at"]},
              {"is_anonymous", false}};
}

std::optional<Problem> weak_password(const std::string& password) {
  if (password.size() >= 8) return std::nullopt;
  Problem p = auth_problem(422, "weak_password", "Password should be at least 8 characters.");
  p.detail_ar = "كلمة المرور ضعيفة. استخدم 8 أحرف على الأقل تجمع حروفاً وأرقاماً.";
  p.with("weak_password", Json{{"reasons", Json::array({"length"})}});
  return p;
}

// The cheap password check runs first, then the costly hash, then the insert. Each failure comes
// back as a Problem, and success gives the new user's id.
std::expected<std::string, Problem> create_user(Services& s, const std::string& email_given,
                                                const std::string& password, const std::string& full_name,
                                                const std::string& phone, Json metadata) {
  const std::string email = normalise_email(email_given);
  if (auto weak = weak_password(password)) return std::unexpected(*weak);
  // Hashed before the transaction opens, so the slow, memory-heavy work does not hold it up.
  const auto hash = hash_password(password);
  if (!hash) return std::unexpected(internal_error());
  const std::string id = uuid_v4();
  const std::string now = iso_now();
  // The lookup and the insert share one transaction, so they act as one step; false means the
  // address was taken and no row was written.
  const bool inserted = s.db->transaction([&] {
    if (s.db->row("SELECT 1 FROM users WHERE email = ?", {email})) return false;
    s.db->run(
        "INSERT INTO users (id, email, password_hash, full_name, phone, user_metadata, created_at, updated_at) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
        {id, email, *hash, full_name, phone, metadata.dump(), now, now});
    return true;
  });
  if (!inserted) {
    Problem p = auth_problem(422, "user_already_exists", "User already registered");
    p.detail_ar = "هذا البريد الإلكتروني مسجّل بالفعل.";
    return std::unexpected(p);
  }
  return id;
}

// Session row, sign-in time and first refresh token are written in one transaction. It checks no
// password, so the caller must have established who the user is.
Json start_session(Services& s, const std::string& user_id) {
  return s.db->transaction([&] {
    const std::string session_id = uuid_v4();
    s.db->run("INSERT INTO auth_sessions (id, user_id, created_at) VALUES (?, ?, ?)",
              {session_id, user_id, now_seconds()});
    // Must come before session_answer, which reads the user again and would otherwise report the
    // previous sign-in time.
    s.db->run("UPDATE users SET last_sign_in_at = ? WHERE id = ?", {iso_now(), user_id});
    const std::string refresh = new_refresh_token(s, session_id);
    return session_answer(s, user_id, session_id, refresh);
  });
}

// The token is looked up by its hash, together with its session. Unknown, reused and ended cases
// all get the same refresh_token_not_found answer, so the client cannot tell them apart.
std::expected<Json, Problem> refresh_session(Services& s, const std::string& refresh_token) {
  const std::string hash = sha256_hex(refresh_token);
  return s.db->transaction([&]() -> std::expected<Json, Problem> {
    auto row = s.db->row(
        "SELECT r.session_id, r.used_at, a.user_id, a.created_at, a.revoked_at, a.replaced_at FROM refresh_tokens r "
        "JOIN auth_sessions a ON a.id = r.session_id WHERE r.token_hash = ?",
        {hash});
    const auto not_found = [] {
      return std::unexpected(
          auth_problem(400, "refresh_token_not_found", "Invalid Refresh Token: Refresh Token Not Found"));
    };
    if (!row || !(*row)["revoked_at"].is_null() || !(*row)["replaced_at"].is_null()) return not_found();
    const std::int64_t now = now_seconds();
    const std::string session_id = (*row)["session_id"];
    // A used token coming back means it was copied: whoever holds the newer
    // one may be the thief, so the whole session ends. A session also ends at
    // its absolute lifetime, however often it was refreshed.
    if (!(*row)["used_at"].is_null() || (*row)["created_at"].get<std::int64_t>() + s.settings.refresh_lifetime <= now) {
      // The revoked_at IS NULL condition keeps the time of the first revocation.
      s.db->run("UPDATE auth_sessions SET revoked_at = ? WHERE id = ? AND revoked_at IS NULL", {now, session_id});
      return not_found();
    }
    // The old row is marked, not deleted: its used_at is what reveals a second use of the same
    // token.
    s.db->run("UPDATE refresh_tokens SET used_at = ? WHERE token_hash = ?", {now, hash});
    const std::string next = new_refresh_token(s, session_id);
    return session_answer(s, (*row)["user_id"], session_id, next);
  });
}

// Works in three steps: cut off the scheme, verify the token, then check its session row. The
// style changes only which Problem comes back, not what is accepted.
std::expected<Principal, Problem> authenticate(Services& s, const std::string& authorization, TokenStyle style) {
  const bool api = style == TokenStyle::Api;
  auto bad = [&] {
    return api ? unauthorized() : auth_problem(401, "bad_jwt", "invalid JWT: unable to parse or verify signature");
  };
  constexpr std::string_view prefix = "Bearer ";
  // The length test comes first because std::equal reads as many characters as the prefix has; it
  // also refuses "Bearer " with nothing after it. The scheme matches in either letter case.
  if (authorization.size() <= prefix.size() ||
      !std::equal(prefix.begin(), prefix.end(), authorization.begin(),
                  [](char a, char b) { return std::tolower(a) == std::tolower(b); }))
    return std::unexpected(bad());
  auto claims = jwt_verify(std::string_view(authorization).substr(prefix.size()), s.jwt_key, now_seconds());
  if (!claims) {
    if (claims.error() == JwtError::Expired)
      return std::unexpected(api ? session_expired() : auth_problem(401, "bad_jwt", "invalid JWT: token is expired"));
    return std::unexpected(bad());
  }
  Principal p;
  p.user_id = claims->value("sub", "");
  p.email = claims->value("email", "");
  p.session_id = claims->value("session_id", "");
  // Both ids must match the same row, so a session id paired with another user's id finds nothing.
  auto row = s.db->row("SELECT revoked_at, replaced_at FROM auth_sessions WHERE id = ? AND user_id = ?",
                       {p.session_id, p.user_id});
  // Revoked is tested before replaced, so for the Api style a session that is both answers
  // session_expired, not session_replaced.
  if (!row || !(*row)["revoked_at"].is_null()) {
    if (!api) return std::unexpected(auth_problem(403, "session_not_found", "Session from session_id claim in JWT does not exist"));
    return std::unexpected(session_expired());
  }
  if (!(*row)["replaced_at"].is_null()) {
    if (!api) return std::unexpected(auth_problem(403, "session_not_found", "Session from session_id claim in JWT does not exist"));
    return std::unexpected(session_replaced());
  }
  return p;
}

// Any scope other than "global" or "others" ends just the current session. Rows already revoked
// keep their first time.
void end_sessions(Services& s, const Principal& who, const std::string& scope) {
  const std::int64_t now = now_seconds();
  if (scope == "global")
    s.db->run("UPDATE auth_sessions SET revoked_at = ? WHERE user_id = ? AND revoked_at IS NULL", {now, who.user_id});
  else if (scope == "others")
    s.db->run("UPDATE auth_sessions SET revoked_at = ? WHERE user_id = ? AND id <> ? AND revoked_at IS NULL",
              {now, who.user_id, who.session_id});
  else
    s.db->run("UPDATE auth_sessions SET revoked_at = ? WHERE id = ? AND revoked_at IS NULL", {now, who.session_id});
}

std::string issue_one_time_token(Services& s, const std::string& user_id, const std::string& kind) {
  // The hash is what travels in links; storing its own hash keeps a leaked
  // database from yielding usable links.
  const std::string token_hash = hex_encode(random_bytes(28));
  s.db->run("INSERT INTO one_time_tokens (token_hash, user_id, kind, expires_at) VALUES (?, ?, ?, ?)",
            {sha256_hex(token_hash), user_id, kind, now_seconds() + kOneTimeTokenTtl});
  return token_hash;
}

// Finds the token, checks it and marks it used in one transaction, then answers the user's id.
// Unknown, used and expired tokens get the same problem.
std::expected<std::string, Problem> consume_one_time_token(Services& s, const std::string& token_hash,
                                                           const std::string& kind) {
  return s.db->transaction([&]() -> std::expected<std::string, Problem> {
    const std::string key = sha256_hex(token_hash);
    // The kind is part of the lookup, so a "magiclink" token offered as "recovery" is not found
    // and stays unused.
    auto row = s.db->row("SELECT user_id, expires_at, used_at FROM one_time_tokens WHERE token_hash = ? AND kind = ?",
                         {key, kind});
    if (!row || !(*row)["used_at"].is_null() || (*row)["expires_at"].get<std::int64_t>() <= now_seconds())
      return std::unexpected(auth_problem(403, "otp_expired", "Email link is invalid or has expired"));
    s.db->run("UPDATE one_time_tokens SET used_at = ? WHERE token_hash = ?", {now_seconds(), key});
    return (*row)["user_id"].get<std::string>();
  });
}

}  // namespace kestrim::server

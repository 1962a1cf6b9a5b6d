// The auth service's paths under /auth/v1, as its browser client calls them.

#include <stdexcept>

#include "http/body.h"
#include "core/clock.h"
#include "core/crypto.h"
#include "http/http_app.h"
#include "auth/limits.h"
#include "auth/password.h"
#include "http/routes.h"

namespace kestrim::server {

namespace {

// Given for an unknown e-mail and for a wrong password alike, so the answer does not tell which of
// the two was wrong.
Problem invalid_credentials() {
  return auth_problem(400, "invalid_credentials", "Invalid login credentials");
}

// Keeps the per-field errors that BodyReader collected but puts them in the auth service's error
// shape, which handlers here use in place of the reader's own problem.
Problem auth_validation(const Json& fields) {
  Problem p = auth_problem(400, "validation_failed", "Invalid request body");
  p.fields = fields;
  return p;
}

// The wait is in seconds: the limiter's own figure when a limit is hit, or a flat 1 when the hash
// gate gives no permit.
Problem too_many(int wait_seconds) {
  Problem p = auth_problem(429, "over_request_rate_limit", "Request rate limit reached");
  p.retry_after = wait_seconds;
  return p;
}

// User metadata is copied into every access token: a cap keeps tokens (and headers) small.
constexpr std::size_t kMaxMetadataBytes = 8 * 1024;

Problem metadata_too_large() {
  Problem p = auth_problem(422, "validation_failed", "User metadata exceeds " + std::to_string(kMaxMetadataBytes) + " bytes");
  p.field("data", "البيانات أكبر من المسموح");
  return p;
}

// Unknown e-mails still pay for one hash check, so timing does not tell which accounts exist.
const std::string& decoy_hash() {
  // A function-local static, so the hash is computed once, on the first call. Concurrent first
  // calls wait for that one initialisation, and later calls only return the reference.
  static const std::string h = hash_password("decoy password for timing").value_or("");
  return h;
}

Result password_grant(Ctx& c) {
  BodyReader r(c.body);
  auto given = r.text("email", true, 320);
  auto password = r.text("password", true, 1000);
  r.ignore("gotrue_meta_security");
  // finish() has to come before the dereferences below, since a missing required field leaves its
  // optional empty.
  if (auto bad = r.finish()) return fail(auth_validation(bad->fields));
  const std::string email = normalise_email(*given);
  const std::string& address = c.req.remote_addr;
  AuthLimits& limits = *c.s.limits;
  // Read once, so that each limiter call in this sign-in works with the same moment.
  const std::int64_t now = now_ms();
  // Wrong passwords are limited per account and per address; a flood of any
  // sign-ins from one address is limited too. Refused before any hashing.
  if (c.s.settings.rate_limits) {
    // The two failure limits are only asked here and are counted further down, once the password
    // has proved wrong. signin_address counts at once, so successful sign-ins use it up too. A
    // request refused by a failure limit returns before it is counted there.
    if (auto wait = limits.signin_failures_account.blocked(email, now)) return fail(too_many(*wait));
    if (auto wait = limits.signin_failures_address.blocked(address, now)) return fail(too_many(*wait));
    if (auto wait = limits.signin_address.hit(address, now)) return fail(too_many(*wait));
  }
  // Taken before any password check and held until the handler returns, so the verification below
  // runs under the permit, whether against the real hash or the decoy.
  auto permit = c.s.hash_gate->enter();
  if (!permit) return fail(too_many(1));
  auto row = c.s.db->row("SELECT id, password_hash FROM users WHERE email = ?", {email});
  // With no such user the comma expression runs the decoy check, drops its result and yields
  // false. A password that happened to match the decoy would therefore still be refused.
  const bool good = row ? verify_password(*password, (*row)["password_hash"]) : (verify_password(*password, decoy_hash()), false);
  if (!good) {
    if (c.s.settings.rate_limits) {
      limits.signin_failures_account.hit(email, now);
      limits.signin_failures_address.hit(address, now);
    }
    return fail(invalid_credentials());
  }
  // Only the account's failures are forgotten. The address keeps its count, otherwise one good
  // sign-in to an own account would wipe out the guesses made from there against others.
  limits.signin_failures_account.clear(email);
  return ok(start_session(c.s, (*row)["id"]));
}

Result refresh_grant(Ctx& c) {
  BodyReader r(c.body);
  auto token = r.text("refresh_token", true, 200);
  if (auto bad = r.finish()) return fail(auth_validation(bad->fields));
  auto answer = refresh_session(c.s, *token);
  if (!answer) return fail(answer.error());
  return ok(std::move(*answer));
}

// The grant is chosen by the query string, not the body, because each grant reads a body of its
// own. A missing grant_type becomes the empty string and ends in unsupported_grant_type.
Result token(Ctx& c) {
  const std::string grant = c.query("grant_type").value_or("");
  if (grant == "password") return password_grant(c);
  if (grant == "refresh_token") return refresh_grant(c);
  return fail(auth_problem(400, "unsupported_grant_type", "unsupported_grant_type"));
}

// Also the last step of update_user, which answers with the record read afresh after its writes.
// The access token can outlive the account, hence the check for a missing user.
Result get_user(Ctx& c) {
  auto user = user_record(c.s, c.me().user_id);
  if (!user) return fail(auth_problem(403, "user_not_found", "User from sub claim in JWT does not exist"));
  return ok(std::move(*user));
}

Result update_user(Ctx& c) {
  BodyReader r(c.body);
  auto password = r.text("password", false, 1000);
  const Json* data = r.object("data", false);
  r.ignore("code_challenge");
  r.ignore("code_challenge_method");
  r.ignore("nonce");
  if (auto bad = r.finish()) return fail(auth_validation(bad->fields));
  // Measured before the password branch, so an oversized body is refused before anything is
  // written. The merged metadata is measured again below.
  if (data && data->dump().size() > kMaxMetadataBytes) return fail(metadata_too_large());
  if (password) {
    if (auto weak = weak_password(*password)) return fail(*weak);
    // One permit covers both costly steps of a password change: the comparison with the old hash
    // and the hashing of the new password.
    auto permit = c.s.hash_gate->enter();
    if (!permit) return fail(too_many(1));
    auto row = c.s.db->row("SELECT password_hash FROM users WHERE id = ?", {c.me().user_id});
    if (!row) return fail(auth_problem(403, "user_not_found", "User from sub claim in JWT does not exist"));
    // Hashes are compared through verify_password, as the stored hash cannot simply be matched
    // against the new plain text.
    if (verify_password(*password, (*row)["password_hash"]))
      return fail(auth_problem(422, "same_password", "New password should be different from the old password."));
    auto hash = hash_password(*password);
    if (!hash) return fail(internal_error());
    // A new password ends every other session of the account (a thief's among them).
    c.s.db->transaction([&] {
      c.s.db->run("UPDATE users SET password_hash = ?, updated_at = ? WHERE id = ?", {*hash, iso_now(), c.me().user_id});
      // The scope "others" leaves the session that made this request signed in, so the user is not
      // thrown out by changing the password.
      end_sessions(c.s, c.me(), "others");
    });
  }
  if (data) {
    try {
      c.s.db->transaction([&] {
        auto row = c.s.db->row("SELECT user_metadata FROM users WHERE id = ?", {c.me().user_id});
        // Parsing with exceptions off turns damaged stored text into a discarded value. That is
        // not an object, so the merge then starts from an empty one instead of failing.
        Json meta = row ? Json::parse((*row)["user_metadata"].get<std::string>(), nullptr, false) : Json::object();
        if (!meta.is_object()) meta = Json::object();
        // The body is a patch: keys it does not name stay as stored, a null removes its key and
        // other values replace it. With {"a":1,"b":2} stored, {"b":null,"c":3} leaves
        // {"a":1,"c":3}. A full_name string goes to its own column and not into the metadata.
        for (const auto& [k, v] : data->items()) {
          // Verification is proved through the e-mail code, never set by the client.
          if (k == "email_verified") continue;
          if (k == "full_name" && v.is_string())
            c.s.db->run("UPDATE users SET full_name = ? WHERE id = ?", {v.get<std::string>(), c.me().user_id});
          else if (v.is_null()) meta.erase(k);
          else meta[k] = v;
        }
        const std::string text = meta.dump();
        // Two parts that are each within the cap can exceed it together: 6000 stored bytes and a
        // patch of 3000 bytes of new keys make about 9000, over 8192. The throw leaves the lambda
        // before the metadata is written, and the catch outside turns it into the 422.
        if (text.size() > kMaxMetadataBytes) throw std::length_error("metadata");
        c.s.db->run("UPDATE users SET user_metadata = ?, updated_at = ? WHERE id = ?", {text, iso_now(), c.me().user_id});
      });
    } catch (const std::length_error&) {
      return fail(metadata_too_large());
    }
  }
  return get_user(c);
}

Result logout(Ctx& c) {
  // Without a scope the sign-out is global. Other values are refused here, so end_sessions gets
  // only one of the three known words.
  const std::string scope = c.query("scope").value_or("global");
  if (scope != "local" && scope != "global" && scope != "others")
    return fail(auth_problem(400, "validation_failed", "Parameter scope must be one of local, global, others"));
  end_sessions(c.s, c.me(), scope);
  return no_content();
}

Result verify(Ctx& c) {
  BodyReader r(c.body);
  auto token_hash = r.text("token_hash", true, 200);
  auto type = r.text("type", true, 40);
  r.ignore("gotrue_meta_security");
  if (auto bad = r.finish()) return fail(auth_validation(bad->fields));
  if (*type != "magiclink" && *type != "recovery" && *type != "email")
    return fail(auth_problem(400, "validation_failed", "Verify requires a verification type"));
  // "email" and "magiclink" redeem the same kind of token, while "recovery" has its own. A token
  // is looked up under the purpose the request names.
  auto user_id = consume_one_time_token(c.s, *token_hash, *type == "recovery" ? "recovery" : "magiclink");
  if (!user_id) return fail(user_id.error());
  return ok(start_session(c.s, *user_id));
}

Result recover(Ctx& c) {
  BodyReader r(c.body);
  auto email = r.text("email", true, 320);
  r.ignore("gotrue_meta_security");
  r.ignore("code_challenge");
  r.ignore("code_challenge_method");
  if (auto bad = r.finish()) return fail(auth_validation(bad->fields));
  const std::string address = normalise_email(*email);
  if (c.s.settings.rate_limits) {
    AuthLimits& limits = *c.s.limits;
    const std::int64_t now = now_ms();
    // The address is asked first and counted last, so a request refused for its account does not
    // use up the address's allowance. The "recover:" prefix keeps these account keys apart from
    // those the public password reset puts in the same limiter, but the address key is the same in
    // both flows.
    if (auto wait = limits.reset_codes_address.blocked(c.req.remote_addr, now)) return fail(too_many(*wait));
    if (auto wait = limits.reset_codes_account.hit("recover:" + address, now)) return fail(too_many(*wait));
    limits.reset_codes_address.hit(c.req.remote_addr, now);
  }
  // The same answer whether or not the address has an account.
  if (auto row = c.s.db->row("SELECT id, email FROM users WHERE email = ?", {address})) {
    const std::string hash = issue_one_time_token(c.s, (*row)["id"], "recovery");
    c.s.outbox->send("email", (*row)["email"], "recovery", hash);
  }
  return ok(Json::object());
}

Result signup(Ctx& c) {
  BodyReader r(c.body);
  auto email = r.text("email", true, 320);
  auto password = r.text("password", true, 1000);
  const Json* data = r.object("data", false);
  r.ignore("gotrue_meta_security");
  r.ignore("code_challenge");
  r.ignore("code_challenge_method");
  if (auto bad = r.finish()) return fail(auth_validation(bad->fields));
  // Checked after the body, so a malformed request gets its field errors even while sign-up is
  // closed.
  if (!c.s.settings.signup_enabled)
    return fail(auth_problem(422, "signup_disabled", "Signups not allowed for this instance"));
  if (email->find('@') == std::string::npos)
    return fail(auth_problem(400, "email_address_invalid", "Email address is invalid"));
  if (data && data->dump().size() > kMaxMetadataBytes) return fail(metadata_too_large());
  std::string full_name, phone;
  Json meta = Json::object();
  if (data) {
    for (const auto& [k, v] : data->items()) {
      // Name and phone are lifted out of the metadata, as create_user takes them separately. A
      // phone that cannot be normalised is passed on as typed. A full_name or phone that is not a
      // string stays in the metadata, and email_verified is dropped, so a client cannot declare
      // itself verified.
      if (k == "full_name" && v.is_string()) full_name = v;
      else if (k == "phone" && v.is_string()) phone = normalise_phone(v.get<std::string>()).value_or(v.get<std::string>());
      else if (k != "email_verified") meta[k] = v;
    }
  }
  auto permit = c.s.hash_gate->enter();
  if (!permit) return fail(too_many(1));
  auto id = create_user(c.s, normalise_email(*email), *password, full_name, phone, meta);
  if (!id) return fail(id.error());
  return ok(start_session(c.s, *id));
}

}  // namespace

// The three handlers that read c.me() (get_user, update_user and logout) are registered with
// AuthUser. A new handler that needs the signed-in user must be too, since the AuthPublic paths
// are called without one.
void register_auth_routes(App& app) {
  const Route pub{Access::AuthPublic};
  const Route user{Access::AuthUser};
  app.post("/auth/v1/token", pub, token);
  app.get("/auth/v1/user", user, get_user);
  app.put("/auth/v1/user", user, update_user);
  app.post("/auth/v1/logout", user, logout);
  app.post("/auth/v1/verify", pub, verify);
  app.post("/auth/v1/recover", pub, recover);
  app.post("/auth/v1/signup", pub, signup);
  app.get("/auth/v1/health", pub, [](Ctx&) -> Result { return ok(Json{{"name", "kestrim-server"}}); });
  // Tells the client beforehand what signup() will do: disable_signup is the negation of the same
  // setting that handler checks.
  app.get("/auth/v1/settings", pub, [](Ctx& c) -> Result {
    return ok(Json{{"external", Json{{"email", true}}}, {"disable_signup", !c.s.settings.signup_enabled},
                   {"mailer_autoconfirm", true}});
  });
}

}  // namespace kestrim::server

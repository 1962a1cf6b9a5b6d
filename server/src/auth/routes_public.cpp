// Public paths (no sign-in): password reset by a one-time code, and the
// sign-up steps before the account exists.

#include <algorithm>

#include "auth/auth_service.h"
#include "http/body.h"
#include "core/clock.h"
#include "core/crypto.h"
#include "http/http_app.h"
#include "auth/limits.h"
#include "auth/otp.h"
#include "companies/invitations.h"
#include "auth/password.h"
#include "http/routes.h"

namespace kestrim::server {

namespace {

// Thirty minutes. It sets the stored expiry of a proof and is also the figure told to the client,
// so the two cannot drift apart.
constexpr int kProofLifetimeSeconds = 1800;

// The reason serves both as the problem's code and as its "reason" member, so clients can branch
// on it without reading the translated text.
Problem reset_failure(const std::string& reason, const std::string& detail_ar) {
  return make_problem(422, reason, "Password reset failed", detail_ar).with("reason", reason);
}

// The wait goes out three ways: in the Arabic message, as retry_after, and as a text field for a
// form that counts down.
Problem too_many_codes(int wait) {
  Problem p = make_problem(429, "rate_limited", "Too many attempts",
                           "محاولات كثيرة. انتظر " + std::to_string(wait) + " ثانية ثم حاول مجدداً.");
  p.retry_after = wait;
  p.field("retry_after_seconds", std::to_string(wait));
  return p;
}

// Expects a number already normalised: a plus sign and 7 to 16 digits. "+1234567" has 8 characters
// and passes, "+123456" has 7 and fails. The size test comes first, so p[0] is read only when
// there is one.
bool valid_phone(const std::string& p) {
  if (p.size() < 8 || p.size() > 17 || p[0] != '+') return false;
  return std::all_of(p.begin() + 1, p.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
}

// Starts a reset by sending a code and answers with the session token that reset_verify expects
// back. Errors in channel and identifier are gathered in the reader, so one answer can report
// both.
Result reset_request(Ctx& c) {
  BodyReader r(c.body);
  auto channel = r.text("channel", true, 20);
  auto identifier = r.text("identifier", true, 320);
  if (channel && *channel != "whatsapp" && *channel != "email") r.error("channel", kInvalidAr);
  // One spelling per account (case, spaces, digit forms), so that neither the
  // limits nor the lookup can be dodged by writing the same identifier anew.
  std::string id;
  // Either field may be absent at this point, as finish() has not run yet. The identifier is only
  // judged once the channel says whether it is an e-mail or a phone.
  if (channel && identifier) {
    if (*channel == "email") {
      id = normalise_email(*identifier);
      if (id.find('@') == std::string::npos) r.error("identifier", "اكتب بريداً إلكترونياً صحيحاً");
    }
    if (*channel == "whatsapp") {
      auto phone = normalise_phone(*identifier);
      if (!phone || !valid_phone(*phone)) r.error("identifier", "يرجى إدخال رقم هاتف صحيح");
      else id = *phone;
    }
  }
  if (auto bad = r.finish()) return fail(*bad);
  // finish() has returned for any channel but these two, so whatever is not "email" here is
  // "whatsapp".
  auto user = *channel == "email" ? c.s.db->row("SELECT id FROM users WHERE email = ?", {id})
                                  : c.s.db->row("SELECT id FROM users WHERE phone = ?", {id});
  std::optional<std::string> user_id;
  if (user) user_id = (*user)["id"].get<std::string>();
  // Codes are limited per account (per identifier when none matches, so the
  // answers look alike) and per address.
  AuthLimits& limits = *c.s.limits;
  // A matched user is keyed by its id, so codes asked for by e-mail and by phone share one
  // allowance. The "id:" prefix keeps the keys of unmatched identifiers apart from user ids.
  const std::string account = user_id ? *user_id : "id:" + id;
  const std::int64_t now = now_ms();
  if (c.s.settings.rate_limits) {
    // Both limits are only asked here and counted after the code has been started, so a request
    // refused by one does not use up the other.
    if (auto wait = limits.reset_codes_address.blocked(c.req.remote_addr, now)) return fail(too_many_codes(*wait));
    if (auto wait = limits.reset_codes_account.blocked(account, now)) return fail(too_many_codes(*wait));
  }
  // The answer never tells whether the identifier has an account.
  auto started = otp_start(c.s, "reset", *channel, id, user_id, user_id.has_value());
  // Returning here skips the counting below, so a code that could not be started costs the user
  // none of the allowance.
  if (!started) return fail(started.error());
  if (c.s.settings.rate_limits) {
    limits.reset_codes_address.hit(c.req.remote_addr, now);
    limits.reset_codes_account.hit(account, now);
  }
  return ok(Json{{"token", started->session}, {"resend_after_seconds", started->resend_after_seconds}});
}

Result reset_verify(Ctx& c) {
  BodyReader r(c.body);
  auto token = r.text("token", true, 100);
  auto code = r.text("code", true, 12);
  auto new_password = r.text("new_password", true, 1000);
  r.text("hint", false, 320);
  if (auto bad = r.finish()) return fail(*bad);
  // Tested before the code is looked at, so a password that is too short does not cost one of the
  // limited guesses.
  if (new_password->size() < 8)
    return fail(reset_failure("weak_password", "كلمة المرور ضعيفة. استخدم 8 أحرف على الأقل تجمع حروفاً وأرقاماً.")
                    .field("new_password", "كلمة المرور 8 أحرف على الأقل."));
  // Wrong codes are limited per account (over all its code sessions) and per address.
  AuthLimits& limits = *c.s.limits;
  // Empty when the token leads to no account. Then only the address limit applies, as a shared
  // empty key would let unrelated callers block one another.
  const std::string account = otp_owner(c.s, *token, "reset").value_or("");
  const std::int64_t now = now_ms();
  if (c.s.settings.rate_limits) {
    if (auto wait = limits.reset_guesses_address.blocked(c.req.remote_addr, now)) return fail(too_many_codes(*wait));
    if (!account.empty())
      if (auto wait = limits.reset_guesses_account.blocked(account, now)) return fail(too_many_codes(*wait));
  }
  OtpSession found;
  const OtpCheck check = otp_check(c.s, *token, "reset", *code, &found);
  // Anything but Ok counts as a guess, an expired code included, so trying tokens at random is
  // limited as well as trying codes.
  if (check != OtpCheck::Ok && c.s.settings.rate_limits) {
    limits.reset_guesses_address.hit(c.req.remote_addr, now);
    if (!account.empty()) limits.reset_guesses_account.hit(account, now);
  }
  if (check == OtpCheck::WrongCode)
    return fail(reset_failure("wrong_code", "الرمز غير صحيح. تحقّق منه وأعد المحاولة."));
  if (check == OtpCheck::Expired)
    return fail(reset_failure("expired", "انتهت صلاحية الرمز. اطلب رمزاً جديداً."));
  // reset_request also starts sessions for identifiers without an account. Such a session has no
  // user to change, and the updates below dereference user_id, so it has to end here.
  if (!found.user_id) return fail(reset_failure("failed", "تعذّر تغيير كلمة المرور. اطلب رمزاً جديداً."));
  auto permit = c.s.hash_gate->enter();
  if (!permit) return fail(too_many_codes(1));
  auto hash = hash_password(*new_password);
  if (!hash) return fail(internal_error());
  // The new password ends every session of the account and every other code sent for it.
  c.s.db->transaction([&] {
    // Run in one transaction with the two updates below, so that the new password and the end of
    // the old sessions and codes belong together.
    c.s.db->run("UPDATE users SET password_hash = ?, updated_at = ? WHERE id = ?", {*hash, iso_now(), *found.user_id});
    // Only sessions still open are stamped, so those revoked earlier keep their original time.
    c.s.db->run("UPDATE auth_sessions SET revoked_at = ? WHERE user_id = ? AND revoked_at IS NULL",
                {now_seconds(), *found.user_id});
    c.s.db->run("UPDATE otp_sessions SET used_at = ? WHERE purpose = 'reset' AND user_id = ? AND used_at IS NULL",
                {now_seconds(), *found.user_id});
  });
  return ok(Json{{"sessions_revoked", true}});
}

Result signup_config(Ctx& c) { return ok(Json{{"enabled", c.s.settings.signup_enabled}}); }

// First step of a sign-up: sends a code to the phone. signup_otp_verify then trades the session
// and code for a proof that the phone is the caller's.
Result signup_otp_send(Ctx& c) {
  BodyReader r(c.body);
  auto given = r.text("phone", true, 40);
  std::string phone;
  if (given) {
    // The normalised form is what is limited, sent to and later stored in the proof, so one number
    // written in two ways counts as one phone.
    auto normal = normalise_phone(*given);
    if (!normal || !valid_phone(*normal)) r.error("phone", "يرجى إدخال رقم هاتف صحيح");
    else phone = *normal;
  }
  if (auto bad = r.finish()) return fail(*bad);
  if (!c.s.settings.signup_enabled)
    return fail(make_problem(403, "signup_disabled", "Sign-up is closed", "إنشاء الحسابات متوقف مؤقتاً. حاول لاحقاً أو تواصل مع الدعم."));
  AuthLimits& limits = *c.s.limits;
  const std::int64_t now = now_ms();
  if (c.s.settings.rate_limits) {
    if (auto wait = limits.signup_codes_address.blocked(c.req.remote_addr, now)) return fail(too_many_codes(*wait));
    if (auto wait = limits.signup_codes_phone.blocked(phone, now)) return fail(too_many_codes(*wait));
  }
  // There is no account yet, hence no user id. The last argument is true here, whereas
  // reset_request passes whether an account was found.
  auto started = otp_start(c.s, "signup", "whatsapp", phone, std::nullopt, true);
  if (!started) return fail(started.error());
  if (c.s.settings.rate_limits) {
    limits.signup_codes_address.hit(c.req.remote_addr, now);
    limits.signup_codes_phone.hit(phone, now);
  }
  return ok(Json{{"session", started->session}, {"resend_after_seconds", started->resend_after_seconds}});
}

Result signup_otp_verify(Ctx& c) {
  BodyReader r(c.body);
  auto session = r.text("session", true, 100);
  auto code = r.text("code", true, 12);
  if (auto bad = r.finish()) return fail(*bad);
  AuthLimits& limits = *c.s.limits;
  const std::int64_t now = now_ms();
  // Wrong guesses are limited by address only, as there is no account yet to count them against.
  if (c.s.settings.rate_limits)
    if (auto wait = limits.signup_guesses_address.blocked(c.req.remote_addr, now)) return fail(too_many_codes(*wait));
  OtpSession found;
  const OtpCheck check = otp_check(c.s, *session, "signup", *code, &found);
  if (check != OtpCheck::Ok && c.s.settings.rate_limits) limits.signup_guesses_address.hit(c.req.remote_addr, now);
  if (check == OtpCheck::WrongCode)
    return fail(make_problem(422, "wrong_code", "Wrong code", "رمز التحقق غير صحيح.").with("reason", "wrong_code"));
  if (check == OtpCheck::Expired)
    return fail(make_problem(422, "expired", "Code expired", "انتهت صلاحية الرمز. أرسل رمزاً جديداً.").with("reason", "expired"));
  // The client gets the proof itself while the table keeps only its SHA-256, so reading the table
  // does not yield a usable proof. The phone comes from the checked session and not from the
  // request, so a proof cannot be claimed for another number.
  const std::string proof = random_token(32);
  c.s.db->run("INSERT INTO phone_proofs (proof_hash, phone, expires_at) VALUES (?, ?, ?)",
              {sha256_hex(proof), found.identifier, now_seconds() + kProofLifetimeSeconds});
  return ok(Json{{"proof", proof}, {"expires_in_seconds", kProofLifetimeSeconds}, {"phone", found.identifier}});
}

// Lets someone holding an invitation link see it before signing up. The token from the path is
// hashed for the lookup, as the table holds hashes only.
Result invitation(Ctx& c) {
  auto row = c.s.db->row("SELECT i.email, i.role, i.status, i.expires_at, c.name_ar, c.name FROM invitations i "
                         "JOIN companies c ON c.id = i.company_id WHERE i.token_hash = ?",
                         {sha256_hex(c.param(1))});
  if (!row) return fail(not_found());
  // The Arabic name is preferred, and an empty one falls back to the general name.
  const std::string name = (*row)["name_ar"].get<std::string>().empty() ? (*row)["name"].get<std::string>()
                                                                         : (*row)["name_ar"].get<std::string>();
  // A null expiry becomes an empty optional, which keeps an invitation without an end date apart
  // from one that ended at time 0.
  const auto expires = (*row)["expires_at"].is_null() ? std::nullopt
                                                      : std::optional((*row)["expires_at"].get<std::int64_t>());
  // The status is worked out from the stored one, the expiry and the present time. Nothing is
  // written back, so the stored status may lag behind what is answered.
  return ok(Json{{"email", (*row)["email"]}, {"company_name", name}, {"role", (*row)["role"]},
                 {"status", invitations::status_at((*row)["status"], expires, now_seconds())}});
}

}  // namespace

void register_public_routes(App& app) {
  const Route pub{Access::Public};
  app.post("/v1/public/password-reset/request", pub, reset_request);
  app.post("/v1/public/password-reset/verify", pub, reset_verify);
  app.get("/v1/public/signup/config", pub, signup_config);
  app.post("/v1/public/signup/otp/send", pub, signup_otp_send);
  app.post("/v1/public/signup/otp/verify", pub, signup_otp_verify);
  // The pattern's only group is the token that invitation() reads as param(1). Text of another
  // length or with other characters does not match the route, so it never reaches the lookup.
  app.get(R"(/v1/public/signup/invitations/([A-Za-z0-9_\-]{8,200}))", pub, invitation);
}

}  // namespace kestrim::server

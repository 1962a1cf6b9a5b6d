// The signed-in user: /v1/me, the session claim, e-mail verification, and the
// application configuration.

#include "http/body.h"
#include "core/clock.h"
#include "companies/company_store.h"
#include "http/http_app.h"
#include "auth/otp.h"
#include "http/routes.h"

namespace kestrim::server {

namespace {

Result me(Ctx& c) {
  auto user = c.s.db->row("SELECT id, email, full_name, phone, email_verified FROM users WHERE id = ?",
                          {c.me().user_id});
  // The session can outlive its user row; the client is then told that the session is over.
  if (!user) return fail(session_expired());
  return ok(Json{{"user",
                  Json{{"id", (*user)["id"]},
                       {"email", (*user)["email"]},
                       {"full_name", (*user)["full_name"]},
                       {"phone", (*user)["phone"]},
                       {"email_verified", (*user)["email_verified"] == 1}}},
                 {"companies", companies_of(c.s, c.me().user_id)}});
}

// A claim names the device a session belongs to. With the single-device rule
// on, every older live session of the account on another device is marked
// replaced; their next request answers session_replaced. Newer sessions are
// left alone: their own claim, on its way, is the newer one.
Result claim(Ctx& c) {
  BodyReader r(c.body);
  auto device_id = r.text("device_id", true, 200);
  auto platform = r.text("platform", false, 40);
  auto device_name = r.text("device_name", false, 200);
  if (auto bad = r.finish()) return fail(*bad);
  const std::int64_t now = now_seconds();
  int replaced = 0;
  c.s.db->transaction([&] {
    // The caller's own session is stamped whatever the single-device setting says; missing
    // optional texts are stored as empty.
    c.s.db->run("UPDATE auth_sessions SET device_id = ?, platform = ?, device_name = ?, claimed_at = ? WHERE id = ?",
                {*device_id, platform.value_or(""), device_name.value_or(""), now, c.me().session_id});
    // Needs the strictly older rowid: session 7 replaces live sessions 3 and 5 but leaves 9 alone.
    // A null device_id is tested apart, since <> with null is not true in SQL, so an unclaimed
    // session counts as another device. Rows already replaced are skipped, so a repeated claim
    // keeps their first time and counts only new ones. With the setting off the count stays 0.
    if (c.s.settings.claim_replaces)
      replaced = c.s.db->run(
          "UPDATE auth_sessions SET replaced_at = ?1 WHERE user_id = ?2 AND id <> ?3 AND revoked_at IS NULL "
          "AND replaced_at IS NULL AND (device_id IS NULL OR device_id <> ?4) "
          "AND rowid < (SELECT rowid FROM auth_sessions WHERE id = ?3)",
          {now, c.me().user_id, c.me().session_id, *device_id});
  });
  return ok(Json{{"session_id", c.me().session_id}, {"device_id", *device_id}, {"replaced_sessions", replaced}});
}

Result app_config(Ctx& c) {
  const auto env = [](const char* name, const char* fallback) {
    return process_env(name).value_or(fallback);
  };
  const std::string min_version = env("KESTRIM_MIN_SHELL_VERSION", "0.0.0");
  const std::string download = env("KESTRIM_DOWNLOAD_URL", "");
  Json desktop = Json::object();
  // Each system gets its own entry, though all three carry the same version and download address.
  for (const char* os : {"macos", "windows", "linux"})
    desktop[os] = Json{{"min_shell_version", min_version}, {"download_url", download}};
  Json answer = {{"desktop", desktop}, {"signup_enabled", c.s.settings.signup_enabled}};
  // Without the variable the member is absent from the answer, not null or empty.
  if (auto wa = process_env("KESTRIM_SUPPORT_WHATSAPP")) answer["support_whatsapp"] = *wa;
  return ok(answer);
}

Result email_code_send(Ctx& c) {
  BodyReader r(c.body);
  // No field is read before finish(), so the request has nothing to supply.
  if (auto bad = r.finish()) return fail(*bad);
  // The address comes from the session, so a user can ask for a code only to the account's own
  // address.
  auto started = otp_start(c.s, "email_verify", "email", c.me().email, c.me().user_id, true);
  if (!started) return fail(started.error());
  return ok(Json{{"session_id", started->session}, {"resend_after_seconds", started->resend_after_seconds}});
}

Result email_code_verify(Ctx& c) {
  BodyReader r(c.body);
  auto session = r.text("session_id", true, 100);
  auto code = r.text("code", true, 12);
  if (auto bad = r.finish()) return fail(*bad);
  // Filled by otp_check through the pointer; its user_id is compared below.
  OtpSession found;
  const OtpCheck check = otp_check(c.s, *session, "email_verify", *code, &found);
  if (check == OtpCheck::WrongCode)
    return fail(make_problem(422, "wrong_code", "Wrong code", "الرمز غير صحيح. تحقّق منه وأعد المحاولة.")
                    .with("reason", "wrong_code"));
  // A code that belongs to another user's session gets the same answer as an expired one, and the
  // account stays unverified.
  if (check == OtpCheck::Expired || found.user_id != c.me().user_id)
    return fail(make_problem(422, "expired", "Code expired", "انتهت صلاحية الرمز. اطلب رمزاً جديداً.")
                    .with("reason", "expired"));
  // Reached only after both refusals, and it updates the signed-in user's row, which the test
  // above has matched to the code's owner.
  c.s.db->run("UPDATE users SET email_verified = 1, updated_at = ? WHERE id = ?", {iso_now(), c.me().user_id});
  return ok(Json{{"email_verified", true}});
}

}  // namespace

void register_me_routes(App& app) {
  const Route user{Access::User};
  app.get("/v1/me", user, me);
  app.post("/v1/me/session/claim", user, claim);
  // The only public route here: app_config must not use c.me(), and what it returns is readable
  // without signing in.
  app.get("/v1/meta/app-config", Route{Access::Public}, app_config);
  app.post("/v1/account/email-code/send", user, email_code_send);
  app.post("/v1/account/email-code/verify", user, email_code_verify);
}

}  // namespace kestrim::server

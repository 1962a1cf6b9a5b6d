/*
 * Issues and checks short numeric codes, each tied to a session row in the database. otp_start
 * stores the session with the code's MAC and then sends the code; otp_check counts each try on
 * that row and closes it on success. Both work in a transaction, so the limits they read and the
 * rows they write stay in step.
 */
#include "auth/otp.h"

#include "core/clock.h"
#include "core/crypto.h"

namespace kestrim::server {

namespace {

// A MAC under a key derived from the server secret: six digits are few enough
// that a plain hash in a leaked database would give every code away.
std::string code_hash(const Services& s, const std::string& session, const std::string& code) {
  // The session id is part of the input, so the same code gives a different hash in each session.
  return hex_encode(hmac_sha256(hmac_sha256(s.jwt_key, "kestrim one-time codes"), session + ":" + code));
}

}  // namespace

std::expected<OtpStart, Problem> otp_start(Services& s, const std::string& purpose, const std::string& channel,
                                           const std::string& identifier, const std::optional<std::string>& user_id,
                                           bool deliver) {
  const std::int64_t now = now_seconds();
  const std::string session = random_token(24);
  const std::string code = random_digits(6);
  auto started = s.db->transaction([&]() -> std::expected<OtpStart, Problem> {
    // The wait spans all sessions for this purpose and identifier, delivered or not. A code made
    // at 1000 blocks the next until 1060: a request at 1025 is told to wait 35 seconds.
    auto last = s.db->scalar_int("SELECT MAX(resend_after) FROM otp_sessions WHERE purpose = ? AND identifier = ?",
                                 {purpose, identifier});
    if (last && *last > now) {
      const int wait = static_cast<int>(*last - now);
      Problem p = make_problem(429, "rate_limited", "Too many codes requested",
                               "طلبت رمزاً قبل قليل. انتظر " + std::to_string(wait) + " ثانية ثم حاول مجدداً.");
      p.retry_after = wait;
      p.field("retry_after_seconds", std::to_string(wait));
      return std::unexpected(p);
    }
    s.db->run("INSERT INTO otp_sessions (id, purpose, channel, identifier, user_id, code_hash, created_at, expires_at, "
              "resend_after) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
              {session, purpose, channel, identifier, db_opt(user_id),
               deliver ? DbValue(code_hash(s, session, code)) : DbValue(nullptr), now, now + kOtpLifetimeSeconds,
               now + kOtpResendSeconds});
    return OtpStart{session, kOtpResendSeconds};
  });
  // Sent only after the transaction has returned success, so no code goes out for a refused
  // request.
  if (started && deliver) s.outbox->send(channel, identifier, purpose, code);
  return started;
}

std::optional<std::string> otp_owner(Services& s, const std::string& session, const std::string& purpose) {
  auto row = s.db->row("SELECT identifier, user_id FROM otp_sessions WHERE id = ? AND purpose = ?", {session, purpose});
  if (!row) return std::nullopt;
  // The "id:" prefix below keeps a bare identifier apart from an account id.
  if ((*row)["user_id"].is_string()) return (*row)["user_id"].get<std::string>();
  return "id:" + (*row)["identifier"].get<std::string>();
}

OtpCheck otp_check(Services& s, const std::string& session, const std::string& purpose, const std::string& code,
                   OtpSession* out) {
  return s.db->transaction([&] {
    auto row = s.db->row("SELECT identifier, user_id, code_hash, attempts, expires_at, used_at FROM otp_sessions "
                         "WHERE id = ? AND purpose = ?",
                         {session, purpose});
    if (!row || !(*row)["used_at"].is_null() || (*row)["expires_at"].get<std::int64_t>() <= now_seconds() ||
        (*row)["attempts"].get<std::int64_t>() >= kOtpMaxAttempts)
      return OtpCheck::Expired;
    // Counted before the comparison, so right and wrong codes both use up a try. The row read
    // above still holds the old count, hence the + 1 below: the fifth wrong code answers Expired,
    // while a correct fifth one passes.
    s.db->run("UPDATE otp_sessions SET attempts = attempts + 1 WHERE id = ?", {session});
    // A session without a code fails like a wrong guess and runs out of tries the same way.
    if (!(*row)["code_hash"].is_string() ||
        !equal_constant_time((*row)["code_hash"].get<std::string>(), code_hash(s, session, code)))
      return (*row)["attempts"].get<std::int64_t>() + 1 >= kOtpMaxAttempts ? OtpCheck::Expired : OtpCheck::WrongCode;
    s.db->run("UPDATE otp_sessions SET used_at = ? WHERE id = ?", {now_seconds(), session});
    if (out) {
      out->identifier = (*row)["identifier"];
      if ((*row)["user_id"].is_string()) out->user_id = (*row)["user_id"].get<std::string>();
    }
    return OtpCheck::Ok;
  });
}

}  // namespace kestrim::server

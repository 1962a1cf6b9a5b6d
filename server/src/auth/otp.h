#pragma once
// One-time codes (sign-up phone proof, password reset, e-mail verification):
// 6 digits, stored as a MAC under the server secret, 10 minutes, 5 tries,
// one new code per minute.

#include <expected>
#include <optional>
#include <string>

#include "http/problem.h"
#include "app/services.h"

namespace kestrim::server {

inline constexpr int kOtpResendSeconds = 60;
inline constexpr int kOtpLifetimeSeconds = 600;
inline constexpr int kOtpMaxAttempts = 5;

struct OtpStart {
  std::string session;
  int resend_after_seconds = kOtpResendSeconds;
};

// Makes a session and, when `deliver` is set, sends its code to `identifier`
// through the outbox. A session with no code keeps the answer the same for
// identifiers that have no account. 429 while the last code is too recent.
std::expected<OtpStart, Problem> otp_start(Services& s, const std::string& purpose, const std::string& channel,
                                           const std::string& identifier, const std::optional<std::string>& user_id,
                                           bool deliver);

enum class OtpCheck { Ok, WrongCode, Expired };

struct OtpSession {
  std::string identifier;
  std::optional<std::string> user_id;
};

// Whom a code session counts against: its account's id, else "id:" and the
// identifier it was sent to; nothing for an unknown session.
std::optional<std::string> otp_owner(Services& s, const std::string& session, const std::string& purpose);

// Checks a code (counting the try); Ok uses the session up.
OtpCheck otp_check(Services& s, const std::string& session, const std::string& purpose, const std::string& code,
                   OtpSession* out);

}  // namespace kestrim::server

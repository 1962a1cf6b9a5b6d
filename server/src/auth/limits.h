#pragma once
// Attempt limits: sign-in, password-reset codes and code guesses, each counted
// per account and per client address. A limiter lets a burst through and then
// one attempt per interval (a leaky bucket), so a blocked key is always free
// again after a wait; nothing locks an account for good. In memory: a restart
// forgets the counts, which only an owner of the machine can cause.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace kestrim::server {

class RateLimiter {
 public:
  // `burst` attempts at once, then one every `interval_ms`.
  RateLimiter(int burst, std::int64_t interval_ms) : burst_(burst), interval_ms_(interval_ms) {}

  // Counts an attempt for `key`. Nothing when allowed, else the whole seconds
  // to wait (at least 1); a refused attempt is not counted.
  std::optional<int> hit(const std::string& key, std::int64_t now_ms);
  // The wait `hit` would answer, without counting.
  std::optional<int> blocked(const std::string& key, std::int64_t now_ms) const;
  void clear(const std::string& key);
  std::size_t keys() const;

 private:
  std::optional<int> wait_of(std::int64_t tat, std::int64_t now_ms) const;
  void prune(std::int64_t now_ms);

  int burst_;
  std::int64_t interval_ms_;
  mutable std::mutex mutex_;
  std::unordered_map<std::string, std::int64_t> tat_;  // theoretical arrival time per key
  std::size_t hits_since_prune_ = 0;
};

// The server's limiters.
struct AuthLimits {
  // Wrong passwords per account, and per address; every sign-in per address.
  RateLimiter signin_failures_account{10, 60'000};
  RateLimiter signin_failures_address{50, 6'000};
  RateLimiter signin_address{120, 500};
  // Reset codes sent per account and per address.
  RateLimiter reset_codes_account{5, 12 * 60'000};
  RateLimiter reset_codes_address{20, 3 * 60'000};
  // Wrong reset codes per account and per address.
  RateLimiter reset_guesses_account{10, 5 * 60'000};
  RateLimiter reset_guesses_address{30, 30'000};
  // Sign-up phone codes sent per phone and per address, wrong ones per address.
  RateLimiter signup_codes_phone{5, 12 * 60'000};
  RateLimiter signup_codes_address{20, 3 * 60'000};
  RateLimiter signup_guesses_address{30, 30'000};
  // Appointment requests from the public page per address and per phone.
  RateLimiter bookings_address{10, 60'000};
  RateLimiter bookings_phone{3, 30 * 60'000};
  // Every request without credentials (public pages, shared documents,
  // bookings, the auth service's open paths) per address.
  RateLimiter public_address{300, 100};
};

std::int64_t now_ms();

// Password hashing (Argon2id, 64 MiB each) at most `running` at a time, with a
// short queue: a flood of sign-ins gets "busy" instead of taking every worker
// and the memory with it.
class HashGate {
 public:
  explicit HashGate(int running = 2, int queued = 6) : running_(running), queued_(queued) {}
  class Permit {
   public:
    explicit Permit(HashGate* g) : g_(g) {}
    Permit(Permit&& o) noexcept : g_(o.g_) { o.g_ = nullptr; }
    ~Permit();

   private:
    HashGate* g_;
  };
  // A permit, or nothing when the queue is full.
  std::optional<Permit> enter();

 private:
  friend class Permit;
  int running_, queued_;
  int active_ = 0, waiting_ = 0;
  std::mutex mutex_;
  std::condition_variable cv_;
};

// E-mail as compared and limited: trimmed and lower-case.
std::string normalise_email(const std::string& email);
// A phone number as the sign-in screen writes it: "+" and digits, Arabic-Indic
// digits as ASCII, spaces, dashes and brackets dropped, "00" for "+", and for
// +962 a repeated dial code and the trunk zero dropped. Nothing when it is no phone number.
std::optional<std::string> normalise_phone(const std::string& phone);

}  // namespace kestrim::server

/*
 * Limits how often a key may try something and how many password hashes run at once, and brings
 * e-mails and phone numbers to one form. RateLimiter keeps one time per key that each allowed
 * attempt pushes forward by an interval; HashGate counts running and waiting callers, and its
 * Permit gives the slot back when destroyed. Each object guards its own state with its own mutex.
 */
#include "auth/limits.h"

#include <algorithm>
#include <cctype>
#include <chrono>

namespace kestrim::server {

namespace {

constexpr std::size_t kPruneEvery = 1024;

}  // namespace

std::int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// With burst 10 and interval 60000, ten attempts at one instant put tat 600000 ahead. The eleventh
// would need 660000 against an allowance of 600000, so it waits 60000 ms, answered as 60 seconds.
// Part seconds round up.
std::optional<int> RateLimiter::wait_of(std::int64_t tat, std::int64_t now_ms) const {
  // Allowed while the bucket holds fewer than `burst` attempts.
  const std::int64_t start = std::max(tat, now_ms);
  const std::int64_t allowance = static_cast<std::int64_t>(burst_) * interval_ms_;
  if (start + interval_ms_ - now_ms <= allowance) return std::nullopt;
  const std::int64_t wait = start + interval_ms_ - allowance - now_ms;
  return static_cast<int>(std::max<std::int64_t>(1, (wait + 999) / 1000));
}

std::optional<int> RateLimiter::hit(const std::string& key, std::int64_t now_ms) {
  std::lock_guard lock(mutex_);
  // Refused attempts also count towards the next prune.
  if (++hits_since_prune_ >= kPruneEvery) prune(now_ms);
  auto it = tat_.find(key);
  const std::int64_t tat = it == tat_.end() ? now_ms : it->second;
  if (auto wait = wait_of(tat, now_ms)) return wait;
  tat_[key] = std::max(tat, now_ms) + interval_ms_;
  return std::nullopt;
}

std::optional<int> RateLimiter::blocked(const std::string& key, std::int64_t now_ms) const {
  std::lock_guard lock(mutex_);
  auto it = tat_.find(key);
  if (it == tat_.end()) return std::nullopt;
  return wait_of(it->second, now_ms);
}

void RateLimiter::clear(const std::string& key) {
  std::lock_guard lock(mutex_);
  tat_.erase(key);
}

std::size_t RateLimiter::keys() const {
  std::lock_guard lock(mutex_);
  return tat_.size();
}

// The caller must hold mutex_, as hit does; locking it again here would deadlock.
void RateLimiter::prune(std::int64_t now_ms) {
  hits_since_prune_ = 0;
  // A key whose bucket has drained is the same as no key.
  std::erase_if(tat_, [&](const auto& kv) { return kv.second <= now_ms; });
}

// A moved-from permit has no gate and does nothing. That matters in enter, whose temporary permit
// is destroyed while the mutex is still held.
HashGate::Permit::~Permit() {
  if (!g_) return;
  {
    std::lock_guard lock(g_->mutex_);
    --g_->active_;
  }
  g_->cv_.notify_one();
}

std::optional<HashGate::Permit> HashGate::enter() {
  std::unique_lock lock(mutex_);
  if (active_ >= running_) {
    if (waiting_ >= queued_) return std::nullopt;
    ++waiting_;
    // The condition is tested again on waking, as a new caller may have taken the freed slot
    // first.
    cv_.wait(lock, [&] { return active_ < running_; });
    --waiting_;
  }
  ++active_;
  return Permit(this);
}

std::string normalise_email(const std::string& email) {
  std::size_t b = 0, e = email.size();
  while (b < e && std::isspace(static_cast<unsigned char>(email[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(email[e - 1]))) --e;
  std::string out = email.substr(b, e - b);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::optional<std::string> normalise_phone(const std::string& phone) {
  std::string digits;
  bool plus = false;
  for (std::size_t i = 0; i < phone.size();) {
    const unsigned char c = static_cast<unsigned char>(phone[i]);
    if (c >= '0' && c <= '9') {
      digits += static_cast<char>(c);
      ++i;
    } else if (c == '+' && digits.empty() && !plus) {
      plus = true;
      ++i;
    } else if (c == ' ' || c == '-' || c == '(' || c == ')' || c == '.' || c == '\t') {
      ++i;
    } else if (c == 0xD9 && i + 1 < phone.size() && static_cast<unsigned char>(phone[i + 1]) >= 0xA0 &&
               static_cast<unsigned char>(phone[i + 1]) <= 0xA9) {
      digits += static_cast<char>('0' + static_cast<unsigned char>(phone[i + 1]) - 0xA0);  // U+0660..U+0669
      i += 2;
    } else if (c == 0xDB && i + 1 < phone.size() && static_cast<unsigned char>(phone[i + 1]) >= 0xB0 &&
               static_cast<unsigned char>(phone[i + 1]) <= 0xB9) {
      digits += static_cast<char>('0' + static_cast<unsigned char>(phone[i + 1]) - 0xB0);  // U+06F0..U+06F9
      i += 2;
    } else {
      return std::nullopt;
    }
  }
  // "00962 079 123 4567" loses its "00" here and its trunk zero below, giving "+962791234567".
  // Numbers with neither "+" nor "00" are refused.
  if (!plus) {
    if (!digits.starts_with("00")) return std::nullopt;
    digits.erase(0, 2);
  }
  // The dial code written twice (once by the picker, once by the user).
  if (digits.starts_with("962962") && digits.size() > 6 + 5) digits.erase(0, 3);
  if (digits.starts_with("962")) {
    std::size_t z = 3;
    while (z < digits.size() && digits[z] == '0') ++z;
    digits.erase(3, z - 3);
  }
  if (digits.size() < 7 || digits.size() > 16) return std::nullopt;
  return "+" + digits;
}

}  // namespace kestrim::server

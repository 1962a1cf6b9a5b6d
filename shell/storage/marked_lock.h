#pragma once
// A mutual-exclusion lock that remembers an abnormal end. If the holder leaves
// its critical section by an exception, the lock is marked, and from then on
// every acquire fails at once: the state it guards may be half-changed, so
// nobody may touch it again for the life of the process.

#include <atomic>
#include <exception>
#include <mutex>
#include <optional>
#include <utility>

namespace kestrim {

class MarkedLock {
 public:
  class Guard {
   public:
    Guard(Guard&& other) noexcept
        : lock_(std::exchange(other.lock_, nullptr)), held_(std::move(other.held_)), exceptions_(other.exceptions_) {}
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    Guard& operator=(Guard&&) = delete;
    // Unwinding past the guard means the critical section did not finish.
    ~Guard() {
      if (lock_ && std::uncaught_exceptions() > exceptions_) lock_->marked_.store(true);
    }

   private:
    friend class MarkedLock;
    Guard(MarkedLock* lock, std::unique_lock<std::mutex> held)
        : lock_(lock), held_(std::move(held)), exceptions_(std::uncaught_exceptions()) {}

    MarkedLock* lock_;
    std::unique_lock<std::mutex> held_;
    int exceptions_;
  };

  // Waits for the lock; no value when it is marked.
  std::optional<Guard> acquire() {
    std::unique_lock<std::mutex> held(mutex_);
    if (marked_.load()) return std::nullopt;
    return Guard(this, std::move(held));
  }

  bool marked() const { return marked_.load(); }

 private:
  std::mutex mutex_;
  std::atomic<bool> marked_{false};
};

}  // namespace kestrim

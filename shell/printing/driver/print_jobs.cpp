/*
 * Makes job ids, derives a web view's label and a page's address from an id, keeps each page's
 * HTML under its id, and lets one job at a time hold the print lock. A page request comes back
 * through print_page_for, which checks the label, cuts the id out of the path and looks it up, so
 * a page must be stored before it is requested. The registry and the lock are single objects for
 * the whole process, each with its own mutex.
 */
#include "printing/driver/print_jobs.h"

#include <atomic>
#include <chrono>
#include <exception>
#include <utility>

namespace kestrim::printing {

// The counter keeps ids apart when two calls read the same clock value. Digits and one '-' make at
// most 40 characters, within what job_id_from_path accepts.
std::string next_job_id() {
  static std::atomic<unsigned long long> sequence{0};
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch());
  return std::to_string(ns.count() < 0 ? 0 : ns.count()) + "-" + std::to_string(sequence.fetch_add(1));
}

std::string job_label(std::string_view job_id) { return std::string(kPrintLabelPrefix) + std::string(job_id); }

std::string job_address(std::string_view job_id) {
  return std::string(kPrintScheme) + "://localhost/job/" + std::string(job_id);
}

bool PrintJobRegistry::store(const std::string& id, std::string html) {
  std::lock_guard lock(mutex_);
  if (marked_) return false;
  try {
    jobs_[id] = std::move(html);
  } catch (...) {
    marked_ = true;
    throw;
  }
  return true;
}

std::optional<std::string> PrintJobRegistry::find(const std::string& id) {
  std::lock_guard lock(mutex_);
  if (marked_) return std::nullopt;
  auto it = jobs_.find(id);
  if (it == jobs_.end()) return std::nullopt;
  return it->second;
}

bool PrintJobRegistry::remove(const std::string& id) {
  std::lock_guard lock(mutex_);
  if (marked_) return false;
  return jobs_.erase(id) > 0;
}

std::size_t PrintJobRegistry::size() {
  std::lock_guard lock(mutex_);
  return jobs_.size();
}

PrintLock::Guard::Guard(PrintLock* lock) : lock_(lock), exceptions_(std::uncaught_exceptions()) {}

PrintLock::Guard::Guard(Guard&& other) noexcept : lock_(std::exchange(other.lock_, nullptr)), exceptions_(other.exceptions_) {}

PrintLock::Guard::~Guard() {
  if (!lock_) return;
  {
    std::lock_guard lock(lock_->mutex_);
    // More exceptions in flight than at construction means this guard is being destroyed by
    // unwinding, not by a normal return inside some outer unwinding.
    if (std::uncaught_exceptions() > exceptions_) lock_->marked_ = true;
    lock_->held_ = false;
    lock_->overdue_ = false;
  }
  lock_->released_.notify_all();
}

void PrintLock::Guard::set_overdue() {
  {
    std::lock_guard lock(lock_->mutex_);
    lock_->overdue_ = true;
  }
  lock_->released_.notify_all();
}

std::optional<PrintLock::Guard> PrintLock::acquire() {
  std::unique_lock lock(mutex_);
  // An overdue holder also wakes the jobs that already wait here; they leave empty-handed, since
  // held_ is still set.
  released_.wait(lock, [this] { return !held_ || overdue_ || marked_; });
  if (marked_ || held_) return std::nullopt;
  held_ = true;
  return Guard(this);
}

PrintJobRegistry& job_registry() {
  // Never destroyed, so a thread still running at process exit can go on using it.
  static auto* registry = new PrintJobRegistry();
  return *registry;
}

PrintLock& print_lock() {
  static auto* lock = new PrintLock();
  return *lock;
}

std::optional<std::string> job_id_from_path(std::string_view path) {
  while (path.starts_with('/')) path.remove_prefix(1);
  constexpr std::string_view kJob = "job/";
  if (!path.starts_with(kJob)) return std::nullopt;
  auto id = path.substr(kJob.size());
  if (id.empty() || id.size() > 64) return std::nullopt;
  for (char c : id) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    if (!ok) return std::nullopt;
  }
  return std::string(id);
}

std::optional<std::string> print_page_for(std::string_view requester_label, std::string_view path,
                                          PrintJobRegistry& registry) {
  if (!requester_label.starts_with(kPrintLabelPrefix)) return std::nullopt;
  auto id = job_id_from_path(path);
  if (!id) return std::nullopt;
  return registry.find(*id);
}

bool print_navigation_allowed(std::string_view url) {
  constexpr std::string_view kPrefix = "mprint://";
  if (!url.starts_with(kPrefix)) return false;
  auto authority = url.substr(kPrefix.size());
  authority = authority.substr(0, authority.find_first_of("/?#"));
  // Exactly the host: user information or a port make it another address.
  return authority == "localhost";
}

std::optional<std::size_t> choose_printer(const std::vector<ListedPrinter>& printers, std::string_view queue,
                                          std::string_view display_name) {
  for (std::size_t i = 0; i < printers.size(); ++i)
    if (printers[i].name == queue) return i;
  std::optional<std::size_t> found;
  for (std::size_t i = 0; i < printers.size(); ++i) {
    if (printers[i].description != display_name) continue;
    // A second printer with the same description makes the choice ambiguous, so none is taken.
    if (found) return std::nullopt;
    found = i;
  }
  return found;
}

}  // namespace kestrim::printing

#pragma once
// Process-wide state of HTML printing: job ids, the registry the "mprint"
// scheme serves pages from, and the print lock that runs jobs one at a time.

#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrim::printing {

inline constexpr std::string_view kPrintScheme = "mprint";
inline constexpr std::string_view kPrintLabelPrefix = "print-";
inline constexpr std::string_view kPrintPageCsp =
    "default-src 'none'; style-src 'unsafe-inline'; font-src data:; img-src data:; base-uri 'none'; form-action 'none'";

// "<wall-clock ns since 1970>-<sequence from 0>".
std::string next_job_id();
std::string job_label(std::string_view job_id);
std::string job_address(std::string_view job_id);

// Both locks are "marked" when a holder ends abnormally (unwinds by an
// exception): what they guard may be half-changed, so later users fail at once.
class PrintJobRegistry {
 public:
  // False when the lock is marked.
  bool store(const std::string& id, std::string html);
  std::optional<std::string> find(const std::string& id);
  bool remove(const std::string& id);
  std::size_t size();

 private:
  std::mutex mutex_;
  bool marked_ = false;
  std::map<std::string, std::string> jobs_;
};

class PrintLock {
 public:
  class Guard {
   public:
    explicit Guard(PrintLock* lock);
    Guard(Guard&& other) noexcept;
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    ~Guard();
    // The holder's print operation outlived its answer: jobs that come now are
    // answered "busy" instead of queueing behind an operation that may never end.
    void set_overdue();

   private:
    PrintLock* lock_;
    int exceptions_;
  };

  // Waits while another job holds the lock; none when the lock is marked or
  // its holder is overdue.
  std::optional<Guard> acquire();

 private:
  std::mutex mutex_;
  std::condition_variable released_;
  bool held_ = false;
  bool overdue_ = false;
  bool marked_ = false;
};

PrintJobRegistry& job_registry();
PrintLock& print_lock();

// The id of a page path "job/<1..64 of [A-Za-z0-9-]>" (leading "/" ignored).
std::optional<std::string> job_id_from_path(std::string_view path);

// The HTML an "mprint" request gets, or none for a 404: only web views whose
// label begins with "print-" may read a registered job's page.
std::optional<std::string> print_page_for(std::string_view requester_label, std::string_view path,
                                          PrintJobRegistry& registry);

// A print system's printer as the print dialog machinery lists it.
struct ListedPrinter {
  std::string name;         // the queue name
  std::string description;  // what the system shows for it
};

// The printer a job for `queue` (display name `display_name`) goes to: the
// one whose name is the queue; only when no printer has that name, the one
// printer whose description is the display name (none when several are).
// A name is never matched against a display name, so a queue whose name
// happens to equal another queue's description is never picked instead.
std::optional<std::size_t> choose_printer(const std::vector<ListedPrinter>& printers, std::string_view queue,
                                          std::string_view display_name);

// Print views may navigate only to mprint://localhost/...
bool print_navigation_allowed(std::string_view url);

}  // namespace kestrim::printing

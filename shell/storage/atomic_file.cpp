#include "storage/atomic_file.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

namespace kestrim {
namespace {

constexpr int kRenameWaitsMs[] = {40, 80, 120, 160, 200};

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Closes now so that a failing close is reported, not lost in the destructor.
  int close() { return ::close(std::exchange(fd_, -1)); }

 private:
  int fd_;
};

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

int fsync_retrying(int fd) {
  int rc;
  do {
    rc = ::fsync(fd);
  } while (rc != 0 && errno == EINTR);
  return rc;
}

// The rename itself lives in the folder's entries; flushing the folder makes
// the new name survive a power cut. The file is already replaced by now, so a
// failure here is not reported: the caller must not treat the new content as
// unwritten.
void flush_directory(const std::filesystem::path& dir) {
  FileDescriptor fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.valid()) fsync_retrying(fd.get());
}

// The process id inside a temporary name of `name`, or none for any other file.
std::optional<long> temporary_pid(std::string_view file, std::string_view name) {
  const std::string prefix = "." + std::string(name) + ".";
  if (!file.starts_with(prefix) || !file.ends_with(".tmp")) return std::nullopt;
  auto digits = file.substr(prefix.size(), file.size() - prefix.size() - 4);
  // A serial after the process id ("<pid>-<n>") belongs to the same writer.
  if (auto dash = digits.find('-'); dash != std::string_view::npos) {
    auto serial = digits.substr(dash + 1);
    if (serial.empty() || serial.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    digits = digits.substr(0, dash);
  }
  if (digits.empty() || digits.size() > 10) return std::nullopt;
  long pid = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    pid = pid * 10 + (c - '0');
  }
  return pid;
}

bool process_alive(long pid) { return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM); }

}  // namespace

void remove_stale_temporaries(const std::filesystem::path& dir, std::string_view name) {
  std::error_code ec;
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    auto pid = temporary_pid(it->path().filename().native(), name);
    // A live writer's file is left alone; ours is about to be replaced anyway.
    if (!pid || *pid == ::getpid() || process_alive(*pid)) continue;
    std::error_code ignored;
    std::filesystem::remove(it->path(), ignored);
  }
}

std::string temporary_name_for(std::string_view name) {
  return "." + std::string(name) + "." + std::to_string(::getpid()) + ".tmp";
}

std::string temporary_name_for(std::string_view name, unsigned long serial) {
  return "." + std::string(name) + "." + std::to_string(::getpid()) + "-" + std::to_string(serial) + ".tmp";
}

namespace {

// Renames the flushed temporary over the destination, retrying, then flushes
// the folder; the temporary is removed when every attempt failed.
std::expected<void, StoreError> rename_into_place(const std::filesystem::path& temporary,
                                                  const std::filesystem::path& dir,
                                                  const std::filesystem::path& destination) {
  int last_error = 0;
  for (int attempt = 0;; ++attempt) {
    if (::rename(temporary.c_str(), destination.c_str()) == 0) {
      flush_directory(dir);
      return {};
    }
    last_error = errno;
    if (attempt == static_cast<int>(std::size(kRenameWaitsMs))) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(kRenameWaitsMs[attempt]));
  }
  ::unlink(temporary.c_str());
  return std::unexpected(StoreError::from_errno(last_error));
}

}  // namespace

std::expected<void, StoreError> commit_temporary(const std::filesystem::path& temporary,
                                                 const std::filesystem::path& dir, std::string_view name) {
  FileDescriptor fd(::open(temporary.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!fd.valid() || fsync_retrying(fd.get()) != 0 || fd.close() != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    return std::unexpected(StoreError::from_errno(error));
  }
  return rename_into_place(temporary, dir, dir / std::string(name));
}

std::expected<void, StoreError> write_file_atomic(const std::filesystem::path& dir, std::string_view name,
                                                  std::string_view bytes) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return std::unexpected(StoreError::io(ec.message()));
  remove_stale_temporaries(dir, name);

  const auto temporary = dir / temporary_name_for(name);
  const auto destination = dir / std::string(name);

  FileDescriptor fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  if (!fd.valid()) return std::unexpected(StoreError::from_errno(errno));
  if (!write_all(fd.get(), bytes) || fsync_retrying(fd.get()) != 0 || fd.close() != 0)
    return std::unexpected(StoreError::from_errno(errno));
  return rename_into_place(temporary, dir, destination);
}

std::expected<std::optional<std::string>, StoreError> read_whole_file(const std::filesystem::path& path) {
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) {
    if (errno == ENOENT) return std::optional<std::string>();
    return std::unexpected(StoreError::from_errno(errno));
  }
  std::string content;
  char buffer[16384];
  for (;;) {
    ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got == 0) return content;
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(StoreError::from_errno(errno));
    }
    content.append(buffer, static_cast<std::size_t>(got));
  }
}

std::expected<void, StoreError> remove_file(const std::filesystem::path& path) {
  if (::unlink(path.c_str()) == 0 || errno == ENOENT) return {};
  return std::unexpected(StoreError::from_errno(errno));
}

}  // namespace kestrim

#include "platform/single_instance.h"

#include <glib-unix.h>
#include <glib.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace kestrim::platform {

struct InstanceGuard::Parts {
  int lock_fd = -1;
  int listen_fd = -1;
  guint watch = 0;
  std::filesystem::path socket_path;
  std::function<void()> on_second_launch;

  ~Parts() {
    if (watch) g_source_remove(watch);
    if (listen_fd >= 0) {
      ::close(listen_fd);
      ::unlink(socket_path.c_str());
    }
    if (lock_fd >= 0) ::close(lock_fd);
  }
};

namespace {

std::string errno_text(const std::string& what) { return what + ": " + std::strerror(errno); }

std::expected<sockaddr_un, std::string> socket_address(const std::filesystem::path& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.native().size() >= sizeof addr.sun_path) return std::unexpected("socket path too long: " + path.string());
  std::memcpy(addr.sun_path, path.c_str(), path.native().size() + 1);
  return addr;
}

// The running instance may hold the lock but not be listening yet, so a
// refused connection is retried for a moment.
std::expected<void, std::string> notify_running(const std::filesystem::path& path) {
  auto addr = socket_address(path);
  if (!addr) return std::unexpected(addr.error());
  for (int attempt = 0; attempt < 50; ++attempt) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::unexpected(errno_text("socket"));
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr) == 0) {
      // The connection itself is the message. Waiting for the running
      // instance to close it means it has taken the hand-over when we end.
      pollfd closed{fd, POLLIN, 0};
      ::poll(&closed, 1, 3000);
      ::close(fd);
      return {};
    }
    ::close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
  }
  return std::unexpected("another instance holds the lock but does not answer on " + path.string());
}

gboolean on_connection(gint fd, GIOCondition, gpointer data) {
  auto* parts = static_cast<InstanceGuard::Parts*>(data);
  int client = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
  if (client >= 0) ::close(client);
  // Any connection is a second launch; closing it tells the new process it may end.
  if (client >= 0 && parts->on_second_launch) parts->on_second_launch();
  return G_SOURCE_CONTINUE;
}

}  // namespace

InstanceGuard::InstanceGuard(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}

InstanceGuard::~InstanceGuard() = default;

void InstanceGuard::listen(std::function<void()> on_second_launch) {
  parts_->on_second_launch = std::move(on_second_launch);
  if (!parts_->watch) parts_->watch = g_unix_fd_add(parts_->listen_fd, G_IO_IN, on_connection, parts_.get());
}

std::expected<std::unique_ptr<InstanceGuard>, std::string> claim_instance(const std::filesystem::path& dir,
                                                                          std::string_view name) {
  auto parts = std::make_unique<InstanceGuard::Parts>();
  auto lock_path = dir / (std::string(name) + ".lock");
  parts->socket_path = dir / (std::string(name) + ".sock");

  parts->lock_fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (parts->lock_fd < 0) return std::unexpected(errno_text("cannot open " + lock_path.string()));
  if (::flock(parts->lock_fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK) return std::unexpected(errno_text("cannot lock " + lock_path.string()));
    auto told = notify_running(parts->socket_path);
    if (!told) return std::unexpected(told.error());
    return nullptr;
  }

  auto addr = socket_address(parts->socket_path);
  if (!addr) return std::unexpected(addr.error());
  // Holding the lock, any socket file left here is from an instance that died.
  ::unlink(parts->socket_path.c_str());
  parts->listen_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (parts->listen_fd < 0) return std::unexpected(errno_text("socket"));
  if (::bind(parts->listen_fd, reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr) != 0)
    return std::unexpected(errno_text("cannot bind " + parts->socket_path.string()));
  ::chmod(parts->socket_path.c_str(), 0600);
  if (::listen(parts->listen_fd, 8) != 0) return std::unexpected(errno_text("listen"));
  return std::unique_ptr<InstanceGuard>(new InstanceGuard(std::move(parts)));
}

std::filesystem::path instance_dir(const std::filesystem::path& fallback) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/') return runtime;
  return fallback;
}

}  // namespace kestrim::platform

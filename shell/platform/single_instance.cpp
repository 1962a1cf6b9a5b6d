#include "platform/single_instance.h"

#include <glib-unix.h>
#include <glib.h>

#include <cerrno>
#include <cstddef>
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
  std::function<void()> on_second_launch;

  ~Parts() {
    if (watch) g_source_remove(watch);
    if (listen_fd >= 0) ::close(listen_fd);
    if (lock_fd >= 0) ::close(lock_fd);
  }
};

namespace {

std::string errno_text(const std::string& what) { return what + ": " + std::strerror(errno); }

// The socket lives in Linux's abstract namespace: no file, so no 108-byte
// path limit (a long data-folder path once made every start fail) and
// nothing left behind by a crash. The name is keyed by the user and the
// lock's folder, so separate data folders never meet.
struct SocketAddress {
  sockaddr_un addr{};
  socklen_t size = 0;
};

SocketAddress socket_address(const std::filesystem::path& dir, std::string_view name) {
  std::string key = std::to_string(::geteuid()) + "\n" + dir.string() + "\n" + std::string(name);
  g_autofree char* digest = g_compute_checksum_for_string(G_CHECKSUM_SHA256, key.c_str(), static_cast<gssize>(key.size()));
  std::string abstract = "kestrim-" + std::to_string(::geteuid()) + "-" + std::string(digest).substr(0, 32);
  SocketAddress out;
  out.addr.sun_family = AF_UNIX;
  // sun_path[0] stays NUL: that byte selects the abstract namespace.
  std::memcpy(out.addr.sun_path + 1, abstract.data(), abstract.size());
  out.size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + abstract.size());
  return out;
}

// Anyone on the machine can reach an abstract socket: only our own user counts.
bool peer_is_us(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::geteuid();
}

// The running instance may hold the lock but not be listening yet, so a
// refused connection is retried for a moment.
std::expected<void, std::string> notify_running(const SocketAddress& addr, const std::filesystem::path& lock_path) {
  for (int attempt = 0; attempt < 50; ++attempt) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::unexpected(errno_text("socket"));
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr.addr), addr.size) == 0 && peer_is_us(fd)) {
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
  return std::unexpected("another instance holds " + lock_path.string() + " but does not answer");
}

gboolean on_connection(gint fd, GIOCondition, gpointer data) {
  auto* parts = static_cast<InstanceGuard::Parts*>(data);
  int client = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
  if (client < 0) return G_SOURCE_CONTINUE;
  bool ours = peer_is_us(client);
  ::close(client);
  // A connection of our user is a second launch; closing it tells the new process it may end.
  if (ours && parts->on_second_launch) parts->on_second_launch();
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
  const SocketAddress addr = socket_address(dir, name);

  parts->lock_fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (parts->lock_fd < 0) return std::unexpected(errno_text("cannot open " + lock_path.string()));
  if (::flock(parts->lock_fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK) return std::unexpected(errno_text("cannot lock " + lock_path.string()));
    auto told = notify_running(addr, lock_path);
    if (!told) return std::unexpected(told.error());
    return nullptr;
  }

  parts->listen_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (parts->listen_fd < 0) return std::unexpected(errno_text("socket"));
  if (::bind(parts->listen_fd, reinterpret_cast<const sockaddr*>(&addr.addr), addr.size) != 0)
    return std::unexpected(errno_text("cannot listen for later launches"));
  if (::listen(parts->listen_fd, 8) != 0) return std::unexpected(errno_text("listen"));
  return std::unique_ptr<InstanceGuard>(new InstanceGuard(std::move(parts)));
}

std::filesystem::path instance_dir(const std::filesystem::path& fallback) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/') return runtime;
  return fallback;
}

}  // namespace kestrim::platform

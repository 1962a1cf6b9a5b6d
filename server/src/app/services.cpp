/*
 * Builds the Services object that the commands work with, and implements the outbox file and the
 * signing key file. open_services works in a fixed order: private folders first, then the
 * database, then the key beside it, and only then the object, so a failure returns a message and
 * no half-filled Services.
 */
#include "app/services.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "core/clock.h"
#include "core/crypto.h"

namespace kestrim::server {

namespace {

std::string errno_text() { return std::strerror(errno); }

// write may take only part of the data, so the loop goes on from where it stopped, and a call
// interrupted by a signal is repeated.
bool write_all(int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

bool Outbox::send(const std::string& channel, const std::string& to, const std::string& kind,
                  const std::string& code) {
  const Json line = {{"at", iso_now()}, {"channel", channel}, {"to", to}, {"kind", kind}, {"code", code}};
  // Keeps threads of this process from mixing their lines, since write_all may need more than one
  // write per message.
  std::lock_guard lock(mutex_);
  const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const bool ok = write_all(fd, line.dump() + "\n");
  ::close(fd);
  return ok;
}

std::expected<std::string, std::string> load_or_create_secret(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) {
    // O_EXCL: two servers starting at once agree on one key.
    const std::string key = hex_encode(random_bytes(32));
    const std::string tmp = path + ".tmp" + std::to_string(::getpid());
    const int w = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (w < 0) return std::unexpected("cannot create " + tmp + ": " + errno_text());
    const bool ok = write_all(w, key) && ::fsync(w) == 0;
    ::close(w);
    // The key is written in full under a private name and then linked into place. link fails if
    // the path exists, so a finished key is never replaced and a reader never sees half of one.
    // EEXIST means another server won, and its key is used.
    if (!ok || ::link(tmp.c_str(), path.c_str()) != 0) {
      const int saved = errno;
      ::unlink(tmp.c_str());
      if (!ok || saved != EEXIST) return std::unexpected("cannot write " + path);
    } else {
      ::unlink(tmp.c_str());
    }
    // Read back from the final path, so the winner and the loser of that race return the same key.
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  }
  if (fd < 0) return std::unexpected("cannot read " + path + ": " + errno_text());
  char buf[256];
  const ssize_t n = ::read(fd, buf, sizeof buf);
  ::close(fd);
  // Also catches a failed read, where n is -1. A key made above is 64 hex characters.
  if (n < 32) return std::unexpected(path + " is too short to be a signing key");
  return std::string(buf, static_cast<std::size_t>(n));
}

std::expected<std::unique_ptr<Services>, std::string> open_services(const Settings& settings) {
  const std::filesystem::path data(settings.data_path);
  std::error_code ec;
  if (data.has_parent_path() && !std::filesystem::exists(data.parent_path())) {
    // Folders made here hold password hashes and the signing key: owner only,
    // each one created so (never readable by others for a moment).
    std::vector<std::filesystem::path> missing;
    // Walks upwards, so the deepest folder is collected first; the loop below goes backwards to
    // make parents before children.
    for (auto p = data.parent_path(); !p.empty() && !std::filesystem::exists(p); p = p.parent_path()) {
      missing.push_back(p);
      if (p == p.parent_path()) break;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
      if (::mkdir(it->c_str(), 0700) != 0 && errno != EEXIST)
        return std::unexpected("cannot create " + it->string() + ": " + errno_text());
      ::chmod(it->c_str(), 0700);
    }
  }
  auto db = Db::open(settings.data_path);
  if (!db) return std::unexpected(db.error());
  auto key = load_or_create_secret((data.parent_path() / "server.secret").string());
  if (!key) return std::unexpected(key.error());
  auto s = std::make_unique<Services>();
  s->settings = settings;
  s->db = std::move(*db);
  s->jwt_key = std::move(*key);
  s->outbox = std::make_unique<Outbox>(settings.outbox_path);
  return s;
}

}  // namespace kestrim::server

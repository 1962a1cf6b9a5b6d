/*
 * Picks the per-user data folder from two environment values and makes it ready on disk. Both
 * steps report failure as text inside std::unexpected, so the caller decides what to do with it.
 */
#include "lib/data_dir.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>

#include "build_config.h"

namespace kestrim {

std::expected<std::filesystem::path, std::string> resolve_data_dir(const char* xdg_data_home, const char* home) {
  if (xdg_data_home && xdg_data_home[0] == '/') return std::filesystem::path(xdg_data_home) / build::kBundleId;
  if (home && home[0] == '/') return std::filesystem::path(home) / ".local" / "share" / build::kBundleId;
  return std::unexpected(std::string("no data directory: neither XDG_DATA_HOME nor HOME is an absolute path"));
}

std::expected<std::filesystem::path, std::string> ensure_data_dir() {
  auto dir = resolve_data_dir(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
  if (!dir) return dir;
  std::error_code ec;
  std::filesystem::create_directories(dir->parent_path(), ec);
  if (ec) return std::unexpected("cannot create " + dir->parent_path().string() + ": " + ec.message());
  // Only this last level gets mode 0700; parents made above take default permissions. EEXIST is
  // accepted, and a folder that already exists keeps its mode.
  if (::mkdir(dir->c_str(), 0700) != 0 && errno != EEXIST)
    return std::unexpected("cannot create " + dir->string() + ": " + std::strerror(errno));
  // A plain file of that name also gives EEXIST and is caught here.
  if (!std::filesystem::is_directory(*dir, ec)) return std::unexpected(dir->string() + " is not a directory");
  return dir;
}

}  // namespace kestrim

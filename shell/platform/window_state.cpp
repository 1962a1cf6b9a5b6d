#include "platform/window_state.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include <fcntl.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

namespace kestrim::platform {
namespace {

using Json = nlohmann::ordered_json;

std::optional<int> int_member(const Json& entry, const char* key) {
  auto it = entry.find(key);
  if (it == entry.end() || !it->is_number_integer()) return std::nullopt;
  auto value = it->get<long long>();
  if (value < -100000 || value > 100000) return std::nullopt;
  return static_cast<int>(value);
}

bool bool_member(const Json& entry, const char* key, bool fallback) {
  auto it = entry.find(key);
  return it != entry.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

std::expected<void, std::string> write_all(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(std::string("write: ") + std::strerror(errno));
    done += static_cast<std::size_t>(n);
  }
  return {};
}

}  // namespace

std::optional<WindowGeometry> parse_window_state(std::string_view text, std::string_view label) {
  Json root = Json::parse(text, nullptr, false);
  if (root.is_discarded() || !root.is_object()) return std::nullopt;
  auto it = root.find(std::string(label));
  if (it == root.end() || !it->is_object()) return std::nullopt;
  const Json& entry = *it;
  auto width = int_member(entry, "width");
  auto height = int_member(entry, "height");
  if (!width || !height) return std::nullopt;
  WindowGeometry geometry;
  geometry.width = std::max(*width, kMinWidth);
  geometry.height = std::max(*height, kMinHeight);
  geometry.x = int_member(entry, "x");
  geometry.y = int_member(entry, "y");
  if (!geometry.x || !geometry.y) geometry.x = geometry.y = std::nullopt;
  geometry.maximized = bool_member(entry, "maximized", false);
  geometry.fullscreen = bool_member(entry, "fullscreen", false);
  geometry.decorated = bool_member(entry, "decorated", true);
  return geometry;
}

std::string merge_window_state(std::string_view existing, std::string_view label, const WindowGeometry& geometry) {
  Json root = Json::parse(existing, nullptr, false);
  if (root.is_discarded() || !root.is_object()) root = Json::object();
  Json entry = Json::object();
  entry["width"] = geometry.width;
  entry["height"] = geometry.height;
  if (geometry.x && geometry.y) {
    entry["x"] = *geometry.x;
    entry["y"] = *geometry.y;
  }
  entry["maximized"] = geometry.maximized;
  entry["fullscreen"] = geometry.fullscreen;
  entry["decorated"] = geometry.decorated;
  root[std::string(label)] = std::move(entry);
  return root.dump(2) + "\n";
}

namespace {

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

std::optional<WindowGeometry> load_window_state(const std::filesystem::path& data_dir, std::string_view label) {
  return parse_window_state(read_text(data_dir / kWindowStateFile), label);
}

std::expected<void, std::string> save_window_state(const std::filesystem::path& data_dir, std::string_view label,
                                                   const WindowGeometry& geometry) {
  auto path = data_dir / kWindowStateFile;
  std::string text = merge_window_state(read_text(path), label, geometry);
  // Written to a temporary file, flushed, then renamed over the old one, so a
  // crash leaves either the old or the new geometry, never half a file.
  auto temp = path;
  temp += ".tmp";
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected("cannot write " + temp.string() + ": " + std::strerror(errno));
  auto written = write_all(fd, text);
  bool synced = written && ::fsync(fd) == 0;
  ::close(fd);
  if (!written || !synced || ::rename(temp.c_str(), path.c_str()) != 0) {
    ::unlink(temp.c_str());
    return std::unexpected("cannot save " + path.string());
  }
  int dir_fd = ::open(data_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd >= 0) {
    ::fsync(dir_fd);
    ::close(dir_fd);
  }
  return {};
}

}  // namespace kestrim::platform

/*
 * Turns window geometry into JSON and back, one object per window label in a shared file. Loading
 * is forgiving: a missing file reads as empty text, fails to parse and yields nullopt, like any
 * entry without a usable size. Saving reads the file again and merges, so the entries of other
 * labels survive.
 */
#include "platform/window_state.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>

#include "storage/atomic_file.h"

namespace kestrim::platform {
namespace {

using Json = nlohmann::ordered_json;

// Absent, fractional and out-of-range values all give nullopt; the range check comes before the
// cast, which could otherwise truncate.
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

}  // namespace

std::optional<WindowGeometry> parse_window_state(std::string_view text, std::string_view label) {
  // With exceptions off, bad JSON comes back as a discarded value, so a damaged file cannot throw
  // here.
  Json root = Json::parse(text, nullptr, false);
  if (root.is_discarded() || !root.is_object()) return std::nullopt;
  auto it = root.find(std::string(label));
  if (it == root.end() || !it->is_object()) return std::nullopt;
  const Json& entry = *it;
  auto width = int_member(entry, "width");
  auto height = int_member(entry, "height");
  if (!width || !height) return std::nullopt;
  WindowGeometry geometry;
  // A saved size below the minimum is raised to it, not rejected.
  geometry.width = std::max(*width, kMinWidth);
  geometry.height = std::max(*height, kMinHeight);
  geometry.x = int_member(entry, "x");
  geometry.y = int_member(entry, "y");
  // A position counts only as a pair: with x = 40 and no valid y, both are dropped.
  if (!geometry.x || !geometry.y) geometry.x = geometry.y = std::nullopt;
  geometry.maximized = bool_member(entry, "maximized", false);
  geometry.fullscreen = bool_member(entry, "fullscreen", false);
  geometry.decorated = bool_member(entry, "decorated", true);
  return geometry;
}

std::string merge_window_state(std::string_view existing, std::string_view label, const WindowGeometry& geometry) {
  Json root = Json::parse(existing, nullptr, false);
  // Unreadable or non-object content is replaced by a fresh object, so a damaged file does not
  // block saving.
  if (root.is_discarded() || !root.is_object()) root = Json::object();
  // The entry is built anew, so a position saved earlier does not linger when the geometry has
  // none.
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
  // The write replaces the whole file, hence the merge with its current text first.
  std::string text = merge_window_state(read_text(data_dir / kWindowStateFile), label, geometry);
  auto written = write_file_atomic(data_dir, kWindowStateFile, text);
  if (!written) return std::unexpected("cannot save " + std::string(kWindowStateFile) + ": " + written.error().text());
  return {};
}

}  // namespace kestrim::platform

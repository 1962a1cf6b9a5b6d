#pragma once
// Saved geometry of the main window in .window-state.json of the data folder:
// size, position, maximised, full screen and decorations, never visibility
// (the window always starts hidden and the shell reveals it).

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kestrim::platform {

inline constexpr std::string_view kWindowStateFile = ".window-state.json";

struct WindowGeometry {
  int width = 1280;
  int height = 800;
  std::optional<int> x;
  std::optional<int> y;
  bool maximized = false;
  bool fullscreen = false;
  bool decorated = true;
};

inline constexpr int kMinWidth = 1024;
inline constexpr int kMinHeight = 640;

// The entry for window `label`; a missing, unreadable or malformed entry
// gives nullopt and the window keeps its defaults. Sizes below the minimum
// are raised to it.
std::optional<WindowGeometry> parse_window_state(std::string_view text, std::string_view label);

// Replaces the entry for `label` in the existing file text (other windows' entries kept).
std::string merge_window_state(std::string_view existing, std::string_view label, const WindowGeometry& geometry);

std::optional<WindowGeometry> load_window_state(const std::filesystem::path& data_dir, std::string_view label);
std::expected<void, std::string> save_window_state(const std::filesystem::path& data_dir, std::string_view label,
                                                   const WindowGeometry& geometry);

}  // namespace kestrim::platform

#pragma once
// Where the per-user files live (device.json, session.bin, .window-state.json).

#include <expected>
#include <filesystem>
#include <string>

namespace kestrim {

// $XDG_DATA_HOME (absolute only, as the XDG rules ask) else $HOME/.local/share,
// joined with the bundle identifier. Pure: the caller passes the variables
// (nullptr when unset).
std::expected<std::filesystem::path, std::string> resolve_data_dir(const char* xdg_data_home, const char* home);

// Resolves from the environment and creates the folder (owner-only) if needed.
std::expected<std::filesystem::path, std::string> ensure_data_dir();

}  // namespace kestrim

#pragma once
// The updater: asks the update server for a newer release, and installs one
// by download, Minisign verification and an atomic replacement of the
// installed program.

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "update/manifest.h"

namespace kestrim::update {

struct UpdaterConfig {
  std::string endpoint;  // with {{target}}, {{arch}} and {{current_version}}
  std::string public_key;
  std::string current_version;
  std::string target = "linux";
  std::string arch;
  std::string ca_file;  // empty: the system's trust store
  std::chrono::milliseconds check_timeout{20000};
  // The installed program; empty means the running executable.
  std::filesystem::path program;
  // Value of the X-Kestrim-Device header, read at every check.
  std::function<std::string()> device_id;
};

// Builds the configuration from the build settings.
UpdaterConfig default_config(std::function<std::string()> device_id);

// The endpoint template with its placeholders filled in.
std::string fill_endpoint(const UpdaterConfig& config);

class Updater {
 public:
  explicit Updater(UpdaterConfig config) : config_(std::move(config)) {}

  // A newer release, nothing (std::nullopt) or the failure's text.
  std::expected<std::optional<Release>, std::string> check() const;

  // Downloads the release beside the installed program, verifies it and
  // renames the new program over the installed one. Returns the installed
  // program's path. Until the rename nothing of the installation is touched.
  std::expected<std::filesystem::path, std::string> install(const Release& release) const;

  const UpdaterConfig& config() const { return config_; }

 private:
  UpdaterConfig config_;
};

// Replaces the running process with `program`, passing on this process's
// arguments. Returns only when that fails, with the reason.
std::string relaunch(const std::filesystem::path& program);

}  // namespace kestrim::update

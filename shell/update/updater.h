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
  // The download: the largest archive taken, an overall deadline and the
  // slowest transfer tolerated (bytes per second, for that long).
  unsigned long long max_download = 512ull << 20;
  std::chrono::milliseconds download_timeout{30 * 60 * 1000};
  long low_speed_bytes = 1024;
  std::chrono::seconds low_speed_time{30};
  // How long the new program may take to answer --version before it is
  // refused.
  std::chrono::milliseconds program_check_timeout{5000};
  // Whether the program's folder takes a new program. When it does not (the
  // program came from a system package), no automatic update is offered:
  // the package manager updates it. Empty: the folder's write permission.
  std::function<bool(const std::filesystem::path& folder)> folder_writable;
};

// Builds the configuration from the build settings.
UpdaterConfig default_config(std::function<std::string()> device_id);

// The endpoint template with its placeholders filled in.
std::string fill_endpoint(const UpdaterConfig& config);

class Updater {
 public:
  explicit Updater(UpdaterConfig config) : config_(std::move(config)) {}

  // A newer release, nothing (std::nullopt) or the failure's text. Nothing,
  // without asking the server, when the program cannot be replaced here.
  std::expected<std::optional<Release>, std::string> check() const;

  // Whether this installation replaces its own program (see folder_writable).
  bool self_updating() const;

  // Downloads the release beside the installed program, verifies it and
  // renames the new program over the installed one. Returns the installed
  // program's path. Until the rename nothing of the installation is touched.
  std::expected<std::filesystem::path, std::string> install(const Release& release) const;

  const UpdaterConfig& config() const { return config_; }

 private:
  UpdaterConfig config_;
};

// Whether `candidate` is a program for this machine that starts: an ELF file
// of the running program's class, byte order and architecture, which answers
// "--version" with "kestrim " and a version, exit status 0, within `limit`.
std::expected<void, std::string> check_program(const std::filesystem::path& candidate, std::chrono::milliseconds limit);

// Replaces the running process with `program`, passing on this process's
// arguments. Returns only when that fails, with the reason.
std::string relaunch(const std::filesystem::path& program);

}  // namespace kestrim::update

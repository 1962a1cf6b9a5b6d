#pragma once
// One running instance per user, without a D-Bus session bus: the first
// process holds an advisory lock and listens on an abstract Unix socket
// named after the user and the lock's folder; a later launch
// finds the lock taken, connects, and ends. The lock dies with its process,
// so a crashed instance never blocks the next start.

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace kestrim::platform {

class InstanceGuard {
 public:
  ~InstanceGuard();
  InstanceGuard(const InstanceGuard&) = delete;
  InstanceGuard& operator=(const InstanceGuard&) = delete;

  // Watches the socket on the main loop; on_second_launch runs there once per later launch.
  void listen(std::function<void()> on_second_launch);

  struct Parts;

 private:
  explicit InstanceGuard(std::unique_ptr<Parts> parts);
  friend std::expected<std::unique_ptr<InstanceGuard>, std::string> claim_instance(const std::filesystem::path&,
                                                                                   std::string_view);
  std::unique_ptr<Parts> parts_;
};

// The primary gets its guard; a later launch tells the running instance and
// gets nullptr (it should then end). An error means neither could be done.
std::expected<std::unique_ptr<InstanceGuard>, std::string> claim_instance(const std::filesystem::path& dir,
                                                                          std::string_view name);

// $XDG_RUNTIME_DIR when it is set and absolute, else fallback (the data folder).
std::filesystem::path instance_dir(const std::filesystem::path& fallback);

}  // namespace kestrim::platform

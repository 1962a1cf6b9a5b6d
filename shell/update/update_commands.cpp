#include "update/update_commands.h"

namespace kestrim::update {

void PendingUpdate::put(std::optional<Release> release) {
  std::lock_guard lock(mutex_);
  release_ = std::move(release);
}

std::optional<Release> PendingUpdate::take() {
  std::lock_guard lock(mutex_);
  return std::exchange(release_, std::nullopt);
}

// A program the system's package manager installed is updated by it (the
// program's folder takes no new program): the UI then points at the package
// update instead of offering a download.
constexpr const char* kPackageManaged = "package_managed";

CommandResult UpdateCommands::check() {
  if (!updater_.self_updating()) {
    pending_.put(std::nullopt);
    return std::unexpected(coded_error(kPackageManaged));
  }
  auto found = updater_.check();
  if (!found) return std::unexpected(coded_error("check_failed", found.error()));
  if (!*found) {
    pending_.put(std::nullopt);
    return Json(nullptr);
  }
  Json result = Json::object();
  result["version"] = (*found)->version;
  result["notes"] = (*found)->notes;
  pending_.put(std::move(*found));
  return result;
}

CommandResult UpdateCommands::install() {
  // The update is consumed even when installing it fails: a retry needs a fresh check.
  auto release = pending_.take();
  if (!updater_.self_updating()) return std::unexpected(coded_error(kPackageManaged));
  if (!release) return std::unexpected(coded_error("no_update"));
  auto program = updater_.install(*release);
  if (!program) return std::unexpected(coded_error("install_failed", program.error()));
  auto relaunched = relauncher_(*program);
  if (!relaunched) return std::unexpected(coded_error("install_failed", relaunched.error()));
  return Json(nullptr);
}

void UpdateCommands::register_into(CommandTable& commands) {
  commands.add("update_check", Command{RunOn::Worker, [this](const Json&) { return check(); }});
  commands.add("update_install", Command{RunOn::Worker, [this](const Json&) { return install(); }});
}

}  // namespace kestrim::update

#pragma once
// update_check and update_install around the PendingUpdate slot.

#include <expected>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "commands/command_table.h"
#include "update/updater.h"

namespace kestrim::update {

// At most one release found by the last successful check; empty at start-up.
class PendingUpdate {
 public:
  void put(std::optional<Release> release);
  // Takes the content out, leaving the slot empty.
  std::optional<Release> take();

 private:
  std::mutex mutex_;
  std::optional<Release> release_;
};

// Starts the installed program in place of this process; returns only on
// failure (tests may return success to observe it instead).
using Relauncher = std::function<std::expected<void, std::string>(const std::filesystem::path& program)>;

class UpdateCommands {
 public:
  UpdateCommands(Updater updater, Relauncher relauncher)
      : updater_(std::move(updater)), relauncher_(std::move(relauncher)) {}

  CommandResult check();
  CommandResult install();

  // Registers both as worker commands; the object must outlive the table.
  void register_into(CommandTable& commands);

 private:
  Updater updater_;
  Relauncher relauncher_;
  PendingUpdate pending_;
};

}  // namespace kestrim::update

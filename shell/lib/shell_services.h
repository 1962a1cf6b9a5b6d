#pragma once
// What the concerns of the shell offer each other, filled in at start-up.
// Each concern installs itself with an install_*_module function (declared in
// its own folder) that registers its commands and fills its members here.

#include <filesystem>
#include <functional>
#include <string>

#include "commands/command_table.h"

namespace kestrim {

struct ShellServices {
  std::filesystem::path data_dir;

  // Device identity and settings (device module).
  std::function<std::string()> device_id_hash;
  std::function<bool()> sign_out_on_close;

  // Session vault (vault module): clears the stored session, result ignored.
  std::function<void()> clear_session;

  // Ends the application the normal way (window state saved, sign-out on
  // close applied, on the main thread) and then starts `program` in place of
  // this process. Safe from any thread; returns at once.
  std::function<void(std::filesystem::path program)> relaunch_into;
};

}  // namespace kestrim

/*
 * Builds the app_info answer from build constants and the shell state; the handler holds that
 * state by reference, so each call reports the bundle value of that moment.
 */
#include "commands/app_info.h"

#include "build_config.h"

namespace kestrim {

Json app_info(const ShellState& state) {
  Json info = Json::object();
  info["shell_version"] = build::kVersion;
  info["shell_level"] = 1;
  info["os"] = "linux";
  info["arch"] = build::kArch;
  info["bundle"] = state.bundle;
  info["debug"] = build::kDebug;
  return info;
}

void install_app_info(CommandTable& commands, const ShellState& state) {
  commands.add("app_info", Command{RunOn::Main, [&state](const Json&) -> CommandResult { return app_info(state); }});
}

}  // namespace kestrim

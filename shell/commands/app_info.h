#pragma once
#include "commands/command_table.h"
#include "lib/shell_state.h"

namespace kestrim {

// AppInfo in its fixed member order: shell_version, shell_level, os, arch, bundle, debug.
Json app_info(const ShellState& state);

// Registers app_info (main thread); state must outlive the table.
void install_app_info(CommandTable& commands, const ShellState& state);

}  // namespace kestrim

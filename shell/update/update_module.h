#pragma once
#include "lib/shell_services.h"

namespace kestrim {
// Registers update_check and update_install (the PendingUpdate slot lives here).
void install_update_module(ShellServices& services, CommandTable& commands);
}  // namespace kestrim

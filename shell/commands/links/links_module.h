#pragma once
#include "lib/shell_services.h"

namespace kestrim {
// Registers open_external.
void install_links_module(ShellServices& services, CommandTable& commands);
}  // namespace kestrim

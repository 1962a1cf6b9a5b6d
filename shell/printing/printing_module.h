#pragma once
#include "lib/shell_services.h"

namespace kestrim {
// Registers printer_list, kick_drawer and print_html_driver, and the "mprint"
// scheme on the default WebKit web context. Called on the main thread after
// GTK is initialised and before the main window is built.
void install_printing_module(ShellServices& services, CommandTable& commands);
}  // namespace kestrim

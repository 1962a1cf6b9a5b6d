#pragma once
#include "lib/shell_services.h"

namespace kestrim {
// Registers printer_list, kick_drawer and print_html_driver, and the "mprint"
// scheme on the default WebKit web context. Called on the main thread after
// GTK is initialised and before the main window is built.
void install_printing_module(ShellServices& services, CommandTable& commands);

// The main page has loaded: the print view for the first receipt is started
// now rather than later. Main thread.
void printing_main_page_loaded();
}  // namespace kestrim

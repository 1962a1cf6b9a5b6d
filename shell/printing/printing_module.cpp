/*
 * Sets up printing with the default tools and time limits, and passes on the news that the main
 * page has loaded.
 */
#include "printing/printing_module.h"

#include "printing/driver/print_driver.h"
#include "printing/printing_commands.h"

namespace kestrim {

void install_printing_module(ShellServices&, CommandTable& commands) {
  printing::register_print_scheme();
  printing::add_printing_commands(commands, printing::SpoolerTools{}, printing::DriverTimings{});
}

void printing_main_page_loaded() { printing::warm_print_view_soon(); }

}  // namespace kestrim

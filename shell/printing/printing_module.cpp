#include "printing/printing_module.h"

#include "printing/driver/print_driver.h"
#include "printing/printing_commands.h"

namespace kestrim {

void install_printing_module(ShellServices&, CommandTable& commands) {
  printing::register_print_scheme();
  printing::add_printing_commands(commands, printing::SpoolerTools{}, printing::DriverTimings{});
}

}  // namespace kestrim

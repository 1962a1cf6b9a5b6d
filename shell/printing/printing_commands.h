#pragma once
// The bridge commands of printing, with the tools and time limits they use,
// so tests can run them against a private scheduler with short limits.

#include "commands/command_table.h"
#include "printing/driver/print_driver.h"
#include "printing/spooler.h"

namespace kestrim::printing {

// Adds printer_list, kick_drawer and print_html_driver (all worker commands).
void add_printing_commands(CommandTable& commands, const SpoolerTools& tools, const DriverTimings& timings);

}  // namespace kestrim::printing

/*
 * Connects the bridge's printing commands to the code that does the work. Each handler decodes its
 * JSON arguments, stops at the first one that is wrong, calls the operation and turns its outcome
 * into JSON. Raw printing errors become a plain string, while HTML printing errors become an
 * object made by to_json. A command with nothing to return answers null.
 */
#include "printing/printing_commands.h"

#include "printing/drawer.h"
#include "printing/printer_discovery.h"

namespace kestrim::printing {
namespace {

CommandResult printer_list(const SpoolerTools& tools) {
  auto printers = discover_printers(tools);
  if (!printers) return std::unexpected(Json(error_text(printers.error())));
  return to_json(*printers);
}

CommandResult kick(const Json& args, const SpoolerTools& tools) {
  constexpr std::string_view kName = "kick_drawer";
  auto printer = arg_string(args, kName, "printer");
  if (!printer) return std::unexpected(printer.error());
  auto pin = arg_string(args, kName, "pin");
  if (!pin) return std::unexpected(pin.error());
  // Checked before the drawer is touched, so the choice below can treat everything but pin2 as
  // pin5.
  if (*pin != "pin2" && *pin != "pin5")
    return std::unexpected(decode_error(kName, "pin", "unknown variant `" + *pin + "`, expected `pin2` or `pin5`"));
  auto kicked = kick_drawer(tools, *printer, *pin == "pin2" ? DrawerPin::Pin2 : DrawerPin::Pin5, temp_dir());
  if (!kicked) return std::unexpected(Json(error_text(kicked.error())));
  return Json(nullptr);
}

CommandResult print_html_driver(const Json& args, const SpoolerTools& tools, const DriverTimings& timings) {
  constexpr std::string_view kName = "print_html_driver";
  auto html = arg_string(args, kName, "html");
  if (!html) return std::unexpected(html.error());
  auto paper_json = arg_any(args, kName, "paper");
  if (!paper_json) return std::unexpected(paper_json.error());
  auto paper = paper_from_json(*paper_json, kName);
  if (!paper) return std::unexpected(paper.error());
  auto printer = arg_string(args, kName, "printer");
  if (!printer) return std::unexpected(printer.error());
  // The page is moved, not copied, as it can be large; html must not be read after this.
  auto printed = print_html(std::move(*html), *paper, *printer, tools, timings);
  if (!printed) return std::unexpected(to_json(printed.error()));
  return Json(nullptr);
}

}  // namespace

// The handlers run long after this call has returned, so they capture tools and timings by value.
void add_printing_commands(CommandTable& commands, const SpoolerTools& tools, const DriverTimings& timings) {
  commands.add("printer_list", Command{RunOn::Worker, [tools](const Json&) { return printer_list(tools); }});
  commands.add("kick_drawer", Command{RunOn::Worker, [tools](const Json& args) { return kick(args, tools); }});
  commands.add("print_html_driver", Command{RunOn::Worker, [tools, timings](const Json& args) {
                                              return print_html_driver(args, tools, timings);
                                            }});
}

}  // namespace kestrim::printing

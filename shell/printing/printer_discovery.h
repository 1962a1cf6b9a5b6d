#pragma once
// printer_list: four lpstat runs (queues, device URIs, default, long status)
// combined into one record per queue, in the order the queue list gives.

#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "commands/command_table.h"
#include "printing/spooler.h"

namespace kestrim::printing {

struct PrinterInfo {
  std::string name;
  std::string driver;
  std::string display_name;
  std::string port;
  bool is_default = false;
};

using NamedText = std::pair<std::string, std::string>;  // queue name, value

// Parsers of the four runs' standard output (already decoded as UTF-8).
std::vector<std::string> parse_queue_list(std::string_view out);
std::vector<NamedText> parse_device_uris(std::string_view out);
std::string parse_default(std::string_view out);
std::vector<NamedText> parse_descriptions(std::string_view out);

std::vector<PrinterInfo> combine_printers(const std::vector<std::string>& queues, const std::vector<NamedText>& devices,
                                          const std::string& default_name, const std::vector<NamedText>& descriptions);

std::expected<std::vector<PrinterInfo>, RawPrintError> discover_printers(const SpoolerTools& tools);

// Whether `lpstat -a` says queue is "not accepting requests". GTK's print back
// end reports a job the scheduler refused as printed, so HTML printing asks
// first. A tool that cannot run is a Spooler error.
bool parse_not_accepting(std::string_view out, std::string_view queue);
std::expected<bool, RawPrintError> queue_refuses_jobs(const SpoolerTools& tools, const std::string& queue);

Json to_json(const PrinterInfo& printer);
Json to_json(const std::vector<PrinterInfo>& printers);

}  // namespace kestrim::printing

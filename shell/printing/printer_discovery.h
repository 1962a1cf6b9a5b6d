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

Json to_json(const PrinterInfo& printer);
Json to_json(const std::vector<PrinterInfo>& printers);

}  // namespace kestrim::printing

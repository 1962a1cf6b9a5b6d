/*
 * Runs lpstat and turns its text into printer records, and asks it whether a queue takes jobs.
 * discover_printers starts four runs, decodes their output and hands each to its own parser;
 * combine_printers then joins the results by exact queue name. The queue list decides which
 * printers exist, so a device or description for a queue outside it is dropped. The parsers skip
 * lines they do not recognise instead of failing, and only a failed tool run becomes an error.
 */
#include "printing/printer_discovery.h"

#include <future>

#include "printing/text.h"
#include "printing/tool_runner.h"

namespace kestrim::printing {
namespace {

// Passes each line without its newline. A newline at the very end adds no empty line, but a blank
// line in between is passed on: "a\n\nb" gives "a", "" and "b".
template <typename Fn>
void for_each_line(std::string_view out, Fn fn) {
  while (!out.empty()) {
    auto end = out.find('\n');
    fn(out.substr(0, end));
    if (end == std::string_view::npos) return;
    out.remove_prefix(end + 1);
  }
}

// The first match wins when a name occurs twice. The pointer refers into pairs and is valid only
// as long as that vector is unchanged.
const std::string* first_value(const std::vector<NamedText>& pairs, const std::string& name) {
  for (const auto& [queue, value] : pairs) {
    if (queue == name) return &value;
  }
  return nullptr;
}

}  // namespace

std::string error_text(const RawPrintError& error) {
  if (std::holds_alternative<PrinterNotFound>(error)) return "printer_not_found";
  if (auto* refused = std::get_if<RawRefused>(&error)) return "raw_refused: " + refused->text;
  return "spooler: " + std::get<Spooler>(error).text;
}

std::vector<std::string> parse_queue_list(std::string_view out) {
  std::vector<std::string> queues;
  for_each_line(out, [&](std::string_view line) {
    auto name = trim(line);
    if (!name.empty()) queues.emplace_back(name);
  });
  return queues;
}

std::vector<NamedText> parse_device_uris(std::string_view out) {
  constexpr std::string_view kPrefix = "device for ";
  std::vector<NamedText> devices;
  for_each_line(out, [&](std::string_view line) {
    if (line.size() < 11 || !line.starts_with(kPrefix)) return;
    auto rest = line.substr(kPrefix.size());
    auto colon = rest.find(": ");
    if (colon == std::string_view::npos) return;
    devices.emplace_back(std::string(trim(rest.substr(0, colon))), std::string(trim(rest.substr(colon + 2))));
  });
  return devices;
}

// Takes what follows the first ": ", whatever the words before it. Text without that mark gives an
// empty name, which combine_printers reads as no default printer.
std::string parse_default(std::string_view out) {
  auto colon = out.find(": ");
  if (colon == std::string_view::npos) return {};
  return std::string(trim(out.substr(colon + 2)));
}

std::vector<NamedText> parse_descriptions(std::string_view out) {
  constexpr std::string_view kPrinter = "printer ";
  constexpr std::string_view kDescription = "Description:";
  std::vector<NamedText> descriptions;
  std::string current;
  bool has_current = false;
  for_each_line(out, [&](std::string_view line) {
    // A "printer " line at the very start opens a new block, and later description lines belong to
    // that queue. A line without a name closes the block, so its description is not credited to
    // the queue before.
    if (line.starts_with(kPrinter)) {
      auto word = first_word(line.substr(kPrinter.size()));
      has_current = !word.empty();
      current = std::string(word);
      return;
    }
    auto rest = trim_start(line);
    if (!has_current || !rest.starts_with(kDescription)) return;
    descriptions.emplace_back(current, std::string(trim(rest.substr(kDescription.size()))));
  });
  return descriptions;
}

std::vector<PrinterInfo> combine_printers(const std::vector<std::string>& queues, const std::vector<NamedText>& devices,
                                          const std::string& default_name, const std::vector<NamedText>& descriptions) {
  std::vector<PrinterInfo> printers;
  for (const auto& name : queues) {
    PrinterInfo info;
    info.name = name;
    const auto* description = first_value(descriptions, name);
    // Only a missing description falls back to the queue name; one that is present but empty stays
    // empty.
    info.display_name = description ? *description : name;
    const auto* uri = first_value(devices, name);
    info.port = uri ? *uri : "";
    info.is_default = !default_name.empty() && name == default_name;
    printers.push_back(std::move(info));
  }
  return printers;
}

std::expected<std::vector<PrinterInfo>, RawPrintError> discover_printers(const SpoolerTools& tools) {
  std::string outputs[4];
  const std::vector<std::string> runs[4] = {{"-e"}, {"-v"}, {"-d"}, {"-l", "-p"}};
  // The four runs are independent: side by side they take as long as the
  // slowest instead of the sum, which a receipt waits for. A failure still
  // reports the first failing run in this order.
  std::future<ToolResult> started[4];
  // The tasks refer to runs and tools instead of copying them, which holds because every future is
  // waited for before this function returns.
  for (int k = 0; k < 4; ++k)
    started[k] = std::async(std::launch::async, [&tools, &args = runs[k]] { return run_tool(tools.lpstat, args, tools.limit); });
  ToolResult results[4] = {started[0].get(), started[1].get(), started[2].get(), started[3].get()};
  for (int k = 0; k < 4; ++k) {
    if (!results[k]) return std::unexpected(Spooler{results[k].error()});
    outputs[k] = utf8_lossy(results[k]->out);
  }
  return combine_printers(parse_queue_list(outputs[0]), parse_device_uris(outputs[1]), parse_default(outputs[2]),
                          parse_descriptions(outputs[3]));
}

bool parse_not_accepting(std::string_view out, std::string_view queue) {
  bool refused = false;
  // The blank after the name keeps queue "Kitchen" from matching a line about "Kitchen2".
  std::string prefix = std::string(queue) + " not accepting requests";
  for_each_line(out, [&](std::string_view line) { refused = refused || line.starts_with(prefix); });
  return refused;
}

std::expected<bool, RawPrintError> queue_refuses_jobs(const SpoolerTools& tools, const std::string& queue) {
  auto run = run_tool(tools.lpstat, {"-a"}, tools.limit);
  if (!run) return std::unexpected(Spooler{run.error()});
  return parse_not_accepting(utf8_lossy(run->out), queue);
}

Json to_json(const PrinterInfo& printer) {
  Json json = Json::object();
  json["name"] = printer.name;
  json["driver"] = printer.driver;
  json["display_name"] = printer.display_name;
  json["port"] = printer.port;
  json["is_default"] = printer.is_default;
  return json;
}

Json to_json(const std::vector<PrinterInfo>& printers) {
  Json list = Json::array();
  for (const auto& printer : printers) list.push_back(to_json(printer));
  return list;
}

}  // namespace kestrim::printing

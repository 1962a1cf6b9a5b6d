#pragma once
// The command table of the bridge: name -> where it runs and what it does.
// Results and errors are JSON values; an error is a JSON string or a CodedError
// object ({code, detail?}) and reaches the page unchanged.

#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace kestrim {

// Ordered so that serialised objects keep the member order the UI and the
// stored files rely on (AppInfo, device.json).
using Json = nlohmann::ordered_json;

using CommandResult = std::expected<Json, Json>;

enum class RunOn { Main, Worker };

struct Command {
  RunOn run_on = RunOn::Worker;
  // Worker handlers may block (files, Secret Service, lp, HTTP); main-thread
  // handlers must only read memory.
  std::function<CommandResult(const Json& args)> handler;
};

class CommandTable {
 public:
  void add(std::string name, Command command);
  const Command* find(std::string_view name) const;
  std::size_t size() const { return commands_.size(); }

 private:
  std::map<std::string, Command, std::less<>> commands_;
};

// A CodedError value; `detail` is left out entirely when empty.
Json coded_error(std::string_view code, std::optional<std::string> detail = std::nullopt);

// Argument decoding by member name. A missing or mistyped member gives the
// rejection string naming the argument, the command and the problem.
std::expected<std::string, Json> arg_string(const Json& args, std::string_view command, std::string_view name);
std::expected<Json, Json> arg_object(const Json& args, std::string_view command, std::string_view name);
std::expected<Json, Json> arg_any(const Json& args, std::string_view command, std::string_view name);
Json decode_error(std::string_view command, std::string_view name, std::string_view problem);

}  // namespace kestrim

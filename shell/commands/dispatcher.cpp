#include "commands/dispatcher.h"

#include <exception>
#include <memory>
#include <vector>

#include "lib/main_thread.h"

namespace kestrim {

std::string error_envelope(const Json& error) {
  Json envelope = Json::object();
  envelope["error"] = error;
  return envelope.dump();
}

std::string run_to_envelope(const Command& command, std::string_view name, const Json& args) {
  try {
    CommandResult result = command.handler(args);
    Json envelope = Json::object();
    if (result)
      envelope["ok"] = std::move(*result);
    else
      envelope["error"] = std::move(result.error());
    // Serialising here keeps a value that cannot be written (invalid UTF-8)
    // inside the try, so it too ends as a rejection.
    return envelope.dump();
  } catch (const std::exception& e) {
    return error_envelope(Json(std::string(e.what())));
  } catch (...) {
    return error_envelope(Json("command `" + std::string(name) + "` failed with an unknown error"));
  }
}

bool message_within_limits(std::string_view message, const MessageLimits& limits) {
  if (message.size() > limits.max_bytes) return false;
  // Members seen so far at each open level; a separator adds one.
  std::vector<std::size_t> members;
  members.reserve(limits.max_depth + 1);
  std::size_t total = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < message.size(); ++i) {
    char c = message[i];
    if (in_string) {
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
      continue;
    }
    switch (c) {
      case '"': in_string = true; break;
      case '{':
      case '[':
        if (members.size() == limits.max_depth) return false;
        members.push_back(1);
        break;
      case '}':
      case ']':
        if (!members.empty()) members.pop_back();
        break;
      case ',':
        if (!members.empty() && (++members.back() > limits.max_members || ++total > limits.max_total)) return false;
        break;
      default: break;
    }
  }
  return true;
}

// A command name is echoed in the rejection only while it is short: a
// page could otherwise make the shell copy megabytes back to it.
std::string unknown_command_text(std::string_view name) {
  constexpr std::size_t kEchoMax = 64;
  if (name.size() > kEchoMax) return "unknown command (name of " + std::to_string(name.size()) + " bytes)";
  return "unknown command `" + std::string(name) + "`";
}

void Dispatcher::dispatch(std::string_view name, const Json& args, ReplyFn reply) const {
  const Command* command = table_.find(name);
  if (!command) {
    reply(error_envelope(Json(unknown_command_text(name))));
    return;
  }
  // "none" arguments may be left out entirely; anything else must be an object.
  Json decoded = args.is_null() ? Json::object() : args;
  if (!decoded.is_object()) {
    reply(error_envelope(Json("invalid args for command `" + std::string(name) + "`: expected an object, got " +
                              decoded.type_name())));
    return;
  }
  if (command->run_on == RunOn::Main) {
    reply(run_to_envelope(*command, name, decoded));
    return;
  }
  // The table outlives every call (it is built once at start-up), so the
  // worker may hold the command by pointer.
  run_on_worker([command, name = std::string(name), decoded = std::move(decoded), reply = std::move(reply)]() mutable {
    auto envelope = std::make_shared<std::string>(run_to_envelope(*command, name, decoded));
    dispatch_to_main([reply = std::move(reply), envelope] { reply(std::move(*envelope)); });
  });
}

void Dispatcher::dispatch_message(std::string_view message, ReplyFn reply) const {
  if (!message_within_limits(message)) {
    reply(error_envelope(Json("malformed bridge message")));
    return;
  }
  Json parsed = Json::parse(message, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object() || !parsed.contains("cmd") || !parsed["cmd"].is_string()) {
    reply(error_envelope(Json("malformed bridge message")));
    return;
  }
  auto args = parsed.find("args");
  dispatch(parsed["cmd"].get<std::string>(), args == parsed.end() ? Json() : std::move(*args), std::move(reply));
}

}  // namespace kestrim

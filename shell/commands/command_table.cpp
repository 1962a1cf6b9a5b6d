/*
 * Keeps the bridge's commands by name and decodes their arguments. arg_string and arg_object build
 * on arg_any, which settles presence, and add their own type check. Failures share the text made
 * by decode_error, so a handler can return them as they are.
 */
#include "commands/command_table.h"


namespace kestrim {

// Adding a name a second time replaces the earlier command.
void CommandTable::add(std::string name, Command command) { commands_[std::move(name)] = std::move(command); }

const Command* CommandTable::find(std::string_view name) const {
  auto it = commands_.find(name);
  return it == commands_.end() ? nullptr : &it->second;
}

Json coded_error(std::string_view code, std::optional<std::string> detail) {
  Json error = Json::object();
  error["code"] = std::string(code);
  if (detail) error["detail"] = *detail;
  return error;
}

Json decode_error(std::string_view command, std::string_view name, std::string_view problem) {
  return Json("invalid args `" + std::string(name) + "` for command `" + std::string(command) + "`: " + std::string(problem));
}

std::expected<Json, Json> arg_any(const Json& args, std::string_view command, std::string_view name) {
  // A member that is present but null passes here; arg_string then refuses it with "expected a
  // string, got null".
  if (!args.is_object() || !args.contains(name)) return std::unexpected(decode_error(command, name, "missing field"));
  return args.at(std::string(name));
}

std::expected<std::string, Json> arg_string(const Json& args, std::string_view command, std::string_view name) {
  auto value = arg_any(args, command, name);
  if (!value) return std::unexpected(value.error());
  if (!value->is_string())
    return std::unexpected(decode_error(command, name, std::string("expected a string, got ") + value->type_name()));
  return value->get<std::string>();
}

std::expected<Json, Json> arg_object(const Json& args, std::string_view command, std::string_view name) {
  auto value = arg_any(args, command, name);
  if (!value) return std::unexpected(value.error());
  if (!value->is_object())
    return std::unexpected(decode_error(command, name, std::string("expected an object, got ") + value->type_name()));
  return value;
}

}  // namespace kestrim

#pragma once
// Runs one bridge call against the command table and produces its reply
// envelope: {"ok":value} or {"error":value}, compact JSON text. The page's
// invoke resolves with value or rejects with value unchanged.

#include <functional>
#include <string>
#include <string_view>

#include "commands/command_table.h"

namespace kestrim {

// Called exactly once, on the main thread, with the envelope text.
using ReplyFn = std::function<void(std::string envelope)>;

class Dispatcher {
 public:
  explicit Dispatcher(const CommandTable& table) : table_(table) {}

  // Main-thread commands answer before this returns; worker commands run on
  // the worker pool and their reply is posted back to the main thread.
  void dispatch(std::string_view command, const Json& args, ReplyFn reply) const;

  // The bridge's message: {"cmd": name, "args": object?} as JSON text.
  void dispatch_message(std::string_view message, ReplyFn reply) const;

 private:
  const CommandTable& table_;
};

// Bounds a bridge message must keep before it is parsed into a tree: a deep
// nesting would overflow the stack when the tree is copied or freed, and
// many members of one object make the ordered JSON type quadratic. The size
// leaves room for the largest printable page (6 MiB of HTML, escaped).
struct MessageLimits {
  std::size_t max_bytes = 64u << 20;
  std::size_t max_depth = 32;
  std::size_t max_members = 256;      // per object or array
  std::size_t max_total = 10000;      // in the whole message
};

// Whether `message` keeps the limits: one linear pass over the text that
// counts nesting and members outside strings. Text that is no JSON at all
// may pass; the parser refuses it afterwards.
bool message_within_limits(std::string_view message, const MessageLimits& limits = {});

// Runs a handler and serialises its outcome; any exception becomes one
// rejection carrying its text.
std::string run_to_envelope(const Command& command, std::string_view name, const Json& args);

std::string error_envelope(const Json& error);

}  // namespace kestrim

#pragma once
// Runs a command-line tool the way the spooler tools are run: argv only (no
// shell), LANG=C on top of our environment, empty standard input, standard
// output and error captured, and a time limit after which the tool is killed.
// The tools always speak untranslated English (C locale), whatever ours is.

#include <chrono>
#include <expected>
#include <string>
#include <vector>

namespace kestrim::printing {

struct ToolRun {
  bool success = false;  // exited with status 0
  std::string out;
  std::string err;
};

// The text of the failure when the tool could not be started (the system's
// description) or did not end within the limit ("timeout").
using ToolResult = std::expected<ToolRun, std::string>;

inline constexpr const char* kToolTimeoutText = "timeout";

// `base` without any locale variable, plus LANG=C and LC_ALL=C.
std::vector<std::string> tool_environment(char** base);

ToolResult run_tool(const std::string& path, const std::vector<std::string>& args, std::chrono::milliseconds limit);

}  // namespace kestrim::printing

#pragma once
// The values the probe's write loop stores, recognisable whole: a reader can
// tell a complete value of round i from anything torn or mixed.

#include <cstdlib>
#include <optional>
#include <string>

namespace kestrim::testing {

inline std::string session_value(long round) {
  std::string value = "session-" + std::to_string(round) + "-";
  value.resize(4096, static_cast<char>('a' + round % 26));
  return value;
}

inline std::string printer_name(long round) { return "printer-" + std::to_string(round); }

// The round of a complete value, or no value for anything else.
inline std::optional<long> round_of_session(const std::string& value) {
  if (value.rfind("session-", 0) != 0) return std::nullopt;
  const long round = std::strtol(value.c_str() + 8, nullptr, 10);
  if (value != session_value(round)) return std::nullopt;
  return round;
}

inline std::optional<long> round_of_printer(const std::string& name) {
  if (name.rfind("printer-", 0) != 0) return std::nullopt;
  const long round = std::strtol(name.c_str() + 8, nullptr, 10);
  if (name != printer_name(round)) return std::nullopt;
  return round;
}

}  // namespace kestrim::testing

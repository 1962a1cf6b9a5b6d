#pragma once
// Text helpers shared by the request readers.

#include <string>
#include <string_view>

namespace kestrim::server {

// The text without leading and trailing spaces, tabs and line breaks.
inline std::string trim(std::string_view s) {
  const auto a = s.find_first_not_of(" \t\r\n");
  if (a == std::string_view::npos) return "";
  return std::string(s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1));
}

}  // namespace kestrim::server

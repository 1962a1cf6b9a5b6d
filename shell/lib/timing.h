#pragma once
// The diagnostic lines the shell writes to standard error (it keeps no log file).

#include <chrono>
#include <string>
#include <string_view>

namespace kestrim {

// "[timing] page_loaded_ms=N\n", N the whole milliseconds from started to now, truncated.
std::string timing_line(std::chrono::steady_clock::time_point started, std::chrono::steady_clock::time_point now);

// "[nav] blocked SCHEME\n": the scheme only, so no address ever reaches the terminal.
std::string nav_blocked_line(std::string_view scheme);

}  // namespace kestrim

/*
 * Builds newline-terminated diagnostic lines as strings and leaves writing them to the caller; a
 * wait of 1999.9 ms, for instance, prints as 1999.
 */
#include "lib/timing.h"

namespace kestrim {

std::string timing_line(std::chrono::steady_clock::time_point started, std::chrono::steady_clock::time_point now) {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - started).count();
  return "[timing] page_loaded_ms=" + std::to_string(ms) + "\n";
}

std::string nav_blocked_line(std::string_view scheme) { return "[nav] blocked " + std::string(scheme) + "\n"; }

}  // namespace kestrim

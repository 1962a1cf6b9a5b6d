#pragma once
// State fixed at start-up and read by app_info and the page-load hook.

#include <chrono>
#include <string>

namespace kestrim {

struct ShellState {
  // Reported as `bundle` by app_info; this shell is always the factory build.
  std::string bundle = "factory";
  // Taken as the very first action of start-up; base of the timing line.
  std::chrono::steady_clock::time_point started;
};

}  // namespace kestrim

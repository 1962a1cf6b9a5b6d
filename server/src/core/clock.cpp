/*
 * Reads the system clock and formats instants as text through gmtime_r, so the host's own time
 * zone has no effect on any result. Each call fills its own tm and buffer, so threads share no
 * state here.
 */
#include "core/clock.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace kestrim::server {

std::int64_t now_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string iso_now() {
  const auto now = std::chrono::system_clock::now();
  // Seconds and milliseconds come from this one reading, so they cannot disagree at the edge of a
  // second.
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  const std::time_t secs = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
  gmtime_r(&secs, &tm);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms % 1000));
  return buf;
}

std::string iso_from_seconds(std::int64_t seconds) {
  const std::time_t secs = static_cast<std::time_t>(seconds);
  std::tm tm{};
  gmtime_r(&secs, &tm);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

// Shifts the instant by three hours and reads the date as if it were UTC: 21:30Z on 31 December
// gives 1 January.
std::string amman_date(std::int64_t seconds) {
  // Jordan has kept UTC+3 all year since 2022.
  const std::time_t secs = static_cast<std::time_t>(seconds + 3 * 3600);
  std::tm tm{};
  gmtime_r(&secs, &tm);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  return buf;
}

}  // namespace kestrim::server

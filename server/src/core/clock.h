#pragma once
// Wall-clock helpers: seconds since the epoch and ISO 8601 UTC texts.

#include <cstdint>
#include <string>

namespace kestrim::server {

std::int64_t now_seconds();
// "2026-12-31T05:55:43.123Z" for the current instant.
std::string iso_now();
std::string iso_from_seconds(std::int64_t seconds);
// The business date "YYYY-MM-DD" of an instant in Asia/Amman.
std::string amman_date(std::int64_t seconds);

}  // namespace kestrim::server

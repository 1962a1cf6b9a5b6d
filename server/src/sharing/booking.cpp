/*
 * Works on plain numbers: clock texts become minutes after midnight and dates become day counts,
 * so hours, the grid and overlaps are simple integer comparisons. A caller parses the date, takes
 * its weekday, reads that day's hours and then tests a start against them and the busy intervals.
 * Nothing here keeps state or reads the clock.
 */
#include "sharing/booking.h"

#include <cstdio>

namespace kestrim::server::booking {

std::optional<int> parse_clock(const std::string& t) {
  if (t.size() != 5 || t[2] != ':') return std::nullopt;
  for (int i : {0, 1, 3, 4})
    if (t[i] < '0' || t[i] > '9') return std::nullopt;
  const int h = (t[0] - '0') * 10 + (t[1] - '0');
  const int m = (t[3] - '0') * 10 + (t[4] - '0');
  if (h > 23 || m > 59) return std::nullopt;
  return h * 60 + m;
}

std::string clock_text(int minutes) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d:%02d", (minutes / 60) % 24, minutes % 60);
  return buf;
}

std::optional<long> parse_date(const std::string& t) {
  if (t.size() != 10 || t[4] != '-' || t[7] != '-') return std::nullopt;
  for (int i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (t[i] < '0' || t[i] > '9') return std::nullopt;
  const int y = std::stoi(t.substr(0, 4)), m = std::stoi(t.substr(5, 2)), d = std::stoi(t.substr(8, 2));
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  if (y < 1970 || m < 1 || m > 12 || d < 1 || d > kDays[m - 1] + (m == 2 && leap ? 1 : 0)) return std::nullopt;
  // Days from the civil date (proleptic Gregorian).
  const int yy = y - (m <= 2 ? 1 : 0);
  const int era = yy / 400;
  const int yoe = yy - era * 400;
  // Months are counted from March, so a leap day falls at the end of the counted year. For
  // 1970-01-01: era 4, yoe 369, doy 306, doe 135080, and 584388 + 135080 - 719468 = 0.
  const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return static_cast<long>(era) * 146097 + doe - 719468;
}

// Adding 11 sets day 0 to 4 and keeps days before 1970 positive: -1 gives 10 % 7 = 3, a Wednesday.
int weekday(long days) { return static_cast<int>((days % 7 + 11) % 7); }  // 1970-01-01 was a Thursday

DayHours hours_of(const Json& working_hours, int wd) {
  DayHours day;
  if (!working_hours.is_object()) {
    day.closed = wd == 5;
    return day;
  }
  // Once hours are saved, a weekday missing from them gets the 08:00–18:00 default, Friday
  // included.
  const auto it = working_hours.find(std::to_string(wd));
  if (it == working_hours.end() || !it->is_object()) return day;
  if (it->value("closed", false)) {
    day.closed = true;
    return day;
  }
  const auto open = parse_clock(it->value("open", "")), close = parse_clock(it->value("close", ""));
  // Both clocks must parse, or both defaults stay.
  if (open && close) {
    day.open = *open;
    day.close = *close;
  }
  return day;
}

int duration_of(int minutes) { return minutes > 0 ? minutes : 30; }

// Intervals that only touch do not overlap: after a booking of 600–630 a start at 630 is free,
// while 570 for 45 minutes ends at 615 and is refused.
bool is_free_slot(const DayHours& day, int duration, const std::vector<Interval>& busy, int start) {
  if (day.closed || start < day.open || (start - day.open) % 30 != 0 || start + duration > day.close) return false;
  for (const Interval& b : busy)
    if (start < b.end && start + duration > b.start) return false;
  return true;
}

bool valid_working_hours(const Json& hours) {
  if (hours.is_null()) return true;
  if (!hours.is_object() || hours.size() > 7) return false;
  for (const auto& [k, v] : hours.items()) {
    if (k.size() != 1 || k[0] < '0' || k[0] > '6' || !v.is_object()) return false;
    for (const auto& [field, value] : v.items()) {
      if (field == "closed" && value.is_boolean()) continue;
      if ((field == "open" || field == "close") && value.is_string() && parse_clock(value.get<std::string>())) continue;
      return false;
    }
  }
  return true;
}

}  // namespace kestrim::server::booking

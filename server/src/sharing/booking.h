#pragma once
// The rules of appointment requests from the public page, without HTTP: a
// day's opening hours, the 30-minute grid of starts and the overlap with
// what is already booked. The page shows the same slots (it computes them
// itself); the server checks a request against them so that a crafted one
// cannot book outside the hours or over another appointment.

#include <optional>
#include <string>
#include <vector>

#include "core/json.h"

namespace kestrim::server::booking {

struct DayHours {
  bool closed = false;
  int open = 8 * 60;    // minutes after midnight
  int close = 18 * 60;
};

struct Interval {
  int start, end;  // minutes
};

// "HH:MM" (00–23, 00–59) as minutes; nothing otherwise.
std::optional<int> parse_clock(const std::string& text);
std::string clock_text(int minutes);  // hours modulo 24
// A real calendar date "YYYY-MM-DD" as days since 1970-01-01; nothing otherwise.
std::optional<long> parse_date(const std::string& text);
int weekday(long days);  // 0 = Sunday

// The hours of a weekday under `working_hours` (null: 08:00–18:00, Fridays closed).
DayHours hours_of(const Json& working_hours, int weekday);
// Minutes of a service: its duration, or 30 when it has none.
int duration_of(int minutes);
// Whether `start` is a free slot of the day for a service of `duration`.
bool is_free_slot(const DayHours& day, int duration, const std::vector<Interval>& busy, int start);
// Whether working hours as a company saves them are well formed.
bool valid_working_hours(const Json& hours);

}  // namespace kestrim::server::booking

#pragma once
// Paper geometry of an HTML print job, in millimetres.

#include <cstddef>
#include <expected>
#include <optional>

#include "commands/command_table.h"

namespace kestrim::printing {

inline constexpr double kA4HeightMm = 297.0;
inline constexpr std::size_t kHtmlMaxBytes = 6291456;

struct Paper {
  double width_mm = 0;
  std::optional<double> height_mm;  // none: A4 height
  double margin_mm = 0;
};

// Decodes the `paper` argument; a missing or mistyped member is rejected like
// any malformed bridge argument.
std::expected<Paper, Json> paper_from_json(const Json& paper, std::string_view command);

// Margin 0..30, width 30..420, height 30..2000 when present, all inclusive;
// NaN fails its test.
bool paper_valid(const Paper& paper);

double page_height_mm(const Paper& paper);
double mm_to_points(double mm);
// Width of the print view in CSS pixels at 96 per inch, halves away from zero.
int page_width_px(const Paper& paper);

}  // namespace kestrim::printing

/*
 * Decodes and checks the paper size of a print job and converts its millimetres to points and
 * pixels. paper_from_json looks only at presence and type and leaves the ranges to paper_valid, so
 * a decoded Paper can still be out of range and has to pass that test before its sizes are used.
 */
#include "printing/driver/paper.h"

#include <cmath>

namespace kestrim::printing {
namespace {

bool within(double value, double low, double high) { return value >= low && value <= high; }

std::expected<std::optional<double>, Json> optional_number(const Json& paper, std::string_view command,
                                                           const char* name) {
  // An absent member and a null one both give an empty optional, not an error.
  if (!paper.contains(name) || paper.at(name).is_null()) return std::optional<double>{};
  const auto& value = paper.at(name);
  if (!value.is_number())
    return std::unexpected(decode_error(command, "paper", std::string("`") + name + "` expected a number, got " +
                                                              value.type_name()));
  return std::optional<double>(value.get<double>());
}

}  // namespace

std::expected<Paper, Json> paper_from_json(const Json& paper, std::string_view command) {
  if (!paper.is_object()) return std::unexpected(decode_error(command, "paper", "expected an object"));
  // Width is the one required member; this test also ensures that **width below has a value to
  // read.
  if (!paper.contains("width_mm") || paper.at("width_mm").is_null())
    return std::unexpected(decode_error(command, "paper", "missing field `width_mm`"));
  auto width = optional_number(paper, command, "width_mm");
  if (!width) return std::unexpected(width.error());
  auto height = optional_number(paper, command, "height_mm");
  if (!height) return std::unexpected(height.error());
  auto margin = optional_number(paper, command, "margin_mm");
  if (!margin) return std::unexpected(margin.error());
  return Paper{**width, *height, margin->value_or(0.0)};
}

bool paper_valid(const Paper& paper) {
  if (!within(paper.margin_mm, 0, 30)) return false;
  if (!within(paper.width_mm, 30, 420)) return false;
  return !paper.height_mm || within(*paper.height_mm, 30, 2000);
}

double page_height_mm(const Paper& paper) { return paper.height_mm.value_or(kA4HeightMm); }

double mm_to_points(double mm) { return mm * 72.0 / 25.4; }

// For example, 80 mm gives 96 * 80 / 25.4 = 302.36, so 302 pixels, and 210 mm gives 793.70, so
// 794.
int page_width_px(const Paper& paper) { return static_cast<int>(std::round(96.0 * paper.width_mm / 25.4)); }

}  // namespace kestrim::printing

/*
 * Converts device settings from and to JSON and checks their values. Decoding settles JSON types
 * and enum names, keeps the default for an absent member and ignores unknown ones; printer names
 * and the paper width range are left to validate_device_settings. The enum tables serve reading,
 * writing and the error texts, so a name added there takes effect in all three.
 */
#include "commands/device/device_settings.h"

#include <array>
#include <cmath>
#include <utility>

namespace kestrim {
namespace {

constexpr std::array<std::pair<PrintMethod, std::string_view>, 2> kPrintMethods{{
    {PrintMethod::Driver, "driver"},
    {PrintMethod::Dialog, "dialog"},
}};
constexpr std::array<std::pair<DrawerPin, std::string_view>, 2> kDrawerPins{{
    {DrawerPin::Pin2, "pin2"},
    {DrawerPin::Pin5, "pin5"},
}};
constexpr std::array<std::pair<DrawerKick, std::string_view>, 3> kDrawerKicks{{
    {DrawerKick::Cash, "cash"},
    {DrawerKick::Any, "any"},
    {DrawerKick::Manual, "manual"},
}};

template <typename Table, typename Enum>
std::string name_of(const Table& table, Enum value) {
  for (const auto& [entry, name] : table)
    if (entry == value) return std::string(name);
  // An enum value without a table entry comes out as an empty string, which parse_enum would
  // refuse when the settings are read back.
  return {};
}

// The match is exact, so "Driver" gives nullopt, and so does anything that is not a string, null
// included.
template <typename Table>
auto parse_enum(const Table& table, const Json& value) -> std::optional<typename Table::value_type::first_type> {
  if (!value.is_string()) return std::nullopt;
  const auto& text = value.get_ref<const std::string&>();
  for (const auto& [entry, name] : table)
    if (name == text) return entry;
  return std::nullopt;
}

// The value itself is not echoed: it may be long, and the type says enough.
std::string problem(std::string_view member, std::string_view expected, const Json& got) {
  return std::string(member) + ": expected " + std::string(expected) + ", got " + got.type_name();
}

// For kDrawerPins the text is "pin2" or "pin5", quotes included.
template <typename Table>
std::string listed(const Table& table) {
  std::string text;
  for (const auto& [entry, name] : table) text += (text.empty() ? "" : " or ") + ("\"" + std::string(name) + "\"");
  return text;
}

// Code points below U+0020 and U+007F..U+009F. Input is valid UTF-8 (it came
// through a JSON parser), so the C1 range is exactly the pairs C2 80..C2 9F.
bool has_control_character(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Where char is signed, bytes from 0x80 up would be negative without the cast and count as
    // below 0x20, which would refuse every Arabic name.
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 || byte == 0x7F) return true;
    // C2 85 (U+0085) is refused, while C2 A0, the no-break space, passes. The length check keeps
    // the look-ahead inside the text.
    if (byte == 0xC2 && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return true;
    }
  }
  return false;
}

// An absent or null member is no error and leaves out as it was.
std::expected<void, std::string> decode_printer(const Json& object, const char* name, std::optional<std::string>& out) {
  if (!object.contains(name) || object.at(name).is_null()) return {};
  const Json& value = object.at(name);
  if (!value.is_string()) return std::unexpected(problem(name, "a string or null", value));
  out = value.get<std::string>();
  return {};
}

// No printer at all is valid, an empty name is not. The limit counts bytes, so Arabic letters, two
// bytes each in UTF-8, reach it after half as many characters.
bool valid_printer(const std::optional<std::string>& name) {
  if (!name) return true;
  return !name->empty() && name->size() <= kPrinterNameMaxBytes && !has_control_character(*name);
}

}  // namespace

// Stops at the first bad member, in the order of the code below, and returns its message instead
// of half-filled settings.
std::expected<DeviceSettings, std::string> decode_device_settings(const Json& object) {
  if (!object.is_object()) return std::unexpected(std::string("expected an object, got ") + object.type_name());
  DeviceSettings settings;

  if (auto ok = decode_printer(object, "receipt_printer", settings.receipt_printer); !ok)
    return std::unexpected(ok.error());
  if (auto ok = decode_printer(object, "a4_printer", settings.a4_printer); !ok) return std::unexpected(ok.error());

  if (object.contains("paper_width_mm")) {
    const Json& value = object.at("paper_width_mm");
    if (!value.is_null()) {
      if (!value.is_number()) return std::unexpected(problem("paper_width_mm", "a number or null", value));
      settings.paper_width_mm = value.get<double>();
    }
  }

  if (object.contains("print_method")) {
    auto method = parse_enum(kPrintMethods, object.at("print_method"));
    if (!method) return std::unexpected(problem("print_method", listed(kPrintMethods), object.at("print_method")));
    settings.print_method = *method;
  }

  // Null keeps the default here. print_method and drawer_kick have no such test, so null is
  // refused for them as a non-string.
  if (object.contains("drawer_pin") && !object.at("drawer_pin").is_null()) {
    auto pin = parse_enum(kDrawerPins, object.at("drawer_pin"));
    if (!pin) return std::unexpected(problem("drawer_pin", listed(kDrawerPins) + " or null", object.at("drawer_pin")));
    settings.drawer_pin = *pin;
  }

  if (object.contains("drawer_kick")) {
    auto kick = parse_enum(kDrawerKicks, object.at("drawer_kick"));
    if (!kick) return std::unexpected(problem("drawer_kick", listed(kDrawerKicks), object.at("drawer_kick")));
    settings.drawer_kick = *kick;
  }

  if (object.contains("sign_out_on_close")) {
    const Json& value = object.at("sign_out_on_close");
    if (!value.is_boolean()) return std::unexpected(problem("sign_out_on_close", "a boolean", value));
    settings.sign_out_on_close = value.get<bool>();
  }
  return settings;
}

Json device_settings_to_json(const DeviceSettings& settings) {
  auto optional_text = [](const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); };
  Json paper = nullptr;
  // A whole width is written as an integer, 80.0 as 80, while 72.5 stays a decimal. The tests come
  // before the cast because converting a double that does not fit the integer is undefined.
  if (settings.paper_width_mm) {
    const double width = *settings.paper_width_mm;
    // Valid widths are small, so a whole number fits an integer exactly.
    if (std::isfinite(width) && std::trunc(width) == width && std::fabs(width) < 1e15)
      paper = static_cast<std::int64_t>(width);
    else
      paper = width;
  }
  // Json keeps insertion order, so the order of these assignments is the member order of the
  // output.
  Json json = Json::object();
  json["receipt_printer"] = optional_text(settings.receipt_printer);
  json["a4_printer"] = optional_text(settings.a4_printer);
  json["paper_width_mm"] = paper;
  json["print_method"] = name_of(kPrintMethods, settings.print_method);
  json["drawer_pin"] = settings.drawer_pin ? Json(name_of(kDrawerPins, *settings.drawer_pin)) : Json(nullptr);
  json["drawer_kick"] = name_of(kDrawerKicks, settings.drawer_kick);
  json["sign_out_on_close"] = settings.sign_out_on_close;
  return json;
}

// Returns the name of the first member that fails, or nullopt when all are valid.
std::optional<std::string> validate_device_settings(const DeviceSettings& settings) {
  if (!valid_printer(settings.receipt_printer)) return "receipt_printer";
  if (!valid_printer(settings.a4_printer)) return "a4_printer";
  if (settings.paper_width_mm) {
    const double width = *settings.paper_width_mm;
    // Both bounds are allowed. The negated form also refuses NaN, for which each comparison is
    // false; testing for below or above the range would let it through.
    if (!(width >= kPaperMmMin && width <= kPaperMmMax)) return "paper_width_mm";
  }
  return std::nullopt;
}

}  // namespace kestrim

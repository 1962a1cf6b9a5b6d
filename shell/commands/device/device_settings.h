#pragma once
// The per-device record kept in device.json and passed over the bridge:
// printers, receipt paper, print method, cash drawer and sign-out-on-close.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "commands/command_table.h"

namespace kestrim {

inline constexpr double kPaperMmMin = 30;
inline constexpr double kPaperMmMax = 110;
inline constexpr std::size_t kPrinterNameMaxBytes = 256;

enum class PrintMethod { Driver, Dialog };
enum class DrawerPin { Pin2, Pin5 };
enum class DrawerKick { Cash, Any, Manual };

struct DeviceSettings {
  std::optional<std::string> receipt_printer;
  std::optional<std::string> a4_printer;
  std::optional<double> paper_width_mm;
  PrintMethod print_method = PrintMethod::Driver;
  std::optional<DrawerPin> drawer_pin;
  DrawerKick drawer_kick = DrawerKick::Cash;
  bool sign_out_on_close = false;

  bool operator==(const DeviceSettings&) const = default;
};

// Decodes a JSON object: missing members take their defaults, unknown members
// are ignored, a mistyped member or an unlisted enumerated value is an error
// naming the member and the problem.
std::expected<DeviceSettings, std::string> decode_device_settings(const Json& object);

// The members in their fixed order; a whole-number paper width is written as
// an integer.
Json device_settings_to_json(const DeviceSettings& settings);

// No value when valid, else the first offending member: receipt_printer,
// a4_printer, paper_width_mm.
std::optional<std::string> validate_device_settings(const DeviceSettings& settings);

}  // namespace kestrim

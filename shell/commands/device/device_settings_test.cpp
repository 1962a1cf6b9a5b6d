/*
 * Runs the settings record through decoding, validation and serialising. One table of JSON texts
 * checks which inputs decode and which member a decoding error names; a table of records checks
 * which member validation reports first; the last test pins the exact output text and takes it
 * back through the decoder. The two tables are separate because a value can have the right type,
 * and so decode, yet still be refused by validation. The tests share no mutable state and can run
 * in any order.
 */
#include <string>

#include <gtest/gtest.h>

#include "commands/device/device_settings.h"

namespace kestrim {
namespace {

struct DecodeCase {
  const char* json;
  const char* error_member;  // nullptr: decodes
};

// A null is accepted for the optional members but refused for print_method, drawer_kick and
// sign_out_on_close, which have a default and no empty state. Enumerated names are case-sensitive,
// so "Driver" is an error.
constexpr DecodeCase kDecodeCases[] = {
    {R"({})", nullptr},
    {R"({"unknown": 1, "drawer_pin": null, "receipt_printer": null})", nullptr},
    {R"({"paper_width_mm": 80.5, "print_method": "dialog", "drawer_pin": "pin5", "drawer_kick": "manual"})", nullptr},
    {R"({"paper_width_mm": 200})", nullptr},  // out of range is validation's business, not decoding's
    {R"({"receipt_printer": 5})", "receipt_printer"},
    {R"({"a4_printer": false})", "a4_printer"},
    {R"({"paper_width_mm": "80"})", "paper_width_mm"},
    {R"({"print_method": null})", "print_method"},
    {R"({"print_method": 3})", "print_method"},
    {R"({"print_method": "Driver"})", "print_method"},
    {R"({"drawer_pin": "pin3"})", "drawer_pin"},
    {R"({"drawer_kick": null})", "drawer_kick"},
    {R"({"drawer_kick": "always"})", "drawer_kick"},
    {R"({"sign_out_on_close": null})", "sign_out_on_close"},
    {R"({"sign_out_on_close": "true"})", "sign_out_on_close"},
};

TEST(DecodeDeviceSettings, TypesAndEnumeratedValues) {
  for (const auto& c : kDecodeCases) {
    SCOPED_TRACE(c.json);
    auto decoded = decode_device_settings(Json::parse(c.json));
    if (!c.error_member) {
      // The streamed error() is evaluated only when the expectation fails, which is just when the
      // result holds an error.
      EXPECT_TRUE(decoded.has_value()) << decoded.error();
      continue;
    }
    ASSERT_FALSE(decoded.has_value());
    // A backward search from position 0 can match only at the start, so this is a prefix test: for
    // a4_printer the text must begin with "a4_printer:".
    EXPECT_EQ(decoded.error().rfind(std::string(c.error_member) + ":", 0), 0u) << decoded.error();
  }
}

TEST(DecodeDeviceSettings, MissingMembersTakeDefaultsAndValuesLand) {
  auto empty = decode_device_settings(Json::object());
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(*empty, DeviceSettings{});
  // The comparison above would still pass if a default changed in the struct, so these two
  // defaults are pinned by value.
  EXPECT_EQ(empty->print_method, PrintMethod::Driver);
  EXPECT_EQ(empty->drawer_kick, DrawerKick::Cash);

  // Each member gets a value other than its default, so one that the decoder dropped would show.
  auto full = decode_device_settings(Json::parse(
      R"({"receipt_printer":"EPSON_TM","a4_printer":"HP","paper_width_mm":57.5,"print_method":"dialog",
          "drawer_pin":"pin2","drawer_kick":"any","sign_out_on_close":true})"));
  ASSERT_TRUE(full.has_value());
  EXPECT_EQ(full->receipt_printer, "EPSON_TM");
  EXPECT_EQ(full->a4_printer, "HP");
  EXPECT_EQ(full->paper_width_mm, 57.5);
  EXPECT_EQ(full->print_method, PrintMethod::Dialog);
  EXPECT_EQ(full->drawer_pin, DrawerPin::Pin2);
  EXPECT_EQ(full->drawer_kick, DrawerKick::Any);
  EXPECT_TRUE(full->sign_out_on_close);
}

struct ValidateCase {
  const char* label;
  std::string receipt;  // "<null>" for no printer
  std::string a4;
  double paper;  // 0 for no width
  const char* offending;
};

// Differs from "", which in the table is a printer name that is present but empty, and so refused.
const std::string kNull = "<null>";

// Builds text of a known byte length from a multi-byte character: two bytes 128 times make 256,
// the longest name allowed, and 129 times make 258.
std::string repeat(std::string_view piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

TEST(ValidateDeviceSettings, FirstOffendingMemberInOrder) {
  // Both paper limits are inclusive, and the name limit counts bytes: 129 Arabic letters are
  // refused although they are far fewer than 256 characters. The last two rows break two members
  // at once to fix the reporting order.
  const ValidateCase cases[] = {
      {"all null", kNull, kNull, 0, nullptr},
      {"paper at minimum", kNull, kNull, 30, nullptr},
      {"paper at maximum", kNull, kNull, 110, nullptr},
      {"paper just below", kNull, kNull, 29.9, "paper_width_mm"},
      {"paper just above", kNull, kNull, 110.1, "paper_width_mm"},
      {"256-byte name", std::string(256, 'p'), kNull, 0, nullptr},
      {"256 bytes of Arabic", repeat("\xd8\xa8", 128), kNull, 0, nullptr},
      {"258 bytes of Arabic", repeat("\xd8\xa8", 129), kNull, 0, "receipt_printer"},
      {"257-byte name", std::string(257, 'p'), kNull, 0, "receipt_printer"},
      {"empty name", "", kNull, 0, "receipt_printer"},
      {"tab", "EPSON\tTM", kNull, 0, "receipt_printer"},
      {"DEL", "EPSON\x7fTM", kNull, 0, "receipt_printer"},
      {"U+0085", "EPSON\xc2\x85TM", kNull, 0, "receipt_printer"},
      {"U+00A0 is not a control", "EPSON\xc2\xa0TM", kNull, 0, nullptr},
      {"bad a4 only", "EPSON", "HP\n", 0, "a4_printer"},
      {"receipt before a4", "", "", 0, "receipt_printer"},
      {"a4 before paper", kNull, "", 10, "a4_printer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    DeviceSettings settings;
    if (c.receipt != kNull) settings.receipt_printer = c.receipt;
    if (c.a4 != kNull) settings.a4_printer = c.a4;
    if (c.paper != 0) settings.paper_width_mm = c.paper;
    auto offending = validate_device_settings(settings);
    if (!c.offending) {
      EXPECT_FALSE(offending.has_value()) << *offending;
    } else {
      // A record wrongly accepted shows up as "<valid>" in the failure message instead of reading
      // an empty optional.
      EXPECT_EQ(offending.value_or("<valid>"), c.offending);
    }
  }
}

TEST(DeviceSettingsJson, FixedOrderAndNumbersAsGiven) {
  DeviceSettings settings;
  settings.receipt_printer = "EPSON_TM";
  settings.paper_width_mm = 80;
  settings.drawer_pin = DrawerPin::Pin5;
  EXPECT_EQ(device_settings_to_json(settings).dump(),
            R"({"receipt_printer":"EPSON_TM","a4_printer":null,"paper_width_mm":80,"print_method":"driver",)"
            R"("drawer_pin":"pin5","drawer_kick":"cash","sign_out_on_close":false})");

  settings.paper_width_mm = 57.3;
  const Json json = device_settings_to_json(settings);
  EXPECT_EQ(json["paper_width_mm"].dump(), "57.3");
  // The written decimal must parse to the same double, because the records are compared with exact
  // equality.
  EXPECT_EQ(decode_device_settings(Json::parse(json.dump())).value(), settings);
}

}  // namespace
}  // namespace kestrim

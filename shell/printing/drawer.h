#pragma once
// kick_drawer: the ESC/POS generate-pulse command sent as a raw CUPS job
// through lp, so the drawer on the receipt printer's drawer port opens.

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "printing/spooler.h"

namespace kestrim::printing {

enum class DrawerPin { Pin2, Pin5 };

// ESC @ (initialise), ESC p m t1 t2: pulse pin m for 50 ms on, 500 ms off.
std::array<std::uint8_t, 7> drawer_bytes(DrawerPin pin);

// 1 to 127 bytes of ASCII letters, digits, "_", "-", "." and "@", not starting
// with "-" (so it can never be read as an option of lp).
bool raw_queue_name_allowed(std::string_view name);

// Only ASCII letters, digits, spaces and "-", at most 60 characters.
std::string raw_job_title(std::string_view title);

inline constexpr std::string_view kDrawerJobTitle = "Kestrim drawer";
inline constexpr std::size_t kRefusalTextMax = 200;

// A fresh file in dir holding bytes, created exclusively with mode 0600 so a
// name planted in a shared temporary folder (a link or a file) is never
// followed or reused. Error: the system's description.
std::expected<std::filesystem::path, std::string> write_raw_temp_file(const std::filesystem::path& dir,
                                                                      std::string_view bytes);

// $TMPDIR, else /tmp.
std::filesystem::path temp_dir();

// Submits bytes as a raw job on queue with lp, removing the file afterwards.
std::expected<void, RawPrintError> submit_raw(const SpoolerTools& tools, const std::string& queue, std::string_view bytes,
                                              std::string_view title, const std::filesystem::path& dir);

// The whole kick: name rule, discovery, raw job.
std::expected<void, RawPrintError> kick_drawer(const SpoolerTools& tools, const std::string& queue, DrawerPin pin,
                                               const std::filesystem::path& dir);

}  // namespace kestrim::printing

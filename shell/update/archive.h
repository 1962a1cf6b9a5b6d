#pragma once
// The update archive: a gzip-compressed tar file whose regular-file member
// `kestrim` (optionally written "./kestrim") is the new program. Other members
// are skipped; links and devices are never written anywhere.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace kestrim::update {

inline constexpr std::string_view kProgramMember = "kestrim";

// Writes the member's bytes to `out` (created or truncated, not yet executable).
// A member larger than max_bytes is refused before anything is written, and
// the rest of the archive is read so that the gzip trailer (CRC and length)
// is checked too.
std::expected<void, std::string> extract_member(const std::filesystem::path& archive, std::string_view member,
                                                const std::filesystem::path& out,
                                                unsigned long long max_bytes = 512ull << 20);

}  // namespace kestrim::update

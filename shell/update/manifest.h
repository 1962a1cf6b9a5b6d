#pragma once
// The release manifest the update server answers a check with.

#include <expected>
#include <string>
#include <string_view>

namespace kestrim::update {

// One offered release, as kept between update_check and update_install.
struct Release {
  std::string version;
  std::string notes;  // already cut to kMaxNotes scalar values
  std::string pub_date;
  std::string url;
  std::string signature;
};

inline constexpr std::size_t kMaxNotes = 2000;

// Parses the manifest body. The download is taken from platforms[platform_key]
// when the manifest lists platforms, else from its top-level url/signature.
std::expected<Release, std::string> parse_manifest(std::string_view body, std::string_view platform_key);

// The first max_scalars Unicode scalar values of a UTF-8 text; never splits a
// character (a malformed byte counts as one value and is kept as it is).
std::string cut_scalars(std::string_view text, std::size_t max_scalars);

}  // namespace kestrim::update

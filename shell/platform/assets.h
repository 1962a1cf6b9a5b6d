#pragma once
// The UI build compiled into the program: path -> brotli-compressed bytes.
// The table itself is generated at build time by shell/tools/embed_assets.

#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace kestrim::platform {

struct EmbeddedAsset {
  std::string_view path;  // "/index.html", "/assets/index-1a2b.js", ...
  std::string_view mime;
  const unsigned char* data;  // brotli stream
  std::size_t size;
  std::size_t original_size;
};

// The generated table, sorted by path.
std::span<const EmbeddedAsset> embedded_assets();

// Looks an exact path up in a table sorted by path.
const EmbeddedAsset* find_asset(std::span<const EmbeddedAsset> table, std::string_view path);

// What the app scheme serves for a request path: "/" is the entry page, and a
// path that names no file and has no extension is a route of the single-page
// UI, so it gets the entry page too (a reload on a deep route keeps working).
const EmbeddedAsset* resolve_asset(std::span<const EmbeddedAsset> table, std::string_view path);

std::expected<std::string, std::string> decompress_asset(const EmbeddedAsset& asset);

}  // namespace kestrim::platform

/*
 * Turns a request path into an entry of the embedded table and unpacks that entry's brotli bytes.
 * The exact path is tried before the fallback to the entry page, and the returned pointers refer
 * into the table passed in. Lookup is a binary search, so an unsorted table would miss entries.
 */
#include "platform/assets.h"

#include <brotli/decode.h>

#include <algorithm>

namespace kestrim::platform {

const EmbeddedAsset* find_asset(std::span<const EmbeddedAsset> table, std::string_view path) {
  auto it = std::lower_bound(table.begin(), table.end(), path,
                             [](const EmbeddedAsset& asset, std::string_view key) { return asset.path < key; });
  if (it == table.end() || it->path != path) return nullptr;
  return &*it;
}

namespace {

bool looks_like_route(std::string_view path) {
  auto last = path.substr(path.rfind('/') + 1);
  return last.find('.') == std::string_view::npos;
}

}  // namespace

const EmbeddedAsset* resolve_asset(std::span<const EmbeddedAsset> table, std::string_view path) {
  if (path.empty() || path == "/") return find_asset(table, "/index.html");
  if (const auto* asset = find_asset(table, path)) return asset;
  // /orders/12 gets the entry page, while a missing /logo.png or /assets/x gives nullptr, so a
  // lost file is not answered with HTML.
  if (looks_like_route(path) && !path.starts_with("/assets/")) return find_asset(table, "/index.html");
  return nullptr;
}

std::expected<std::string, std::string> decompress_asset(const EmbeddedAsset& asset) {
  std::string out(asset.original_size, '\0');
  std::size_t decoded = out.size();
  auto result = BrotliDecoderDecompress(asset.size, asset.data, &decoded, reinterpret_cast<uint8_t*>(out.data()));
  // A shorter result counts as corrupt too, since out would otherwise keep trailing zero bytes.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded != asset.original_size)
    return std::unexpected("corrupt embedded asset " + std::string(asset.path));
  return out;
}

}  // namespace kestrim::platform

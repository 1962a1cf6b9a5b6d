#include "storage/os_random.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace kestrim {

std::expected<void, StoreError> fill_random(std::span<unsigned char> out) {
  // getentropy serves at most 256 bytes per call.
  while (!out.empty()) {
    const std::size_t chunk = std::min<std::size_t>(out.size(), 256);
    if (::getentropy(out.data(), chunk) != 0) return std::unexpected(StoreError::from_errno(errno));
    out = out.subspan(chunk);
  }
  return {};
}

}  // namespace kestrim

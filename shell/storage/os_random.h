#pragma once
// Bytes from the operating system's cryptographic random source (getentropy),
// for the device identity, vault keys and nonces.

#include <cstddef>
#include <expected>
#include <span>

#include "storage/store_error.h"

namespace kestrim {

std::expected<void, StoreError> fill_random(std::span<unsigned char> out);

}  // namespace kestrim

/*
 * Turns errno values into Io errors and errors into text; Io leaves the switch for the final
 * return.
 */
#include "storage/store_error.h"

#include <cstring>

namespace kestrim {

StoreError StoreError::from_errno(int error) { return io(std::strerror(error)); }

std::string StoreError::text() const {
  switch (kind) {
    case Kind::TooLarge:
      return "too_large";
    case Kind::Keystore:
      return "keystore: " + detail;
    case Kind::Io:
      break;
  }
  return "io: " + detail;
}

}  // namespace kestrim

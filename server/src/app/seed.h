#pragma once
// The demo data of the run command and the extra fixture of the end-to-end tests.

#include <expected>
#include <string>

#include "app/services.h"

namespace kestrim::server {

// Idempotent: a second run finds the demo account and changes nothing.
std::expected<std::string, std::string> seed(Services& s);

}  // namespace kestrim::server

#pragma once
// The numbered schema migrations, applied in order at start; never edit one
// that has shipped, add the next.

#include <vector>

namespace kestrim::server {
const std::vector<const char*>& migrations();
}

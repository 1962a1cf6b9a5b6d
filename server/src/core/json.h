#pragma once
// The JSON type of the server: ordered, so answers keep the member order they are built in.

#include <nlohmann/json.hpp>

namespace kestrim::server {
using Json = nlohmann::ordered_json;
}

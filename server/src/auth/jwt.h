#pragma once
// HS256 JSON Web Tokens: the access tokens of the auth service.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "core/json.h"

namespace kestrim::server {

std::string jwt_sign(const Json& claims, std::string_view key);

enum class JwtError { Malformed, BadSignature, Expired };

// The claims of a token signed with `key` whose `exp` lies after `now`.
std::expected<Json, JwtError> jwt_verify(std::string_view token, std::string_view key,
                                         std::int64_t now);

}  // namespace kestrim::server

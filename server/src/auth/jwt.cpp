/*
 * Signs and verifies compact three-part tokens with HMAC-SHA256. jwt_sign joins the encoded header
 * and claims and appends their MAC; jwt_verify takes the same shape apart, checking header,
 * signature and claims in that order. No state is kept apart from the constant header text.
 */
#include "auth/jwt.h"

#include "core/crypto.h"

namespace kestrim::server {

namespace {

const std::string& header_b64() {
  static const std::string h = base64url_encode(R"({"alg":"HS256","typ":"JWT"})");
  return h;
}

}  // namespace

std::string jwt_sign(const Json& claims, std::string_view key) {
  const std::string signing_input = header_b64() + "." + base64url_encode(claims.dump());
  return signing_input + "." + base64url_encode(hmac_sha256(key, signing_input));
}

std::expected<Json, JwtError> jwt_verify(std::string_view token, std::string_view key,
                                         std::int64_t now) {
  const auto first = token.find('.');
  if (first == std::string_view::npos) return std::unexpected(JwtError::Malformed);
  const auto second = token.find('.', first + 1);
  // Exactly two dots are required; "a.b" and "a.b.c.d" are both Malformed.
  if (second == std::string_view::npos || token.find('.', second + 1) != std::string_view::npos)
    return std::unexpected(JwtError::Malformed);

  // The header is checked, not trusted: only HS256 is accepted, so a token
  // claiming "none" or another algorithm never reaches the signature test.
  const auto header = base64url_decode(token.substr(0, first));
  if (!header) return std::unexpected(JwtError::Malformed);
  const Json h = Json::parse(*header, nullptr, false);
  if (!h.is_object() || h.value("alg", "") != "HS256") return std::unexpected(JwtError::Malformed);

  const auto signature = base64url_decode(token.substr(second + 1));
  if (!signature) return std::unexpected(JwtError::Malformed);
  // The MAC covers the encoded text as received, up to the second dot, so nothing is serialised
  // again. It comes before the payload is decoded, so claims from a forged token are not parsed.
  if (!equal_constant_time(*signature, hmac_sha256(key, token.substr(0, second))))
    return std::unexpected(JwtError::BadSignature);

  const auto payload = base64url_decode(token.substr(first + 1, second - first - 1));
  if (!payload) return std::unexpected(JwtError::Malformed);
  Json claims = Json::parse(*payload, nullptr, false);
  if (!claims.is_object() || !claims.contains("exp") || !claims["exp"].is_number_integer())
    return std::unexpected(JwtError::Malformed);
  // A token is already expired in the second its exp names.
  if (claims["exp"].get<std::int64_t>() <= now) return std::unexpected(JwtError::Expired);
  return claims;
}

}  // namespace kestrim::server

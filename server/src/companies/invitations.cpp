/*
 * Expiry is worked out from the clock on reading, so a row can stay stored as pending past its
 * lifetime; next() trusts the status given.
 */
#include "companies/invitations.h"

namespace kestrim::server::invitations {

std::string status_at(const std::string& stored, std::optional<std::int64_t> expires_at, std::int64_t now) {
  if (stored == "pending" && expires_at && *expires_at <= now) return "expired";
  return stored;
}

std::optional<std::string> next(const std::string& status, Event event) {
  if (status != "pending") return std::nullopt;
  return event == Event::Accept ? "accepted" : "revoked";
}

}  // namespace kestrim::server::invitations

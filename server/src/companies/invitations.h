#pragma once
// The life of an invitation to a company: pending until accepted, revoked by
// the company, or past its lifetime (expired). Only a pending one can be
// accepted or revoked; every other state is final.

#include <cstdint>
#include <optional>
#include <string>

namespace kestrim::server::invitations {

inline constexpr std::int64_t kLifetimeSeconds = 7 * 24 * 3600;

// The state a stored invitation is in at `now` ("pending", "accepted", "revoked", "expired").
std::string status_at(const std::string& stored, std::optional<std::int64_t> expires_at, std::int64_t now);

enum class Event { Accept, Revoke };
// The stored status after `event`, or nothing when the event is refused in `status`.
std::optional<std::string> next(const std::string& status, Event event);

}  // namespace kestrim::server::invitations

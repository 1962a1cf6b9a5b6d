#pragma once
// Company roles and their permissions, the same table the UI's frame applies,
// so that what a screen hides the server also refuses.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrim::server {

struct Membership {
  std::string company_id;
  std::string role;
  // Explicit permissions replace the role's (role "custom", or a tailored member).
  std::optional<std::vector<std::string>> permissions;
};

bool role_has_permission(std::string_view role, std::string_view permission);
bool has_permission(const Membership& m, std::string_view permission);
bool is_known_role(std::string_view role);
// Owners and admins manage a company's settings; other roles need `permission`.
bool manages(const Membership& m, std::string_view permission);
bool is_owner_role(std::string_view role);

}  // namespace kestrim::server

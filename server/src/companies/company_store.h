#pragma once
// Making companies and memberships, with the chart of accounts every company starts with.

#include <optional>
#include <string>

#include "core/json.h"
#include "app/services.h"

namespace kestrim::server {

struct NewCompany {
  std::string id;
  std::string name_ar;
  std::string name_en;
  std::string city;
  std::optional<bool> v2_enabled = true;  // nothing: the switch state is unknown
  std::string v2_enabled_via = "v2";
  bool can_switch = true;
};

// Inside the caller's transaction.
void insert_company(Services& s, const NewCompany& c, const std::string& owner_id);
void insert_membership(Services& s, const std::string& company_id, const std::string& user_id,
                       const std::string& role, const std::optional<Json>& permissions = std::nullopt);

// The company entries of /v1/me for a user.
Json companies_of(Services& s, const std::string& user_id);
// The company entry for one membership row.
Json company_entry(const Json& row);

// Collapses runs of white space and trims; the company-name rule of sign-up.
std::string collapse_spaces(const std::string& text);
bool valid_company_name(const std::string& collapsed);
std::size_t utf8_length(const std::string& text);

}  // namespace kestrim::server

#pragma once
// The company's cashier settings: their defaults, the strict reading of a
// change, and the treasury accounts the till's cash and bank settle to.

#include <optional>
#include <string>

#include "core/json.h"
#include "http/problem.h"
#include "app/services.h"

namespace kestrim::server {

// Every member with its default: tenders on, no automatic printing, tax 16 %,
// empty header and footer, no accounts chosen.
Json default_pos_settings();

// The stored settings overlaid on the defaults (members of older versions dropped).
Json pos_settings_of(Services& s, const std::string& company_id);

// PUT replaces the whole record (every member required); PATCH changes the
// members it names. Unknown members, tax rates outside 0/1/4/5/8/10/16,
// accounts that are not the company's treasury account of the right kind and
// switching off cash, card and CliQ together are refused. Returns the record
// to store.
std::expected<Json, Problem> apply_pos_settings(Services& s, const std::string& company_id, const Json& current,
                                                const Json& body, bool replace);

// The company's cash boxes and bank accounts: {id, account_id, code, kind, name,
// bank fields, is_default, is_active}; the chart's 1110 and 1120 are the only ones.
Json treasury_accounts_of(Services& s, const std::string& company_id);

}  // namespace kestrim::server

#pragma once
// Quotes: priced like invoices, numbered on saving, states draft → sent →
// accepted / rejected (expired by date), converted once into a draft invoice.

#include <string>

#include "app/services.h"
#include "core/json.h"
#include "http/problem.h"
#include "sales/invoices.h"

namespace kestrim::server {

namespace quote_perm {
inline constexpr const char* kView = "quotes.view";
inline constexpr const char* kCreate = "quotes.create";
}  // namespace quote_perm

// The state a quote action leads to, or none when it is not offered there
// (`expired` is the state of a sent quote whose expiry date has passed).
std::optional<std::string> quote_next_state(const std::string& shown_status, const std::string& action);

Result create_quote(Services& s, const std::string& company_id, const SalesActor& who, const Json& body);
Result update_quote(Services& s, const std::string& company_id, const SalesActor& who, const std::string& id, const Json& body);
Result quote_action(Services& s, const std::string& company_id, const SalesActor& who, const std::string& id,
                    const std::string& action);
// Creates the draft invoice of an accepted quote once; a repeat answers the same invoice.
Result convert_quote(Services& s, const std::string& company_id, const SalesActor& who, const std::string& id);
Result read_quote(Services& s, const std::string& company_id, const std::string& id);
Result list_quotes(Services& s, const std::string& company_id, const std::string& status, int page, int page_size);
Result delete_quote(Services& s, const std::string& company_id, const SalesActor& who, const std::string& id);

}  // namespace kestrim::server

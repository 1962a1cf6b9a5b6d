#pragma once
// Changing a customer record (the till and the catalogue create and list them).

#include <string>

#include "app/services.h"
#include "core/json.h"
#include "http/problem.h"
#include "sales/invoices.h"

namespace kestrim::server {

// PATCH customers/{id}: only the fields sent change; the texts are checked as the form checks them.
Result update_customer(Services& s, const std::string& company_id, const SalesActor& who, const std::string& id, const Json& body);

// The checks of the customer form, shared with the UI's: null when the value is acceptable.
const char* customer_email_problem(const std::string& email);
const char* customer_tax_number_problem(const std::string& tax_number);
const char* customer_phone_problem(const std::string& phone);

}  // namespace kestrim::server

#pragma once
// Changing a customer record (the till and the catalogue create and list them).

#include <string>

#include "app/services.h"
#include "core/json.h"
#include "http/problem.h"
#include "sales/invoices.h"

namespace kestrim::server {

// The customer form's fields beyond name, phone, tax number and kind.
// Amounts in fils; `contacts` is the JSON list of {name, role, phone, email}.
inline constexpr const char* kCustomerFieldsSchema = R"SQL(
ALTER TABLE customers ADD COLUMN email TEXT NOT NULL DEFAULT '';
ALTER TABLE customers ADD COLUMN national_id TEXT NOT NULL DEFAULT '';
ALTER TABLE customers ADD COLUMN contact_person TEXT NOT NULL DEFAULT '';
ALTER TABLE customers ADD COLUMN address TEXT NOT NULL DEFAULT '';
ALTER TABLE customers ADD COLUMN city TEXT NOT NULL DEFAULT '';
ALTER TABLE customers ADD COLUMN country_code TEXT NOT NULL DEFAULT 'JO';
ALTER TABLE customers ADD COLUMN currency TEXT NOT NULL DEFAULT 'JOD';
ALTER TABLE customers ADD COLUMN payment_terms INTEGER NOT NULL DEFAULT 30;
ALTER TABLE customers ADD COLUMN credit_limit_fils INTEGER NOT NULL DEFAULT 0;
ALTER TABLE customers ADD COLUMN notes TEXT NOT NULL DEFAULT '';
ALTER TABLE customers ADD COLUMN website TEXT NOT NULL DEFAULT '';
ALTER TABLE customers ADD COLUMN contacts TEXT NOT NULL DEFAULT '[]';
)SQL";

// A customer row (the columns of kCustomerColumns) as the API answers it.
Json customer_record_json(const Json& row);

// POST customers: a new customer under its client id, once; the texts are checked as the form checks them.
// A non-zero `opening_balance` posts Dr 1130 (the customer) / Cr 3200 today (a negative one the other way), with the customer.
Result create_customer(Services& s, const std::string& company_id, const Json& body);

// PATCH customers/{id}: only the fields sent change; the texts are checked as the form checks them.
Result update_customer(Services& s, const std::string& company_id, const SalesActor& who, const std::string& id, const Json& body);

// GET customers/{id}/summary: the customer page's figures as of `today`, in dinars computed from fils.
// `balance` is the ledger's receivable for the customer; `overdue_amount` and `aging` (open invoices by days
// past their due date, `label_ar`, `amount`, `count`) are the open invoice balances, plus any receivable beyond
// them aged from the oldest debit; `total_sales` is the posted invoices less credit notes; `received` the
// active receipts and cleared cheques; `unapplied_credit` a credit balance. `invoices`, `receipts`, `quotes` and service `subscriptions` are the customer's latest 100 of each.
Result customer_summary(Services& s, const std::string& company_id, const std::string& id, const std::string& today);

// The checks of the customer form, shared with the UI's: null when the value is acceptable.
const char* customer_email_problem(const std::string& email);
const char* customer_tax_number_problem(const std::string& tax_number);
const char* customer_phone_problem(const std::string& phone);

}  // namespace kestrim::server

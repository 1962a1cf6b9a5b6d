#pragma once
// Service products sold by period: a product's periods (name, months, price)
// and options (values with a price adjustment) that the editor offers under a
// line, and the subscriptions a new invoice opens, one per product.

#include <string>

#include "app/services.h"
#include "core/json.h"
#include "http/problem.h"
#include "sales/invoices.h"

namespace kestrim::server {

inline constexpr const char* kServiceSubscriptionsSchema = R"SQL(
CREATE TABLE product_service_periods (
  id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL REFERENCES companies(id) ON DELETE CASCADE,
  product_id TEXT NOT NULL REFERENCES products(id),
  position INTEGER NOT NULL,
  name TEXT NOT NULL,
  duration_months INTEGER NOT NULL,
  price REAL NOT NULL,
  is_active INTEGER NOT NULL DEFAULT 1
);
CREATE INDEX product_service_periods_product ON product_service_periods(company_id, product_id, position);
CREATE TABLE product_options (
  id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL REFERENCES companies(id) ON DELETE CASCADE,
  product_id TEXT NOT NULL REFERENCES products(id),
  position INTEGER NOT NULL,
  name TEXT NOT NULL
);
CREATE INDEX product_options_product ON product_options(company_id, product_id, position);
CREATE TABLE product_option_values (
  id TEXT PRIMARY KEY,
  option_id TEXT NOT NULL REFERENCES product_options(id) ON DELETE CASCADE,
  position INTEGER NOT NULL,
  value TEXT NOT NULL,
  price_adjustment REAL NOT NULL DEFAULT 0
);
CREATE INDEX product_option_values_option ON product_option_values(option_id, position);
CREATE TABLE service_subscriptions (
  id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL REFERENCES companies(id) ON DELETE CASCADE,
  invoice_id TEXT NOT NULL REFERENCES invoices(id) ON DELETE CASCADE,
  product_id TEXT NOT NULL REFERENCES products(id),
  period_id TEXT NOT NULL REFERENCES product_service_periods(id),
  customer_id TEXT,
  start_date TEXT NOT NULL,
  end_date TEXT NOT NULL,
  created_at TEXT NOT NULL,
  UNIQUE (invoice_id, product_id)
);
)SQL";

// Subscriptions kept by hand as well as from invoices: a status, the cycle,
// its months and price and notes; the invoice and period only when an invoice
// opened it. Rebuilt since SQLite cannot drop a NOT NULL.
inline constexpr const char* kCustomerSubscriptionsSchema = R"SQL(
CREATE TABLE service_subscriptions_next (
  id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL REFERENCES companies(id) ON DELETE CASCADE,
  invoice_id TEXT REFERENCES invoices(id) ON DELETE CASCADE,
  product_id TEXT NOT NULL REFERENCES products(id),
  period_id TEXT REFERENCES product_service_periods(id),
  customer_id TEXT,
  status TEXT NOT NULL DEFAULT 'inactive',
  billing_cycle TEXT,
  duration_months INTEGER,
  price REAL NOT NULL DEFAULT 0,
  notes TEXT,
  start_date TEXT NOT NULL,
  end_date TEXT NOT NULL,
  created_at TEXT NOT NULL,
  UNIQUE (invoice_id, product_id)
);
INSERT INTO service_subscriptions_next (id, company_id, invoice_id, product_id, period_id, customer_id, status,
    duration_months, price, start_date, end_date, created_at)
  SELECT s.id, s.company_id, s.invoice_id, s.product_id, s.period_id, s.customer_id, 'inactive',
    p.duration_months, COALESCE(p.price, 0), s.start_date, s.end_date, s.created_at
  FROM service_subscriptions s LEFT JOIN product_service_periods p ON p.id = s.period_id;
DROP TABLE service_subscriptions;
ALTER TABLE service_subscriptions_next RENAME TO service_subscriptions;
CREATE INDEX service_subscriptions_company ON service_subscriptions(company_id, status, end_date);
)SQL";

// Adds `service_periods` (active ones) and `options` to each product of a
// list that has any, with two reads for the whole list.
void attach_service_choices(Services& s, const std::string& company_id, Json& products);

// Reads a product body's `service_periods` and `options` (when present) and,
// given a product id, replaces the stored ones; returns a field problem.
std::optional<Problem> check_service_choices(const Json& body);
void replace_service_choices(Services& s, const std::string& company_id, const std::string& product_id, const Json& body);

// POST invoices/{id}/service-subscriptions {lines: [{product_id, period_id}]}:
// one subscription per product of the invoice (the first line of a product
// wins), from the invoice's date for the period's months; a repeat adds nothing.
Result create_service_subscriptions(Services& s, const std::string& company_id, const SalesActor& who,
                                    const std::string& invoice_id, const Json& body);

namespace subscription_perm {
inline constexpr const char* kView = "customers.view";
inline constexpr const char* kCreate = "customers.create";
inline constexpr const char* kEdit = "customers.edit";
}  // namespace subscription_perm

struct SubscriptionQuery {
  std::string q, status, ends_before;
};

// GET customer-subscriptions: `data` (up to 500, the nearest end first) and `total`.
Result list_customer_subscriptions(Services& s, const std::string& company_id, const SubscriptionQuery& q);
// POST customer-subscriptions: an active subscription, once per `id`; the end
// defaults to the start moved by the cycle.
Result create_customer_subscription(Services& s, const std::string& company_id, const SalesActor& who, const Json& body);
// PATCH customer-subscriptions/{id}: `status`, or the changed dates and notes.
Result update_customer_subscription(Services& s, const std::string& company_id, const SalesActor& who,
                                    const std::string& id, const Json& body);

// A date moved by whole months, the day kept or cut to the month's last day.
std::string add_months(const std::string& date, int months);

}  // namespace kestrim::server

#pragma once
// Product and customer records as the API answers them.

#include <string>

#include "core/json.h"
#include "app/services.h"

namespace kestrim::server {

Json product_json(const Json& row);
inline constexpr const char* kProductColumns =
    "id, name, name_ar, code, barcode, category, price, price_gross, tax_rate, track_stock, stock_qty, unit";
// A unit that is measured rather than counted (kg, litre, metre, …): its
// quantities may have fractions, down to three decimals; any other unit sells
// in whole pieces. The till applies the same list before it sends a sale.
bool sells_by_measure(const std::string& unit);
Json customer_json(const Json& row);
inline constexpr const char* kCustomerColumns =
    "id, name, phone, tax_number, is_company, created_at, email, national_id, contact_person, address, city, country_code, "
    "currency, payment_terms, credit_limit_fils, notes, website, contacts";

}  // namespace kestrim::server

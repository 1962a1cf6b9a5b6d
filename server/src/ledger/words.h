#pragma once
// An amount in Arabic words, as vouchers print it: "فقط ... لا غير".

#include <cstdint>
#include <string>

namespace kestrim::server::ledger {

// `minor` is the amount in the currency's minor units (fils for JOD). A code
// outside the currency table is named by its code, with three decimals.
std::string amount_in_words(std::int64_t minor, const std::string& currency);
// Whole numbers up to the trillions.
std::string number_in_words(std::int64_t n);
// Decimals of a currency in the table (3 for an unknown code).
int currency_decimals(const std::string& currency);

}  // namespace kestrim::server::ledger

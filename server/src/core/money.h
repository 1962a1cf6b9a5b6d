#pragma once
// Money in dinars with 3 decimals: rounding half away from zero after removing
// binary noise, whole fils, and the till's line arithmetic, matching the UI to the fil.

#include <cstdint>

namespace kestrim::server {

double round3(double x);
// Whole fils of an amount: round(round3(x) * 1000).
std::int64_t fils(double x);
inline double dinars(std::int64_t f) { return static_cast<double>(f) / 1000.0; }

double net_from_gross(double gross, double rate);
double gross_from_net(double net, double rate);

struct GrossLine {
  double unit_price;   // tax-exclusive unit, after spreading the discount back
  double line_total;   // net
  double tax_amount;
  double gross_total;
  double discount;     // net discount
};

// A cashier line priced tax-inclusive: the tax is what the gross holds beyond
// the net, so net + tax equals the gross exactly.
GrossLine line_from_gross(double gross_unit, double qty, double discount_gross, double rate);

}  // namespace kestrim::server

/*
 * Rounds dinar amounts to three decimals and derives net, gross and tax from them. Every amount
 * passes through round3, which turns infinity and NaN into 0, so fils never converts one of those.
 */
#include "core/money.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace kestrim::server {

double round3(double x) {
  if (!std::isfinite(x)) return 0;
  // 13 significant digits first, so 1000.4999999999999 (1.0005 in binary) reads as 1000.5.
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.12e", std::fabs(x) * 1000.0);
  const double scaled = std::strtod(buf, nullptr);
  const double r = std::floor(scaled + 0.5) / 1000.0;
  return x < 0 ? -r : r;
}

std::int64_t fils(double x) { return static_cast<std::int64_t>(std::llround(round3(x) * 1000.0)); }

double net_from_gross(double gross, double rate) { return round3(gross / (1 + rate / 100)); }
double gross_from_net(double net, double rate) { return round3(net * (1 + rate / 100)); }

// With a 11.6, q 1, r0 1.16 and c 16, m is 10.44, l is 9, tax is 1.44, net_discount is 1 and the
// unit is (9 + 1) / 1 = 10.
GrossLine line_from_gross(double a, double q, double r0, double c) {
  const double r = round3(r0);
  const double m = round3(round3(a * q) - r);
  const double l = c == 0 ? m : round3(m * 100 / (100 + c));
  const double tax = round3(m - l);
  const double net_discount = c == 0 ? r : round3(r * 100 / (100 + c));
  const double unit = q > 0 ? round3((l + net_discount) / q) : round3(c == 0 ? a : a * 100 / (100 + c));
  return GrossLine{unit, l, tax, m, net_discount};
}

}  // namespace kestrim::server

/*
 * Turns lines and discounts into whole-fils amounts and explains discounts that cannot apply.
 * price_document takes each line's own discount first, sums what is left, then spreads the
 * document discount over those remainders with allocate_largest_remainder before taxing each line.
 * discount_problem repeats the gross and own-discount steps, so a change to either formula must be
 * made in both. price_document caps an excessive discount silently, so a caller that wants it
 * refused must run discount_problem first.
 */
#include "sales/pricing.h"

#include <algorithm>
#include <cstdio>
#include <numeric>

#include "core/money.h"

namespace kestrim::server {

namespace {

// Works on a base in fils: 10% of 12500 is 12.5 × 10 / 100 = 1.25 dinars, so 1250 fils.
// Percentages stop at 100, but an amount is returned as given, so callers must limit it to the
// base.
std::int64_t discount_fils(const Discount& d, std::int64_t base) {
  if (d.kind == DiscountKind::Percent) return fils(static_cast<double>(base) / 1000.0 * std::min(d.value, 100.0) / 100.0);
  return fils(d.value);
}

std::string three(double v) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.3f", v);
  return buf;
}

}  // namespace

// For total 100 over bases 1, 1, 1 the floors are 33 each, and the one fils left goes to the first
// line: 34, 33, 33. A total or a base sum that is not positive gives all zeros, which also avoids
// dividing by zero.
std::vector<std::int64_t> allocate_largest_remainder(std::int64_t total, const std::vector<std::int64_t>& bases) {
  const std::size_t n = bases.size();
  std::vector<std::int64_t> shares(n, 0);
  __int128 sum = 0;
  for (auto b : bases) sum += b;
  if (total <= 0 || sum <= 0) return shares;
  std::vector<__int128> rems(n);
  std::int64_t given = 0;
  for (std::size_t i = 0; i < n; ++i) {
    // The product is taken in 128 bits because total times base can exceed 64.
    const __int128 p = static_cast<__int128>(total) * bases[i];
    shares[i] = static_cast<std::int64_t>(p / sum);
    rems[i] = p % sum;
    given += shares[i];
  }
  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    if (rems[a] != rems[b]) return rems[a] > rems[b];
    if (bases[a] != bases[b]) return bases[a] > bases[b];
    return a < b;
  });
  // Each floor drops less than one fils, so fewer than n are left over and one pass is enough.
  for (std::size_t k = 0; given < total && k < n; ++k, ++given) ++shares[order[k]];
  return shares;
}

PricedDocument price_document(const std::vector<PriceLineIn>& lines, const std::optional<Discount>& document_discount) {
  PricedDocument doc;
  doc.lines.resize(lines.size());
  std::vector<std::int64_t> after_own(lines.size());
  std::int64_t c = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    auto& out = doc.lines[i];
    out.gross = fils(lines[i].quantity * round3(lines[i].unit_price));
    if (lines[i].discount && out.gross > 0)
      out.own = std::clamp<std::int64_t>(discount_fils(*lines[i].discount, out.gross), 0, out.gross);
    // A line with a negative gross weighs zero here, so it takes no share of the document
    // discount.
    after_own[i] = std::max<std::int64_t>(out.gross - out.own, 0);
    c += after_own[i];
  }
  std::int64_t d = 0;
  // Capped at c, so no share exceeds what its line has left.
  if (document_discount && c > 0) d = std::min(discount_fils(*document_discount, c), c);
  const auto shares = allocate_largest_remainder(d, after_own);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    auto& out = doc.lines[i];
    out.share = shares[i];
    out.net = out.gross - out.own - out.share;
    out.tax = fils(static_cast<double>(out.net) / 1000.0 * lines[i].tax_rate / 100.0);
    doc.gross += out.gross;
    doc.line_discount += out.own;
    doc.subtotal += out.net;
    doc.tax += out.tax;
  }
  doc.document_discount = d;
  doc.total = doc.subtotal + doc.tax;
  return doc;
}

std::optional<std::pair<std::string, std::string>> discount_problem(const std::vector<PriceLineIn>& lines,
                                                                    const std::optional<Discount>& document_discount) {
  // With no discount at all, quantities and prices are not checked here.
  const bool any = document_discount || std::any_of(lines.begin(), lines.end(), [](const PriceLineIn& l) { return l.discount.has_value(); });
  if (!any) return std::nullopt;
  std::int64_t after_lines = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto& l = lines[i];
    const std::string n = std::to_string(i + 1);
    const std::string path = "lines[" + std::to_string(i) + "]";
    if (!(l.quantity > 0)) return std::pair{path + ".quantity", "البند " + n + ": الكمية يجب أن تكون أكبر من صفر في مستند عليه خصم"};
    if (l.unit_price < 0) return std::pair{path + ".unit_price", "البند " + n + ": السعر لا يكون سالباً في مستند عليه خصم"};
    const std::int64_t gross = fils(l.quantity * round3(l.unit_price));
    std::int64_t own = 0;
    if (l.discount) {
      if (l.discount->kind == DiscountKind::Percent && l.discount->value > 100)
        return std::pair{path + ".discount", "البند " + n + ": نسبة الخصم بين 0 و100%"};
      if (l.discount->kind == DiscountKind::Amount && fils(l.discount->value) > gross)
        return std::pair{path + ".discount", "البند " + n + ": الخصم (" + three(l.discount->value) + ") أكبر من قيمة البند (" +
                                                 three(dinars(gross)) + ")"};
      own = std::clamp<std::int64_t>(discount_fils(*l.discount, gross), 0, gross);
    }
    after_lines += gross - own;
  }
  if (document_discount) {
    if (document_discount->kind == DiscountKind::Percent && document_discount->value > 100)
      return std::pair{"invoice_discount", "نسبة خصم الفاتورة بين 0 و100%"};
    if (document_discount->kind == DiscountKind::Amount && fils(document_discount->value) > after_lines)
      return std::pair{"invoice_discount", "خصم الفاتورة (" + three(document_discount->value) +
                                               ") أكبر من صافي البنود بعد خصوماتها (" + three(dinars(after_lines)) + ")"};
  }
  return std::nullopt;
}

}  // namespace kestrim::server

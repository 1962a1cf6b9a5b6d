#pragma once
// The amounts of a sales document from its lines, in whole fils, with the same
// arithmetic as the editor: gross = fils(quantity × round3(unit price)), the
// line's own discount, the document discount spread over the lines by largest
// remainder, and tax rounded per line after the discount.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestrim::server {

enum class DiscountKind { Percent, Amount };

struct Discount {
  DiscountKind kind = DiscountKind::Percent;
  double value = 0;  // > 0
};

struct PriceLineIn {
  double quantity = 0;
  double unit_price = 0;
  double tax_rate = 0;
  std::optional<Discount> discount;
};

struct PriceLineOut {
  std::int64_t gross = 0;     // before discounts
  std::int64_t own = 0;       // the line's own discount
  std::int64_t share = 0;     // its share of the document discount
  std::int64_t net = 0;       // gross − own − share
  std::int64_t tax = 0;
};

struct PricedDocument {
  std::vector<PriceLineOut> lines;
  std::int64_t gross = 0, line_discount = 0, document_discount = 0, subtotal = 0, tax = 0, total = 0;
  std::int64_t discount() const { return line_discount + document_discount; }
};

// Shares of `total` over `bases` that add up to `total` exactly: floors of the
// proportional shares, the fils left over to the largest remainders (ties: the
// larger base, then the earlier line).
std::vector<std::int64_t> allocate_largest_remainder(std::int64_t total, const std::vector<std::int64_t>& bases);

PricedDocument price_document(const std::vector<PriceLineIn>& lines, const std::optional<Discount>& document_discount);

// Why the discounts cannot apply (the editor's messages), or nothing. Lines are
// numbered from 1. Amount discounts above the line by more than half a fil, and
// percentages above 100, are refused rather than capped.
std::optional<std::pair<std::string, std::string>> discount_problem(const std::vector<PriceLineIn>& lines,
                                                                    const std::optional<Discount>& document_discount);

}  // namespace kestrim::server

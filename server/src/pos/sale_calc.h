#pragma once
// The stored amounts of a till sale, computed from product records, quantities
// and discounts with the cashier's rules, in whole fils.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestrim::server {

struct PricingMode {
  bool registered = true;     // company is registered for sales tax
  bool gross_pricing = true;  // shelf prices are tax-inclusive (only when registered)
};

struct SaleLineIn {
  double price = 0;                   // tax-exclusive unit price
  std::optional<double> price_gross;  // stored tax-inclusive shelf price
  double tax_rate = 0;
  double quantity = 0;
  double discount = 0;                 // as sent
  bool discount_includes_tax = false;  // as sent
};

struct SaleLineOut {
  bool gross_line = false;
  double unit_price = 0;  // tax-exclusive
  std::optional<double> unit_price_gross;
  double tax_rate = 0;
  std::int64_t gross = 0;  // before discount, tax-exclusive
  std::int64_t discount = 0;
  std::int64_t line_total = 0;
  std::int64_t tax = 0;
};

struct SaleTotals {
  std::int64_t subtotal = 0;
  std::int64_t discount = 0;
  std::int64_t tax = 0;
  std::int64_t total = 0;
};

// Nothing when the discount exceeds the line's value by more than half a fil.
std::optional<SaleLineOut> compute_line(const SaleLineIn& in, const PricingMode& mode);
SaleTotals sum_lines(const std::vector<SaleLineOut>& lines);

enum class TenderMethod { Cash, Card, Cliq, Mixed };
std::optional<TenderMethod> tender_method(const std::string& text);

struct TenderIn {
  TenderMethod method = TenderMethod::Cash;
  std::int64_t cash_received = 0;
  std::int64_t card = 0;
  std::int64_t cliq = 0;
};

struct TenderOut {
  std::int64_t cash_received = 0;
  std::int64_t change = 0;
  std::int64_t card = 0;
  std::int64_t cliq = 0;
  std::int64_t cash_part = 0;  // what stays in the drawer
};

enum class TenderError { CashShort, CardAndCliqOverTotal };

// Tenders compared in whole fils: one fil short is short.
std::optional<TenderError> check_tender(const TenderIn& in, std::int64_t total, TenderOut* out);

}  // namespace kestrim::server

namespace kestrim::server {

struct SoldLine {
  double quantity = 0;
  std::int64_t line_total = 0;  // net, fils
  std::int64_t tax = 0;
  std::int64_t discount = 0;
};

struct RefundPart {
  std::int64_t gross = 0;  // net + tax
  std::int64_t net = 0;
  std::int64_t tax = 0;
  std::int64_t discount = 0;
};

// The share of a sold line for `qty` more units after `already` were returned:
// differences of cumulative shares, so successive partial refunds add up to
// the sold line exactly once every unit is back.
RefundPart refund_split(const SoldLine& line, double qty, double already);

}  // namespace kestrim::server

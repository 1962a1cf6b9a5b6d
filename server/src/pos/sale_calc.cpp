/*
 * Works out what a till sale stores, and what a partial refund gives back, as pure arithmetic with
 * no database. compute_line prices a line in dinars rounded to three places and returns whole
 * fils; sum_lines adds those lines up, and check_tender sets the payment against a total in fils.
 * refund_split later divides a stored line among its refunds. Rounding happens per line, so totals
 * are sums of rounded lines and are not recomputed from a rate.
 */
#include "pos/sale_calc.h"

#include <algorithm>
#include <cmath>

#include "core/money.h"

namespace kestrim::server {

std::optional<SaleLineOut> compute_line(const SaleLineIn& in, const PricingMode& mode) {
  SaleLineOut out;
  const bool registered = mode.registered;
  // An unregistered company gets rate 0 here, which makes the tax zero further down whatever rate
  // the product carries.
  out.tax_rate = registered ? in.tax_rate : 0;
  const double rate = out.tax_rate;
  const double q = in.quantity;
  out.gross_line = registered && mode.gross_pricing && in.price_gross && std::isfinite(*in.price_gross);

  if (out.gross_line) {
    const double gross_unit = round3(*in.price_gross);
    const double value = round3(gross_unit * q);
    // A discount sent without tax on a tax-inclusive line is made inclusive first.
    double discount = in.discount_includes_tax ? round3(in.discount) : gross_from_net(in.discount, rate);
    if (discount > value + 0.0005) return std::nullopt;
    // An excess within the half-fil tolerance is cut back to the line's value, and a negative
    // discount becomes 0.
    discount = std::clamp(discount, 0.0, value);
    const GrossLine g = line_from_gross(gross_unit, q, discount, rate);
    out.unit_price = g.unit_price;
    out.unit_price_gross = gross_unit;
    out.line_total = fils(g.line_total);
    out.tax = fils(g.tax_amount);
    out.discount = fils(g.discount);
    // Built from the two rounded parts, so gross less discount equals line_total to the fil.
    out.gross = out.line_total + out.discount;
    return out;
  }

  const double value = round3(in.price * q);
  // Takes the tax out of an inclusive discount: at 16%, 1.160 becomes 1.000.
  double discount = in.discount_includes_tax && rate > 0 ? round3(in.discount * 100 / (100 + rate))
                                                         : round3(in.discount);
  if (discount > value + 0.0005) return std::nullopt;
  discount = std::clamp(discount, 0.0, value);
  const double line_total = round3(value - discount);
  out.unit_price = in.price;
  out.gross = fils(value);
  out.discount = fils(discount);
  out.line_total = fils(line_total);
  out.tax = fils(line_total * rate / 100);
  return out;
}

SaleTotals sum_lines(const std::vector<SaleLineOut>& lines) {
  SaleTotals t;
  std::int64_t net = 0;
  for (const auto& l : lines) {
    t.subtotal += l.gross;
    t.discount += l.discount;
    t.tax += l.tax;
    net += l.line_total;
  }
  t.total = net + t.tax;
  return t;
}

std::optional<TenderMethod> tender_method(const std::string& text) {
  if (text == "cash") return TenderMethod::Cash;
  if (text == "card") return TenderMethod::Card;
  if (text == "cliq") return TenderMethod::Cliq;
  if (text == "mixed") return TenderMethod::Mixed;
  return std::nullopt;
}

std::optional<TenderError> check_tender(const TenderIn& in, std::int64_t total, TenderOut* out) {
  TenderOut t;
  switch (in.method) {
    case TenderMethod::Cash:
      if (in.cash_received < total) return TenderError::CashShort;
      t.cash_received = in.cash_received;
      t.change = in.cash_received - total;
      t.cash_part = total;
      break;
    case TenderMethod::Card: t.card = total; break;
    case TenderMethod::Cliq: t.cliq = total; break;
    case TenderMethod::Mixed: {
      std::int64_t card = in.card, cliq = in.cliq;
      // Half a fil over is typing noise the till accepts; the excess comes off CliQ, then card.
      if (card < 0 || cliq < 0 || card + cliq > total + 1) return TenderError::CardAndCliqOverTotal;
      // For a total of 1000 with card 600 and CliQ 401, CliQ drops to 400 and nothing is due in
      // cash.
      if (card + cliq > total) (cliq > 0 ? cliq : card) -= card + cliq - total;
      const std::int64_t due = total - card - cliq;
      if (in.cash_received < due) return TenderError::CashShort;
      t.card = card;
      t.cliq = cliq;
      t.cash_received = in.cash_received;
      t.change = in.cash_received - due;
      t.cash_part = due;
      break;
    }
  }
  // The caller's struct is written on success alone; an error leaves it untouched.
  if (out) *out = t;
  return std::nullopt;
}

}  // namespace kestrim::server

namespace kestrim::server {

RefundPart refund_split(const SoldLine& line, double qty, double already) {
  const double q = round3(std::fabs(line.quantity));
  if (q <= 0) return {};
  const double before = std::min(q, round3(std::max(0.0, std::fabs(already))));
  // Capped at the sold quantity, so asking for more than remains yields just the remainder.
  const double after = std::min(q, round3(before + std::max(0.0, std::fabs(qty))));
  const double n = dinars(std::llabs(line.line_total));
  const double t = dinars(std::llabs(line.tax));
  const double d = dinars(std::llabs(line.discount));
  const double g = round3(n + t);
  // Three units worth 10.000 reach 3.333, 6.667 and 10.000, so single returns give 3333, 3334 and
  // 3333 fils. The last step takes the whole amount, leaving no rounding remainder.
  auto cum = [q](double whole, double k) { return k >= q ? whole : round3(whole * k / q); };
  RefundPart r;
  const double gross = round3(cum(g, after) - cum(g, before));
  const double net = round3(cum(n, after) - cum(n, before));
  r.gross = fils(gross);
  r.net = fils(net);
  // Tax is the difference of the two shares, so net plus tax always matches gross.
  r.tax = fils(round3(gross - net));
  r.discount = fils(round3(cum(d, after) - cum(d, before)));
  return r;
}

}  // namespace kestrim::server

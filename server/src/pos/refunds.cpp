/*
 * Records a refund of a till sale as a transaction of its own with negative amounts. The requested
 * quantities are checked per product against what the sale's lines still have open, then spread
 * over those lines, and each share's net, tax and discount are worked out. Only after all checks
 * pass does it write: the transaction, its lines, the refunded quantity on the sold lines and the
 * returned stock, and last the session update.
 */
#include "pos/refunds.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "core/clock.h"
#include "core/crypto.h"
#include "core/money.h"
#include "pos/sale_calc.h"
#include "pos/sessions.h"

namespace kestrim::server::pos {

namespace {

const Json kNoEInvoicing = {{"state", "not_applicable"}, {"error_ar", nullptr}, {"qr_code", nullptr}};

// Three decimals without trailing zeros: 1.5 prints as "1.5" and 10 as "10". The "%.3f" always
// leaves a point, where the stripping stops, so the zeros of whole numbers stay.
std::string qty_text(double q) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3f", q);
  std::string s = buf;
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

}  // namespace

std::string receipt_number_for(std::int64_t seq) {
  char buf[32];
  // Six digits is a minimum width, so larger numbers simply grow longer.
  std::snprintf(buf, sizeof buf, "POS-%06lld", static_cast<long long>(seq));
  return buf;
}

Result record_refund(Db& db, const std::string& company_id, const std::string& user_id,
                     const std::string& sale_id, const RefundRequest& r, std::int64_t now) {
  auto sale = db.row("SELECT id, transaction_type, payment_method, customer_id, customer_name, customer_tax_no "
                     "FROM pos_transactions WHERE company_id = ? AND id = ?",
                     {company_id, sale_id});
  if (!sale) return fail(not_found());
  if ((*sale)["transaction_type"] != "sale")
    return fail(make_problem(409, "already_refund", "A refund cannot be refunded", "هذه العملية مرتجع بالفعل"));
  // The session is that of the user making the refund, not the one the sale was made in, so the
  // refund counts in the till that handles it.
  auto session = open_session_of(db, company_id, user_id);
  if (!session)
    return fail(make_problem(409, "session_closed", "No open till session",
                             "لا توجد فترة مفتوحة لك. افتح فترة ثم أعد المحاولة.")
                    .with("reason", "session_closed"));
  // Looked up without a company, since ids are shared by the whole table, sales and refunds alike.
  if (db.row("SELECT 1 FROM pos_transactions WHERE id = ?", {r.id})) return fail(id_in_use());

  // Sold lines in position order take the requested quantities first-come.
  const auto lines = db.rows(
      "SELECT id, product_id, product_name, product_code, quantity, unit_price, unit_price_gross, discount_fils, "
      "tax_rate, tax_fils, line_total_fils, refunded_quantity FROM pos_items WHERE transaction_id = ? ORDER BY position, id",
      {sale_id});
  std::map<std::string, double> left;       // requested per product
  std::map<std::string, double> room;       // still refundable per product, over every earlier refund
  std::map<std::string, std::string> name;
  for (const Json& l : lines) {
    // Summed because a product can stand on several lines: lines of 2 and 3 with 1 already
    // refunded leave room for 4.
    room[l["product_id"]] += l["quantity"].get<double>() - l["refunded_quantity"].get<double>();
    name[l["product_id"]] = l["product_name"];
  }
  if (r.items.empty()) {
    left = room;
  } else {
    // A product named twice in the request is added up before the check, so two entries of 2 are
    // tested as 4.
    for (const auto& [product, qty] : r.items) left[product] += qty;
    for (const auto& [product, qty] : left) {
      // Must come before room[product] is read, because operator[] would quietly add the unknown
      // product with a room of zero.
      if (!room.contains(product))
        return fail(invalid_body(Json::array({Json{{"path", "items"}, {"message", "المنتج ليس في هذه العملية"}}})));
      // Both sides are rounded to three decimals, so the noise of adding fractions does not refuse
      // a refund of exactly what is left.
      if (round3(qty) > round3(room[product]) + 1e-9) {
        const double rest = std::max(0.0, round3(room[product]));
        return fail(make_problem(409, "refund_exceeds_sold", "More than is left to refund",
                                 "الكمية المطلوبة من «" + name[product] + "» أكبر مما بقي للاسترجاع (" +
                                     qty_text(rest) + "): أُرجع الباقي سابقاً.")
                        .with("product_id", product)
                        .with("remaining", rest));
      }
    }
  }
  // `line` points into `lines`, which must stay alive and unchanged until the rows are written.
  struct Part {
    const Json* line;
    double qty;
    RefundPart split;
  };
  std::vector<Part> parts;
  for (const Json& l : lines) {
    // A reference, so each line uses up the product's request for the next one. With open lines of
    // 2 and 3 and a request of 4, the first gives 2 and the second 2. A product that was not
    // requested starts at zero here and its lines are skipped.
    double& remaining = left[l["product_id"]];
    const double already = l["refunded_quantity"];
    const double take = std::min(l["quantity"].get<double>() - already, round3(remaining));
    if (take <= 0) continue;
    remaining = round3(remaining - take);
    parts.push_back({&l, take,
                     refund_split(SoldLine{l["quantity"], l["line_total_fils"], l["tax_fils"], l["discount_fils"]}, take,
                                  already)});
  }
  std::int64_t net = 0, tax = 0, discount = 0;
  for (const auto& p : parts) {
    net += p.split.net;
    tax += p.split.tax;
    discount += p.split.discount;
  }
  // Also refuses quantities whose value comes to zero, such as a line given away at full discount.
  if (parts.empty() || net + tax <= 0)
    return fail(make_problem(422, "nothing_to_refund", "Nothing left to refund", "لا شيء متبقٍ للاسترجاع"));

  const std::int64_t total = net + tax;
  const std::string method = (*sale)["payment_method"];
  // Card, CliQ and mixed refunds go back the way they came, not out of the drawer.
  const std::int64_t card = method == "card" || method == "mixed" ? -total : 0;
  const std::int64_t cliq = method == "cliq" ? -total : 0;
  // Refunds draw from the same company-wide sequence as sales, starting at 1.
  const std::int64_t seq =
      db.scalar_int("SELECT COALESCE(MAX(seq), 0) + 1 FROM pos_transactions WHERE company_id = ?", {company_id}).value_or(1);
  const std::string receipt = receipt_number_for(seq);
  // The subtotal is the value before discount: net 900, discount 100 and tax 144 are stored as
  // -1000, -100, -144 and a total of -1044.
  db.run("INSERT INTO pos_transactions (id, company_id, session_id, seq, receipt_number, transaction_type, original_txn_id, "
         "customer_id, customer_name, customer_tax_no, payment_method, subtotal_fils, discount_fils, tax_fils, total_fils, "
         "cash_received_fils, change_fils, card_fils, cliq_fils, notes, created_by, created_at, business_date) "
         "VALUES (?, ?, ?, ?, ?, 'refund', ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 0, ?, ?, ?, ?, ?, ?)",
         {r.id, company_id, (*session)["id"].get<std::string>(), seq, receipt, sale_id,
          (*sale)["customer_id"].is_string() ? DbValue((*sale)["customer_id"].get<std::string>()) : DbValue(nullptr),
          (*sale)["customer_name"].get<std::string>(), (*sale)["customer_tax_no"].get<std::string>(), method,
          -(net + discount), -discount, -tax, -total, card, cliq, r.notes, user_id, iso_from_seconds(now),
          amman_date(now)});
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const Json& l = *parts[i].line;
    db.run("INSERT INTO pos_items (id, transaction_id, position, product_id, product_name, product_code, quantity, "
           "unit_price, unit_price_gross, discount_fils, tax_rate, tax_fils, line_total_fils) "
           "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
           {uuid_v4(), r.id, std::int64_t(i), l["product_id"].get<std::string>(), l["product_name"].get<std::string>(),
            l["product_code"].get<std::string>(), -parts[i].qty, l["unit_price"].get<double>(),
            l["unit_price_gross"].is_number() ? DbValue(l["unit_price_gross"].get<double>()) : DbValue(nullptr),
            -parts[i].split.discount, l["tax_rate"].get<double>(), -parts[i].split.tax, -parts[i].split.net});
    // The sold line counts upwards while the refund's own line holds a negative quantity; this
    // counter is what the next refund reads to find the room left.
    db.run("UPDATE pos_items SET refunded_quantity = refunded_quantity + ? WHERE id = ?",
           {parts[i].qty, l["id"].get<std::string>()});
    db.run("UPDATE products SET stock_qty = stock_qty + ? WHERE id = ? AND track_stock = 1",
           {parts[i].qty, l["product_id"].get<std::string>()});
  }
  // Runs after the rows are written, because it is handed only the transaction's id.
  on_transaction_recorded(db, company_id, r.id, user_id);
  return created(Json{{"id", r.id}, {"receipt_number", receipt}, {"total", dinars(-total)}, {"jofotara", kNoEInvoicing}});
}

}  // namespace kestrim::server::pos

// Reports on the sales documents and the till: sales by month, customer,
// product or day; the sales documents list; till receipts; the daily
// movement; returns; VAT for a period with its tie-out to the books; profit;
// documents issued without their entry; expenses by account; stock value.
// Issued invoices and debit notes count positive, credit notes and till
// refunds negative; drafts and cancelled documents are never totalled.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>

#include "core/clock.h"
#include "core/money.h"
#include "ledger/fiscal.h"
#include "ledger/ledger.h"
#include "ledger/posting.h"
#include "reports/reports.h"

namespace kestrim::server::reports {

namespace {

// Amounts are added up as whole fils and pass through here only when they are put into the answer,
// so sums are exact and no total is built from rounded dinar values.
Json money(std::int64_t f) { return dinars(f); }
// Stored dates are YYYY-MM-DD text, which sorts in calendar order, so these two bounds compare
// correctly as plain strings and take in any four-digit year from 0000 to 9999.
const char* kLow = "0000-01-01";
const char* kHigh = "9999-12-31";
// Statuses of documents that count.
constexpr const char* kCounted = "i.status NOT IN ('draft', 'cancelled')";

// An empty bound means no limit on that side. Replacing it with an extreme date lets a query keep
// the same two date conditions whether or not the caller gave a period.
std::string lo(const std::string& d) { return d.empty() ? kLow : d; }
std::string hi(const std::string& d) { return d.empty() ? kHigh : d; }
// NULL columns arrive as JSON null, and asking for a string from null would fail. Here null and
// any other non-string value become an empty string, which the grouping code below reads as "no
// customer" or "no product".
std::string opt_str(const Json& v) { return v.is_string() ? v.get<std::string>() : std::string(); }
// Null or non-numeric values count as 0, so a NULL amount adds nothing to a sum instead of failing
// the whole report.
std::int64_t i64(const Json& v) { return v.is_number() ? v.get<std::int64_t>() : 0; }
// The Amman business day of a stored UTC time.
std::string amman_day(const Json& iso) {
  const std::string t = opt_str(iso);
  // Text too short to hold a date and a time to the second cannot be shifted between zones. Its
  // first ten characters, or fewer if it is shorter, are used as the day unchanged.
  if (t.size() < 19) return t.substr(0, std::min<std::size_t>(t.size(), 10));
  std::tm tm{};
  // If the text does not parse, the stored date part is returned without conversion.
  if (!strptime(t.c_str(), "%Y-%m-%dT%H:%M:%S", &tm)) return t.substr(0, 10);
  // timegm reads the parsed fields as UTC, where mktime would apply the server's own time zone.
  // The shift matters late in the evening: 2024-03-31T22:30:00 in UTC is already past midnight in
  // Amman, so the day is 2024-04-01.
  return amman_date(static_cast<std::int64_t>(timegm(&tm)));
}

// One counted sale: an invoice or note, or a till receipt; signed amounts.
struct Sale {
  // `source` is the plural bucket used to group and branch ("invoices", "credit_notes",
  // "pos_sale", "pos_refunds"), while `kind` is the document's own type. The two are spelled
  // differently, so compare against the right one. `customer_id` is empty when the document names
  // no customer.
  std::string id, source, kind, date, ref, customer_id, customer;
  std::int64_t net = 0, tax = 0, total = 0;
};

// Gathers the period's counted documents in one shape with signs already applied, so callers only
// add. The two flags leave out one of the sources. Invoices come first and till receipts after
// them, each in date order, so the combined list is not in date order.
std::vector<Sale> sales_of(Db& db, const std::string& company_id, const std::string& from, const std::string& to,
                           bool invoices = true, bool pos = true) {
  std::vector<Sale> out;
  if (invoices)
    for (const Json& r : db.rows(std::string("SELECT i.id, i.type, i.issue_date, i.invoice_reference, i.customer_id, "
                                             "i.customer_name, i.subtotal_fils, i.tax_fils, i.total_fils FROM invoices i "
                                             "WHERE i.company_id = ? AND i.issue_date >= ? AND i.issue_date <= ? AND ") +
                                     kCounted + " ORDER BY i.issue_date, i.created_at",
                                 {company_id, lo(from), hi(to)})) {
      // Invoice amounts are negated here only for credit notes; other types, debit notes included,
      // keep their sign. A credit note stored as 10000 net and 1600 tax enters the list as -10000
      // and -1600.
      const int sign = r["type"] == "credit_note" ? -1 : 1;
      out.push_back(Sale{r["id"], r["type"] == "credit_note" ? "credit_notes" : "invoices", r["type"], r["issue_date"],
                         opt_str(r["invoice_reference"]), opt_str(r["customer_id"]), opt_str(r["customer_name"]),
                         sign * i64(r["subtotal_fils"]), sign * i64(r["tax_fils"]), sign * i64(r["total_fils"])});
    }
  if (pos)
    for (const Json& r : db.rows(
             "SELECT id, transaction_type, business_date, receipt_number, customer_id, customer_name, tax_fils, total_fils "
             "FROM pos_transactions WHERE company_id = ? AND business_date >= ? AND business_date <= ? "
             "ORDER BY business_date, seq",
             {company_id, lo(from), hi(to)})) {
      // The type picks only the labels. The amounts must not be negated again: a refund stored
      // with total -11600 and tax -1600 gives a net of -11600 + 1600 = -10000.
      const bool refund = r["transaction_type"] == "refund";
      // Till amounts are stored signed already (refunds negative); net is before tax.
      out.push_back(Sale{r["id"], refund ? "pos_refunds" : "pos_sale", refund ? "pos_refund" : "pos_sale",
                         r["business_date"], r["receipt_number"], opt_str(r["customer_id"]), opt_str(r["customer_name"]),
                         i64(r["total_fils"]) - i64(r["tax_fils"]), i64(r["tax_fils"]), i64(r["total_fils"])});
    }
  return out;
}

// Percentage with one decimal: 1 of 3 gives round(333.33) / 10 = 33.3. A zero whole returns 0, so
// empty periods do not divide by zero. The result can be negative when part and whole differ in
// sign.
double share(std::int64_t part, std::int64_t whole) {
  if (whole == 0) return 0;
  return std::round(static_cast<double>(part) * 1000.0 / static_cast<double>(whole)) / 10.0;
}

// Index 0 is January, so a month number taken from a date needs 1 subtracted before the lookup.
constexpr const char* kMonths[] = {"كانون الثاني", "شباط",  "آذار",  "نيسان",        "أيار",         "حزيران",
                                   "تموز",         "آب",    "أيلول", "تشرين الأول", "تشرين الثاني", "كانون الأول"};

}  // namespace

// Collects rows by key while keeping grand totals, then sorts and adds each row's share of the
// net. Product grouping reads document lines, because a document can hold several products; the
// other groupings read whole documents through sales_of.
Json sales(Db& db, const std::string& company_id, const std::string& from, const std::string& to,
           const std::string& group_by_in) {
  auto lock = db.lock();
  // Singular and plural spellings lead to the same grouping, and any unknown or empty value falls
  // back to month. The normalized word is what the answer reports back.
  const std::string group_by =
      group_by_in == "customer" || group_by_in == "customers" ? "customer"
      : group_by_in == "product" || group_by_in == "products" ? "product"
      : group_by_in == "day"                                  ? "day"
                                                              : "month";
  // One output line while it is being summed. `returns` is filled only when grouping whole
  // documents, and `qty` only when grouping by product.
  struct Row {
    std::string key, label;
    std::int64_t count = 0, net = 0, tax = 0, total = 0, returns = 0;
    double qty = 0;
  };
  std::vector<Row> rows;
  // Finds the row for a key or appends it, so the label seen first stays. The returned reference
  // points into the vector and may dangle after a later append, so use it before calling this
  // again.
  auto row_of = [&](const std::string& key, const std::string& label) -> Row& {
    for (auto& r : rows)
      if (r.key == key) return r;
    rows.push_back(Row{key, label});
    return rows.back();
  };
  std::int64_t net = 0, tax = 0, total = 0, count = 0;
  if (group_by == "product") {
    // Adds one document line to its product. Here `count` is the number of lines, and the total is
    // net plus tax because the line total is stored before tax.
    auto add = [&](const Json& l, int sign) {
      const std::string pid = opt_str(l["product_id"]);
      // Lines without a product are grouped by their description. The "d:" prefix keeps such a key
      // apart from product ids, so free text does not merge with a real product.
      Row& r = row_of(pid.empty() ? "d:" + opt_str(l["name"]) : pid, opt_str(l["name"]));
      r.qty += sign * l["quantity"].get<double>();
      r.net += sign * i64(l["net"]);
      r.tax += sign * i64(l["tax"]);
      r.total += sign * (i64(l["net"]) + i64(l["tax"]));
      ++r.count;
    };
    for (const Json& l : db.rows(std::string("SELECT l.product_id, l.description AS name, l.quantity, l.line_total_fils AS net, "
                                             "l.tax_fils AS tax, i.type FROM invoice_lines l JOIN invoices i ON i.id = l.invoice_id "
                                             "WHERE i.company_id = ? AND i.issue_date >= ? AND i.issue_date <= ? AND ") + kCounted,
                                 {company_id, lo(from), hi(to)}))
      add(l, l["type"] == "credit_note" ? -1 : 1);
    for (const Json& l : db.rows("SELECT p.product_id, p.product_name AS name, p.quantity, p.line_total_fils AS net, "
                                 "p.tax_fils AS tax FROM pos_items p JOIN pos_transactions t ON t.id = p.transaction_id "
                                 "WHERE t.company_id = ? AND t.business_date >= ? AND t.business_date <= ?",
                                 {company_id, lo(from), hi(to)}))
      add(l, 1);  // refund lines are stored negative
    // The totals are taken from the finished rows, so in this grouping they equal the sum of the
    // rows by construction.
    for (const auto& r : rows) net += r.net, tax += r.tax, total += r.total;
    // For products the overall count is the number of different rows, not of documents. In the
    // other groupings it is the number of documents.
    count = static_cast<std::int64_t>(rows.size());
  } else {
    for (const Sale& s : sales_of(db, company_id, from, to)) {
      std::string key, label;
      if (group_by == "customer") {
        // Documents without a customer id share one "__cash" row, even if they carry a typed
        // customer name. Customers with an id are kept apart by id, so two customers with the same
        // name do not merge.
        key = s.customer_id.empty() ? "__cash" : s.customer_id;
        label = s.customer_id.empty() ? "عملاء نقديون" : s.customer;
      } else if (group_by == "day") {
        key = label = s.date;
      } else {
        // The year stays in the key so that the same month of two years gives two rows. For
        // 2024-03-15 the key is "2024-03" and the label takes kMonths[3 - 1] followed by 2024.
        key = s.date.substr(0, 7);
        label = std::string(kMonths[std::stoi(s.date.substr(5, 2)) - 1]) + " " + s.date.substr(0, 4);
      }
      Row& r = row_of(key, label);
      ++r.count;
      r.net += s.net;
      r.tax += s.tax;
      r.total += s.total;
      // Negative documents have already lowered net and total. This records their size separately
      // as a positive figure, so `returns` must not be subtracted from the total a second time.
      if (s.total < 0) r.returns -= s.total;
      net += s.net, tax += s.tax, total += s.total, ++count;
    }
  }
  // Month and day keys are ISO text, so sorting by key is chronological. This is also what brings
  // invoices and till receipts, which arrive as two separate runs, into date order. Customers and
  // products go from highest net to lowest.
  if (group_by == "month" || group_by == "day")
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.key < b.key; });
  else
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.net > b.net; });
  Json out = Json::array();
  for (const auto& r : rows) {
    Json j{{"key", r.key},           {"label", r.label}, {"name", r.label},          {"count", r.count},
           {"net", money(r.net)},    {"tax", money(r.tax)}, {"total", money(r.total)}, {"share", share(r.net, net)},
           {"returns", money(r.returns)}};
    if (group_by == "product") j["qty"] = r.qty;
    out.push_back(std::move(j));
  }
  // The same array is given under both `rows` and `data`, so a change to one must keep the other
  // in step. An open bound is reported as null, not as the extreme date used in the queries.
  return Json{{"from", from.empty() ? Json(nullptr) : Json(from)},
              {"to", to.empty() ? Json(nullptr) : Json(to)},
              {"group_by", group_by},
              {"rows", out},
              {"data", out},
              {"totals", Json{{"count", count}, {"net", money(net)}, {"tax", money(tax)}, {"total", money(total)}}}};
}

// The page lists documents of every status, drafts and cancelled ones included, while the summary
// adds up only the counted ones. List and summary can therefore differ for the same period.
Json sales_documents(Db& db, const std::string& company_id, const std::string& from, const std::string& to, int offset,
                     int limit) {
  auto lock = db.lock();
  Json data = Json::array();
  // The id at the end of the ordering settles ties between documents with equal dates and creation
  // times. Without it, a document could appear on two pages or on none.
  for (const Json& r : db.rows(
           "SELECT id, type, status, invoice_reference, issue_date, customer_id, customer_name, invoice_locale, "
           "subtotal_fils, tax_fils, total_fils, paid_fils, jofotara_status FROM invoices WHERE company_id = ? "
           "AND issue_date >= ? AND issue_date <= ? ORDER BY issue_date DESC, created_at DESC, id LIMIT ? OFFSET ?",
           {company_id, lo(from), hi(to), std::int64_t{limit}, std::int64_t{offset}})) {
    const int sign = r["type"] == "credit_note" ? -1 : 1;
    data.push_back(Json{{"id", r["id"]},
                        {"invoice_number", r["invoice_reference"]},
                        {"type", r["type"]},
                        {"status", r["status"]},
                        {"issue_date", r["issue_date"]},
                        {"customer_id", r["customer_id"]},
                        {"customer_name", r["customer_name"]},
                        {"invoice_locale", r["invoice_locale"]},
                        {"subtotal", money(sign * i64(r["subtotal_fils"]))},
                        {"tax_amount", money(sign * i64(r["tax_fils"]))},
                        {"total", money(sign * i64(r["total_fils"]))},
                        {"jofotara_status", r["jofotara_status"]}});
  }
  // Counts the same company and period as the page, but without its limit, and with no status
  // condition.
  const std::int64_t all = db.scalar_int("SELECT COUNT(*) FROM invoices WHERE company_id = ? AND issue_date >= ? "
                                         "AND issue_date <= ?",
                                         {company_id, lo(from), hi(to)})
                               .value_or(0);
  std::int64_t net = 0, tax = 0, total = 0, counted = 0;
  // Till receipts are switched off because this report covers invoices and notes only. The sum
  // runs over the whole period, not the current page.
  for (const Sale& s : sales_of(db, company_id, from, to, true, false)) net += s.net, tax += s.tax, total += s.total, ++counted;
  // `others` is the number of documents listed but not totalled: with 12 in the period and 9
  // counted, it is 3. At the top level `total` is a number of documents, while in the summary it
  // is money.
  return Json{{"data", data},
              {"total", all},
              {"summary", Json{{"total", money(total)}, {"count", counted}, {"net", money(net)}, {"tax", money(tax)},
                               {"others", all - counted}}}};
}

Json pos_sales(Db& db, const std::string& company_id, const std::string& from, const std::string& to,
               const std::string& q, int offset, int limit) {
  auto lock = db.lock();
  const std::string like = "%" + q + "%";
  // The page and the summary share this condition, so the totals describe exactly the receipts
  // being paged. Both must bind the same six values in this order. An empty search makes the first
  // test true and lets every receipt through.
  const std::string where =
      "WHERE company_id = ? AND business_date >= ? AND business_date <= ? AND (? = '' OR receipt_number LIKE ? "
      "OR customer_name LIKE ?) ";
  Json data = Json::array();
  for (const Json& r : db.rows("SELECT id, receipt_number, created_at, transaction_type, payment_method, customer_name, "
                               "subtotal_fils, discount_fils, tax_fils, total_fils FROM pos_transactions " + where +
                                   "ORDER BY created_at DESC, seq DESC LIMIT ? OFFSET ?",
                               {company_id, lo(from), hi(to), q, like, like, std::int64_t{limit}, std::int64_t{offset}}))
    data.push_back(Json{{"id", r["id"]},
                        {"receipt_number", r["receipt_number"]},
                        {"created_at", r["created_at"]},
                        {"transaction_type", r["transaction_type"]},
                        {"payment_method", r["payment_method"]},
                        {"customer_name", r["customer_name"]},
                        {"subtotal", money(i64(r["subtotal_fils"]))},
                        {"discount_amount", money(i64(r["discount_fils"]))},
                        {"tax_amount", money(i64(r["tax_fils"]))},
                        {"total", money(i64(r["total_fils"]))},
                        {"jofotara_status", "not_submitted"}});
  // An aggregate without GROUP BY returns one row even when nothing matches, which is why the
  // result is dereferenced directly; COALESCE turns the empty sums into 0. Cash is what card and
  // CliQ leave over: 10000 less 4000 card and 1000 CliQ is 5000. The `card` figure here includes
  // CliQ.
  const Json s = *db.row("SELECT COUNT(*) AS n, COALESCE(SUM(total_fils - card_fils - cliq_fils), 0) AS cash, "
                         "COALESCE(SUM(card_fils + cliq_fils), 0) AS card, COALESCE(SUM(tax_fils), 0) AS tax, "
                         "COALESCE(SUM(total_fils), 0) AS total FROM pos_transactions " + where,
                         {company_id, lo(from), hi(to), q, like, like});
  Json summary{{"count", s["n"]},
               {"cash", money(i64(s["cash"]))},
               {"card", money(i64(s["card"]))},
               {"tax", money(i64(s["tax"]))},
               {"total", money(i64(s["total"]))}};
  return Json{{"data", data}, {"total", s["n"]}, {"summary", summary}};
}

// Builds two separate views of the period: what was sold, from the signed documents, and what
// money moved, by payment method. A credit invoice counts in the first but not in the second until
// a receipt voucher brings the money in.
Json daily(Db& db, const std::string& company_id, const std::string& from, const std::string& to) {
  auto lock = db.lock();
  std::int64_t inv = 0, pos = 0, credit = 0;
  Json invoices = Json::array(), receipts = Json::array();
  for (const Sale& s : sales_of(db, company_id, from, to)) {
    // `credit` gathers credit notes and till refunds together as a positive amount. They have also
    // lowered `inv` or `pos`, so it is shown for information and is not deducted again.
    if (s.total < 0) credit -= s.total;
    if (s.source == "invoices" || s.source == "credit_notes") {
      inv += s.total;
      invoices.push_back(Json{{"id", s.id}, {"ref", s.ref}, {"party", s.customer}, {"customer", s.customer},
                              {"amount", money(s.total)}, {"total", money(s.total)}, {"net", money(s.net)},
                              {"tax", money(s.tax)}, {"refund", s.total < 0}, {"link", "/invoices/" + s.id}});
    } else {
      // Only the sum is taken here. The till rows are built from a separate query below, because a
      // Sale does not carry the split between cash, card and CliQ.
      pos += s.total;
    }
  }
  Json pos_rows = Json::array();
  std::int64_t cash_in = 0, cash_out = 0, card_in = 0, card_out = 0, cliq_in = 0, cliq_out = 0;
  for (const Json& r : db.rows("SELECT id, receipt_number, customer_name, payment_method, transaction_type, tax_fils, "
                               "total_fils, card_fils, cliq_fils FROM pos_transactions WHERE company_id = ? "
                               "AND business_date >= ? AND business_date <= ? ORDER BY seq",
                               {company_id, lo(from), hi(to)})) {
    const std::int64_t total = i64(r["total_fils"]), card = i64(r["card_fils"]), cliq = i64(r["cliq_fils"]);
    // Cash is not stored but is the rest after card and CliQ. Each of the three is then put on the
    // in or out side by its own sign, so a refund of -5000 paid in cash adds 5000 to cash_out and
    // does not shrink cash_in.
    const std::int64_t cash = total - card - cliq;
    (cash >= 0 ? cash_in : cash_out) += cash >= 0 ? cash : -cash;
    (card >= 0 ? card_in : card_out) += card >= 0 ? card : -card;
    (cliq >= 0 ? cliq_in : cliq_out) += cliq >= 0 ? cliq : -cliq;
    pos_rows.push_back(Json{{"id", r["id"]}, {"ref", r["receipt_number"]}, {"party", r["customer_name"]},
                            {"total", money(total)}, {"amount", money(total)}, {"net", money(total - i64(r["tax_fils"]))},
                            {"tax", money(i64(r["tax_fils"]))}, {"method", r["payment_method"]},
                            {"refund", r["transaction_type"] == "refund"}, {"link", "/pos/transactions/" + opt_str(r["id"])}});
  }
  // Cash invoices are paid on the spot: their money came in with them.
  for (const Json& r : db.rows(std::string("SELECT i.type, i.total_fils FROM invoices i WHERE i.company_id = ? "
                                           "AND i.issue_date >= ? AND i.issue_date <= ? AND i.payment_type = 'cash' AND ") +
                                   kCounted,
                               {company_id, lo(from), hi(to)}))
    (r["type"] == "credit_note" ? cash_out : cash_in) += i64(r["total_fils"]);
  // Receipt vouchers of the period (cancelled ones are not money in).
  std::int64_t receipt_sum = 0, receipt_count = 0, transfer_in = 0;
  // Vouchers are chosen by payment date, so money collected for an older invoice belongs to the
  // day it was received, not to the invoice's day.
  for (const Json& r : db.rows("SELECT id, receipt_number, customer_name, amount_fils, method FROM receipts "
                               "WHERE company_id = ? AND payment_date >= ? AND payment_date <= ? AND status = 'active' "
                               "ORDER BY receipt_number",
                               {company_id, lo(from), hi(to)})) {
    const std::int64_t amount = i64(r["amount_fils"]);
    const std::string method = opt_str(r["method"]);
    receipt_sum += amount;
    ++receipt_count;
    // Any method other than "cash" or "cliq" ends up under transfer, so a new method would be
    // counted there until it gets its own branch.
    if (method == "cash") cash_in += amount;
    else if (method == "cliq") cliq_in += amount;
    else transfer_in += amount;
    receipts.push_back(Json{{"id", r["id"]}, {"ref", r["receipt_number"]}, {"party", r["customer_name"]},
                            {"customer", r["customer_name"]}, {"amount", money(amount)}, {"method", method},
                            {"link", "/receipts/" + opt_str(r["id"])}});
  }
  Json money_rows = Json::array();
  // Transfers appear only on the incoming side, since nothing above records an outgoing one. The
  // table below therefore gives them a fixed 0 for money out.
  const std::int64_t in_sum = cash_in + card_in + cliq_in + transfer_in, out_sum = cash_out + card_out + cliq_out;
  // Methods with no movement are left out. One with equal amounts in and out is still shown, with
  // a net of 0.
  for (auto [method, in, out] : {std::tuple{"cash", cash_in, cash_out}, std::tuple{"card", card_in, card_out},
                                 std::tuple{"cliq", cliq_in, cliq_out}, std::tuple{"transfer", transfer_in, std::int64_t{0}}})
    if (in || out) money_rows.push_back(Json{{"method", method}, {"in", money(in)}, {"out", money(out)}, {"net", money(in - out)}});
  // The summary's `net` is money in less money out, not sales less returns. It equals `total`
  // under `totals`, while `col` there is the incoming money before anything paid out is deducted.
  return Json{{"from", from}, {"to", to},
              {"summary", Json{{"sales", money(inv + pos)}, {"pos", money(pos)}, {"invoice", money(inv)},
                               {"receipt", money(receipt_sum)}, {"receipts", receipt_count}, {"credit", money(credit)},
                               {"net", money(in_sum - out_sum)}}},
              {"totals", Json{{"inv", money(inv)}, {"pos", money(pos)}, {"col", money(in_sum)}, {"sp", 0}, {"ex", 0},
                              {"clr", 0}, {"money", money_rows}, {"total", money(in_sum - out_sum)}}},
              {"documents", Json{{"invoices", invoices}, {"pos", pos_rows}, {"receipts", receipts},
                                 {"supplier_payments", Json::array()}, {"expenses", Json::array()}}},
              {"cheques_visible", Json{{"incoming", 0}, {"outgoing", 0}}}};
}

// Splits the period's documents by the sign of their net, then lists the negative ones with the
// document they refer to and sums them by customer. Figures for returns are turned positive for
// output.
Json returns(Db& db, const std::string& company_id, const std::string& from, const std::string& to) {
  auto lock = db.lock();
  std::int64_t gross = 0, back = 0;
  Json credit = Json::array(), pos = Json::array();
  struct By {
    std::string id, party;
    std::int64_t count = 0, net = 0, total = 0;
  };
  std::vector<By> by;
  for (const Sale& s : sales_of(db, company_id, from, to)) {
    // The sign decides, not the document type, so a document with a net of exactly 0 is passed
    // over as an ordinary sale and adds nothing.
    if (s.net >= 0) {
      gross += s.net;
      continue;
    }
    back -= s.net;
    Json row{{"id", s.id}, {"date", s.date}, {"ref", s.ref}, {"party", s.customer}, {"net", money(-s.net)},
             {"total", money(-s.total)}};
    if (s.source == "credit_notes") {
      // The LEFT JOIN starts from the note itself, so a credit note without an original still
      // yields its own notes, with a null reference for the original.
      auto o = db.row("SELECT o.invoice_reference, n.notes FROM invoices n LEFT JOIN invoices o ON o.id = n.original_invoice_id "
                      "WHERE n.id = ?",
                      {s.id});
      row["original"] = o ? (*o)["invoice_reference"] : Json(nullptr);
      row["note"] = o ? (*o)["notes"] : Json("");
      credit.push_back(row);
    } else {
      // This join gives no row when a refund has no original receipt, and `original` is then null.
      // Unlike credit notes, till rows carry no `note`.
      auto o = db.row("SELECT o.receipt_number FROM pos_transactions r JOIN pos_transactions o ON o.id = r.original_txn_id "
                      "WHERE r.id = ?",
                      {s.id});
      row["original"] = o ? (*o)["receipt_number"] : Json(nullptr);
      pos.push_back(row);
    }
    const std::string key = s.customer_id.empty() ? "__cash" : s.customer_id;
    auto it = std::find_if(by.begin(), by.end(), [&](const By& b) { return b.id == key; });
    if (it == by.end()) {
      by.push_back(By{key, s.customer_id.empty() ? "عملاء نقديون" : s.customer});
      // push_back may move the vector's storage, which invalidates the old iterator, so it must be
      // taken again before the figures are added.
      it = by.end() - 1;
    }
    ++it->count;
    it->net -= s.net;
    it->total -= s.total;
  }
  Json by_rows = Json::array();
  for (const auto& b : by)
    by_rows.push_back(Json{{"id", b.id}, {"party", b.party}, {"count", b.count}, {"net", money(b.net)},
                           {"total", money(b.total)}, {"share", share(b.net, back)}});
  // `rate` measures returns against sales before returns: 15000 fils back on 200000 gross is 7.5.
  // Each customer's `share` is measured against all returns instead. The purchase figures are
  // fixed at zero or empty.
  return Json{{"from", from}, {"to", to},
              {"sales", Json{{"net", money(gross - back)}, {"gross", money(gross)}, {"returns", money(back)}, {"rate", share(back, gross)}}},
              {"purchases", Json{{"returns", 0}, {"rate", 0}}},
              {"credit", credit}, {"pos", pos}, {"purchase", Json::array()}, {"by", by_rows}};
}

// Returns the first and last day of the two-month VAT period that holds `date`, moved back by
// `back` periods. Only "even" shifts the grid; any other group uses periods starting in odd
// months. The date must begin with YYYY-MM, as the digits are read by position.
std::pair<std::string, std::string> vat_period(const std::string& date, int back, const std::string& group) {
  const int offset = group == "even" ? 1 : 0;  // even periods start in February and end in January
  // Months are counted as one running number, so year ends need no special case. For an even
  // group, 2024-01 gives 2024 * 12 + 1 - 1 - 1 = 24287.
  const int month = std::stoi(date.substr(0, 4)) * 12 + std::stoi(date.substr(5, 2)) - 1 - offset;
  // Rounds down to the start of the pair and puts the offset back. For 24287 that is 24287 - 1 + 1
  // = 24287, December 2023, and the end is January 2024. Each step of `back` takes off two months.
  const int start = month - month % 2 - 2 * back + offset, end = start + 1;
  char a[16], b[16];
  std::snprintf(a, sizeof a, "%04d-%02d-01", start / 12, start % 12 + 1);
  std::snprintf(b, sizeof b, "%04d-%02d-%02d", end / 12, end % 12 + 1, ledger::days_in_month(end / 12, end % 12 + 1));
  return {a, b};
}

// Sums the documents twice, by source and by rate, and sets the output VAT against what the books
// hold for the same period. The figures by source come from document totals and those by rate from
// the lines.
Json vat(Db& db, const std::string& company_id, const std::string& from_in, const std::string& to_in,
         const std::string& group, bool registered) {
  auto lock = db.lock();
  std::string from = from_in, to = to_in;
  // If either bound is missing, both are replaced, including one that was given. The default is
  // the VAT period before the current one, hence the 1.
  if (from.empty() || to.empty()) std::tie(from, to) = vat_period(ledger::today(), 1, group);
  const auto own = vat_period(from, 0, group);
  // True only when both bounds match the VAT period that contains `from`. A single month or a
  // whole year still gets its figures, but no due date for a return.
  const bool is_tax_period = own.first == from && own.second == to;
  // Holds one source's sums. The key is the Sale's `source`, so credit notes and till refunds get
  // their own negative lines and are not netted into invoices or till sales.
  struct Src {
    std::string key;
    std::int64_t count = 0, net = 0, tax = 0;
  };
  std::vector<Src> sources;
  std::int64_t out_net = 0, out_tax = 0;
  for (const Sale& s : sales_of(db, company_id, from, to)) {
    auto it = std::find_if(sources.begin(), sources.end(), [&](const Src& x) { return x.key == s.source; });
    if (it == sources.end()) {
      sources.push_back(Src{s.source});
      it = sources.end() - 1;
    }
    ++it->count;
    it->net += s.net;
    it->tax += s.tax;
    out_net += s.net;
    out_tax += s.tax;
  }
  // By rate, from the lines.
  struct Rate {
    // A row is identified by rate and category together, so zero-rate sales of different
    // categories stay apart. An empty category is reported as null.
    double rate;
    std::string category;
    std::int64_t net = 0, tax = 0;
  };
  std::vector<Rate> rates;
  auto add_rate = [&](double rate, const std::string& category, std::int64_t net, std::int64_t tax) {
    // Exact comparison of doubles is enough here because rates are read from storage and not
    // computed; equal stored rates fall into one row.
    auto it = std::find_if(rates.begin(), rates.end(), [&](const Rate& r) { return r.rate == rate && r.category == category; });
    if (it == rates.end()) {
      rates.push_back(Rate{rate, category});
      it = rates.end() - 1;
    }
    it->net += net;
    it->tax += tax;
  };
  for (const Json& l : db.rows(std::string("SELECT l.tax_rate, l.tax_category, i.invoice_locale, i.type, l.line_total_fils, "
                                           "l.tax_fils FROM invoice_lines l JOIN invoices i ON i.id = l.invoice_id "
                                           "WHERE i.company_id = ? AND i.issue_date >= ? AND i.issue_date <= ? AND ") + kCounted,
                               {company_id, from, to})) {
    const int sign = l["type"] == "credit_note" ? -1 : 1;
    const double rate = l["tax_rate"].get<double>();
    std::string category = opt_str(l["tax_category"]);
    // At rate 0 an export invoice overrides the category on its lines. An export line with a
    // positive rate is not affected and is grouped by its rate.
    if (rate == 0 && l["invoice_locale"] == "export") category = "export";
    // The category is dropped for positive rates, so each such rate has a single row whatever the
    // lines say. Lines of credit notes are negated here because this query bypasses sales_of.
    add_rate(rate, rate > 0 ? "" : category, sign * i64(l["line_total_fils"]), sign * i64(l["tax_fils"]));
  }
  // Till lines are read without a category, so those at rate 0 share the row with a null category.
  // Their amounts are already signed and go in unchanged.
  for (const Json& l : db.rows("SELECT p.tax_rate, p.line_total_fils, p.tax_fils FROM pos_items p JOIN pos_transactions t "
                               "ON t.id = p.transaction_id WHERE t.company_id = ? AND t.business_date >= ? AND t.business_date <= ?",
                               {company_id, from, to}))
    add_rate(l["tax_rate"].get<double>(), "", i64(l["line_total_fils"]), i64(l["tax_fils"]));
  std::sort(rates.begin(), rates.end(), [](const Rate& a, const Rate& b) { return a.rate > b.rate; });
  Json by_rate = Json::array();
  // Becomes true when at least one row has a category. It is reported as `hasCategoryData`,
  // telling the reader whether the zero-rate sales are broken down at all.
  bool categories = false;
  for (const auto& r : rates) {
    categories = categories || !r.category.empty();
    by_rate.push_back(Json{{"rate", r.rate}, {"category", r.category.empty() ? Json(nullptr) : Json(r.category)},
                           {"net", money(r.net)}, {"tax", money(r.tax)}});
  }
  Json by_source = Json::array();
  for (const auto& s : sources)
    by_source.push_back(Json{{"source", s.key}, {"count", s.count}, {"net", money(s.net)}, {"tax", money(s.tax)}});
  // The books: output VAT credited and input VAT debited in the period.
  const auto s = sums(db, company_id, from, to, true);
  std::int64_t ledger_out = 0, ledger_in = 0;
  for (const auto& a : chart(db, company_id)) {
    auto it = s.find(a.id);
    if (it == s.end()) continue;
    // Output VAT builds up on the credit side, so its net is subtracted to give a positive figure
    // that can be compared with the tax on the documents. Input VAT sits on the debit side and is
    // added as it is.
    if (a.code == ledger::codes::kOutputVat) ledger_out -= it->second.net();
    if (a.code == ledger::codes::kInputVat) ledger_in += it->second.net();
  }
  // Purchases are not kept as documents yet: deductible input VAT is what the books hold.
  const std::int64_t deductible = ledger_in;
  // The due date is the last day of the month after the period: for a period ending 2024-04-30,
  // the next day is 2024-05-01 and its month ends on 2024-05-31. `netPayable` is negative when
  // input VAT exceeds output VAT.
  return Json{{"from", from},
              {"to", to},
              {"is_tax_period", is_tax_period},
              {"return_due", is_tax_period ? Json(month_end(add_days(month_end(to), 1))) : Json(nullptr)},
              {"company", Json{{"is_sales_tax_registered", registered}, {"vat_period_group", group}}},
              {"report", Json{{"outputNet", money(out_net)},
                              {"outputTax", money(out_tax)},
                              {"inputDeductible", money(deductible)},
                              {"inputNotDeductible", 0},
                              {"deductible", money(deductible)},
                              {"netPayable", money(out_tax - deductible)},
                              {"salesByRate", by_rate},
                              {"salesBySource", by_source},
                              {"purchasesBySource", Json::array()},
                              {"hasCategoryData", categories}}},
              {"ledger_check", Json{{"ledgerOutput", money(ledger_out)},
                                    {"outputDiff", money(ledger_out - out_tax)},
                                    {"ledgerInput", money(ledger_in)},
                                    {"inputDiff", money(ledger_in - deductible)}}},
              {"needs_classification", Json{{"documents", Json::array()}}}};
}

// Loads the lines once, then uses the same list for the summary and for the groupings by product,
// document and day. The flags choose which sources supply lines. Running expenses come from the
// books, not from documents.
Json profit(Db& db, const std::string& company_id, const std::string& from, const std::string& to, bool invoices,
            bool pos) {
  auto lock = db.lock();
  // Profit is claimed only for products with a known cost (their current cost price).
  struct Line {
    // `doc` is the document's id and serves as the grouping key, while `ref` is the number people
    // see. `qty` and `sales` are already signed, so returns reduce both sales and cost.
    std::string doc, ref, date, party, source, product, name;
    double qty = 0;
    std::int64_t sales = 0;
    double cost = 0;  // per unit, dinars; 0 = unknown
  };
  std::vector<Line> lines;
  if (invoices)
    for (const Json& r : db.rows(std::string("SELECT i.id, i.type, i.invoice_reference, i.issue_date, i.customer_name, "
                                             "l.product_id, l.description, l.quantity, l.line_total_fils, p.cost_price "
                                             "FROM invoice_lines l JOIN invoices i ON i.id = l.invoice_id "
                                             "LEFT JOIN products p ON p.id = l.product_id WHERE i.company_id = ? "
                                             "AND i.issue_date >= ? AND i.issue_date <= ? AND ") + kCounted,
                                 {company_id, lo(from), hi(to)})) {
      const int sign = r["type"] == "credit_note" ? -1 : 1;
      // The sign is applied to the quantity as well as the amount, otherwise a credit note would
      // take back the sale but leave its cost standing. A product that is missing or has no cost
      // price gives cost 0.
      lines.push_back(Line{r["id"], opt_str(r["invoice_reference"]), r["issue_date"], opt_str(r["customer_name"]),
                           "invoice", opt_str(r["product_id"]), r["description"], sign * r["quantity"].get<double>(),
                           sign * i64(r["line_total_fils"]), r["cost_price"].is_number() ? r["cost_price"].get<double>() : 0});
    }
  if (pos)
    for (const Json& r : db.rows("SELECT t.id, t.receipt_number, t.business_date, t.customer_name, p.product_id, "
                                 "p.product_name, p.quantity, p.line_total_fils, pr.cost_price FROM pos_items p "
                                 "JOIN pos_transactions t ON t.id = p.transaction_id LEFT JOIN products pr ON pr.id = p.product_id "
                                 "WHERE t.company_id = ? AND t.business_date >= ? AND t.business_date <= ?",
                                 {company_id, lo(from), hi(to)}))
      lines.push_back(Line{r["id"], r["receipt_number"], r["business_date"], opt_str(r["customer_name"]), "pos",
                           r["product_id"], r["product_name"], r["quantity"].get<double>(), i64(r["line_total_fils"]),
                           r["cost_price"].is_number() ? r["cost_price"].get<double>() : 0});
  // `sales` here holds only lines with a known cost; the others go to `unknown`. The two are added
  // again only when the row is written out.
  struct Group {
    std::string key, name, ref, date, party, source;
    double qty = 0;
    std::int64_t sales = 0, cost = 0, unknown = 0;
  };
  // `key_of` turns a line into a Group with its key and texts and with zero figures. The first
  // line met for a key supplies the texts, and later lines only add numbers.
  auto grouped = [&](auto key_of) {
    std::vector<Group> out;
    for (const Line& l : lines) {
      Group probe = key_of(l);
      auto it = std::find_if(out.begin(), out.end(), [&](const Group& g) { return g.key == probe.key; });
      if (it == out.end()) {
        out.push_back(probe);
        it = out.end() - 1;
      }
      it->qty += l.qty;
      if (l.cost > 0) {
        it->sales += l.sales;
        // Quantity times dinars per unit times 1000 gives fils: 3 * 1.250 * 1000 = 3750. Rounding
        // is done per line, as in the summary loop below, so each grouping adds up to the same
        // cost as the summary.
        it->cost += std::llround(l.qty * l.cost * 1000);
      } else {
        it->unknown += l.sales;
      }
    }
    Json rows = Json::array();
    // The shown sales include lines without a known cost, but the profit does not. Sales less cost
    // therefore equals profit only when `unknown` is 0.
    for (const auto& g : out)
      rows.push_back(Json{{"key", g.key}, {"name", g.name}, {"ref", g.ref}, {"date", g.date}, {"party", g.party},
                          {"source", g.source}, {"qty", g.qty}, {"sales", money(g.sales + g.unknown)},
                          {"cost", money(g.cost)}, {"profit", money(g.sales - g.cost)}, {"unknown", money(g.unknown)}});
    return rows;
  };
  // Repeats the rule used in `grouped` over all lines. A change to how cost is tested or rounded
  // has to be made in both places, or the rows will no longer add up to the summary.
  std::int64_t known = 0, unknown = 0, cost = 0;
  for (const Line& l : lines) {
    if (l.cost > 0) {
      known += l.sales;
      cost += std::llround(l.qty * l.cost * 1000);
    } else {
      unknown += l.sales;
    }
  }
  // These sums cover the company's books for the whole period and do not depend on the `invoices`
  // and `pos` flags.
  const auto s = sums(db, company_id, from, to, true);
  std::int64_t expenses = 0, cogs = 0;
  for (const auto& a : chart(db, company_id)) {
    auto it = s.find(a.id);
    if (it == s.end() || a.type != "expense") continue;
    // Purchases are kept out of `expenses` because the cost of the goods sold has already been
    // deducted in the gross profit. They are reported separately as `ledger_cogs`, for comparison.
    if (a.code == ledger::codes::kPurchases) cogs += it->second.net();
    else expenses += it->second.net();
  }
  const std::int64_t gross = known - cost;
  // The margin is taken on sales with a known cost only: with 100000 known, 60000 cost and 50000
  // unknown, profit is 40000 and margin 40.0, not 26.7. `complete` tells whether that covers all
  // sales.
  return Json{{"from", from}, {"to", to},
              {"summary", Json{{"sales", money(known + unknown)}, {"cost", money(cost)}, {"profit", money(gross)},
                               {"margin", share(gross, known)}, {"expenses", money(expenses)}, {"net", money(gross - expenses)},
                               {"known", money(known)}, {"unknown", money(unknown)}, {"complete", unknown == 0}}},
              {"by_product", grouped([](const Line& l) {
                 // Same key rule as in `sales`: the product id, or "d:" and the description for a
                 // line without one.
                 return Group{l.product.empty() ? "d:" + l.name : l.product, l.name};
               })},
              {"by_doc", grouped([](const Line& l) { return Group{l.doc, l.ref, l.ref, l.date, l.party, l.source}; })},
              {"by_day", grouped([](const Line& l) { return Group{l.date, l.date, "", l.date}; })},
              {"ledger_cogs", money(cogs)}};
}

Json documents_without_journal(Db& db, const std::string& company_id, int limit) {
  auto lock = db.lock();
  // A credit note is looked up under source type 'invoice' too, since both live in the invoices
  // table. Documents with a zero total are left out and so are not reported as lacking an entry.
  // The text is shared by the list and the count.
  const std::string where = std::string("FROM invoices i WHERE i.company_id = ? AND ") + kCounted +
                            " AND i.total_fils > 0 AND NOT EXISTS (SELECT 1 FROM journal_entries e WHERE e.company_id = i.company_id "
                            "AND e.source_type = 'invoice' AND e.source_id = i.id)";
  Json data = Json::array();
  for (const Json& r : db.rows("SELECT i.id, i.type, i.invoice_reference, i.issue_date, i.customer_name, i.total_fils " + where +
                                   " ORDER BY i.issue_date, i.created_at LIMIT ?",
                               {company_id, std::int64_t{limit}}))
    data.push_back(Json{{"id", r["id"]},
                        {"kind", r["type"] == "credit_note" ? "credit_note" : "invoice"},
                        {"ref", r["invoice_reference"]},
                        {"date", r["issue_date"]},
                        {"party", r["customer_name"]},
                        {"total", money(i64(r["total_fils"]))}});
  // Counted without the limit, so `total` can be larger than the number of rows returned.
  std::int64_t total = db.scalar_int("SELECT COUNT(*) " + where, {company_id}).value_or(0);
  const std::string receipts = "FROM receipts r WHERE r.company_id = ? AND r.status = 'active' AND NOT EXISTS (SELECT 1 "
                               "FROM journal_entries e WHERE e.company_id = r.company_id AND e.source_type = 'receipt' "
                               "AND e.source_id = r.id)";
  // Invoices take their places first and receipts only fill what is left: with a limit of 50 and
  // 45 invoices, at most 5 receipts are added. All of the unposted receipts are still counted in
  // `total`.
  for (const Json& r : db.rows("SELECT r.id, r.receipt_number, r.payment_date, r.customer_name, r.amount_fils " + receipts +
                                   " ORDER BY r.payment_date, r.receipt_number LIMIT ?",
                               {company_id, std::int64_t{limit}}))
    if (data.size() < static_cast<std::size_t>(limit))
      data.push_back(Json{{"id", r["id"]}, {"kind", "receipt"}, {"ref", r["receipt_number"]}, {"date", r["payment_date"]},
                          {"party", r["customer_name"]}, {"total", money(i64(r["amount_fils"]))}});
  total += db.scalar_int("SELECT COUNT(*) " + receipts, {company_id}).value_or(0);
  // Till receipts are not listed one by one here; their sessions are reported in a separate field.
  // The highest date is passed so that no end date holds any back.
  return Json{{"data", data}, {"total", total}, {"pos_sessions", ledger::pending_pos_sessions(db, company_id, kHigh)}};
}

Json expenses_by_category(Db& db, const std::string& company_id, const std::string& from, const std::string& to) {
  auto lock = db.lock();
  // Expense documents are not kept yet: the categories are the expense accounts of the books.
  const auto s = sums(db, company_id, from, to, true);
  std::int64_t total = 0;
  std::vector<std::pair<AccountInfo, std::int64_t>> rows;
  for (const auto& a : chart(db, company_id)) {
    auto it = s.find(a.id);
    // Accounts without movement, or whose entries cancel out, are left out. A negative net stays
    // in and lowers the total that the shares are measured against.
    if (a.type != "expense" || it == s.end() || it->second.net() == 0) continue;
    rows.emplace_back(a, it->second.net());
    total += it->second.net();
  }
  Json out = Json::array();
  // The rows come from accounts and not from documents, so there is no document count, which is
  // null rather than 0, and tax is a fixed 0.
  for (const auto& [a, v] : rows)
    out.push_back(Json{{"category", a.name}, {"code", a.code}, {"count", nullptr}, {"net", money(v)}, {"tax", 0},
                       {"total", money(v)}, {"share", share(v, total)}, {"months", Json::object()}});
  return Json{{"from", from}, {"to", to}, {"rows", out}, {"data", out},
              {"totals", Json{{"net", money(total)}, {"tax", 0}, {"total", money(total)}}}};
}

// Values each stock-tracked product at its current cost price, for one warehouse or for all.
// `warehouse_id` affects the rows, items, total and negatives, while `by_warehouse` covers every
// warehouse either way.
Json inventory_valuation(Db& db, const std::string& company_id, const std::string& warehouse_id) {
  auto lock = db.lock();
  // Quantities of every warehouse: the default one holds what the others do not.
  std::map<std::string, std::map<std::string, double>> held;  // warehouse -> product -> quantity
  std::string default_id;
  std::map<std::string, std::string> names;
  for (const Json& w : db.rows("SELECT id, name, is_default FROM warehouses WHERE company_id = ? ORDER BY name", {company_id})) {
    names[w["id"]] = w["name"];
    if (w["is_default"] == 1) default_id = w["id"];
  }
  for (const Json& r : db.rows("SELECT warehouse_id, product_id, quantity FROM warehouse_stock WHERE company_id = ?", {company_id}))
    held[r["warehouse_id"]][r["product_id"]] = r["quantity"];
  Json rows = Json::array(), negatives = Json::array();
  std::int64_t total = 0, items = 0;
  std::map<std::string, std::pair<std::int64_t, std::int64_t>> per_warehouse;  // items, value
  for (const Json& p : db.rows("SELECT id, code, barcode, name, name_ar, category, unit, is_active, stock_qty, cost_price "
                               "FROM products WHERE company_id = ? AND track_stock = 1 AND type <> 'service' ORDER BY code, name",
                               {company_id})) {
    const std::string id = p["id"];
    const double cost = p["cost_price"];
    double all = p["stock_qty"], others = 0;
    for (auto& [w, products] : held) {
      // Any stock row stored for the default warehouse is ignored, because its quantity is worked
      // out below as the remainder. Counting both would double it.
      if (w == default_id) continue;
      const double q = products.contains(id) ? products[id] : 0;
      others += q;
      if (q != 0) per_warehouse[w].first += 1, per_warehouse[w].second += std::llround(q * cost * 1000);
    }
    // With 100 in stock overall and 30 and 20 in two other warehouses, the default one holds 50.
    // It turns negative when the others together hold more than the product's overall quantity.
    const double in_default = all - others;
    // Without a default warehouse the remainder has no place to go and is missing from
    // `by_warehouse`, though it stays in the overall total.
    if (!default_id.empty() && in_default != 0)
      per_warehouse[default_id].first += 1, per_warehouse[default_id].second += std::llround(in_default * cost * 1000);
    double qty = all;
    // Three cases: no filter takes the overall quantity, the default warehouse takes the
    // remainder, and any other takes its stored quantity, or 0 if it has no row for the product.
    if (!warehouse_id.empty())
      qty = warehouse_id == default_id ? in_default : (held[warehouse_id].contains(id) ? held[warehouse_id][id] : 0);
    // Rounded once per product here but once per warehouse above, so the warehouse values can
    // differ from the total by a few fils.
    const std::int64_t value = std::llround(qty * cost * 1000);
    // Counts only products with a quantity other than 0, negative ones included, while `rows` also
    // lists those at 0. `items` can therefore be smaller than the number of rows.
    if (qty != 0) ++items;
    total += value;
    Json product{{"id", id}, {"code", p["code"]}, {"barcode", p["barcode"]}, {"name", p["name"]}, {"name_ar", p["name_ar"]},
                 {"category", p["category"]}, {"unit", p["unit"]}, {"is_active", p["is_active"] == 1}};
    rows.push_back(Json{{"product", product}, {"quantity", qty}, {"cost", cost}, {"value", money(value)}});
    if (qty < 0) negatives.push_back(product);
  }
  Json by_warehouse = Json::array();
  for (const auto& [w, v] : per_warehouse)
    by_warehouse.push_back(Json{{"warehouse", Json{{"id", w}, {"name", names[w]}}}, {"items", v.first}, {"value", money(v.second)}});
  Json out{{"total", money(total)}, {"items", items}, {"rows", rows}, {"by_warehouse", by_warehouse},
           {"negatives", negatives}, {"as_of", ledger::today()}};
  // The books are compared only when all warehouses are shown, since the inventory account is read
  // for the company as a whole. A positive difference means that the books hold more than the
  // stock is worth at current cost.
  if (warehouse_id.empty()) {
    const auto s = sums(db, company_id, "", "", false);
    std::int64_t ledger_inventory = 0;
    for (const auto& a : chart(db, company_id))
      if (a.code == ledger::codes::kInventory)
        if (auto it = s.find(a.id); it != s.end()) ledger_inventory += it->second.net();
    out["ledger_inventory"] = money(ledger_inventory);
    out["ledger_difference"] = money(ledger_inventory - total);
  }
  return out;
}

// Lists the differences found by stock counts and values each at the unit cost kept on the count
// line, so later changes to a product's cost price do not alter past results.
Json stock_counts(Db& db, const std::string& company_id, const std::string& from, const std::string& to,
                  const std::string& warehouse_id) {
  auto lock = db.lock();
  Json rows = Json::array();
  std::int64_t surplus = 0, shortage = 0;
  // created_at is UTC; a count is listed on its Amman day.
  for (const Json& r : db.rows("SELECT c.id, c.created_at, c.warehouse_id, w.name AS warehouse, l.product_id, "
                               "p.name_ar, p.name, l.difference, l.unit_cost FROM stock_count_lines l "
                               "JOIN stock_counts c ON c.id = l.count_id LEFT JOIN warehouses w ON w.id = c.warehouse_id "
                               "LEFT JOIN products p ON p.id = l.product_id WHERE c.company_id = ? "
                               "AND (? = '' OR c.warehouse_id = ?) ORDER BY c.created_at, l.product_id",
                               {company_id, warehouse_id, warehouse_id})) {
    const std::string day = amman_day(r["created_at"]);
    // The period is tested here and not in the query, because the stored time is UTC and its date
    // can be one day behind Amman. A filter on the stored date would put late-evening counts in
    // the wrong day.
    if (day < lo(from) || day > hi(to)) continue;
    const double diff = r["difference"];
    if (diff == 0) continue;
    // A shortage of 2 units at 1.500 dinars gives -2 * 1.5 * 1000 = -3000 fils. The row keeps that
    // sign, while `shortage` adds 3000, so surplus less shortage gives the net effect.
    const std::int64_t value = std::llround(diff * r["unit_cost"].get<double>() * 1000);
    (value > 0 ? surplus : shortage) += value > 0 ? value : -value;
    // The Arabic name is preferred and the other one used when it is empty. If the product no
    // longer exists, both are empty and the name is reported as null.
    const std::string name = opt_str(r["name_ar"]).empty() ? opt_str(r["name"]) : opt_str(r["name_ar"]);
    rows.push_back(Json{{"id", r["id"]}, {"date", day}, {"product_id", r["product_id"]},
                        {"product", name.empty() ? Json(nullptr) : Json(name)}, {"warehouse", r["warehouse"]},
                        {"kind", "count"}, {"quantity", diff}, {"value", money(value)}});
  }
  return Json{{"from", from}, {"to", to}, {"rows", rows}, {"data", rows},
              {"surplus", money(surplus)}, {"shortage", money(shortage)}, {"net", money(surplus - shortage)}};
}

}  // namespace kestrim::server::reports

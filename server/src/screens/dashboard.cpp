/*
 * Builds the home screen as one JSON object, block by block, holding the database lock from the
 * first read to the last so that the figures belong together. Cash, receivables, stock and
 * e-invoicing need both a permission flag and a place in the requested blocks; sales and till look
 * at the flags alone, and period and setup are added for any caller. Balances and aging are taken
 * as of today, while the range start matters only to the period, the e-invoicing counts and the
 * sales.
 */
#include "screens/dashboard.h"

#include <algorithm>

#include "core/money.h"
#include "ledger/accounts.h"
#include "ledger/fiscal.h"
#include "ledger/ledger.h"
#include "reports/reports.h"

namespace kestrim::server::screens {

namespace {

// Tracked products at or below this quantity count as low: products carry no
// reorder level of their own yet.
constexpr double kLowStock = 5;

}  // namespace

// Both ends of a range count, so the offset is one less than its name: 7days on 2024-03-10 starts
// on 2024-03-04. For month the first eight characters, "2024-03-", are kept and "01" is added. A
// name that matches nothing falls through to 14 days.
std::string range_start(const std::string& range, const std::string& today) {
  if (range == "today") return today;
  if (range == "7days") return reports::add_days(today, -6);
  if (range == "30days") return reports::add_days(today, -29);
  if (range == "month") return today.substr(0, 8) + "01";
  return reports::add_days(today, -13);  // 14days, the default
}

Json dashboard(Db& db, const std::string& company_id, const DashboardRequest& r) {
  auto lock = db.lock();
  const std::string today = ledger::today(), from = range_start(r.range, today);
  // An empty set means no filter. A set holding only unknown names is not empty, so it turns the
  // optional blocks off rather than on.
  auto wants = [&](const char* block) { return r.blocks.empty() || r.blocks.contains(block); };
  Json data = Json::object();
  data["period"] = Json{{"from", from}, {"to", today}};

  if (r.sees_cash && wants("cash")) {
    Json accounts = Json::array();
    // Summed as whole fils and turned into dinars once at the end, so no rounding error builds up
    // over the accounts.
    std::int64_t total = 0;
    for (const auto& a : reports::chart(db, company_id)) {
      if (a.is_header || !ledger::is_treasury_code(a.code)) continue;
      const std::int64_t b = ledger::account_balance(db, company_id, a.id, today);
      total += b;
      accounts.push_back(Json{{"id", a.id}, {"code", a.code}, {"name", a.name}, {"balance", dinars(b)}});
    }
    data["cash"] = Json{{"total", dinars(total)}, {"accounts", accounts}};
    // The same list again, outside the cash object; a change to the account entries shows in both
    // places.
    data["cash_accounts"] = accounts;
  }

  // The three blocks share one aging report, so it runs once when at least one of them is wanted.
  if (r.sees_invoices && (wants("receivables") || wants("aging") || wants("top_debtors"))) {
    const Json aging = reports::receivables_aging(db, company_id, today);
    const Json& t = aging["totals"];
    // Overdue is the sum of these four buckets only. Adding doubles leaves binary noise, so the
    // result is rounded to three decimals, one fils: 0.1 + 0.2 becomes 0.3.
    const double overdue = t["days30"].get<double>() + t["days60"].get<double>() + t["days90"].get<double>() +
                           t["over90"].get<double>();
    if (wants("receivables"))
      data["receivables"] = Json{{"total", aging["total_balance"]}, {"overdue", std::round(overdue * 1000) / 1000}};
    if (wants("aging")) data["aging"] = t;
    if (wants("top_debtors")) {
      Json top = Json::array();
      for (const Json& row : aging["rows"]) {
        // This ends the loop instead of skipping the row, so the five names depend on the order in
        // which the report returns its rows.
        if (top.size() == 5 || row["balance"].get<double>() <= 0) break;
        const Json& a = row["aging"];
        const double late = a["days30"].get<double>() + a["days60"].get<double>() + a["days90"].get<double>() +
                            a["over90"].get<double>();
        top.push_back(Json{{"customer_id", row["customer"]["id"]},
                           {"name", row["customer"]["name"]},
                           {"balance", row["balance"]},
                           {"overdue", std::round(late * 1000) / 1000}});
      }
      data["top_debtors"] = top;
    }
  }

  if (r.sees_stock && wants("low_stock")) {
    Json items = Json::array();
    for (const Json& p : db.rows("SELECT id, name, name_ar, stock_qty FROM products WHERE company_id = ? AND track_stock = 1 "
                                 "AND stock_qty <= ? ORDER BY stock_qty, name_ar",
                                 {company_id, kLowStock}))
      items.push_back(Json{{"id", p["id"]}, {"name", p["name"]}, {"name_ar", p["name_ar"]}, {"stock_qty", p["stock_qty"]},
                           {"min_qty", kLowStock}});
    // Counted before the list is cut to ten: with 14 low products the card says 14 and shows 10.
    const std::size_t count = items.size();
    if (items.size() > 10) items.erase(items.begin() + 10, items.end());
    data["low_stock"] = Json{{"count", count}, {"items", items}};
  }

  if (r.sees_invoices && wants("einvoicing")) {
    Json counts{{"approved", 0}, {"submitted", 0}, {"rejected", 0}, {"not_submitted", 0}};
    // A refused document is back to a numbered draft: it counts, a plain draft does not.
    for (const Json& row : db.rows("SELECT jofotara_status, COUNT(*) AS n FROM invoices WHERE company_id = ? "
                                   "AND status <> 'cancelled' AND (status <> 'draft' OR is_numbered_draft = 1) "
                                   "AND issue_date >= ? AND issue_date <= ? GROUP BY jofotara_status",
                                   {company_id, from, today})) {
      const std::string k = row["jofotara_status"];
      const std::string key = k == "approved" || k == "submitted" || k == "rejected" ? k : "not_submitted";
      // Added, not assigned, because several stored statuses can share not_submitted: two such
      // groups of 3 and 2 give 5.
      counts[key] = counts[key].get<std::int64_t>() + row["n"].get<std::int64_t>();
    }
    counts["connected"] = db.row("SELECT 1 FROM jofotara_links WHERE company_id = ? AND client_id <> '' "
                                 "AND secret_sealed IS NOT NULL",
                                 {company_id})
                              .has_value();
    // The latest rejection is looked up without the range, so it can be older than the documents
    // counted above.
    if (auto last = db.row("SELECT id, invoice_reference, jofotara_error FROM invoices WHERE company_id = ? "
                           "AND jofotara_status = 'rejected' ORDER BY updated_at DESC LIMIT 1",
                           {company_id}))
      counts["last_rejected"] = Json{{"id", (*last)["id"]}, {"reference", (*last)["invoice_reference"]},
                                     {"reason_ar", (*last)["jofotara_error"]}};
    data["einvoicing"] = counts;
  }

  if (r.sees_invoices || r.sees_till) {
    // Sales of the range: issued documents and till receipts, net of notes and refunds.
    const Json s = reports::sales(db, company_id, from, today, "day");
    data["sales"] = Json{{"total", s["totals"]["total"]}, {"net", s["totals"]["net"]}, {"count", s["totals"]["count"]},
                         {"by_day", s["rows"]}};
  }

  if (r.sees_till) {
    // An aggregate without GROUP BY gives one row even with no receipts, so the result can be
    // dereferenced; COALESCE turns the null sum of no rows into 0.
    const Json t = *db.row("SELECT COUNT(*) AS n, COALESCE(SUM(total_fils), 0) AS total FROM pos_transactions "
                           "WHERE company_id = ? AND business_date = ?",
                           {company_id, today});
    const std::int64_t open =
        db.scalar_int("SELECT COUNT(*) FROM pos_sessions WHERE company_id = ? AND status = 'open'", {company_id}).value_or(0);
    data["till"] = Json{{"sales", dinars(t["total"].get<std::int64_t>())}, {"receipts", t["n"]}, {"open_sessions", open}};
  }

  // Counted over the company's whole history, not the range, since they tell whether anything was
  // ever entered.
  data["setup"] = Json{
      {"products", db.scalar_int("SELECT COUNT(*) FROM products WHERE company_id = ?", {company_id}).value_or(0)},
      {"pos_sessions", db.scalar_int("SELECT COUNT(*) FROM pos_sessions WHERE company_id = ?", {company_id}).value_or(0)},
      {"invoices", db.scalar_int("SELECT COUNT(*) FROM invoices WHERE company_id = ?", {company_id}).value_or(0)}};
  return Json{{"range", r.range}, {"from", from}, {"to", today}, {"data", data}};
}

}  // namespace kestrim::server::screens

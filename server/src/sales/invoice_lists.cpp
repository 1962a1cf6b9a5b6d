// The invoice list with its views, counts and summary, the editor's screen
// record, the tax settings and stock levels the editor reads.

#include <cctype>
#include <string>

#include "catalog/catalog.h"
#include "core/clock.h"
#include "core/money.h"
#include "http/list_query.h"
#include "inventory/inventory.h"
#include "einvoicing/einvoicing.h"
#include "ledger/fiscal.h"
#include "ledger/ledger.h"
#include "sales/invoices.h"
#include "sales/subscriptions.h"

namespace kestrim::server {

namespace {

// Predicates of the views and statuses, chosen from fixed texts (never built
// from the request); ?2 is today's business date.
constexpr const char* kOpenBalance = "(i.total_fils - i.credited_fils - i.paid_fils)";
// Documents that are booked but not fully settled. These strings are built at program start in the
// order they stand here, and kUnpaid copies this one while kOverdue copies kUnpaid, so moving one
// above the text it uses would read a string not built yet.
const std::string kPostedCredit =
    "(i.type <> 'credit_note' AND i.status IN ('issued', 'sent', 'partially_paid'))";
const std::string kUnpaid = "(" + kPostedCredit + " AND " + kOpenBalance + " > 0)";
// The IS NOT NULL test keeps the result from being NULL for an unpaid invoice without a due date.
// That matters where status_predicate negates it: NOT NULL is NULL again, and such an invoice
// would vanish from the "issued" filter. Dates are year-first texts of equal length, so text order
// is date order.
const std::string kOverdue = "(" + kUnpaid + " AND i.due_date IS NOT NULL AND i.due_date < ?2)";
// A draft that already holds a number: submit_linked numbers a document before sending it and
// leaves it in this state until the national system takes it.
const std::string kNeedsFix = "(i.status = 'draft' AND i.is_numbered_draft = 1)";
const std::string kChequePending = "(i.type <> 'credit_note' AND i.pending_cheque_fils > 0)";

// An empty or unknown view filters nothing instead of failing, so a misspelt view answers the
// whole list.
std::string view_predicate(const std::string& view) {
  if (view == "unpaid") return kUnpaid;
  if (view == "overdue") return kOverdue;
  if (view == "draft") return "(i.status = 'draft')";
  if (view == "paid_by_cheque") return kChequePending;
  return "1 = 1";
}

std::string status_predicate(const std::string& status) {
  if (status == "overdue") return kOverdue;
  // A late invoice can still be stored as issued while list_row shows it as overdue, so it is left
  // out here and found under "overdue".
  if (status == "issued") return "(i.status = 'issued' AND NOT " + kOverdue + ")";
  // A status outside this list, including the empty one, falls through to the condition that keeps
  // all rows.
  for (const char* known : {"draft", "sent", "partially_paid", "paid", "credited", "cancelled"})
    if (status == known) return "(i.status = '" + std::string(known) + "')";
  return "1 = 1";
}

std::string type_predicate(const std::string& type) {
  for (const char* known : {"standard", "debit_note", "credit_note"})
    if (type == known) return "(i.type = '" + std::string(known) + "')";
  return "1 = 1";
}

// Declared ahead because list_invoices calls it before its body appears. The two unnamed namespace
// blocks are one and the same within a source file, so this declaration and the later definition
// match.
Json list_row(const Json& r, const std::string& today);

// The page's rows walk the list index in its order and stop at the page: the
// status and due date are read through an expression no index serves, so the
// planner cannot pick the status index and sort every matching row (a view
// where most documents match, such as a busy overdue view, took 300 ms that way).
std::string in_list_order(std::string where) {
  for (const std::string column : {"i.status", "i.due_date"}) {
    // The CASE always yields the column itself, so the filter's meaning is unchanged: "i.due_date
    // < ?2" becomes "(CASE WHEN 1 = 1 THEN i.due_date END) < ?2".
    const std::string hidden = "(CASE WHEN 1 = 1 THEN " + column + " END)";
    std::size_t at = where.find(column);
    while (at != std::string::npos) {
      const char after = at + column.size() < where.size() ? where[at + column.size()] : ' ';
      std::size_t next = at + column.size();
      if (after != '_' && !std::isalnum(static_cast<unsigned char>(after))) {  // not another column with this prefix
        where.replace(at, column.size(), hidden);
        // The search resumes after the inserted text, because that text contains the column name
        // itself; resuming at the old place would find it again and never end.
        next = at + hidden.size();
      }
      at = where.find(column, next);
    }
  }
  return where;
}

}  // namespace

// Answers one page of the list, with optional tab counts and sums. The page query goes through
// in_list_order, while the counting query uses the plain conditions, where an index on status or
// date is still welcome.
Result list_invoices(Services& s, const std::string& company_id, const SalesActor& who, const InvoiceListQuery& q) {
  (void)who;
  // Taken once, so the SQL conditions and list_row judge lateness by the same day even when
  // midnight passes during the request.
  const std::string today = amman_date(now_seconds());
  const std::string pattern = like_pattern(q.q);
  // The numbered parameters are shared by the page and the count: ?1 company, ?2 today, ?3 search
  // pattern, ?4 and ?5 the date range. A pattern of '%%' or an empty date switches its own test
  // off. The count query binds these five, and the page adds ?6 and ?7 for its limits.
  const std::string where =
      " FROM invoices i WHERE i.company_id = ?1 AND " + view_predicate(q.view) + " AND " + status_predicate(q.status) +
      " AND " + type_predicate(q.type) +
      " AND (?3 = '%%' OR i.invoice_reference LIKE ?3 ESCAPE '\\' OR i.customer_name LIKE ?3 ESCAPE '\\')"
      " AND (?4 = '' OR i.issue_date >= ?4) AND (?5 = '' OR i.issue_date <= ?5)";
  // Held over the page, the aggregates and the count, so that the three describe the same state of
  // the table.
  auto lock = s.db->lock();
  Json rows = Json::array();
  // The id as last sort key gives rows with equal dates and times a fixed order; without it a row
  // could repeat or go missing between pages. An explicit offset wins over the page number: page 3
  // of 25 rows starts at 50.
  for (const Json& r : s.db->rows("SELECT i.*" + in_list_order(where) + " ORDER BY i.issue_date DESC, i.created_at DESC, i.id DESC "
                                  "LIMIT ?6 OFFSET ?7",
                                  {company_id, today, pattern, q.from, q.to, std::int64_t{q.page_size},
                                   std::int64_t{q.offset.value_or((q.page - 1) * q.page_size)}}))
    rows.push_back(list_row(r, today));
  const bool unfiltered = q.view.empty() && q.status.empty() && q.type.empty() && q.q.empty() && q.from.empty() && q.to.empty();
  // The aggregates ignore the view, search and dates on purpose of their SQL: they cover the
  // company's whole list, so the tab figures stay the same while the user filters.
  const bool aggregates = q.tab_counts || q.summary;
  std::optional<Json> agg;
  if (aggregates) {
    // One pass over the company's documents (their covering index) for every count and sum.
    agg = s.db->row(
        "SELECT COUNT(*) AS all_count, "
        "COALESCE(SUM(CASE WHEN " + kUnpaid + " THEN 1 ELSE 0 END), 0) AS unpaid_count, "
        "COALESCE(SUM(CASE WHEN " + kOverdue + " THEN 1 ELSE 0 END), 0) AS overdue_count, "
        "COALESCE(SUM(CASE WHEN i.status = 'draft' THEN 1 ELSE 0 END), 0) AS draft_count, "
        "COALESCE(SUM(CASE WHEN " + kChequePending + " THEN 1 ELSE 0 END), 0) AS cheque_count, "
        "COALESCE(SUM(CASE WHEN " + kUnpaid + " THEN " + kOpenBalance + " ELSE 0 END), 0) AS remaining, "
        "COALESCE(SUM(CASE WHEN " + kOverdue + " THEN " + kOpenBalance + " ELSE 0 END), 0) AS overdue_amount, "
        "COALESCE(SUM(CASE WHEN " + kChequePending + " THEN i.pending_cheque_fils ELSE 0 END), 0) AS cheques, "
        "COALESCE(SUM(CASE WHEN " + kNeedsFix + " THEN 1 ELSE 0 END), 0) AS needs_fix "
        "FROM invoices i WHERE i.company_id = ?1 AND ?2 = ?2",
        {company_id, today});
  }
  // Unfiltered, the page's total is the count of all documents the aggregates already took.
  const std::int64_t total =
      q.offset ? 0  // a cursor window counts nothing
      : unfiltered && agg ? (*agg)["all_count"].get<std::int64_t>()
                        : s.db->scalar_int("SELECT COUNT(*)" + where, {company_id, today, pattern, q.from, q.to}).value_or(0);
  Json out = page_answer(rows, total, PageArgs{q.page, q.page_size});
  out["data"] = rows;
  if (agg) {
    // The counts go out as they are, while the sums below are in fils and pass through dinars
    // first.
    if (q.tab_counts)
      out["tab_counts"] = Json{{"all", (*agg)["all_count"]}, {"unpaid", (*agg)["unpaid_count"]},
                               {"overdue", (*agg)["overdue_count"]}, {"draft", (*agg)["draft_count"]},
                               {"paid_by_cheque", (*agg)["cheque_count"]}};
    if (q.summary)
      out["summary"] = Json{{"remaining", dinars((*agg)["remaining"].get<std::int64_t>())},
                            {"overdue_amount", dinars((*agg)["overdue_amount"].get<std::int64_t>())},
                            {"overdue_count", (*agg)["overdue_count"]},
                            {"cheques_pending_amount", dinars((*agg)["cheques"].get<std::int64_t>())},
                            {"needs_fix_count", (*agg)["needs_fix"]}};
  }
  return ok(std::move(out));
}

namespace {

// Builds one row of the answer. The conditions here repeat kPostedCredit, kOpenBalance and
// kOverdue in C++, so a change to one side must be made on the other, or a row would show a status
// that its tab does not count.
Json list_row(const Json& r, const std::string& today) {
  const std::string status = r["status"];
  // For example, total 116000, credited 16000 and paid 50000 leave 50000 fils open.
  const std::int64_t open = r["total_fils"].get<std::int64_t>() - r["credited_fils"].get<std::int64_t>() -
                            r["paid_fils"].get<std::int64_t>();
  const bool posted_credit = r["type"] != "credit_note" && (status == "issued" || status == "sent" || status == "partially_paid");
  const bool overdue = posted_credit && open > 0 && r["due_date"].is_string() && r["due_date"].get<std::string>() < today;
  // Drafts, cancelled documents and credit notes answer null for the remaining amount, which
  // differs from a settled invoice's 0.
  const bool remaining_applies = r["type"] != "credit_note" &&
                                 (posted_credit || status == "paid" || status == "credited");
  Json customer = nullptr;
  if (r["customer_id"].is_string()) customer = Json{{"id", r["customer_id"]}, {"name", r["customer_name"]}};
  return Json{{"id", r["id"]},
              {"uuid", r["uuid"]},
              {"type", r["type"]},
              {"status", overdue ? std::string("overdue") : status},
              {"invoice_number", r["invoice_number"]},
              {"invoice_reference", r["invoice_reference"]},
              {"is_numbered_draft", r["is_numbered_draft"] == 1},
              {"issue_date", r["issue_date"]},
              {"due_date", r["due_date"]},
              {"payment_type", r["payment_type"]},
              {"customer_id", r["customer_id"]},
              {"customer", customer},
              {"customer_name", r["customer_name"]},
              {"original_invoice_id", r["original_invoice_id"]},
              {"subtotal", dinars(r["subtotal_fils"].get<std::int64_t>())},
              {"tax_amount", dinars(r["tax_fils"].get<std::int64_t>())},
              {"total", dinars(r["total_fils"].get<std::int64_t>())},
              {"paid_amount", dinars(r["paid_fils"].get<std::int64_t>())},
              {"credited_amount", dinars(r["credited_fils"].get<std::int64_t>())},
              {"pending_cheque_amount", dinars(r["pending_cheque_fils"].get<std::int64_t>())},
              {"paid_by_cheque", r["pending_cheque_fils"].get<std::int64_t>() > 0},
              {"remaining", remaining_applies ? Json(dinars(std::max<std::int64_t>(open, 0))) : Json(nullptr)},
              {"jofotara", Json{{"status", r["jofotara_status"]},
                                {"error", r.value("jofotara_error", Json(nullptr))},
                                {"unknown", r.value("jofotara_unknown", std::int64_t{0}) != 0},
                                {"unknown_at", r.value("jofotara_unknown_at", Json(nullptr))}}},
              {"flags", Json{{"overdue", overdue},
                             {"needs_fix", status == "draft" && r["is_numbered_draft"] == 1},
                             {"cheque_pending", r["pending_cheque_fils"].get<std::int64_t>() > 0}}}};
}

// Reads the number the next document would get without taking it. No sequence row yet means 1.
// Another document issued in the meantime may take the previewed number, since next_number does
// the real allocation.
std::int64_t next_preview(Services& s, const std::string& company_id, const std::string& type, std::int64_t year) {
  return s.db->scalar_int("SELECT last_number FROM invoice_sequences WHERE company_id = ? AND type = ? AND year = ?",
                          {company_id, type, year})
             .value_or(0) +
         1;
}

}  // namespace

// Builds the settings from defaults and the company row, then lays the stored settings over them.
// The company must exist, as its row is read without a test.
Json tax_settings_of(Services& s, const std::string& company_id) {
  auto c = s.db->row("SELECT is_sales_tax_registered, tax_number FROM companies WHERE id = ?", {company_id});
  Json out{{"is_sales_tax_registered", (*c)["is_sales_tax_registered"] == 1},
           {"input_vat_recoverable", true},
           {"default_tax_rate", (*c)["is_sales_tax_registered"] == 1 ? 16 : 0},
           {"vat_period_group", "odd"},
           {"allow_negative_stock", false},
           {"use_warehouse_in_sales", false},
           {"block_negative_balance", false},
           {"exchange_rate_mode", "manual"},
           {"tax_number", (*c)["tax_number"]},
           {"fiscal_year_start_month", ledger::start_month(*s.db, company_id)}};
  // Stored tax settings (when a settings screen saved them) override the defaults.
  if (auto stored = s.db->row("SELECT value FROM company_settings WHERE company_id = ? AND key = 'tax'", {company_id})) {
    // Parsing without exceptions turns damaged text into a value that is not an object, so the
    // defaults simply stay.
    const Json v = Json::parse((*stored)["value"].get<std::string>(), nullptr, false);
    // A stored member replaces a default only when that name is already in the answer, so unknown
    // names are dropped. The tax number and the registration flag are kept from the company row,
    // whatever the stored settings hold.
    if (v.is_object())
      for (const auto& [k, val] : v.items())
        if (out.contains(k) && k != "tax_number" && k != "is_sales_tax_registered") out[k] = val;
  }
  return out;
}

// Gathers what the editor needs in one answer, under one lock so that the parts agree. `limit`
// applies to products and to customers separately.
Result invoice_form_screen(Services& s, const std::string& company_id, int limit) {
  auto lock = s.db->lock();
  const Json tax = tax_settings_of(s, company_id);
  auto c = s.db->row("SELECT tax_number FROM companies WHERE id = ?", {company_id});
  // Previews are for the current year in Amman. A document dated in another year is numbered from
  // that year's sequence instead.
  const std::int64_t year = std::stoll(amman_date(now_seconds()).substr(0, 4));
  Json products = Json::array();
  for (const Json& r : s.db->rows(std::string("SELECT ") + kProductColumns +
                                      " FROM products WHERE company_id = ? ORDER BY name_ar, name, id LIMIT ?",
                                  {company_id, std::int64_t{limit}}))
    products.push_back(product_json(r));
  // Runs once on the finished product list and adds to it in place, so it has to follow the loop.
  attach_service_choices(s, company_id, products);
  Json customers = Json::array();
  for (const Json& r : s.db->rows(std::string("SELECT ") + kCustomerColumns +
                                      " FROM customers WHERE company_id = ? ORDER BY name, id LIMIT ?",
                                  {company_id, std::int64_t{limit}}))
    customers.push_back(customer_json(r));
  std::string footer;
  bool show_unit = false;
  if (auto print = s.db->row("SELECT value FROM company_settings WHERE company_id = ? AND key = 'print'", {company_id})) {
    // As with the tax settings, unreadable print settings leave the empty footer and the hidden
    // unit.
    const Json v = Json::parse((*print)["value"].get<std::string>(), nullptr, false);
    if (v.is_object() && v.contains("invoice") && v["invoice"].is_object()) {
      footer = v["invoice"].value("footer_note", std::string());
      show_unit = v["invoice"].value("show_unit", false);
    }
  }
  const auto closed = ledger::closed_through(*s.db, company_id);
  return ok(Json{
      {"company", Json{{"is_sales_tax_registered", tax["is_sales_tax_registered"]},
                       {"default_tax_rate", tax["default_tax_rate"]},
                       {"use_warehouse_in_sales", tax["use_warehouse_in_sales"]},
                       {"jofotara_linked", einvoicing::is_linked(s, company_id)},
                       {"company_incomplete", (*c)["tax_number"].get<std::string>().empty()}}},
      {"numbering",
       Json{{"invoice", Json{{"preview", invoice_reference_of("standard", year, next_preview(s, company_id, "standard", year))}}},
            {"debit_note", Json{{"preview", invoice_reference_of("debit_note", year, next_preview(s, company_id, "debit_note", year))}}},
            {"credit_note", Json{{"preview", invoice_reference_of("credit_note", year, next_preview(s, company_id, "credit_note", year))}}}}},
      {"default_terms", Json{{"footer_note", footer}}},
      {"print", Json{{"show_unit", show_unit}}},
      {"warehouses", active_warehouses(s, company_id)},
      {"products", Json{{"data", products}}},
      {"customers", Json{{"data", customers}}},
      {"tax_settings", tax},
      {"period_lock", Json{{"closed_through", closed ? Json(*closed) : Json(nullptr)}}}});
}

// Both paths answer the same list under `data` and `rows`, so a caller can read either name.
Result stock_levels(Services& s, const std::string& company_id, const std::optional<std::string>& warehouse_id) {
  // A named warehouse answers its own quantities; without one, the company's total.
  if (warehouse_id && !warehouse_id->empty()) {
    // The named warehouse is answered by the inventory code; its list is copied to the second name
    // here, and a failure is passed on untouched.
    Result per = warehouse_stock_levels(s, company_id, warehouse_id);
    if (per && per->body.is_object()) per->body["rows"] = per->body["data"];
    return per;
  }
  // Without a warehouse the quantity is the one kept on the product, and products that do not
  // track stock are left out.
  Json rows = Json::array();
  for (const Json& r : s.db->rows("SELECT id, stock_qty FROM products WHERE company_id = ? AND track_stock = 1 ORDER BY id",
                                  {company_id}))
    rows.push_back(Json{{"product_id", r["id"]}, {"quantity", r["stock_qty"]},
                        {"warehouse_id", warehouse_id ? Json(*warehouse_id) : Json(nullptr)}});
  return ok(Json{{"data", rows}, {"rows", rows}});
}

}  // namespace kestrim::server

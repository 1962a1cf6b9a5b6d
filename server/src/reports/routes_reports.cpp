// reports/<name> over HTTP: each handler checks its dates and calls reports/.

#include <algorithm>
#include <functional>

#include "http/body.h"
#include "http/http_app.h"
#include "http/list_query.h"
#include "http/routes.h"
#include "ledger/fiscal.h"
#include "ledger/journal.h"
#include "ledger/ledger.h"
#include "ledger/posting.h"
#include "reports/reports.h"
#include "reports/repost.h"
#include "sales/invoices.h"

namespace kestrim::server {

namespace {

// Builds the refusal for one query member. Its path carries the member's name, so the client can
// tell which date was refused when a report takes several.
Problem date_problem(const std::string& name) {
  return invalid_body(Json::array({Json{{"path", name}, {"message", "أدخل التاريخ بصيغة YYYY-MM-DD"}}}));
}

// A date query member: empty when absent, a refusal when malformed.
std::expected<std::string, Problem> date_arg(const Ctx& c, const std::string& name, const std::string& fallback = "") {
  // An absent member and an empty one are treated alike: both `from` left out and `from=` give the
  // fallback. The fallback is returned without passing through valid_date, so the caller answers
  // for its form; comparative relies on this.
  const std::string v = c.query(name).value_or("");
  if (v.empty()) return fallback;
  if (!ledger::valid_date(v)) return std::unexpected(date_problem(name));
  return v;
}

// Relies on today() having the form YYYY-MM-DD: on 2025-03-14 the first four characters give
// 2025-01-01.
std::string year_start() { return ledger::today().substr(0, 4) + "-01-01"; }
// Eight characters keep the second dash, so 2025-03-14 gives "2025-03-" and then 2025-03-01.
std::string month_start() { return ledger::today().substr(0, 8) + "01"; }
// The fallback applies only when the member is absent. Once it is present, anything but exactly
// "true" or "1" counts as false, so `pos=no` and `pos=TRUE` both switch off a flag that defaults
// to true.
bool flag(const Ctx& c, const std::string& name, bool fallback = false) {
  const auto v = c.query(name);
  if (!v) return fallback;
  return *v == "true" || *v == "1";
}

// from/to with defaults; a start after the end is refused.
struct Range {
  // An empty string stands for an open end, not for an error.
  std::string from, to;
};
// Reads both ends and stops at the first malformed one, so a request with two bad dates is told
// about `from` only. Defaults go through the same order check as given dates: a future `from` with
// no `to` is refused where the end defaults to today.
std::expected<Range, Problem> range(const Ctx& c, const std::string& from_default, const std::string& to_default) {
  auto from = date_arg(c, "from", from_default);
  if (!from) return std::unexpected(from.error());
  auto to = date_arg(c, "to", to_default);
  if (!to) return std::unexpected(to.error());
  // Zero-padded YYYY-MM-DD dates sort as text in calendar order, so 2025-02-10 comes before
  // 2025-11-01 without parsing. The empty checks must stay: an empty `to` sorts before every date
  // and would refuse any range with an open end.
  if (!from->empty() && !to->empty() && *from > *to)
    return std::unexpected(invalid_body(
        Json::array({Json{{"path", "from"}, {"message", "تاريخ البداية بعد تاريخ النهاية"}}})));
  return Range{*from, *to};
}

// Declares a Range reference named `var`, or returns the refusal from the handler itself. It
// expects a Ctx named `c` in scope. The result is kept in `var##_r` because `var` refers into it,
// and since the macro expands to several statements it cannot be the body of an unbraced if.
#define RANGE_OR_FAIL(var, from_default, to_default)        \
  auto var##_r = range(c, from_default, to_default);         \
  if (!var##_r) return fail(var##_r.error());                \
  const Range& var = *var##_r

Result trial_balance(Ctx& c) {
  auto as_of = date_arg(c, "as_of");
  if (!as_of) return fail(as_of.error());
  Json out = ledger::trial_balance(*c.s.db, c.company_id, *as_of, flag(c, "exclude_closing"));
  // The two totals are compared exactly as they stand in the answer, with no tolerance.
  out["balanced"] = out["total_debit"] == out["total_credit"];
  return ok(out);
}

Result trial_balance_period(Ctx& c) {
  // Empty defaults leave both ends open, so a request without dates covers all entries.
  RANGE_OR_FAIL(r, "", "");
  return ok(reports::trial_balance_period(*c.s.db, c.company_id, r.from, r.to, flag(c, "exclude_closing"),
                                          flag(c, "show_zero")));
}

Result income_statement(Ctx& c) {
  RANGE_OR_FAIL(r, year_start(), ledger::today());
  return ok(reports::income_statement(*c.s.db, c.company_id, r.from, r.to));
}

Result balance_sheet(Ctx& c) {
  auto as_of = date_arg(c, "as_of", ledger::today());
  if (!as_of) return fail(as_of.error());
  return ok(reports::balance_sheet(*c.s.db, c.company_id, *as_of));
}

Result cash_flow(Ctx& c) {
  RANGE_OR_FAIL(r, month_start(), ledger::today());
  return ok(reports::cash_flow(*c.s.db, c.company_id, r.from, r.to, c.query("account_id").value_or("")));
}

Result monthly_income(Ctx& c) {
  // Today is read once, so both default months come from the same day even if midnight passes. On
  // 2025-03-14 they are 2025-01 and 2025-03.
  const std::string today = ledger::today();
  auto out = reports::monthly_income(*c.s.db, c.company_id, c.query("from_month").value_or(today.substr(0, 4) + "-01"),
                                     c.query("to_month").value_or(today.substr(0, 7)));
  // The months are not checked in this handler. The report gives no value for an invalid or too
  // long range, and both cases become this one refusal.
  if (!out)
    return fail(invalid_body(Json::array({Json{{"path", "to_month"},
                                               {"message", "الحد الأقصى 12 شهراً في التقرير الواحد — قصّر الفترة."}}})));
  return ok(*out);
}

Result comparative(Ctx& c) {
  const std::string today = ledger::today();
  const int year = std::stoi(today.substr(0, 4));
  const std::string last = std::to_string(year - 1);
  reports::ComparativeDates d;
  // Pairs each query member with the field of `d` it fills and its default, so one loop reads all
  // six. The pointers refer into `d`, which has to be declared before the table.
  struct Arg {
    const char* name;
    std::string* into;
    std::string fallback;
  } args[] = {{"bs_date", &d.bs_date, today},
              {"bs_compare", &d.bs_compare, last + "-12-31"},
              {"is_from", &d.is_from, today.substr(0, 4) + "-01-01"},
              {"is_to", &d.is_to, today},
              {"cmp_from", &d.cmp_from, last + "-01-01"},
              {"cmp_to", &d.cmp_to, last + today.substr(4)}};
  for (auto& a : args) {
    // A date given by the client is validated here, so after the loop only a default can still be
    // an invalid day.
    auto v = date_arg(c, a.name, a.fallback);
    if (!v) return fail(v.error());
    *a.into = *v;
  }
  // 29 February of a leap year compares with 28 February.
  if (!ledger::valid_date(d.cmp_to)) d.cmp_to = last + today.substr(4, 4) + "28";
  return ok(reports::comparative(*c.s.db, c.company_id, d));
}

Result customer_statement(Ctx& c) {
  RANGE_OR_FAIL(r, "", "");
  // Param 2 is the second capture of the route pattern, the customer's id; the first capture is
  // the company.
  return ok(reports::customer_statement(*c.s.db, c.company_id, c.param(2), r.from, r.to));
}

Result supplier_statement(Ctx& c) {
  RANGE_OR_FAIL(r, "", "");
  return ok(reports::supplier_statement(*c.s.db, c.company_id, c.param(2), r.from, r.to));
}

Result receivables_aging(Ctx& c) {
  auto as_of = date_arg(c, "as_of", ledger::today());
  if (!as_of) return fail(as_of.error());
  return ok(reports::receivables_aging(*c.s.db, c.company_id, *as_of));
}

Result payables_aging(Ctx& c) {
  auto as_of = date_arg(c, "as_of", ledger::today());
  if (!as_of) return fail(as_of.error());
  return ok(reports::payables_aging(*c.s.db, c.company_id, *as_of));
}

Result sales(Ctx& c) {
  RANGE_OR_FAIL(r, year_start(), ledger::today());
  return ok(reports::sales(*c.s.db, c.company_id, r.from, r.to, c.query("group_by").value_or("month")));
}

// A paged report: the rows of one window plus the report's own members.
Result paged(Ctx& c, const std::function<Json(int offset, int limit)>& read) {
  auto w = list_window(c, 500);
  if (!w) return fail(w.error());
  // In cursor mode one row beyond the page is read, 51 for a limit of 50, so that a further page
  // shows without relying on a total.
  Json out = read(w->offset, w->cursor_mode ? w->limit + 1 : w->limit);
  // A report that gives no total counts as 0. The explicit int64_t makes value() read the number
  // at that width instead of int.
  Json answer = list_answer(out["data"], out.value("total", std::int64_t{0}), *w);
  // The same rows go out under both `rows` and `data`. Besides these, only `summary` is carried
  // over; any other member of the report's result is dropped here.
  answer["data"] = answer["rows"];
  if (out.contains("summary")) answer["summary"] = out["summary"];
  return ok(answer);
}

Result sales_documents(Ctx& c) {
  RANGE_OR_FAIL(r, month_start(), ledger::today());
  // Capturing `r` by reference is sound because paged calls the reader before it returns, while
  // this handler's range is still alive.
  return paged(c, [&](int offset, int limit) {
    return reports::sales_documents(*c.s.db, c.company_id, r.from, r.to, offset, limit);
  });
}

Result pos_sales(Ctx& c) {
  RANGE_OR_FAIL(r, month_start(), ledger::today());
  const std::string q = c.query("q").value_or("");
  return paged(c, [&](int offset, int limit) {
    return reports::pos_sales(*c.s.db, c.company_id, r.from, r.to, q, offset, limit);
  });
}

Result daily(Ctx& c) {
  // Without dates the report covers today alone; with only an earlier `from` it runs from that day
  // through today.
  RANGE_OR_FAIL(r, ledger::today(), ledger::today());
  return ok(reports::daily(*c.s.db, c.company_id, r.from, r.to));
}

Result returns(Ctx& c) {
  RANGE_OR_FAIL(r, year_start(), ledger::today());
  return ok(reports::returns(*c.s.db, c.company_id, r.from, r.to));
}

Result vat(Ctx& c) {
  // No date default is set here: empty ends are passed on, and the report then picks the previous
  // return period from the company's group.
  RANGE_OR_FAIL(r, "", "");
  const Json tax = tax_settings_of(c.s, c.company_id);
  // A company whose settings lack these members is treated as group "odd" and, below, as
  // registered for sales tax.
  const std::string group = tax.value("vat_period_group", std::string("odd"));
  return ok(reports::vat(*c.s.db, c.company_id, r.from, r.to, group, tax.value("is_sales_tax_registered", true)));
}

Result profit(Ctx& c) {
  RANGE_OR_FAIL(r, month_start(), ledger::today());
  // Both sources are included unless the request switches one off, for example with `pos=false`.
  return ok(reports::profit(*c.s.db, c.company_id, r.from, r.to, flag(c, "invoices", true), flag(c, "pos", true)));
}

Result without_journal(Ctx& c) {
  int limit = 50;
  if (auto l = c.query("limit")) {
    try {
      // Numbers out of range are pulled in, not refused: 0 becomes 1 and 9000 becomes 500. Text
      // that does not start with a number, or a number too large for int, makes stoi throw and
      // ends in the refusal below.
      limit = std::clamp(std::stoi(*l), 1, 500);
    } catch (...) {
      return fail(invalid_body(Json::array({Json{{"path", "limit"}, {"message", kInvalidAr}}})));
    }
  }
  return ok(reports::documents_without_journal(*c.s.db, c.company_id, limit));
}

// Reposting writes the entry the document's issuer would have posted, so it
// needs the permission that issues it.
Result repost_invoice(Ctx& c) { return reports::repost_invoice_journal(c.s, c.company_id, c.me().user_id, c.param(2)); }
// The signed-in user is passed along and recorded as the creator of the posted entry.
Result repost_receipt(Ctx& c) { return reports::repost_receipt_journal(c.s, c.company_id, c.me().user_id, c.param(2)); }

Result expenses_by_category(Ctx& c) {
  RANGE_OR_FAIL(r, month_start(), ledger::today());
  return ok(reports::expenses_by_category(*c.s.db, c.company_id, r.from, r.to));
}

Result inventory_valuation(Ctx& c) {
  return ok(reports::inventory_valuation(*c.s.db, c.company_id, c.query("warehouse_id").value_or("")));
}
Result stock_counts(Ctx& c) {
  RANGE_OR_FAIL(r, month_start(), ledger::today());
  return ok(reports::stock_counts(*c.s.db, c.company_id, r.from, r.to, c.query("warehouse_id").value_or("")));
}

// Modules whose documents this server does not keep yet answer their shape, empty.
Result purchases(Ctx& c) {
  // The dates are still checked, so a malformed or reversed range is refused here just as in the
  // reports that read data.
  RANGE_OR_FAIL(r, year_start(), ledger::today());
  return ok(Json{{"from", r.from}, {"to", r.to},
                 {"kpi", Json{{"net", 0}, {"purchases", 0}, {"returns", 0}, {"tax", 0}, {"invoices", 0}, {"unlinked", 0}}},
                 {"by_supplier", Json::array()}, {"by_product", Json::array()}, {"by_invoice", Json::array()},
                 {"unlinked", Json::array()}});
}
Result cheque_clearings(Ctx& c) {
  RANGE_OR_FAIL(r, month_start(), ledger::today());
  return ok(Json{{"from", r.from}, {"to", r.to}, {"in", Json::array()}, {"out", Json::array()}, {"total_in", 0},
                 {"total_out", 0}});
}
// Gives the empty list under both names that paged uses, and looks at no query member.
Result empty_rows(Ctx&) { return ok(Json{{"rows", Json::array()}, {"data", Json::array()}}); }

}  // namespace

void register_report_routes(App& app) {
  // Every pattern starts with this capture, which makes the company param 1 and a document's or
  // party's id param 2. Adding a capture before the id would shift what the handlers read.
  const std::string company = R"(/v1/companies/([^/]+))";
  const Route view{Access::Company, "reports.view"};
  const std::string r = company + "/reports/";
  app.get(r + "trial-balance", view, trial_balance);
  app.get(r + "trial-balance-period", view, trial_balance_period);
  app.get(r + "income-statement", view, income_statement);
  app.get(r + "balance-sheet", view, balance_sheet);
  app.get(r + "cash-flow", view, cash_flow);
  app.get(r + "monthly-income", view, monthly_income);
  app.get(r + "comparative", view, comparative);
  app.get(r + "receivables-aging", view, receivables_aging);
  app.get(r + "payables-aging", view, payables_aging);
  app.get(r + "sales", view, sales);
  app.get(r + "sales-documents", view, sales_documents);
  app.get(r + "pos-sales", view, pos_sales);
  app.get(r + "daily", view, daily);
  app.get(r + "returns", view, returns);
  app.get(r + "vat", view, vat);
  app.get(r + "profit", view, profit);
  app.get(r + "documents-without-journal", view, without_journal);
  app.get(r + "expenses-by-category", view, expenses_by_category);
  app.get(r + "inventory-valuation", view, inventory_valuation);
  app.get(r + "purchases", view, purchases);
  app.get(r + "cheque-clearings", view, cheque_clearings);
  app.get(r + "inventory/stock-counts", view, stock_counts);
  // These three paths share one handler, while inventory/stock-counts above has a report of its
  // own.
  for (const char* name : {"inventory/card", "inventory/reorder", "inventory/slow-moving"})
    app.get(r + name, view, empty_rows);
  // Reposting is a POST because it can write to the books. Repeating it is harmless: a document
  // that already has an entry is answered with `reposted` false.
  app.post(company + R"(/invoices/([^/]+)/repost-journal)", Route{Access::Company, "invoices.create"}, repost_invoice);
  app.post(company + R"(/receipts/([^/]+)/repost-journal)", Route{Access::Company, "payments.create"}, repost_receipt);
  // The statements sit under the party's own path and ask for the permission to view that party,
  // so reports.view is not what opens them.
  app.get(company + R"(/customers/([^/]+)/statement)", Route{Access::Company, "customers.view"}, customer_statement);
  app.get(company + R"(/suppliers/([^/]+)/statement)", Route{Access::Company, "suppliers.view"}, supplier_statement);
}

}  // namespace kestrim::server

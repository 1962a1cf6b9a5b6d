/*
 * Computes fiscal years, closes and reopens them, and posts the year-end stock and opening balance
 * entries. A year is known by its first day, which keys its fiscal_closings row; dates are ISO
 * text, so comparing strings compares dates. Years close oldest first and reopen newest first,
 * while closed_through in fiscal_settings holds the last locked day. Closing recomputes the
 * preview and goes on if the net still equals the figure the caller confirmed. Amounts stay in
 * whole fils with debit positive and become dinars in the JSON replies.
 */
#include "ledger/fiscal.h"

#include <cstdio>
#include <map>

#include "core/clock.h"
#include "core/money.h"
#include "ledger/journal.h"
#include "ledger/posting.h"

namespace kestrim::server::ledger {

namespace {

// The message comes before the field here, the reverse of field_error in accounts.cpp; both are
// strings, so swapping them still compiles.
LedgerError refuse(const char* code, std::string message, std::string field = "") {
  return LedgerError{code, std::move(message), std::move(field), std::nullopt};
}

// Zero padding is what makes text order equal date order, and the range comparisons in this code
// and its SQL depend on it.
std::string ymd(int y, int m, int d) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
  return buf;
}

// Both read fixed positions and throw on text that is too short or not numeric, so outside input
// has to pass valid_date first.
int year_of(const std::string& d) { return std::stoi(d.substr(0, 4)); }
int month_of(const std::string& d) { return std::stoi(d.substr(5, 2)); }

// Start month 1 and year 2025 give 2025-01-01 to 2025-12-31, labelled "2025"; month 4 gives
// 2025-04-01 to 2026-03-31, labelled "2025/2026". January has its own branch because the month
// before it would be 0. The month's length is looked up for the ending year, so a year starting in
// March 2027 ends on 2028-02-29.
FiscalYear year_starting(int start_month, int y) {
  FiscalYear fy;
  fy.start = ymd(y, start_month, 1);
  if (start_month == 1) {
    fy.end = ymd(y, 12, 31);
    fy.label = std::to_string(y);
  } else {
    fy.end = ymd(y + 1, start_month - 1, days_in_month(y + 1, start_month - 1));
    fy.label = std::to_string(y) + "/" + std::to_string(y + 1);
  }
  return fy;
}

// Reopening keeps the row, so finding one does not mean the year is closed; callers must test
// status. The LEFT JOIN keeps years that were closed without an entry, with a null entry_number.
std::optional<Json> closing_of(Db& db, const std::string& company_id, const std::string& start) {
  return db.row(
      "SELECT c.start_date, c.end_date, c.status, c.net_fils, c.entry_id, c.closed_by, c.closed_at, c.reopened_by, "
      "c.reopened_at, c.reopen_reason, e.entry_number FROM fiscal_closings c "
      "LEFT JOIN journal_entries e ON e.id = c.entry_id WHERE c.company_id = ? AND c.start_date = ?",
      {company_id, start});
}

// The years from the one holding the company's first date to the one holding today (or a later entry).
std::vector<FiscalYear> years_of(Db& db, const std::string& company_id, int month) {
  // Starting from today on both sides gives a company without entries its current year; the
  // lookups below can only widen the range.
  std::string first = today(), last = today();
  if (auto c = db.row("SELECT created_at FROM companies WHERE id = ?", {company_id}))
    if ((*c)["created_at"].is_string() && (*c)["created_at"].get<std::string>().size() >= 10)
      first = std::min(first, (*c)["created_at"].get<std::string>().substr(0, 10));
  // MIN and MAX over no rows still return one row holding nulls, hence the is_string tests.
  if (auto r = db.row("SELECT MIN(entry_date) AS lo, MAX(entry_date) AS hi FROM journal_entries WHERE company_id = ?",
                      {company_id})) {
    if ((*r)["lo"].is_string()) first = std::min(first, (*r)["lo"].get<std::string>());
    if ((*r)["hi"].is_string()) last = std::max(last, (*r)["hi"].get<std::string>());
  }
  // Keeps a recorded closing in the list even when no entry or company date reaches back that far.
  if (auto r = db.row("SELECT MIN(start_date) AS lo FROM fiscal_closings WHERE company_id = ?", {company_id}))
    if ((*r)["lo"].is_string()) first = std::min(first, (*r)["lo"].get<std::string>());
  std::vector<FiscalYear> out;
  FiscalYear fy = fiscal_year_of(month, first);
  const FiscalYear end = fiscal_year_of(month, last);
  // First date 2023-05-10 and last date 2025-02-01 with a January start give 2023, 2024 and 2025.
  // The cap keeps one absurdly early date from producing an endless list.
  while (fy.start <= end.start && out.size() < 500) {
    out.push_back(fy);
    fy = year_starting(month, year_of(fy.start) + 1);
  }
  return out;
}

// Finds the oldest ended year that is not closed. With 2024 closed, 2025 not, and today in March
// 2026, it returns 2025; if 2024 is reopened it returns 2024, so later years wait for it.
std::optional<FiscalYear> closable_year(Db& db, const std::string& company_id, int month) {
  const std::string now = today();
  for (const auto& fy : years_of(db, company_id, month)) {
    // A year whose last day is today has not ended yet. Years come in ascending order, so the ones
    // after it have not ended either.
    if (fy.end >= now) break;
    auto c = closing_of(db, company_id, fy.start);
    if (!c || (*c)["status"] != "closed") return fy;
  }
  return std::nullopt;
}

// Revenue is positive when credits exceed debits, expense and drawings when debits exceed credits.
// The accounts list keeps the raw sign, from which close_year picks the side that empties each
// account.
struct Preview {
  FiscalYear year;
  std::int64_t revenue = 0, expense = 0, net = 0, drawings = 0;
  std::vector<std::pair<Json, std::int64_t>> accounts;  // account row, balance (debit positive)
  bool has_capital = false, has_retained = false;
};

// Counts entries dated inside the year, including its closing entry, which is dated on the last
// day. After a close the year's revenue and expense accounts therefore sum to zero, and a preview
// of a closed year shows no net.
Preview compute_preview(Db& db, const std::string& company_id, const FiscalYear& fy) {
  Preview p;
  p.year = fy;
  for (const Json& r : db.rows(
           "SELECT a.id, a.code, a.name_ar, a.type, SUM(l.debit_fils - l.credit_fils) AS balance FROM journal_lines l "
           "JOIN accounts a ON a.company_id = l.company_id AND a.id = l.account_id "
           "WHERE l.company_id = ? AND l.entry_date >= ? AND l.entry_date <= ? AND a.type IN ('revenue', 'expense') "
           "GROUP BY a.id, a.code, a.name_ar, a.type ORDER BY a.code",
           {company_id, fy.start, fy.end})) {
    const std::int64_t b = r["balance"];
    if (b == 0) continue;
    // Credits make the raw balance negative: sales credited 1000 and debited 100 give -900, which
    // adds 900 to revenue. With 600 of expenses the net is 300.
    if (r["type"] == "revenue") p.revenue -= b;
    else p.expense += b;
    p.accounts.emplace_back(r, b);
  }
  p.net = p.revenue - p.expense;
  // Just the end date is passed, with no start: drawings are a balance up to the year's last day,
  // unlike revenue and expense, which are limited to the year.
  if (auto d = account_by_code(db, company_id, codes::kDrawings))
    p.drawings = account_balance(db, company_id, d->id, fy.end);
  auto cap = account_by_code(db, company_id, codes::kCapital);
  auto re = account_by_code(db, company_id, codes::kRetainedEarnings);
  // A heading counts as missing, because the closing entry needs an account it can post to.
  p.has_capital = cap && !cap->is_header;
  p.has_retained = re && !re->is_header;
  return p;
}

// With start month 4, "2025-04-01" passes, while "2025-04-02" and "2025-05-01" do not. valid_date
// comes first so that the fixed-position reads have proper text to work on.
bool is_year_start(int month, const std::string& start) {
  return valid_date(start) && start.substr(8, 2) == "01" && month_of(start) == month;
}

// An update that touches no row means the company has no settings yet; the inserted start month 1
// matches the default of start_month. A null date removes the lock.
void set_closed_through(Db& db, const std::string& company_id, const std::optional<std::string>& through) {
  if (db.run("UPDATE fiscal_settings SET closed_through = ? WHERE company_id = ?", {db_opt(through), company_id}) == 0)
    db.run("INSERT INTO fiscal_settings (company_id, start_month, closed_through) VALUES (?, 1, ?)",
           {company_id, db_opt(through)});
}

// Reopened years count too, so the start month stays fixed after the first close even when that
// year is open again.
bool any_closing(Db& db, const std::string& company_id) {
  return db.scalar_int("SELECT COUNT(*) FROM fiscal_closings WHERE company_id = ?", {company_id}).value_or(0) > 0;
}

}  // namespace

// Months before the start month belong to the year that began in the previous calendar year: with
// month 4, 2026-02-15 falls in the year starting 2025-04-01 and 2026-04-01 in the next one.
FiscalYear fiscal_year_of(int month, const std::string& date) {
  int y = year_of(date);
  if (month_of(date) < month) --y;
  return year_starting(month, y);
}

// A missing row or a value outside 1 to 12 falls back to January, since year_starting would build
// impossible dates from it.
int start_month(Db& db, const std::string& company_id) {
  auto row = db.row("SELECT start_month FROM fiscal_settings WHERE company_id = ?", {company_id});
  if (!row) return 1;
  const std::int64_t m = (*row)["start_month"];
  return m >= 1 && m <= 12 ? static_cast<int>(m) : 1;
}

// A year without a closing row is open with a null record; a reopened year keeps its record, which
// then also tells who reopened it and why. The two permission flags come from the caller.
Json fiscal_years(Db& db, const std::string& company_id, bool can_close, bool can_reopen) {
  auto lock = db.lock();
  const int month = start_month(db, company_id);
  const auto through = closed_through(db, company_id);
  Json years = Json::array();
  bool any_closed = false;
  for (const auto& fy : years_of(db, company_id, month)) {
    auto c = closing_of(db, company_id, fy.start);
    Json record = nullptr;
    std::string status = "open";
    if (c) {
      status = (*c)["status"] == "closed" ? "closed" : "reopened";
      any_closed = any_closed || status == "closed";
      record = Json{{"closed_at", (*c)["closed_at"]},
                    {"closed_by", (*c)["closed_by"]},
                    {"net_income", dinars((*c)["net_fils"])},
                    {"entry_id", (*c)["entry_id"]},
                    {"entry_number", (*c)["entry_number"]},
                    {"reopened_at", (*c)["reopened_at"]},
                    {"reopened_by", (*c)["reopened_by"]},
                    {"reopen_reason", (*c)["reopen_reason"]}};
    }
    years.push_back(Json{{"start", fy.start}, {"end", fy.end}, {"label", fy.label}, {"status", status}, {"record", record}});
  }
  // Newest first, as the page lists them.
  std::reverse(years.begin(), years.end());
  Json closable = nullptr;
  if (auto fy = closable_year(db, company_id, month)) closable = Json{{"start", fy->start}, {"label", fy->label}};
  // can_reopen needs a closed year as well as the permission, so it is false for a company that
  // has nothing to reopen. closable is null when no ended year is waiting.
  return Json{{"start_month", month},
              {"closed_through", through ? Json(*through) : Json(nullptr)},
              {"start_month_fixed", any_closing(db, company_id)},
              {"years", years},
              {"closable", closable},
              {"can_close", can_close},
              {"can_reopen", can_reopen && any_closed}};
}

// Read-only, and it accepts a year that is still running; "ended" tells the page whether a close
// could be considered, and close_year makes that check itself.
LedgerResult<Json> close_preview(Db& db, const std::string& company_id, const std::string& start) {
  auto lock = db.lock();
  const int month = start_month(db, company_id);
  if (!is_year_start(month, start))
    return std::unexpected(refuse(errors::kInvalidField, "اختر سنة مالية", "start"));
  const Preview p = compute_preview(db, company_id, fiscal_year_of(month, start));
  Json lines = Json::array();
  // Line balances keep the debit-positive sign, so sales of 900 appear here as -900 while
  // total_revenue below is 900.
  for (const auto& [a, b] : p.accounts)
    lines.push_back(Json{{"account_id", a["id"]},
                         {"code", a["code"]},
                         {"name", a["name_ar"]},
                         {"account_type", a["type"]},
                         {"balance", dinars(b)},
                         {"target", "retained_earnings"}});
  // The count of draft invoices is information for the user; close_year does not look at drafts.
  return Json{{"start", p.year.start},
              {"end_date", p.year.end},
              {"label", p.year.label},
              {"net_income", dinars(p.net)},
              {"total_revenue", dinars(p.revenue)},
              {"total_expense", dinars(p.expense)},
              {"lines", lines},
              {"has_capital_account", p.has_capital},
              {"has_retained_earnings_account", p.has_retained},
              {"drawings", dinars(p.drawings)},
              {"draft_invoices", db.scalar_int("SELECT COUNT(*) FROM invoices WHERE company_id = ? AND status = 'draft' "
                                               "AND issue_date >= ? AND issue_date <= ?",
                                               {company_id, p.year.start, p.year.end})
                                     .value_or(0)},
              {"draft_expenses", 0},
              {"ended", p.year.end < today()}};
}

// The checks run from cheap to costly, and nothing is written until they have passed. The entry
// comes first, then the closing row, then the lock date, and the caller's transaction has to hold
// the three together.
LedgerResult<Json> close_year(Db& db, const std::string& company_id, const CloseRequest& r) {
  const int month = start_month(db, company_id);
  if (!is_year_start(month, r.start))
    return std::unexpected(refuse(errors::kInvalidField, "اختر سنة مالية", "start"));
  const FiscalYear fy = fiscal_year_of(month, r.start);
  // Comes before the other checks so that a repeated request for a closed year gets the saved
  // entry back instead of a refusal.
  if (auto c = closing_of(db, company_id, fy.start); c && (*c)["status"] == "closed")
    return Json{{"already_saved", true}, {"entry_id", (*c)["entry_id"]}, {"entry_number", (*c)["entry_number"]},
                {"closed_through", closed_through(db, company_id).value_or(fy.end)}};
  if (fy.end >= today())
    return std::unexpected(refuse(errors::kYearNotClosable, "السنة لم تنتهِ بعد — تُقفل بعد آخر يوم فيها"));
  // Closing in order matters because retained earnings and drawings carry over from one year to
  // the next. A reopened earlier year blocks this one as well.
  auto closable = closable_year(db, company_id, month);
  if (!closable || closable->start != fy.start)
    return std::unexpected(refuse(errors::kYearNotClosable, "تُقفل أقدم سنة انتهت ولم تُقفل أولاً"));
  const Preview p = compute_preview(db, company_id, fy);
  // Both accounts are required, even where this particular close would post to just one of them.
  if (!p.has_capital || !p.has_retained) {
    LedgerError e = refuse(errors::kMissingAccount, std::string("ينقص حساب ") +
                                                        (!p.has_capital ? "«رأس المال»" : "«الأرباح المحتجزة»") +
                                                        " في شجرة الحسابات — أضفه قبل الإقفال.");
    return std::unexpected(e);
  }
  // Till receipts not yet in the journal would change the year's figures after it was closed, so
  // the sessions concerned are returned for the user to settle.
  Json pending = pending_pos_sessions(db, company_id, fy.end);
  if (!pending.empty()) {
    LedgerError e = refuse(errors::kPosSessionPending, "لا تُقفل السنة قبل ترحيل فترات الكاشير");
    e.extra["pending_pos_sessions"] = pending;
    return std::unexpected(e);
  }
  // The user confirmed a figure: if the preview showed 300000 fils and an expense of 5000 was
  // entered since, the net is now 295000 and the close stops. The new net goes back with the
  // refusal. Whole fils make the exact comparison valid.
  if (r.expected_net_fils != p.net) {
    LedgerError e = refuse(errors::kFiguresChanged, "تغيّرت أرقام السنة منذ المعاينة — راجع المعاينة الجديدة ثم أقفل.");
    e.extra["net_income"] = dinars(p.net);
    return std::unexpected(e);
  }
  std::optional<Account> drawings_target;
  // The target is required when there are drawings to close; with a zero balance, whatever the
  // caller sent is ignored.
  if (p.drawings != 0) {
    if (!r.drawings_target || (*r.drawings_target != "capital" && *r.drawings_target != "retained_earnings"))
      return std::unexpected(refuse(errors::kInvalidField, "اختر أين تُقفل المسحوبات", "drawings_target"));
    drawings_target = account_by_code(db, company_id,
                                      *r.drawings_target == "capital" ? codes::kCapital : codes::kRetainedEarnings);
  }
  const auto retained = account_by_code(db, company_id, codes::kRetainedEarnings);
  EntryDraft d;
  d.company_id = company_id;
  d.entry_date = fy.end;
  d.description = "قيد إقفال السنة المالية " + fy.label;
  d.source_type = "closing";
  d.source_id = fy.start;
  d.source_ref = fy.label;
  d.created_by = r.user_id;
  // Posts each balance on its opposite side to bring it to zero. Sales at -900 is debited 900,
  // purchases at 600 credited 600, and the net of 300 is credited to retained earnings below: 900
  // on both sides.
  for (const auto& [a, b] : p.accounts)
    d.lines.push_back(b > 0 ? credit_account(a["id"], b) : debit_account(a["id"], -b));
  if (p.net > 0) d.lines.push_back(credit_account(retained->id, p.net));
  // A loss goes the other way: revenue 600 against expenses 900 debits retained earnings by 300.
  if (p.net < 0) d.lines.push_back(debit_account(retained->id, -p.net));
  // Drawings add a pair that balances by itself: 200 drawn credits Drawings and debits the chosen
  // target by 200. The lookup can be dereferenced because compute_preview leaves drawings at 0
  // when the account is missing.
  if (p.drawings != 0) {
    const auto dr = account_by_code(db, company_id, codes::kDrawings);
    d.lines.push_back(p.drawings > 0 ? credit_account(dr->id, p.drawings) : debit_account(dr->id, -p.drawings));
    d.lines.push_back(p.drawings > 0 ? debit_account(drawings_target->id, p.drawings)
                                     : credit_account(drawings_target->id, -p.drawings));
  }
  Json entry_id = nullptr, entry_number = nullptr;
  // A year without movement or drawings has no lines and is closed without an entry. A single line
  // cannot occur, since one non-zero account also produces a net line.
  if (d.lines.size() >= 2) {
    LineRules rules;
    rules.allow_inactive = true;  // an account deactivated during the year still gets zeroed
    auto posted = post_checked(db, d, rules, std::nullopt);
    if (!posted) return std::unexpected(posted.error());
    entry_id = posted->id;
    entry_number = posted->entry_number;
  }
  const std::string now = iso_now();
  // Closing again after a reopening reuses the year's row; the columns about the last reopening
  // keep their values.
  if (closing_of(db, company_id, fy.start))
    db.run(
        "UPDATE fiscal_closings SET status = 'closed', net_fils = ?, entry_id = ?, closed_by = ?, closed_at = ? "
        "WHERE company_id = ? AND start_date = ?",
        {p.net, entry_id.is_null() ? DbValue(nullptr) : DbValue(entry_id.get<std::string>()), db_opt(r.user_id), now,
         company_id, fy.start});
  else
    db.run(
        "INSERT INTO fiscal_closings (company_id, start_date, end_date, status, net_fils, entry_id, closed_by, "
        "closed_at) VALUES (?, ?, ?, 'closed', ?, ?, ?, ?)",
        {company_id, fy.start, fy.end, p.net,
         entry_id.is_null() ? DbValue(nullptr) : DbValue(entry_id.get<std::string>()), db_opt(r.user_id), now});
  const auto through = closed_through(db, company_id);
  // Raised after the entry is posted, because that entry is dated on the very day being locked.
  // The date moves forward here and not back; moving it back is the work of reopen_year.
  if (!through || *through < fy.end) set_closed_through(db, company_id, fy.end);
  return Json{{"already_saved", false},
              {"entry_id", entry_id},
              {"entry_number", entry_number},
              {"net_income", dinars(p.net)},
              {"closed_through", fy.end}};
}

LedgerResult<Json> reopen_year(Db& db, const std::string& company_id, const std::string& start,
                               const std::string& reason, const std::optional<std::string>& user_id) {
  // The start date is not checked separately: one that matches no closing finds no row and is
  // refused here.
  auto c = closing_of(db, company_id, start);
  if (!c || (*c)["status"] != "closed")
    return std::unexpected(refuse(errors::kYearNotReopenable, "هذه السنة ليست مقفلة"));
  // With 2023 and 2024 closed, 2023 can be reopened once 2024 has been; otherwise the single lock
  // date would have to leave a gap.
  if (db.scalar_int("SELECT COUNT(*) FROM fiscal_closings WHERE company_id = ? AND status = 'closed' AND start_date > ?",
                    {company_id, start})
          .value_or(0))
    return std::unexpected(refuse(errors::kYearNotReopenable, "أعد فتح السنوات اللاحقة أولاً"));
  // The lock falls back to the end of the latest year still closed before this one.
  auto before = db.row(
      "SELECT MAX(end_date) AS through FROM fiscal_closings WHERE company_id = ? AND status = 'closed' "
      "AND start_date < ?",
      {company_id, start});
  std::optional<std::string> through;
  if (before && (*before)["through"].is_string()) through = (*before)["through"].get<std::string>();
  // Must come before the reversal, which is dated on the year's last day and so inside the period
  // locked until now. If the reversal then fails, this change has already been made, so the caller
  // has to roll back on an error.
  set_closed_through(db, company_id, through);
  Json reversal_number = nullptr;
  // A year closed without an entry has nothing to reverse, and the reply carries a null number.
  if ((*c)["entry_id"].is_string()) {
    ReverseOptions o;
    // Same day as the closing entry, so the year's revenue and expense balances return within that
    // year and a new preview sees them.
    o.entry_date = (*c)["end_date"];
    o.description = "عكس قيد إقفال السنة المالية — " + reason;
    o.created_by = user_id;
    auto rev = reverse_entry(db, company_id, (*c)["entry_id"], o);
    if (!rev) return std::unexpected(rev.error());
    reversal_number = rev->entry_number;
    // The reason is kept on the closing entry itself, not on its reversal.
    db.run("UPDATE journal_entries SET reversal_reason = ? WHERE id = ?", {reason, (*c)["entry_id"].get<std::string>()});
  }
  // Updated rather than deleted, which preserves the history and keeps any_closing true.
  db.run(
      "UPDATE fiscal_closings SET status = 'reopened', reopened_by = ?, reopened_at = ?, reopen_reason = ? "
      "WHERE company_id = ? AND start_date = ?",
      {db_opt(user_id), iso_now(), reason, company_id, start});
  return Json{{"start", start},
              {"status", "reopened"},
              {"closed_through", through ? Json(*through) : Json(nullptr)},
              {"entry_number", reversal_number}};
}

LedgerResult<void> set_start_month(Db& db, const std::string& company_id, int month) {
  if (month < 1 || month > 12) return std::unexpected(refuse(errors::kInvalidField, "اختر شهراً", "month"));
  // Stored closings are found by their start date; with another start month those dates would no
  // longer match the first day of a computed year.
  if (any_closing(db, company_id))
    return std::unexpected(refuse(errors::kStartMonthFixed, "تُثبَّت بداية السنة المالية بعد أول إقفال"));
  if (db.run("UPDATE fiscal_settings SET start_month = ? WHERE company_id = ?", {std::int64_t{month}, company_id}) == 0)
    db.run("INSERT INTO fiscal_settings (company_id, start_month) VALUES (?, ?)", {company_id, std::int64_t{month}});
  return {};
}

// Brings the inventory account to the counted value at the year's end by posting the difference.
// Because the entry falls on the last day, it enters the balance read next time, so repeating the
// same count finds no difference and posts nothing.
LedgerResult<Json> inventory_adjustment(Db& db, const std::string& company_id, const StockAdjustment& a) {
  const int month = start_month(db, company_id);
  if (!is_year_start(month, a.start))
    return std::unexpected(refuse(errors::kInvalidField, "اختر سنة مالية", "start"));
  // Zero is accepted, since a store can be empty at the year's end.
  if (a.ending_fils < 0)
    return std::unexpected(refuse(errors::kNegativeAmount, "القيمة المعدودة لا تكون سالبة", "ending_value"));
  const FiscalYear fy = fiscal_year_of(month, a.start);
  // Limited to the next year to be closed, so the difference reaches its expenses before the close
  // empties them.
  auto closable = closable_year(db, company_id, month);
  if (!closable || closable->start != fy.start)
    return std::unexpected(refuse(errors::kYearNotClosable, "تُسوّى المخزون للسنة التي تُقفل الآن فقط"));
  const auto stock = account_by_code(db, company_id, codes::kInventory);
  const auto diff_account = account_by_code(db, company_id, codes::kStockDifferences);
  if (!stock || !diff_account)
    return std::unexpected(refuse(errors::kMissingAccount, "ينقص حساب المخزون أو فروقات المخزون في شجرة الحسابات"));
  const std::int64_t book = account_balance(db, company_id, stock->id, fy.end);
  const std::int64_t diff = a.ending_fils - book;
  Json entry_id = nullptr, entry_number = nullptr;
  if (diff != 0) {
    EntryDraft d;
    d.company_id = company_id;
    d.id = a.id;
    d.entry_date = fy.end;
    d.description = "تسوية المخزون في نهاية السنة المالية " + fy.label;
    d.source_type = "inventory_adjustment";
    d.source_id = fy.start;
    d.source_ref = fy.label;
    d.created_by = a.user_id;
    // Book 5000 and count 4200 give -800: Stock differences is debited and Inventory credited by
    // 800, which lowers the net. A count of 5300 debits Inventory and credits Stock differences by
    // 300.
    if (diff > 0)
      d.lines = {debit_account(stock->id, diff), credit_account(diff_account->id, diff)};
    else
      d.lines = {debit_account(diff_account->id, -diff), credit_account(stock->id, -diff)};
    auto posted = post_entry(db, d);
    if (!posted) return std::unexpected(posted.error());
    entry_id = posted->id;
    entry_number = posted->entry_number;
  }
  return Json{{"ending_value", dinars(a.ending_fils)},
              {"book_value", dinars(book)},
              {"diff", dinars(diff)},
              {"entry_id", entry_id},
              {"entry_number", entry_number}};
}

Json pending_pos_sessions(Db& db, const std::string& company_id, const std::string& through) {
  Json out = Json::array();
  // Two things put a session on this list: receipts without a journal entry dated up to the given
  // day, or a closed session in 'session' posting mode whose close is not posted. The parameters
  // are numbered because the date is used three times.
  for (const Json& s : db.rows(
           "SELECT s.id, s.session_number, s.cashier_name, s.terminal_name, s.status, s.ledger_status, "
           "s.blocked_reason, s.close_posted, s.posting_mode, s.close_day, "
           "(SELECT COUNT(*) FROM pos_transactions t WHERE t.session_id = s.id AND t.journal_entry_id IS NULL "
           " AND t.business_date <= ?2) AS unposted "
           "FROM pos_sessions s WHERE s.company_id = ?1 AND ("
           " EXISTS (SELECT 1 FROM pos_transactions t WHERE t.session_id = s.id AND t.journal_entry_id IS NULL "
           "  AND t.business_date <= ?2)"
           " OR (s.status = 'closed' AND s.posting_mode = 'session' AND s.close_posted = 0 AND s.close_day <= ?2)) "
           "ORDER BY s.session_number",
           {company_id, through})) {
    // The order decides: open wins over blocked, and blocked over the count. A session that is
    // neither and has no unposted receipts was selected for its unposted close alone, hence
    // over_short_pending.
    std::string state = "pending";
    if (s["status"] == "open") state = "open";
    else if (s["ledger_status"] == "blocked") state = "blocked";
    else if (s["unposted"] == 0) state = "over_short_pending";
    out.push_back(Json{{"id", s["id"]},
                       {"session_number", s["session_number"]},
                       {"cashier_name", s["cashier_name"]},
                       {"terminal_name", s["terminal_name"]},
                       {"status", s["status"]},
                       {"ledger_status", s["ledger_status"]},
                       {"blocked_reason", s["blocked_reason"]},
                       {"state", state},
                       {"unposted_receipts", s["unposted"]}});
  }
  return out;
}

// Splits each unposted receipt between the session's cash and bank codes: of 10000 fils with 3000
// in card_fils and 2000 in cliq_fils, the cash code gets 5000 and the bank code 5000. Counts
// sessions that are open or blocked. COALESCE turns the null sum over no receipts into 0.
std::int64_t unposted_till_fils(Db& db, const std::string& company_id, const std::string& code) {
  return db.scalar_int(
               "SELECT COALESCE(SUM(CASE WHEN s.cash_code = ?2 THEN t.total_fils - t.card_fils - t.cliq_fils ELSE 0 END)"
               " + SUM(CASE WHEN s.bank_code = ?2 THEN t.card_fils + t.cliq_fils ELSE 0 END), 0) "
               "FROM pos_transactions t JOIN pos_sessions s ON s.id = t.session_id "
               "WHERE t.company_id = ?1 AND t.journal_entry_id IS NULL "
               "AND (s.status = 'open' OR s.ledger_status = 'blocked')",
               {company_id, code})
      .value_or(0);
}

Json opening_balances(Db& db, const std::string& company_id, int offset, int limit) {
  auto lock = db.lock();
  // Sums the whole journal, so these are current balances and not just what opening entries put
  // there.
  std::map<std::string, std::int64_t> balances;
  for (const Json& b : db.rows(
           "SELECT account_id, SUM(debit_fils - credit_fils) AS balance FROM journal_lines WHERE company_id = ? "
           "GROUP BY account_id",
           {company_id}))
    balances[b["account_id"]] = b["balance"];
  Json accounts = Json::array();
  std::int64_t opening_account = 0;
  for (const Json& a : db.rows(
           "SELECT id, code, name_ar, type, parent_id FROM accounts WHERE company_id = ? AND is_active = 1 "
           "AND is_header = 0 AND type IN ('asset', 'liability', 'equity') ORDER BY code",
           {company_id})) {
    Account acc;
    acc.code = a["code"];
    if (a["parent_id"].is_string()) acc.parent_id = a["parent_id"].get<std::string>();
    // Sent along because post_opening_balance refuses accounts that have a party kind.
    const auto kind = party_kind_of(db, company_id, acc);
    const std::int64_t b = balances.contains(a["id"]) ? balances[a["id"]] : 0;
    // Stays 0 if the opening balances account is not among the rows selected above.
    if (a["code"] == codes::kOpeningBalances) opening_account = b;
    accounts.push_back(Json{{"id", a["id"]},
                            {"code", a["code"]},
                            {"name", a["name_ar"]},
                            {"account_type", a["type"]},
                            {"current_balance", dinars(b)},
                            {"party_kind", kind ? Json(*kind) : Json(nullptr)}});
  }
  Json entries = Json::array();
  // Reversals are left out as rows of their own; a cancelled entry appears once, with the date and
  // number of its reversal joined in. Year and number break ties between equal dates, so pages
  // keep a steady order.
  for (const Json& e : db.rows(
           "SELECT e.id, e.entry_number, e.entry_date, e.description, e.total_fils, e.source_ref, e.status, "
           "e.reversal_reason, r.entry_date AS cancelled_on, r.entry_number AS cancel_number FROM journal_entries e "
           "LEFT JOIN journal_entries r ON r.id = e.reversed_by "
           "WHERE e.company_id = ? AND e.source_type = 'opening_balance' AND e.reversal_of IS NULL "
           "ORDER BY e.entry_date DESC, e.number_year DESC, e.entry_number DESC LIMIT ? OFFSET ?",
           {company_id, std::int64_t{limit}, std::int64_t{offset}})) {
    Json lines = Json::array();
    for (const Json& l : db.rows(
             "SELECT l.account_id, a.code, a.name_ar, l.debit_fils, l.credit_fils FROM journal_lines l "
             "JOIN accounts a ON a.company_id = l.company_id AND a.id = l.account_id WHERE l.entry_id = ? "
             "ORDER BY l.position",
             {e["id"].get<std::string>()}))
      lines.push_back(Json{{"account_id", l["account_id"]},
                           {"account_code", l["code"]},
                           {"account_name", l["name_ar"]},
                           {"debit", dinars(l["debit_fils"])},
                           {"credit", dinars(l["credit_fils"])}});
    entries.push_back(Json{{"id", e["id"]},
                           {"entry_number", e["entry_number"]},
                           {"entry_date", e["entry_date"]},
                           {"description", e["description"]},
                           {"total_debit", dinars(e["total_fils"])},
                           {"source_ref", e["source_ref"]},
                           {"lines", lines},
                           {"cancelled", e["status"] == "reversed"},
                           {"cancelled_on", e["cancelled_on"]},
                           {"cancel_entry_number", e["cancel_number"]},
                           {"cancel_reason", e["reversal_reason"]}});
  }
  // Uses the same filter as the list, for paging; the count below drops cancelled entries. Five
  // entries with one cancelled give total 5 and valid_entries 4.
  const std::int64_t total =
      db.scalar_int(
            "SELECT COUNT(*) FROM journal_entries WHERE company_id = ? AND source_type = 'opening_balance' "
            "AND reversal_of IS NULL",
            {company_id})
          .value_or(0);
  const std::int64_t valid =
      db.scalar_int(
            "SELECT COUNT(*) FROM journal_entries WHERE company_id = ? AND source_type = 'opening_balance' "
            "AND reversal_of IS NULL AND status = 'posted'",
            {company_id})
          .value_or(0);
  return Json{{"accounts", accounts},
              {"entries", entries},
              {"summary", Json{{"opening_account_balance", dinars(opening_account)}, {"valid_entries", valid}}},
              {"total", total}};
}

// Posts a two-line entry between the chosen account and the opening balances account, which
// collects the other side of each opening amount.
LedgerResult<PostedEntry> post_opening_balance(Db& db, const std::string& company_id, const OpeningBalance& b) {
  auto account = account_by_code(db, company_id, b.account_code);
  if (!account || account->is_header) return std::unexpected(refuse(errors::kInvalidField, "اختر الحساب", "account_code"));
  // Posting this account against itself would debit and credit the same amount and change nothing.
  if (account->code == codes::kOpeningBalances)
    return std::unexpected(
        refuse(errors::kInvalidField, "اختر حساباً غير حساب الأرصدة الافتتاحية", "account_code"));
  // Revenue and expense accounts are emptied at each year's close, so they carry no balance to
  // bring forward.
  if (account->type != "asset" && account->type != "liability" && account->type != "equity")
    return std::unexpected(
        refuse(errors::kInvalidField, "الأرصدة الافتتاحية للأصول والخصوم وحقوق الملكية فقط", "account_code"));
  if (party_kind_of(db, company_id, *account))
    return std::unexpected(refuse(errors::kInvalidField,
                                  "أرصدة العملاء والموردين الافتتاحية تُدخل لكل عميل أو مورد من صفحته", "account_code"));
  // The side carries the direction, so the amount itself must be above zero.
  if (b.amount_fils <= 0) return std::unexpected(refuse(errors::kInvalidField, "أدخل المبلغ", "amount"));
  if (b.side != "debit" && b.side != "credit")
    return std::unexpected(refuse(errors::kInvalidField, "اختر مدين أو دائن", "side"));
  // Compares well-formed dates; a malformed one goes on to post_entry unchanged.
  if (valid_date(b.entry_date) && b.entry_date > today())
    return std::unexpected(refuse(errors::kInvalidField, "لا يكون التاريخ بعد اليوم", "entry_date"));
  const auto opening = account_by_code(db, company_id, codes::kOpeningBalances);
  if (!opening)
    return std::unexpected(refuse(errors::kMissingAccount, "ينقص حساب الأرصدة الافتتاحية 3200 في شجرة الحسابات"));
  EntryDraft d;
  d.company_id = company_id;
  d.id = b.id;
  d.entry_date = b.entry_date;
  d.description = b.description.empty() ? "رصيد افتتاحي — " + account->name_ar : b.description;
  d.source_type = "opening_balance";
  d.source_ref = account->code;
  d.is_auto = false;
  d.created_by = b.user_id;
  // A debit of 500 on Cash credits opening balances by 500; a credit of 500 on Capital debits it
  // by 500.
  if (b.side == "debit")
    d.lines = {debit_account(account->id, b.amount_fils), credit_account(opening->id, b.amount_fils)};
  else
    d.lines = {debit_account(opening->id, b.amount_fils), credit_account(account->id, b.amount_fils)};
  return post_entry(db, d);
}

LedgerResult<PostedEntry> cancel_opening_balance(Db& db, const std::string& company_id, const std::string& entry_id,
                                                 const std::string& reason, const std::optional<std::string>& user_id) {
  auto e = db.row(
      "SELECT entry_date, source_type, reversal_of FROM journal_entries WHERE company_id = ? AND id = ?",
      {company_id, entry_id});
  // Entries from other sources, and reversals, are reported as not found, so this call cannot be
  // used to cancel them.
  if (!e || (*e)["source_type"] != "opening_balance" || (*e)["reversal_of"].is_string())
    return std::unexpected(refuse(errors::kEntryNotFound, "لم نجد هذا الرصيد الافتتاحي"));
  ReverseOptions o;
  const std::string date = (*e)["entry_date"];
  // The reversal takes the entry's own date while that period is open, so the two cancel out on
  // the same day. An entry from a closed year is reversed as of today, which leaves the closed
  // figures alone.
  o.entry_date = check_period_open(db, company_id, date) ? date : today();
  o.description = "إلغاء رصيد افتتاحي — " + reason;
  o.created_by = user_id;
  auto rev = reverse_entry(db, company_id, entry_id, o);
  if (!rev) return rev;
  // Stored on the cancelled entry, where opening_balances reads it as cancel_reason.
  db.run("UPDATE journal_entries SET reversal_reason = ? WHERE id = ?", {reason, entry_id});
  return rev;
}

// Tells which dates fall in the closed period and changes nothing. The last closed day is itself
// locked: with closed_through 2024-12-31, that day is reported and 2025-01-01 is not. Malformed
// dates are passed over, and without a closed year nothing is locked.
Json period_lock(Db& db, const std::string& company_id, const std::vector<std::string>& dates) {
  const auto through = closed_through(db, company_id);
  Json locked = Json::array();
  std::string message;
  for (const auto& d : dates) {
    if (!valid_date(d) || !through || d > *through) continue;
    // The message speaks of the first locked date in the caller's order; locked_dates holds the
    // full list.
    if (message.empty()) message = period_locked_message(d, *through);
    locked.push_back(d);
  }
  return Json{{"locked", !locked.empty()},
              {"message_ar", message.empty() ? Json(nullptr) : Json(message)},
              {"closed_through", through ? Json(*through) : Json(nullptr)},
              {"locked_dates", locked}};
}

}  // namespace kestrim::server::ledger

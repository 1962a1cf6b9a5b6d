#pragma once
// Fiscal years (start month, preview, close, reopen, the year-end stock
// adjustment), opening balances against 3200 and the period lock. Writes run
// inside the caller's transaction and post through the ledger.

#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "ledger/ledger.h"

namespace kestrim::server::ledger {

struct FiscalYear {
  std::string start;  // YYYY-MM-DD
  std::string end;
  std::string label;  // "2025", or "2025/2026" when the year does not start in January
};
FiscalYear fiscal_year_of(int start_month, const std::string& date);
int start_month(Db& db, const std::string& company_id);

// GET fiscal-years: {start_month, closed_through, years[], closable, can_close, can_reopen, start_month_fixed}.
Json fiscal_years(Db& db, const std::string& company_id, bool can_close, bool can_reopen);
LedgerResult<Json> close_preview(Db& db, const std::string& company_id, const std::string& start);

struct CloseRequest {
  std::string start;
  std::int64_t expected_net_fils = 0;
  std::optional<std::string> drawings_target;  // "capital" or "retained_earnings"
  std::optional<std::string> user_id;
};
// {already_saved, entry_id, entry_number, closed_through}
LedgerResult<Json> close_year(Db& db, const std::string& company_id, const CloseRequest& r);
LedgerResult<Json> reopen_year(Db& db, const std::string& company_id, const std::string& start,
                               const std::string& reason, const std::optional<std::string>& user_id);
LedgerResult<void> set_start_month(Db& db, const std::string& company_id, int month);

struct StockAdjustment {
  std::string id;  // entry id (client UUID)
  std::string start;
  std::int64_t ending_fils = 0;
  std::optional<std::string> user_id;
};
// {ending_value, book_value, diff, entry_id, entry_number}
LedgerResult<Json> inventory_adjustment(Db& db, const std::string& company_id, const StockAdjustment& a);

// Till sessions whose sales up to `through` are not in the books yet.
Json pending_pos_sessions(Db& db, const std::string& company_id, const std::string& through);
// Sales of open or blocked till sessions not yet posted, that will reach this
// cash or bank account (cash part for the cash code, card and CliQ for the bank code).
std::int64_t unposted_till_fils(Db& db, const std::string& company_id, const std::string& account_code);

// GET opening-balances: {accounts[], entries[], summary, total, page, page_size}.
Json opening_balances(Db& db, const std::string& company_id, int offset, int limit);
struct OpeningBalance {
  std::string id;
  std::string account_code;
  std::int64_t amount_fils = 0;
  std::string side;  // debit / credit
  std::string entry_date;
  std::string description;  // empty: "رصيد افتتاحي — <account name>"
  std::optional<std::string> user_id;
};
LedgerResult<PostedEntry> post_opening_balance(Db& db, const std::string& company_id, const OpeningBalance& b);
// The reversal is dated on the entry's own date, or today when that date is locked.
LedgerResult<PostedEntry> cancel_opening_balance(Db& db, const std::string& company_id, const std::string& entry_id,
                                                 const std::string& reason, const std::optional<std::string>& user_id);

// GET period-lock?dates=: {locked, message_ar, closed_through, locked_dates}.
Json period_lock(Db& db, const std::string& company_id, const std::vector<std::string>& dates);

}  // namespace kestrim::server::ledger

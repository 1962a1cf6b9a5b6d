#pragma once
// Reports computed from the books (and, for the sales reports, from the
// documents), in whole fils and answered in dinars. Every function reads in
// one snapshot; none writes. "Balanced" means a difference of zero fils.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "store/db.h"

namespace kestrim::server::reports {

// ---- dates ----
std::int64_t day_number(const std::string& ymd);  // days since 1970-01-01
std::string date_of_day(std::int64_t day);
std::string add_days(const std::string& ymd, std::int64_t days);
std::string month_end(const std::string& ymd);

// ---- the books ----
struct AccountInfo {
  std::string id, code, name, type;
  std::optional<std::string> parent_id;
  bool is_header = false;
};
std::vector<AccountInfo> chart(Db& db, const std::string& company_id);

struct Sums {
  std::int64_t debit = 0, credit = 0;
  std::int64_t net() const { return debit - credit; }  // debit positive
};
// Per account over lines dated from..to (empty: unbounded), optionally without closing entries.
std::map<std::string, Sums> sums(Db& db, const std::string& company_id, const std::string& from, const std::string& to,
                                 bool exclude_closing);

Json trial_balance_period(Db& db, const std::string& company_id, const std::string& from, const std::string& to,
                          bool exclude_closing, bool show_zero);
Json income_statement(Db& db, const std::string& company_id, const std::string& from, const std::string& to);
Json balance_sheet(Db& db, const std::string& company_id, const std::string& as_of);
// account_id empty: every cash box and bank account (1110 / 1120 and their sub-accounts).
Json cash_flow(Db& db, const std::string& company_id, const std::string& from, const std::string& to,
               const std::string& account_id);
// None when the range is invalid or longer than 12 months.
std::optional<Json> monthly_income(Db& db, const std::string& company_id, const std::string& from_month,
                                   const std::string& to_month);
struct ComparativeDates {
  std::string bs_date, bs_compare, is_from, is_to, cmp_from, cmp_to;
};
Json comparative(Db& db, const std::string& company_id, const ComparativeDates& d);

// Statements of a party from the lines that name it.
Json customer_statement(Db& db, const std::string& company_id, const std::string& customer_id, const std::string& from,
                        const std::string& to);
Json supplier_statement(Db& db, const std::string& company_id, const std::string& supplier_id, const std::string& from,
                        const std::string& to);
// Receipts and credits settle a customer's oldest debits first; what is left is aged by its due date.
Json receivables_aging(Db& db, const std::string& company_id, const std::string& as_of);
Json payables_aging(Db& db, const std::string& company_id, const std::string& as_of);

// ---- the documents ----
Json sales(Db& db, const std::string& company_id, const std::string& from, const std::string& to,
           const std::string& group_by);
Json sales_documents(Db& db, const std::string& company_id, const std::string& from, const std::string& to, int offset,
                     int limit);
Json pos_sales(Db& db, const std::string& company_id, const std::string& from, const std::string& to,
               const std::string& q, int offset, int limit);
Json daily(Db& db, const std::string& company_id, const std::string& from, const std::string& to);
Json returns(Db& db, const std::string& company_id, const std::string& from, const std::string& to);
// from/to empty: the previous VAT return period of the company's group.
Json vat(Db& db, const std::string& company_id, const std::string& from, const std::string& to,
         const std::string& period_group, bool registered);
Json profit(Db& db, const std::string& company_id, const std::string& from, const std::string& to, bool invoices,
            bool pos);
Json documents_without_journal(Db& db, const std::string& company_id, int limit);
Json expenses_by_category(Db& db, const std::string& company_id, const std::string& from, const std::string& to);
// Tracked products at their current cost price, for all warehouses or one; the
// tie-out to 1140 for all.
Json inventory_valuation(Db& db, const std::string& company_id, const std::string& warehouse_id);
Json stock_counts(Db& db, const std::string& company_id, const std::string& from, const std::string& to,
                  const std::string& warehouse_id);

// VAT return periods: two months, group "odd" (Jan–Feb, …) or "even" (Feb–Mar, …, Dec–Jan).
std::pair<std::string, std::string> vat_period(const std::string& date, int periods_back, const std::string& group);

}  // namespace kestrim::server::reports

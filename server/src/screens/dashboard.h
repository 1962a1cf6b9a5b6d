#pragma once
// The home screen's figures in one read: cash and bank balances from the
// books, receivables with their aging and the top debtors, low stock, the
// e-invoicing counts, today's till, and the counts that tell a new company.

#include <set>
#include <string>

#include "core/json.h"
#include "store/db.h"

namespace kestrim::server::screens {

struct DashboardRequest {
  std::string range = "14days";  // today, 7days, 14days, 30days, month
  std::set<std::string> blocks;  // empty: all
  // The blocks the member may see (a card of a module the role cannot open is left out).
  bool sees_cash = true, sees_invoices = true, sees_stock = true, sees_till = true;
};

// {range, from, to, data: {period, cash, cash_accounts, receivables, aging, top_debtors, low_stock, einvoicing,
//  till, sales, setup}}
Json dashboard(Db& db, const std::string& company_id, const DashboardRequest& r);

// The first day of a dashboard range ending today.
std::string range_start(const std::string& range, const std::string& today);

}  // namespace kestrim::server::screens

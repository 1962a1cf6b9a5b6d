// screens/dashboard: the home screen in one read, blocks limited to what the member may open.

#include "auth/roles.h"
#include "http/http_app.h"
#include "http/routes.h"
#include "screens/dashboard.h"

namespace kestrim::server {

namespace {

Result dashboard(Ctx& c) {
  screens::DashboardRequest r;
  const std::string range = c.query("range").value_or("14days");
  // Only a known name replaces the default already in the request, so an unknown range is
  // answered, and echoed, as 14days.
  for (const char* known : {"today", "7days", "14days", "30days", "month"})
    if (range == known) r.range = range;
  const std::string blocks = c.query("blocks").value_or("");
  // Splits at commas and drops empty pieces: "cash,,till" gives cash and till. An absent parameter
  // leaves the set empty, which asks for all blocks.
  for (std::size_t at = 0; at < blocks.size();) {
    const auto comma = blocks.find(',', at);
    const std::string b = blocks.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    if (!b.empty()) r.blocks.insert(b);
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  const Membership& m = *c.member;
  // The route asks only for company access; these flags then drop the blocks this role may not
  // open.
  r.sees_cash = has_permission(m, "accounting.view");
  r.sees_invoices = has_permission(m, "invoices.view");
  r.sees_stock = has_permission(m, "inventory.view");
  r.sees_till = has_permission(m, "pos.view");
  return ok(screens::dashboard(*c.s.db, c.company_id, r));
}

}  // namespace

void register_screen_routes(App& app) {
  app.get(R"(/v1/companies/([^/]+)/screens/dashboard)", Route{Access::Company}, dashboard);
}

}  // namespace kestrim::server

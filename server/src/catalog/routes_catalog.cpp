// Products and customers as the till reads and adds them.

#include <algorithm>
#include <cctype>
#include <set>

#include "http/body.h"
#include "catalog/catalog.h"
#include "core/clock.h"
#include "core/crypto.h"
#include "core/text.h"
#include "http/http_app.h"
#include "http/list_query.h"
#include "http/routes.h"
#include "sales/subscriptions.h"
#include "sales/customers.h"

namespace kestrim::server {

// Starts from a copy of the row, so a column added to kProductColumns reaches the answer by
// itself. track_stock is stored as a number and becomes a boolean, and warehouse_qty repeats
// stock_qty under a second name.
Json product_json(const Json& row) {
  Json p = row;
  p["track_stock"] = row["track_stock"] == 1;
  p["stock_qty"] = row["stock_qty"];
  p["warehouse_qty"] = row["stock_qty"];
  return p;
}

Json customer_json(const Json& row) { return customer_record_json(row); }

bool sells_by_measure(const std::string& unit) {
  static const std::set<std::string> kMeasured = {"kg", "g", "l", "ml", "m", "cm", "كغ", "كغم", "كيلو", "غم",
                                                  "غرام", "لتر", "مل", "م", "متر", "سم"};
  std::string u = trim(unit);
  // Lets "KG" match "kg". The unsigned char parameter matters: the bytes of Arabic units would be
  // negative as plain char, which std::tolower does not allow.
  std::transform(u.begin(), u.end(), u.begin(), [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
  return kMeasured.count(u) > 0;
}

namespace {

// The numbered ?2 is bound once and used in each comparison. ?1 is the company in list_of, so a
// clause passed to it must start its own text at ?2.
constexpr const char* kSearchProducts =
    " AND (?2 = '%%' OR name LIKE ?2 ESCAPE '\\' OR name_ar LIKE ?2 ESCAPE '\\' OR code LIKE ?2 ESCAPE '\\' OR barcode LIKE ?2 ESCAPE '\\')";
constexpr const char* kSearchCustomers =
    " AND (?2 = '%%' OR name LIKE ?2 ESCAPE '\\' OR phone LIKE ?2 ESCAPE '\\' OR tax_number LIKE ?2 ESCAPE '\\')";

// One listing of a company table: optional search, a page or cursor window.
Result list_of(Ctx& c, const std::string& table, const std::string& columns, const char* search,
               const std::string& order, Json (*shape)(const Json&)) {
  // Table, columns, search clause and order are joined into the SQL as text, so callers must pass
  // constants. What the user typed is only ever bound, through the pattern.
  auto w = list_window(c);
  if (!w) return fail(w.error());
  // An empty search is the pattern "%%", which the clause lets through.
  const std::string where = " FROM " + table + " WHERE company_id = ?1" + search;
  const std::string pattern = like_pattern(c.query("q").value_or(""));
  // A cursor listing asks for one row more than the limit, 51 for a limit of 50. The extra row
  // shows that more follow, without the count that only page mode makes.
  const int wanted = w->cursor_mode ? w->limit + 1 : w->limit;
  const std::string sql = "SELECT " + columns + where + " ORDER BY " + order + " LIMIT ?3 OFFSET ?4";
  Json rows = Json::array();
  for (const Json& r : c.s.db->rows(sql, {c.company_id, pattern, std::int64_t{wanted}, std::int64_t{w->offset}}))
    rows.push_back(shape(r));
  std::int64_t total = 0;
  if (!w->cursor_mode)
    total = c.s.db->scalar_int("SELECT COUNT(*)" + where, {c.company_id, pattern}).value_or(0);
  return ok(list_answer(std::move(rows), total, *w));
}

// The one product whose barcode (else code) equals the typed text, so that a
// scan or a typed code picks it even when the search ranks others first.
Json exact_product(Ctx& c, const std::string& q) {
  // The barcode is tried first, the code only when no barcode matches. LIMIT 2 is enough to notice
  // a duplicate, and then the answer is null, since picking either product would be a guess.
  for (const char* column : {"barcode", "code"}) {
    auto rows = c.s.db->rows(std::string("SELECT ") + kProductColumns + " FROM products WHERE company_id = ? AND " + column +
                                 " = ? AND " + column + " <> '' LIMIT 2",
                             {c.company_id, q});
    if (rows.size() == 1) return product_json(rows[0]);
    if (rows.size() > 1) return nullptr;
  }
  return nullptr;
}

Result list_products(Ctx& c) {
  // The order ends in id, so products with equal names keep a fixed place and do not jump between
  // pages.
  auto answer = list_of(c, "products", kProductColumns, kSearchProducts, "name_ar, name, id", product_json);
  if (answer)
    for (const char* key : {"data", "rows"})
      if (answer->body.contains(key)) attach_service_choices(c.s, c.company_id, answer->body[key]);
  const std::string q = c.query("q").value_or("");
  // Left out for an empty search and for cursor requests. Otherwise the key is present, and null
  // means that no single product matched exactly.
  if (answer && !q.empty() && !c.query("cursor")) answer->body["exact_match"] = exact_product(c, q);
  return answer;
}

// Filtering by company as well as id makes another company's product look the same as one that
// does not exist.
Result get_product(Ctx& c) {
  auto row = c.s.db->row(std::string("SELECT ") + kProductColumns + " FROM products WHERE company_id = ? AND id = ?",
                         {c.company_id, c.param(2)});
  if (!row) return fail(not_found());
  return ok(product_json(*row));
}

Result list_customers(Ctx& c) {
  return list_of(c, "customers", kCustomerColumns, kSearchCustomers, "created_at DESC, id", customer_json);
}

Result get_customer(Ctx& c) {
  auto row = c.s.db->row(std::string("SELECT ") + kCustomerColumns + " FROM customers WHERE company_id = ? AND id = ?",
                         {c.company_id, c.param(2)});
  if (!row) return fail(not_found());
  return ok(customer_json(*row));
}

Result customer_create(Ctx& c) { return create_customer(c.s, c.company_id, c.body); }

}  // namespace

void register_catalog_routes(App& app) {
  const std::string company = R"(/v1/companies/([^/]+))";
  // Admits exactly 36 hex digits and dashes, the length of a UUID. The company is the first group
  // in the path, so handlers read the id as param(2).
  const std::string id = R"(([0-9A-Fa-f-]{36}))";
  app.get(company + "/products", Route{Access::Company, "products.view"}, list_products);
  app.get(company + "/products/" + id, Route{Access::Company, "products.view"}, get_product);
  app.get(company + "/customers", Route{Access::Company, "customers.view"}, list_customers);
  app.get(company + "/customers/" + id, Route{Access::Company, "customers.view"}, get_customer);
  app.post(company + "/customers", Route{Access::Company, "customers.create"}, customer_create);
}

}  // namespace kestrim::server

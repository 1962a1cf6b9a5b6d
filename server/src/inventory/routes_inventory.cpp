// Warehouses, stock counts and transfers, stock movements, per-warehouse
// stock levels and product writes over HTTP: decode, call the inventory domain, encode.

#include <algorithm>

#include "http/http_app.h"
#include "http/routes.h"
#include "inventory/inventory.h"

namespace kestrim::server {

namespace {

// Copies the caller's user id and membership into the form the inventory write functions take. It
// dereferences c.member unchecked, so a handler may call it only where a membership is present;
// the handlers that do are all registered with Access::Company.
InventoryActor actor(const Ctx& c) { return InventoryActor{c.me().user_id, *c.member}; }

Result warehouses(Ctx& c) { return list_warehouses(c.s, c.company_id); }
Result new_warehouse(Ctx& c) { return create_warehouse(c.s, c.company_id, actor(c), c.body); }
Result count(Ctx& c) { return post_stock_count(c.s, c.company_id, actor(c), c.body); }
Result transfer(Ctx& c) { return post_stock_transfer(c.s, c.company_id, actor(c), c.body); }
Result levels(Ctx& c) { return warehouse_stock_levels(c.s, c.company_id, c.query("warehouse_id")); }
Result new_product(Ctx& c) { return create_product(c.s, c.company_id, actor(c), c.body); }
// Param 2 is the product id, because the company pattern supplies the first capture group of the
// path.
Result edit_product(Ctx& c) { return update_product(c.s, c.company_id, actor(c), c.param(2), c.body); }
Result product(Ctx& c) { return read_product(c.s, c.company_id, c.param(2)); }
Result barcode(Ctx& c) { return make_product_barcode(c.s, c.company_id, actor(c), c.param(2)); }

Result movements(Ctx& c) {
  int limit = 200;
  // The four-character cap and digit test keep std::stoi from throwing. So 0 becomes 1 and 5000
  // becomes 1000, while 10000, -5 or an empty value keeps the default of 200.
  if (auto v = c.query("limit"); v && !v->empty() && v->size() <= 4 &&
                                 std::all_of(v->begin(), v->end(), [](char ch) { return ch >= '0' && ch <= '9'; }))
    limit = std::clamp(std::stoi(*v), 1, 1000);
  return list_stock_movements(c.s, c.company_id, limit);
}

}  // namespace

void register_inventory_routes(App& app) {
  const std::string company = R"(/v1/companies/([^/]+))";
  // Checks only for 36 hex digits or hyphens, not where the hyphens stand. Adding a capture group
  // before it would shift the index the product handlers read.
  const std::string id = R"(([0-9A-Fa-f-]{36}))";
  const Route view{Access::Company, "products.view"};
  // Also guards warehouse creation, counts, transfers and barcodes; only the product patch asks
  // for products.edit.
  const Route write{Access::Company, "products.create"};
  app.get(company + "/warehouses", view, warehouses);
  app.post(company + "/warehouses", write, new_warehouse);
  app.post(company + "/inventory/counts", write, count);
  app.post(company + "/inventory/transfers", write, transfer);
  app.get(company + "/inventory/movements", view, movements);
  app.get(company + "/inventory/stock-levels", view, levels);
  app.get(company + "/inventory/products/" + id, view, product);
  app.post(company + "/products", write, new_product);
  app.patch(company + "/products/" + id, Route{Access::Company, "products.edit"}, edit_product);
  app.post(company + "/products/" + id + "/barcode", write, barcode);
}

}  // namespace kestrim::server

#pragma once
// Inventory: warehouses and their stock, stock counts posted to stock and to
// the books, transfers between warehouses, and the product writes the label
// and count screens need. Every write is idempotent on a client-made id.

#include <optional>
#include <string>
#include <vector>

#include "app/services.h"
#include "auth/roles.h"
#include "core/json.h"
#include "http/problem.h"

namespace kestrim::server {

struct InventoryActor {
  std::string user_id;
  Membership member;
};

// The company's default warehouse ("المستودع الرئيسي"), made on first use.
std::string default_warehouse(Services& s, const std::string& company_id);

// A product's quantity in a warehouse: its own row, or for the default
// warehouse the company quantity less what the other warehouses hold.
double warehouse_quantity(Services& s, const std::string& company_id, const std::string& warehouse_id,
                          const std::string& product_id);

// GET stock-levels rows for one warehouse (the default one when none is named):
// product_id, product_name, product_name_ar, product_code, quantity.
Result warehouse_stock_levels(Services& s, const std::string& company_id, const std::optional<std::string>& warehouse_id);

// Stock of a sales document's goods (services and untracked products are left
// out): `sign` −1 takes the quantities out of the warehouse (the default one
// when none is named), +1 puts them back; each product's movement is recorded
// under the document's id, so that undo_document_stock can return exactly what
// the document moved however its lines changed since.
struct StockLine {
  std::string product_id;
  double quantity = 0;
};
void move_document_stock(Services& s, const std::string& company_id, const std::optional<std::string>& warehouse_id,
                         const std::vector<StockLine>& lines, int sign, const std::string& kind, const std::string& source_id);
// Returns every quantity a document moved to where it came from (nothing when it moved none).
void undo_document_stock(Services& s, const std::string& company_id, const std::string& source_id, const std::string& kind);
// Whether a warehouse is an active warehouse of the company.
bool active_warehouse(Services& s, const std::string& company_id, const std::string& warehouse_id);
// The company's active warehouses, the default first (none before the first is made).
Json active_warehouses(Services& s, const std::string& company_id);

Result list_warehouses(Services& s, const std::string& company_id);
Result create_warehouse(Services& s, const std::string& company_id, const InventoryActor& who, const Json& body);

// POST inventory/counts {id, warehouse_id, lines: [{product_id, counted, book_qty}], notes}.
// Each line's difference is counted − book_qty, the book quantity the counter
// saw (the current one when the client sends none); stock moves by that
// difference, so sales recorded between the count and its posting stay counted.
Result post_stock_count(Services& s, const std::string& company_id, const InventoryActor& who, const Json& body);

// POST inventory/transfers {id, from_warehouse_id, to_warehouse_id, lines: [{product_id, quantity}], notes}.
Result post_stock_transfer(Services& s, const std::string& company_id, const InventoryActor& who, const Json& body);

Result list_stock_movements(Services& s, const std::string& company_id, int limit);
Result inventory_valuation(Services& s, const std::string& company_id, const std::optional<std::string>& warehouse_id);

// Products: create, update, and an internal EAN-13 ("20" prefix) for one that has no barcode.
Result create_product(Services& s, const std::string& company_id, const InventoryActor& who, const Json& body);
Result update_product(Services& s, const std::string& company_id, const InventoryActor& who, const std::string& id,
                      const Json& body);
// The whole product record with the fields the product form edits (cost, unit, type, active).
Result read_product(Services& s, const std::string& company_id, const std::string& id);
Result make_product_barcode(Services& s, const std::string& company_id, const InventoryActor& who, const std::string& id);

// The EAN check digit of 7 or 12 digits.
int ean_check_digit(const std::string& digits);

}  // namespace kestrim::server

#pragma once
// Warehouses, per-warehouse stock, stock counts and transfers.
//
// products.stock_qty stays the company's whole quantity, kept by every sale,
// refund, invoice and credit note as before; the default warehouse holds what
// the other warehouses do not (stock_qty minus their rows), so documents that
// name no warehouse draw on the default one without knowing about warehouses.

namespace kestrim::server {

inline constexpr const char* kInventorySchema = R"SQL(
ALTER TABLE products ADD COLUMN cost_price REAL NOT NULL DEFAULT 0;
ALTER TABLE products ADD COLUMN unit TEXT NOT NULL DEFAULT '';
ALTER TABLE products ADD COLUMN type TEXT NOT NULL DEFAULT 'product';
ALTER TABLE products ADD COLUMN is_active INTEGER NOT NULL DEFAULT 1;
CREATE TABLE warehouses (
  id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL REFERENCES companies(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  is_active INTEGER NOT NULL DEFAULT 1,
  is_default INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL
);
CREATE INDEX warehouses_company ON warehouses(company_id);
CREATE TABLE warehouse_stock (
  company_id TEXT NOT NULL REFERENCES companies(id) ON DELETE CASCADE,
  warehouse_id TEXT NOT NULL REFERENCES warehouses(id),
  product_id TEXT NOT NULL REFERENCES products(id),
  quantity REAL NOT NULL,
  PRIMARY KEY (warehouse_id, product_id)
);
CREATE TABLE stock_counts (
  id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL REFERENCES companies(id) ON DELETE CASCADE,
  warehouse_id TEXT NOT NULL REFERENCES warehouses(id),
  notes TEXT NOT NULL DEFAULT '',
  adjusted_lines INTEGER NOT NULL,
  value_fils INTEGER NOT NULL,
  entry_id TEXT,
  created_by TEXT,
  created_at TEXT NOT NULL
);
CREATE TABLE stock_count_lines (
  count_id TEXT NOT NULL REFERENCES stock_counts(id),
  product_id TEXT NOT NULL REFERENCES products(id),
  book_qty REAL NOT NULL,
  counted REAL NOT NULL,
  difference REAL NOT NULL,
  unit_cost REAL NOT NULL,
  PRIMARY KEY (count_id, product_id)
);
CREATE TABLE stock_transfers (
  id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL REFERENCES companies(id) ON DELETE CASCADE,
  from_warehouse_id TEXT NOT NULL REFERENCES warehouses(id),
  to_warehouse_id TEXT NOT NULL REFERENCES warehouses(id),
  notes TEXT NOT NULL DEFAULT '',
  created_by TEXT,
  created_at TEXT NOT NULL
);
CREATE TABLE stock_transfer_lines (
  transfer_id TEXT NOT NULL REFERENCES stock_transfers(id),
  product_id TEXT NOT NULL REFERENCES products(id),
  quantity REAL NOT NULL,
  PRIMARY KEY (transfer_id, product_id)
);
CREATE TABLE stock_movements (
  id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL REFERENCES companies(id) ON DELETE CASCADE,
  seq INTEGER NOT NULL,
  product_id TEXT NOT NULL REFERENCES products(id),
  warehouse_id TEXT NOT NULL REFERENCES warehouses(id),
  quantity REAL NOT NULL,
  kind TEXT NOT NULL,
  source_id TEXT NOT NULL,
  created_at TEXT NOT NULL
);
CREATE INDEX stock_movements_company ON stock_movements(company_id, seq);
CREATE TABLE product_barcode_counters (
  company_id TEXT PRIMARY KEY REFERENCES companies(id) ON DELETE CASCADE,
  last_number INTEGER NOT NULL
);
)SQL";

// Whether an issued sales document moved its goods' stock (a sale of a company
// that uses warehouses in sales, or a credit note that restocked), so that its
// cancel, edit and credit notes undo exactly that.
inline constexpr const char* kInvoiceStockSchema = R"SQL(
ALTER TABLE invoices ADD COLUMN stock_applied INTEGER NOT NULL DEFAULT 0;
CREATE INDEX stock_movements_source ON stock_movements(company_id, source_id);
)SQL";

}  // namespace kestrim::server

/*
 * Holds the SQL that creates the sales tables, as constants for other code to run.
 * kSalesDocumentsSchema has to run first, since kSalesBalancesIndex indexes its invoices table and
 * quotes point to the invoice they became. The tables also refer to companies, customers, products
 * and users, which are created elsewhere. The statements carry no IF NOT EXISTS, so running one of
 * these scripts a second time on the same database fails.
 */
#pragma once
// Tables of sales documents: invoices, debit and credit notes, their lines and
// history, and the per-company, per-type, per-year number sequences.
// Amounts are whole fils (INTEGER); unit prices and quantities keep their value (REAL).

namespace kestrim::server {

// A draft without a number has NULL in invoice_number, and a unique index treats NULLs as
// distinct, so many such drafts can stand side by side; two documents of one company, type and
// year cannot both hold number 7. invoice_sequences keeps one last_number for that same triple.
// Deleting an invoice takes its lines and events along, but original_invoice_id and
// original_item_id do not cascade: with foreign keys enforced, a document or line that another one
// points to cannot be deleted first.
inline constexpr const char* kSalesDocumentsSchema = R"SQL(
CREATE TABLE invoices (
  id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL REFERENCES companies(id) ON DELETE CASCADE,
  uuid TEXT NOT NULL UNIQUE,
  type TEXT NOT NULL,
  status TEXT NOT NULL,
  invoice_number INTEGER,
  number_year INTEGER,
  invoice_reference TEXT,
  is_numbered_draft INTEGER NOT NULL DEFAULT 0,
  issue_date TEXT NOT NULL,
  due_date TEXT,
  payment_type TEXT NOT NULL,
  cash_account_id TEXT,
  invoice_locale TEXT NOT NULL DEFAULT 'local',
  customer_id TEXT REFERENCES customers(id),
  customer_name TEXT NOT NULL DEFAULT '',
  original_invoice_id TEXT REFERENCES invoices(id),
  warehouse_id TEXT,
  restock_items INTEGER NOT NULL DEFAULT 0,
  discount_type TEXT,
  discount_value REAL,
  gross_fils INTEGER NOT NULL DEFAULT 0,
  discount_fils INTEGER NOT NULL DEFAULT 0,
  subtotal_fils INTEGER NOT NULL DEFAULT 0,
  tax_fils INTEGER NOT NULL DEFAULT 0,
  total_fils INTEGER NOT NULL DEFAULT 0,
  paid_fils INTEGER NOT NULL DEFAULT 0,
  credited_fils INTEGER NOT NULL DEFAULT 0,
  pending_cheque_fils INTEGER NOT NULL DEFAULT 0,
  notes TEXT NOT NULL DEFAULT '',
  cancel_reason TEXT,
  jofotara_status TEXT NOT NULL DEFAULT 'not_submitted',
  journal_entry_id TEXT,
  version INTEGER NOT NULL DEFAULT 1,
  created_by TEXT REFERENCES users(id),
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  issued_at TEXT,
  sent_at TEXT
);
CREATE INDEX invoices_list ON invoices(company_id, issue_date, created_at, id);
CREATE INDEX invoices_status ON invoices(company_id, status, due_date);
CREATE INDEX invoices_original ON invoices(original_invoice_id);
CREATE INDEX invoices_customer ON invoices(company_id, customer_id);
CREATE UNIQUE INDEX invoices_number ON invoices(company_id, type, number_year, invoice_number);
CREATE TABLE invoice_lines (
  id TEXT PRIMARY KEY,
  invoice_id TEXT NOT NULL REFERENCES invoices(id) ON DELETE CASCADE,
  position INTEGER NOT NULL,
  product_id TEXT REFERENCES products(id),
  description TEXT NOT NULL,
  quantity REAL NOT NULL,
  unit_price REAL NOT NULL,
  tax_rate REAL NOT NULL,
  tax_category TEXT,
  discount_type TEXT,
  discount_value REAL,
  unit TEXT,
  original_item_id TEXT REFERENCES invoice_lines(id),
  gross_fils INTEGER NOT NULL,
  discount_fils INTEGER NOT NULL,
  line_total_fils INTEGER NOT NULL,
  tax_fils INTEGER NOT NULL
);
CREATE INDEX invoice_lines_invoice ON invoice_lines(invoice_id, position);
CREATE INDEX invoice_lines_original ON invoice_lines(original_item_id);
CREATE TABLE invoice_events (
  id TEXT PRIMARY KEY,
  invoice_id TEXT NOT NULL REFERENCES invoices(id) ON DELETE CASCADE,
  action TEXT NOT NULL,
  user_id TEXT,
  user_name TEXT NOT NULL DEFAULT '',
  detail TEXT,
  created_at TEXT NOT NULL
);
CREATE INDEX invoice_events_invoice ON invoice_events(invoice_id, created_at);
CREATE TABLE invoice_sequences (
  company_id TEXT NOT NULL REFERENCES companies(id) ON DELETE CASCADE,
  type TEXT NOT NULL,
  year INTEGER NOT NULL,
  last_number INTEGER NOT NULL,
  PRIMARY KEY (company_id, type, year)
);
)SQL";

// The list's counts and sums read this index alone instead of every row.
inline constexpr const char* kSalesBalancesIndex = R"SQL(
CREATE INDEX invoices_balances ON invoices(company_id, type, status, is_numbered_draft, due_date, total_fils,
  credited_fils, paid_fils, pending_cheque_fils);
)SQL";

// Quotes: numbered on saving, no journal entry and no balance; their lines
// are kept as the editor sent them (priced again on every save).
inline constexpr const char* kQuotesSchema = R"SQL(
CREATE TABLE quotes (
  id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL REFERENCES companies(id) ON DELETE CASCADE,
  quote_number INTEGER NOT NULL,
  quote_reference TEXT NOT NULL,
  status TEXT NOT NULL,
  customer_id TEXT NOT NULL REFERENCES customers(id),
  customer_name TEXT NOT NULL DEFAULT '',
  issue_date TEXT NOT NULL,
  expiry_date TEXT NOT NULL,
  notes TEXT,
  terms_conditions TEXT,
  discount_type TEXT,
  discount_value REAL,
  lines_json TEXT NOT NULL,
  subtotal_fils INTEGER NOT NULL,
  tax_fils INTEGER NOT NULL,
  total_fils INTEGER NOT NULL,
  invoice_id TEXT REFERENCES invoices(id),
  version INTEGER NOT NULL DEFAULT 1,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  UNIQUE (company_id, quote_number)
);
CREATE INDEX quotes_list ON quotes(company_id, status, issue_date);
)SQL";

}  // namespace kestrim::server

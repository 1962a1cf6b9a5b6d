/*
 * Holds the database schema as one ordered list of SQL scripts. The first five are written here as
 * raw string literals; the later ones are constants owned by the ledger, till, sales, e-invoicing,
 * inventory, sharing and treasury modules. A script's position in the list is its number, and
 * later scripts build on tables and rows left by earlier ones, so order is part of the content:
 * the till tables reference `companies` and `users`, and the fifth script alters `companies`. Some
 * scripts rewrite data instead of structure, such as the fourth, which renames keys inside stored
 * JSON settings.
 */
#include "store/migrations.h"

#include "einvoicing/einvoicing.h"
#include "ledger/schema.h"
#include "pos/sessions_schema.h"
#include "sales/customers.h"
#include "sales/schema.h"
#include "sales/subscriptions.h"
#include "treasury/schema.h"
#include "sharing/schema.h"
#include "inventory/schema.h"

namespace kestrim::server {

namespace {

// 1: accounts, sessions, companies, memberships, the chart of accounts,
// idempotency keys, one-time codes and invitations.
constexpr const char* kFoundation = R"SQL(
CREATE TABLE users (
  id TEXT PRIMARY KEY,
  email TEXT NOT NULL UNIQUE COLLATE NOCASE,
  password_hash TEXT NOT NULL,
  full_name TEXT NOT NULL DEFAULT '',
  phone TEXT NOT NULL DEFAULT '',
  email_verified INTEGER NOT NULL DEFAULT 0,
  user_metadata TEXT NOT NULL DEFAULT '{}',
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  last_sign_in_at TEXT
);
CREATE TABLE auth_sessions (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  device_id TEXT,
  platform TEXT,
  device_name TEXT,
  created_at INTEGER NOT NULL,
  claimed_at INTEGER,
  replaced_at INTEGER,
  revoked_at INTEGER
);
CREATE INDEX auth_sessions_user ON auth_sessions(user_id);
CREATE TABLE refresh_tokens (
  token_hash TEXT PRIMARY KEY,
  session_id TEXT NOT NULL REFERENCES auth_sessions(id) ON DELETE CASCADE,
  created_at INTEGER NOT NULL,
  used_at INTEGER
);
CREATE TABLE one_time_tokens (
  token_hash TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  kind TEXT NOT NULL,
  expires_at INTEGER NOT NULL,
  used_at INTEGER
);
CREATE TABLE companies (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  name_ar TEXT NOT NULL DEFAULT '',
  name_en TEXT NOT NULL DEFAULT '',
  city TEXT NOT NULL DEFAULT '',
  logo_url TEXT NOT NULL DEFAULT '',
  business_type TEXT NOT NULL DEFAULT '',
  tax_number TEXT NOT NULL DEFAULT '',
  modules TEXT,
  v2_enabled INTEGER,
  v2_can_switch INTEGER NOT NULL DEFAULT 1,
  v2_enabled_via TEXT,
  self_switch_open INTEGER NOT NULL DEFAULT 1,
  is_sales_tax_registered INTEGER NOT NULL DEFAULT 1,
  gross_pricing INTEGER NOT NULL DEFAULT 1,
  created_by TEXT REFERENCES users(id),
  created_at TEXT NOT NULL
);
CREATE TABLE memberships (
  company_id TEXT NOT NULL REFERENCES companies(id) ON DELETE CASCADE,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  role TEXT NOT NULL,
  permissions TEXT,
  created_at TEXT NOT NULL,
  PRIMARY KEY (company_id, user_id)
);
CREATE INDEX memberships_user ON memberships(user_id);
CREATE TABLE accounts (
  company_id TEXT NOT NULL REFERENCES companies(id) ON DELETE CASCADE,
  code TEXT NOT NULL,
  name_ar TEXT NOT NULL,
  name_en TEXT NOT NULL,
  type TEXT NOT NULL,
  PRIMARY KEY (company_id, code)
);
CREATE TABLE idempotency_keys (
  scope TEXT NOT NULL,
  key TEXT NOT NULL,
  request_hash TEXT NOT NULL,
  status INTEGER NOT NULL,
  body TEXT NOT NULL,
  created_at TEXT NOT NULL,
  PRIMARY KEY (scope, key)
);
CREATE TABLE otp_sessions (
  id TEXT PRIMARY KEY,
  purpose TEXT NOT NULL,
  channel TEXT NOT NULL,
  identifier TEXT NOT NULL,
  user_id TEXT REFERENCES users(id) ON DELETE CASCADE,
  code_hash TEXT,
  attempts INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL,
  expires_at INTEGER NOT NULL,
  resend_after INTEGER NOT NULL,
  used_at INTEGER
);
CREATE INDEX otp_sessions_identifier ON otp_sessions(purpose, identifier);
CREATE TABLE phone_proofs (
  proof_hash TEXT PRIMARY KEY,
  phone TEXT NOT NULL,
  expires_at INTEGER NOT NULL,
  used_by TEXT REFERENCES users(id),
  used_at INTEGER,
  result TEXT
);
CREATE TABLE invitations (
  token_hash TEXT PRIMARY KEY,
  company_id TEXT NOT NULL REFERENCES companies(id) ON DELETE CASCADE,
  email TEXT NOT NULL COLLATE NOCASE,
  role TEXT NOT NULL,
  status TEXT NOT NULL,
  created_at TEXT NOT NULL
);
)SQL";

// 2: the till: products, customers, till sessions, sales and their lines.
// Amounts are whole fils (INTEGER); unit prices keep their exact value (REAL).
constexpr const char* kTill = R"SQL(
CREATE TABLE products (
  id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL REFERENCES companies(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  name_ar TEXT NOT NULL DEFAULT '',
  code TEXT NOT NULL DEFAULT '',
  barcode TEXT NOT NULL DEFAULT '',
  category TEXT NOT NULL DEFAULT '',
  price REAL NOT NULL,
  price_gross REAL,
  tax_rate REAL NOT NULL DEFAULT 16,
  track_stock INTEGER NOT NULL DEFAULT 0,
  stock_qty REAL NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL
);
CREATE INDEX products_company ON products(company_id, name);
CREATE TABLE customers (
  id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL REFERENCES companies(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  phone TEXT NOT NULL DEFAULT '',
  tax_number TEXT NOT NULL DEFAULT '',
  is_company INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL
);
CREATE INDEX customers_company ON customers(company_id, created_at, id);
CREATE TABLE pos_settings (
  company_id TEXT PRIMARY KEY REFERENCES companies(id) ON DELETE CASCADE,
  settings TEXT NOT NULL
);
CREATE TABLE pos_sessions (
  id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL REFERENCES companies(id) ON DELETE CASCADE,
  session_number INTEGER NOT NULL,
  user_id TEXT NOT NULL REFERENCES users(id),
  cashier_name TEXT NOT NULL,
  terminal_name TEXT NOT NULL,
  warehouse_id TEXT,
  opening_fils INTEGER NOT NULL,
  status TEXT NOT NULL,
  opened_at TEXT NOT NULL,
  closed_at TEXT,
  actual_closing_fils INTEGER,
  notes TEXT NOT NULL DEFAULT '',
  posting_mode TEXT NOT NULL DEFAULT 'session',
  UNIQUE (company_id, session_number)
);
CREATE INDEX pos_sessions_open ON pos_sessions(company_id, user_id, status);
CREATE TABLE pos_transactions (
  id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL REFERENCES companies(id) ON DELETE CASCADE,
  session_id TEXT NOT NULL REFERENCES pos_sessions(id),
  seq INTEGER NOT NULL,
  receipt_number TEXT NOT NULL,
  transaction_type TEXT NOT NULL,
  original_txn_id TEXT REFERENCES pos_transactions(id),
  customer_id TEXT REFERENCES customers(id),
  customer_name TEXT NOT NULL,
  customer_tax_no TEXT NOT NULL DEFAULT '',
  payment_method TEXT NOT NULL,
  subtotal_fils INTEGER NOT NULL,
  discount_fils INTEGER NOT NULL,
  tax_fils INTEGER NOT NULL,
  total_fils INTEGER NOT NULL,
  cash_received_fils INTEGER NOT NULL,
  change_fils INTEGER NOT NULL,
  card_fils INTEGER NOT NULL,
  cliq_fils INTEGER NOT NULL,
  notes TEXT NOT NULL DEFAULT '',
  created_by TEXT NOT NULL REFERENCES users(id),
  created_at TEXT NOT NULL,
  business_date TEXT NOT NULL,
  UNIQUE (company_id, seq)
);
CREATE INDEX pos_transactions_list ON pos_transactions(company_id, created_at, id);
CREATE INDEX pos_transactions_session ON pos_transactions(session_id);
CREATE TABLE pos_items (
  id TEXT PRIMARY KEY,
  transaction_id TEXT NOT NULL REFERENCES pos_transactions(id) ON DELETE CASCADE,
  position INTEGER NOT NULL,
  product_id TEXT NOT NULL REFERENCES products(id),
  product_name TEXT NOT NULL,
  product_code TEXT NOT NULL,
  quantity REAL NOT NULL,
  unit_price REAL NOT NULL,
  unit_price_gross REAL,
  discount_fils INTEGER NOT NULL,
  tax_rate REAL NOT NULL,
  tax_fils INTEGER NOT NULL,
  line_total_fils INTEGER NOT NULL,
  refunded_quantity REAL NOT NULL DEFAULT 0
);
CREATE INDEX pos_items_transaction ON pos_items(transaction_id, position);
)SQL";

// 3: per-company settings documents (print templates, ...), one JSON object per key.
constexpr const char* kCompanySettings = R"SQL(
CREATE TABLE company_settings (
  company_id TEXT NOT NULL REFERENCES companies(id) ON DELETE CASCADE,
  key TEXT NOT NULL,
  value TEXT NOT NULL,
  PRIMARY KEY (company_id, key)
);
)SQL";

// 4: cashier settings stored by the first till server under allow_card,
// allow_cliq and allow_mixed take their names payment_card, payment_cliq and
// payment_mixed (a value already under the new name wins).
constexpr const char* kPosSettingsNames = R"SQL(
UPDATE pos_settings SET settings = json_remove(
    json_insert(settings, '$.payment_card', json(CASE WHEN json_extract(settings, '$.allow_card') THEN 'true' ELSE 'false' END)),
    '$.allow_card')
  WHERE json_valid(settings) AND json_type(settings, '$.allow_card') IN ('true', 'false');
UPDATE pos_settings SET settings = json_remove(
    json_insert(settings, '$.payment_cliq', json(CASE WHEN json_extract(settings, '$.allow_cliq') THEN 'true' ELSE 'false' END)),
    '$.allow_cliq')
  WHERE json_valid(settings) AND json_type(settings, '$.allow_cliq') IN ('true', 'false');
UPDATE pos_settings SET settings = json_remove(
    json_insert(settings, '$.payment_mixed', json(CASE WHEN json_extract(settings, '$.allow_mixed') THEN 'true' ELSE 'false' END)),
    '$.allow_mixed')
  WHERE json_valid(settings) AND json_type(settings, '$.allow_mixed') IN ('true', 'false');
)SQL";

// 5: the company's contact lines that letterheads and receipts print.
constexpr const char* kCompanyContact = R"SQL(
ALTER TABLE companies ADD COLUMN address TEXT NOT NULL DEFAULT '';
ALTER TABLE companies ADD COLUMN address_ar TEXT NOT NULL DEFAULT '';
ALTER TABLE companies ADD COLUMN phone TEXT NOT NULL DEFAULT '';
ALTER TABLE companies ADD COLUMN email TEXT NOT NULL DEFAULT '';
)SQL";

}  // namespace

// Gives the caller the scripts in the order they must run. The function does not touch a database;
// it only exposes the list, so whoever applies it decides where to start. A database that has
// taken the first 5 scripts continues with `ledger::kLedgerSchema`, which sits at index 5 and is
// number 6. Foreign keys and ALTER statements tie the entries together: running the till script
// before the foundation would leave its references to `companies` and `users` pointing at tables
// that do not exist, and the script that adds `address` and `phone` would have no `companies`
// table to change.
const std::vector<const char*>& migrations() {
  // A new script goes at the end of this list, after `kCustomerSubscriptionsSchema`, even when it
  // belongs to a module whose other scripts stand earlier; that is why the ledger, sales and
  // e-invoicing constants appear in several places. Inserting one in the middle would shift the
  // number of each script behind it: placed after `kCompanyContact`, it would become 6 and push
  // `ledger::kLedgerSchema` to 7, and databases already upgraded under the old numbering would no
  // longer match the list. The vector is built on the first call, and C++ guarantees that
  // concurrent first calls build it once.
  static const std::vector<const char*> all = {kFoundation, kTill, kCompanySettings, kPosSettingsNames, kCompanyContact,
                                               ledger::kLedgerSchema, kPosSessionsLedgerSql, kSalesDocumentsSchema,
                                               einvoicing::kEInvoicingSchema,
                                               kInventorySchema, einvoicing::kOutsideCreditNotesSchema, kSharingSchema,
                                               kSalesBalancesIndex, kChequesSchema, ledger::kLedgerPartyIndexes,
                                               kQuotesSchema, kReceiptsSchema, kTreasuryAccountsSchema,
                                               kIssuedChequesSchema, kPosSessionBooksIndex, kBankChargesAccountSql, kCustomerFieldsSchema,
                                               kInvoiceStockSchema, kServiceSubscriptionsSchema, ledger::kLedgerReadIndexes,
                                               kCustomerSubscriptionsSchema};
  // The reference stays valid for as long as the program runs, because the vector is a
  // function-level static and not a temporary; callers need no copy and must not free anything.
  // The vector holds plain pointers and owns no text, so each constant named above has to outlive
  // it, which a string literal does. A constant built from a local buffer or a temporary
  // `std::string` would leave a dangling pointer in the list.
  return all;
}

}  // namespace kestrim::server

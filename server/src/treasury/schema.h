#pragma once
// Tables of received post-dated cheques: the cheque, the invoices it settles
// and its history. Amounts are whole fils.

namespace kestrim::server {

inline constexpr const char* kChequesSchema = R"SQL(
CREATE TABLE cheques (
  id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL REFERENCES companies(id) ON DELETE CASCADE,
  direction TEXT NOT NULL,
  status TEXT NOT NULL,
  cheque_number TEXT NOT NULL,
  customer_id TEXT REFERENCES customers(id),
  party_name TEXT NOT NULL DEFAULT '',
  drawer_name TEXT,
  drawee_bank TEXT,
  issue_date TEXT NOT NULL,
  due_date TEXT NOT NULL,
  amount_fils INTEGER NOT NULL,
  deposit_account_id TEXT,
  deposited_at TEXT,
  cleared_at TEXT,
  last_return_reason TEXT,
  return_count INTEGER NOT NULL DEFAULT 0,
  notes TEXT NOT NULL DEFAULT '',
  version INTEGER NOT NULL DEFAULT 1,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE INDEX cheques_list ON cheques(company_id, direction, status, due_date);
CREATE TABLE cheque_allocations (
  cheque_id TEXT NOT NULL REFERENCES cheques(id) ON DELETE CASCADE,
  invoice_id TEXT NOT NULL REFERENCES invoices(id),
  amount_fils INTEGER NOT NULL,
  PRIMARY KEY (cheque_id, invoice_id)
);
CREATE TABLE cheque_events (
  id TEXT PRIMARY KEY,
  cheque_id TEXT NOT NULL REFERENCES cheques(id) ON DELETE CASCADE,
  seq INTEGER NOT NULL,
  action TEXT NOT NULL,
  event_date TEXT NOT NULL,
  note TEXT,
  created_at TEXT NOT NULL
);
CREATE INDEX cheque_events_cheque ON cheque_events(cheque_id, seq);
)SQL";

// Receipt vouchers: one customer payment part each, with the entry it posted.
inline constexpr const char* kReceiptsSchema = R"SQL(
CREATE TABLE receipts (
  id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL REFERENCES companies(id) ON DELETE CASCADE,
  receipt_number INTEGER NOT NULL,
  customer_id TEXT NOT NULL REFERENCES customers(id),
  customer_name TEXT NOT NULL DEFAULT '',
  invoice_id TEXT REFERENCES invoices(id),
  amount_fils INTEGER NOT NULL,
  payment_date TEXT NOT NULL,
  method TEXT NOT NULL,
  account_id TEXT NOT NULL,
  reference TEXT,
  notes TEXT,
  status TEXT NOT NULL DEFAULT 'active',
  cancel_reason TEXT,
  entry_id TEXT,
  created_at TEXT NOT NULL,
  UNIQUE (company_id, receipt_number)
);
CREATE INDEX receipts_list ON receipts(company_id, payment_date);
CREATE INDEX receipts_invoice ON receipts(invoice_id);
)SQL";

// Cash boxes and bank accounts added on the treasury screen: the ledger
// sub-account (under 1110 or 1120) and its bank details; balances are never
// stored, they are read from the journal.
inline constexpr const char* kTreasuryAccountsSchema = R"SQL(
CREATE TABLE treasury_accounts (
  company_id TEXT NOT NULL REFERENCES companies(id) ON DELETE CASCADE,
  account_id TEXT NOT NULL,
  kind TEXT NOT NULL,
  bank_name TEXT,
  branch TEXT,
  account_number TEXT,
  iban TEXT,
  is_default INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL,
  PRIMARY KEY (company_id, account_id)
);
)SQL";

// Cheques we issue to suppliers: the supplier (no supplier register yet, so an
// id and a name) and the purchase invoice the cheque pays, if any. The bank
// account the cheque is drawn on is `deposit_account_id`.
inline constexpr const char* kIssuedChequesSchema = R"SQL(
ALTER TABLE cheques ADD COLUMN supplier_id TEXT;
ALTER TABLE cheques ADD COLUMN purchase_invoice_id TEXT;
)SQL";

// The bank-charges expense account (5500) for companies made before it joined
// the default chart; a company whose own account already holds the code keeps it.
inline constexpr const char* kBankChargesAccountSql = R"SQL(
INSERT INTO accounts (company_id, id, code, name_ar, name_en, type, parent_id, is_header, is_active, is_system,
                      party_kind, description, created_at, updated_at)
  SELECT c.id, '5500', '5500', 'عمولات ومصاريف بنكية', 'Bank charges', 'expense',
         (SELECT p.id FROM accounts p WHERE p.company_id = c.id AND p.code = '5000'), 0, 1, 1, NULL, '',
         CURRENT_TIMESTAMP, CURRENT_TIMESTAMP
  FROM companies c
  WHERE NOT EXISTS (SELECT 1 FROM accounts a WHERE a.company_id = c.id AND (a.code = '5500' OR a.id = '5500'));
)SQL";

}  // namespace kestrim::server

#pragma once
// The books' schema: the chart of accounts gets stable ids and its tree, and
// the journal, its numbering, revisions and the fiscal-year lock get tables.
// Plain standard SQL (the table rebuild is how SQLite changes a primary key).

namespace kestrim::server::ledger {

// Accounts keep their code as id when they came from the chart keyed by code,
// so stored references to "1110" (the till's cash account) stay valid; new
// accounts get client-made UUIDs.
inline constexpr const char* kLedgerSchema = R"SQL(
CREATE TABLE accounts_next (
  company_id TEXT NOT NULL REFERENCES companies(id) ON DELETE CASCADE,
  id TEXT NOT NULL,
  code TEXT NOT NULL,
  name_ar TEXT NOT NULL,
  name_en TEXT NOT NULL DEFAULT '',
  type TEXT NOT NULL,
  parent_id TEXT,
  is_header INTEGER NOT NULL DEFAULT 0,
  is_active INTEGER NOT NULL DEFAULT 1,
  is_system INTEGER NOT NULL DEFAULT 0,
  party_kind TEXT,
  description TEXT NOT NULL DEFAULT '',
  created_at TEXT NOT NULL DEFAULT '',
  updated_at TEXT NOT NULL DEFAULT '',
  PRIMARY KEY (company_id, id),
  UNIQUE (company_id, code)
);
INSERT INTO accounts_next (company_id, id, code, name_ar, name_en, type)
  SELECT company_id, code, code, name_ar, name_en, type FROM accounts;
DROP TABLE accounts;
ALTER TABLE accounts_next RENAME TO accounts;
CREATE INDEX accounts_parent ON accounts(company_id, parent_id);

UPDATE accounts SET is_header = 1, is_system = 1 WHERE code IN ('1000', '2000', '3000', '4000', '5000');
UPDATE accounts SET is_system = 1
  WHERE code IN ('1110', '1120', '1130', '1140', '1160', '1170', '2110', '2120', '2130',
                 '3100', '3200', '3300', '4100', '4300', '5100', '5300');
UPDATE accounts SET party_kind = 'customer' WHERE code = '1130';
UPDATE accounts SET party_kind = 'supplier' WHERE code = '2110';
UPDATE accounts SET parent_id = '1000'
  WHERE code IN ('1110', '1120', '1130', '1140', '1160', '1170')
    AND EXISTS (SELECT 1 FROM accounts p WHERE p.company_id = accounts.company_id AND p.id = '1000');
UPDATE accounts SET parent_id = '2000'
  WHERE code IN ('2110', '2120', '2130')
    AND EXISTS (SELECT 1 FROM accounts p WHERE p.company_id = accounts.company_id AND p.id = '2000');
UPDATE accounts SET parent_id = '3000'
  WHERE code IN ('3100', '3200', '3300')
    AND EXISTS (SELECT 1 FROM accounts p WHERE p.company_id = accounts.company_id AND p.id = '3000');
UPDATE accounts SET parent_id = '4000'
  WHERE code IN ('4100', '4300')
    AND EXISTS (SELECT 1 FROM accounts p WHERE p.company_id = accounts.company_id AND p.id = '4000');
UPDATE accounts SET parent_id = '5000'
  WHERE code IN ('5100', '5300')
    AND EXISTS (SELECT 1 FROM accounts p WHERE p.company_id = accounts.company_id AND p.id = '5000');
INSERT INTO accounts (company_id, id, code, name_ar, name_en, type, parent_id, is_system)
  SELECT p.company_id, '3400', '3400', 'الأرباح المحتجزة', 'Retained earnings', 'equity', '3000', 1
  FROM accounts p WHERE p.id = '3000'
    AND NOT EXISTS (SELECT 1 FROM accounts a WHERE a.company_id = p.company_id AND a.code = '3400');
INSERT INTO accounts (company_id, id, code, name_ar, name_en, type, parent_id, is_system)
  SELECT p.company_id, '5200', '5200', 'فروقات المخزون', 'Stock differences', 'expense', '5000', 1
  FROM accounts p WHERE p.id = '5000'
    AND NOT EXISTS (SELECT 1 FROM accounts a WHERE a.company_id = p.company_id AND a.code = '5200');

CREATE TABLE journal_entries (
  id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL REFERENCES companies(id) ON DELETE CASCADE,
  number_year INTEGER NOT NULL,
  entry_number INTEGER NOT NULL,
  entry_date TEXT NOT NULL,
  description TEXT NOT NULL,
  status TEXT NOT NULL DEFAULT 'posted',
  is_auto INTEGER NOT NULL,
  source_type TEXT NOT NULL,
  source_id TEXT,
  source_ref TEXT NOT NULL DEFAULT '',
  source_label_ar TEXT,
  currency TEXT NOT NULL DEFAULT 'JOD',
  total_fils INTEGER NOT NULL,
  reversal_of TEXT REFERENCES journal_entries(id),
  reversed_by TEXT,
  reversal_reason TEXT,
  revision_no INTEGER NOT NULL DEFAULT 0,
  created_by TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  UNIQUE (company_id, number_year, entry_number)
);
CREATE INDEX journal_entries_date ON journal_entries(company_id, entry_date, number_year, entry_number);
CREATE INDEX journal_entries_source ON journal_entries(company_id, source_type, source_id);
CREATE TABLE journal_lines (
  id TEXT PRIMARY KEY,
  entry_id TEXT NOT NULL REFERENCES journal_entries(id) ON DELETE CASCADE,
  company_id TEXT NOT NULL,
  position INTEGER NOT NULL,
  account_id TEXT NOT NULL,
  entry_date TEXT NOT NULL,
  debit_fils INTEGER NOT NULL,
  credit_fils INTEGER NOT NULL,
  description TEXT NOT NULL DEFAULT '',
  customer_id TEXT,
  supplier_id TEXT,
  cost_center TEXT,
  project_id TEXT,
  FOREIGN KEY (company_id, account_id) REFERENCES accounts(company_id, id)
);
CREATE INDEX journal_lines_account ON journal_lines(company_id, account_id, entry_date, debit_fils, credit_fils);
CREATE INDEX journal_lines_entry ON journal_lines(entry_id, position);
CREATE TABLE journal_counters (
  company_id TEXT NOT NULL REFERENCES companies(id) ON DELETE CASCADE,
  number_year INTEGER NOT NULL,
  last_number INTEGER NOT NULL,
  PRIMARY KEY (company_id, number_year)
);
CREATE TABLE journal_revisions (
  entry_id TEXT NOT NULL REFERENCES journal_entries(id) ON DELETE CASCADE,
  revision_no INTEGER NOT NULL,
  snapshot TEXT NOT NULL,
  reason TEXT NOT NULL,
  created_by TEXT,
  created_at TEXT NOT NULL,
  PRIMARY KEY (entry_id, revision_no)
);
CREATE TABLE fiscal_settings (
  company_id TEXT PRIMARY KEY REFERENCES companies(id) ON DELETE CASCADE,
  start_month INTEGER NOT NULL DEFAULT 1,
  closed_through TEXT
);
CREATE TABLE fiscal_closings (
  company_id TEXT NOT NULL REFERENCES companies(id) ON DELETE CASCADE,
  start_date TEXT NOT NULL,
  end_date TEXT NOT NULL,
  status TEXT NOT NULL,
  net_fils INTEGER NOT NULL,
  entry_id TEXT REFERENCES journal_entries(id),
  closed_by TEXT,
  closed_at TEXT NOT NULL,
  reopened_by TEXT,
  reopened_at TEXT,
  reopen_reason TEXT,
  PRIMARY KEY (company_id, start_date)
);
)SQL";

// Party statements, the receivables aging and the dashboard read a party's
// lines without scanning the journal.
inline constexpr const char* kLedgerPartyIndexes = R"SQL(
CREATE INDEX journal_lines_customer ON journal_lines(company_id, customer_id, entry_date);
CREATE INDEX journal_lines_supplier ON journal_lines(company_id, supplier_id, entry_date);
)SQL";

// The account ledger reads every line of an account in a period with its
// entry's number and texts: both indexes cover that read, so a busy cash box's
// year comes from two indexes without a visit to either table, and a day's
// lines come in entry id order, so their entries are looked up in index order.
// The balance sums still read the account index alone.
inline constexpr const char* kLedgerReadIndexes = R"SQL(
DROP INDEX journal_lines_account;
CREATE INDEX journal_lines_account
  ON journal_lines(company_id, account_id, entry_date, entry_id, position, debit_fils, credit_fils, description);
CREATE INDEX journal_entries_lines ON journal_entries(company_id, id, number_year, entry_number, source_type, description);
)SQL";

}  // namespace kestrim::server::ledger

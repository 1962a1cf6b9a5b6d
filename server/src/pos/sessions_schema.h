#pragma once
// Till sessions kept as running totals, their posting to the books and the
// summary entries ("postings") made for them.

namespace kestrim::server {

// Running totals in fils are updated in the same transaction as each sale and
// refund, so reading a session never sums its receipts. The accounts are fixed
// when the session opens. `ledger_status`: open, closing, posted, blocked.
// A receipt is unposted while `journal_entry_id` is NULL; a closed summary-mode
// session's count difference is unposted while `close_posted` is 0. `kind`
// 'batch' marks the one closed session per company that holds batch receipts.
constexpr const char* kPosSessionsLedgerSql = R"SQL(
ALTER TABLE pos_sessions ADD COLUMN sales_fils INTEGER NOT NULL DEFAULT 0;
ALTER TABLE pos_sessions ADD COLUMN cash_in_fils INTEGER NOT NULL DEFAULT 0;
ALTER TABLE pos_sessions ADD COLUMN card_in_fils INTEGER NOT NULL DEFAULT 0;
ALTER TABLE pos_sessions ADD COLUMN cliq_in_fils INTEGER NOT NULL DEFAULT 0;
ALTER TABLE pos_sessions ADD COLUMN tax_fils INTEGER NOT NULL DEFAULT 0;
ALTER TABLE pos_sessions ADD COLUMN sale_count INTEGER NOT NULL DEFAULT 0;
ALTER TABLE pos_sessions ADD COLUMN refunds_fils INTEGER NOT NULL DEFAULT 0;
ALTER TABLE pos_sessions ADD COLUMN refund_count INTEGER NOT NULL DEFAULT 0;
ALTER TABLE pos_sessions ADD COLUMN cash_refunds_fils INTEGER NOT NULL DEFAULT 0;
ALTER TABLE pos_sessions ADD COLUMN refund_tax_fils INTEGER NOT NULL DEFAULT 0;
ALTER TABLE pos_sessions ADD COLUMN cash_code TEXT NOT NULL DEFAULT '1110';
ALTER TABLE pos_sessions ADD COLUMN bank_code TEXT NOT NULL DEFAULT '1120';
ALTER TABLE pos_sessions ADD COLUMN shortage_code TEXT NOT NULL DEFAULT '5300';
ALTER TABLE pos_sessions ADD COLUMN overage_code TEXT NOT NULL DEFAULT '4300';
ALTER TABLE pos_sessions ADD COLUMN closed_by TEXT;
ALTER TABLE pos_sessions ADD COLUMN close_day TEXT;
ALTER TABLE pos_sessions ADD COLUMN expected_closing_fils INTEGER;
ALTER TABLE pos_sessions ADD COLUMN ledger_status TEXT NOT NULL DEFAULT 'open';
ALTER TABLE pos_sessions ADD COLUMN blocked_reason TEXT;
ALTER TABLE pos_sessions ADD COLUMN blocked_code TEXT;
ALTER TABLE pos_sessions ADD COLUMN close_posted INTEGER NOT NULL DEFAULT 0;
ALTER TABLE pos_sessions ADD COLUMN booked_difference_fils INTEGER NOT NULL DEFAULT 0;
ALTER TABLE pos_sessions ADD COLUMN kind TEXT NOT NULL DEFAULT 'till';
ALTER TABLE pos_transactions ADD COLUMN journal_entry_id TEXT;
ALTER TABLE pos_transactions ADD COLUMN posting_id TEXT;
CREATE INDEX pos_transactions_unposted ON pos_transactions(company_id, business_date, journal_entry_id);
CREATE INDEX pos_transactions_session_day ON pos_transactions(session_id, business_date, journal_entry_id);
CREATE INDEX pos_items_product ON pos_items(transaction_id, product_id);
CREATE INDEX pos_sessions_list ON pos_sessions(company_id, opened_at);
CREATE TABLE pos_postings (
  id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL REFERENCES companies(id) ON DELETE CASCADE,
  session_id TEXT NOT NULL REFERENCES pos_sessions(id),
  kind TEXT NOT NULL,
  business_day TEXT NOT NULL,
  entry_date TEXT NOT NULL,
  receipts_count INTEGER NOT NULL,
  source_ref TEXT NOT NULL,
  reconciled INTEGER NOT NULL,
  journal_entry_id TEXT NOT NULL,
  entry_number TEXT NOT NULL,
  created_at TEXT NOT NULL
);
CREATE INDEX pos_postings_session ON pos_postings(session_id, created_at);
UPDATE pos_sessions SET
  sales_fils = (SELECT COALESCE(SUM(total_fils), 0) FROM pos_transactions t WHERE t.session_id = pos_sessions.id AND t.transaction_type = 'sale'),
  cash_in_fils = (SELECT COALESCE(SUM(total_fils - card_fils - cliq_fils), 0) FROM pos_transactions t WHERE t.session_id = pos_sessions.id AND t.transaction_type = 'sale'),
  card_in_fils = (SELECT COALESCE(SUM(card_fils), 0) FROM pos_transactions t WHERE t.session_id = pos_sessions.id AND t.transaction_type = 'sale'),
  cliq_in_fils = (SELECT COALESCE(SUM(cliq_fils), 0) FROM pos_transactions t WHERE t.session_id = pos_sessions.id AND t.transaction_type = 'sale'),
  tax_fils = (SELECT COALESCE(SUM(tax_fils), 0) FROM pos_transactions t WHERE t.session_id = pos_sessions.id AND t.transaction_type = 'sale'),
  sale_count = (SELECT COUNT(*) FROM pos_transactions t WHERE t.session_id = pos_sessions.id AND t.transaction_type = 'sale'),
  refunds_fils = (SELECT COALESCE(SUM(-total_fils), 0) FROM pos_transactions t WHERE t.session_id = pos_sessions.id AND t.transaction_type = 'refund'),
  refund_count = (SELECT COUNT(*) FROM pos_transactions t WHERE t.session_id = pos_sessions.id AND t.transaction_type = 'refund'),
  cash_refunds_fils = (SELECT COALESCE(SUM(-(total_fils - card_fils - cliq_fils)), 0) FROM pos_transactions t WHERE t.session_id = pos_sessions.id AND t.transaction_type = 'refund'),
  refund_tax_fils = (SELECT COALESCE(SUM(-tax_fils), 0) FROM pos_transactions t WHERE t.session_id = pos_sessions.id AND t.transaction_type = 'refund');
UPDATE pos_sessions SET expected_closing_fils = opening_fils + cash_in_fils - cash_refunds_fils,
  close_day = substr(closed_at, 1, 10) WHERE status = 'closed';
UPDATE pos_sessions SET ledger_status = 'blocked', blocked_reason = 'لم يُرحَّل ملخص هذه الفترة بعد.'
  WHERE status = 'closed' AND posting_mode = 'session';
UPDATE pos_sessions SET ledger_status = 'posted' WHERE status = 'closed' AND posting_mode = 'receipt';
)SQL";

// The session's books page counts its receipts with and without an entry on
// every read: an index that answers both without reading the rows.
constexpr const char* kPosSessionBooksIndex = R"SQL(
CREATE INDEX pos_transactions_session_books ON pos_transactions(session_id, journal_entry_id, posting_id, business_date);
)SQL";

}  // namespace kestrim::server

#pragma once
// The books: every journal write of the server goes through this header.
//
// Posting from another domain (a till session, an invoice, a receipt, a
// cheque, a stock count) happens INSIDE that domain's own transaction, so the
// record, its journal entry, its stock moves and its idempotency key commit or
// roll back together:
//
//   Result create() {                       // runs inside idempotent(...) / db.transaction(...)
//     ... insert the invoice rows ...
//     ledger::EntryDraft e;
//     e.company_id = company; e.entry_date = "2026-03-01";
//     e.description = "فاتورة INV-0001"; e.source_type = "invoice";
//     e.source_id = invoice_id; e.source_ref = "INV-0001";
//     e.lines = {ledger::debit_code(ledger::codes::kReceivables, 116000).with_customer(cid),
//                ledger::credit_code(ledger::codes::kSales, 100000),
//                ledger::credit_code(ledger::codes::kOutputVat, 16000)};
//     auto posted = ledger::post_entry(*s.db, e);
//     if (!posted) return fail(ledger_problem(posted.error()));   // accounting/ledger_problem.h
//     ...
//   }
//
// Rules every post obeys (a refusal writes nothing, so the caller can return
// the error and let its transaction roll back):
// - amounts are whole fils (int64), never negative, one side per line; at
//   least two lines; debits equal credits to the fil;
// - every account exists in the company, is active and is not a header;
// - a line on a customer account (1130 or below it) names its customer, on a
//   supplier account (2110) its supplier;
// - the date is YYYY-MM-DD and after the company's `closed_through`
//   (PERIOD_LOCKED otherwise);
// - entry numbers are gap-free per company and calendar year of the entry's
//   date, taken from a counter row inside the same transaction.
// Entries are never deleted: corrections are reversals (reverse_entry,
// reverse_source) or, for manual entries, revisions (accounting/journal).
//
// Posting rules per document (which accounts a cash sale, an invoice, a
// cheque ... uses) are in docs/ledger.md.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "store/db.h"

namespace kestrim::server::ledger {

// Fixed account codes of the default chart that postings rely on.
namespace codes {
inline constexpr const char* kCash = "1110";
inline constexpr const char* kBanks = "1120";
inline constexpr const char* kReceivables = "1130";
inline constexpr const char* kInventory = "1140";
inline constexpr const char* kInputVat = "1160";
inline constexpr const char* kChequesUnderCollection = "1170";
inline constexpr const char* kPayables = "2110";
inline constexpr const char* kOutputVat = "2120";
inline constexpr const char* kIssuedChequesPayable = "2130";
inline constexpr const char* kCapital = "3100";
inline constexpr const char* kOpeningBalances = "3200";
inline constexpr const char* kDrawings = "3300";
inline constexpr const char* kRetainedEarnings = "3400";
inline constexpr const char* kSales = "4100";
inline constexpr const char* kCashOverage = "4300";
inline constexpr const char* kExpenses = "5000";  // header: the default parent of new expense accounts
inline constexpr const char* kPurchases = "5100";
inline constexpr const char* kStockDifferences = "5200";
inline constexpr const char* kCashShortage = "5300";
inline constexpr const char* kBankCharges = "5500";  // transfer fees, charges on a bounced cheque
}  // namespace codes

// Machine codes of refusals (LedgerError::code).
namespace errors {
inline constexpr const char* kPeriodLocked = "PERIOD_LOCKED";
inline constexpr const char* kUnbalanced = "JOURNAL_UNBALANCED";
inline constexpr const char* kNegativeAmount = "JOURNAL_NEGATIVE_AMOUNT";
inline constexpr const char* kOneSide = "JOURNAL_LINE_ONE_SIDE";  // both sides or neither
inline constexpr const char* kTooFewLines = "JOURNAL_TOO_FEW_LINES";
inline constexpr const char* kTooManyLines = "JOURNAL_TOO_MANY_LINES";
inline constexpr const char* kInvalidDate = "INVALID_DATE";
inline constexpr const char* kAccountNotFound = "ACCOUNT_NOT_FOUND";
inline constexpr const char* kHeaderAccount = "ACCOUNT_IS_HEADER";
inline constexpr const char* kInactiveAccount = "ACCOUNT_INACTIVE";
inline constexpr const char* kPartyRequired = "PARTY_REQUIRED";
inline constexpr const char* kPartyNotFound = "PARTY_NOT_FOUND";
inline constexpr const char* kEntryNotFound = "ENTRY_NOT_FOUND";
inline constexpr const char* kAlreadyReversed = "ALREADY_REVERSED";
inline constexpr const char* kIsReversal = "ENTRY_IS_REVERSAL";
inline constexpr const char* kNothingToReverse = "NOTHING_TO_REVERSE";
inline constexpr const char* kEntryIdInUse = "ENTRY_ID_IN_USE";
inline constexpr const char* kInvalidField = "INVALID_FIELD";          // 422 on `field`
inline constexpr const char* kAccountCodeTaken = "ACCOUNT_CODE_TAKEN";
inline constexpr const char* kAccountLocked = "ACCOUNT_LOCKED";        // system/treasury/parent rules
inline constexpr const char* kAccountInUse = "ACCOUNT_IN_USE";          // 409: cannot be deleted
inline constexpr const char* kNotEditable = "JOURNAL_NOT_EDITABLE";
inline constexpr const char* kEditStale = "JOURNAL_EDIT_STALE";
inline constexpr const char* kEditNoChange = "JOURNAL_EDIT_NO_CHANGE";
inline constexpr const char* kPosSessionPending = "pos_session_pending";
inline constexpr const char* kFiguresChanged = "figures_changed";
inline constexpr const char* kYearNotClosable = "YEAR_NOT_CLOSABLE";
inline constexpr const char* kYearNotReopenable = "YEAR_NOT_REOPENABLE";
inline constexpr const char* kMissingAccount = "MISSING_ACCOUNT";
inline constexpr const char* kStartMonthFixed = "START_MONTH_FIXED";
}  // namespace errors

struct LedgerError {
  std::string code;        // one of errors::
  std::string message_ar;  // the text a screen shows
  std::string field;       // "entry_date", "lines[2].account_id", ... or empty
  std::optional<std::string> closed_through;  // PERIOD_LOCKED: the last locked day
  Json extra = Json::object();                // further answer members (pending_pos_sessions, ...)
};

template <typename T>
using LedgerResult = std::expected<T, LedgerError>;

struct LineDraft {
  // The account by id, or by code when the id is empty.
  std::string account_id;
  std::string account_code;
  std::int64_t debit = 0;   // fils
  std::int64_t credit = 0;  // fils
  std::optional<std::string> customer_id;
  std::optional<std::string> supplier_id;
  std::string description;
  std::optional<std::string> cost_center;
  std::optional<std::string> project_id;

  LineDraft& with_customer(std::string id) { customer_id = std::move(id); return *this; }
  LineDraft& with_supplier(std::string id) { supplier_id = std::move(id); return *this; }
  LineDraft& with_description(std::string text) { description = std::move(text); return *this; }
};

LineDraft debit_code(std::string code, std::int64_t fils);
LineDraft credit_code(std::string code, std::int64_t fils);
LineDraft debit_account(std::string account_id, std::int64_t fils);
LineDraft credit_account(std::string account_id, std::int64_t fils);

struct EntryDraft {
  std::string company_id;
  std::string entry_date;   // YYYY-MM-DD
  std::string description;
  std::string source_type = "manual";       // key of the journal's source table
  std::optional<std::string> source_id;     // the record that posted it (invoice id, session id, ...)
  std::string source_ref;                   // what people read: "INV-0001", "POS-S12"
  std::optional<std::string> source_label_ar;  // overrides the source table's label
  std::optional<std::string> id;            // entry id; a UUID is made when absent
  std::optional<std::string> created_by;    // user id
  bool is_auto = true;                      // false for manual entries
  std::string currency = "JOD";
  std::vector<LineDraft> lines;
};

struct PostedEntry {
  std::string id;
  std::int64_t entry_number = 0;
  std::int64_t number_year = 0;  // the year whose sequence the number belongs to
  std::string entry_date;
  std::int64_t total_fils = 0;   // sum of debits
  std::string updated_at;
};

struct Account {
  std::string id;
  std::string code;
  std::string name_ar;
  std::string name_en;
  std::string type;  // asset, liability, equity, revenue, expense
  std::optional<std::string> parent_id;
  bool is_header = false;
  bool is_active = true;
  bool is_system = false;
  std::optional<std::string> party_kind;  // "customer", "supplier" or none
};

// Posts one entry. Must run inside the caller's db.transaction(...) (or
// idempotent(...)): numbering and the period check rely on it.
LedgerResult<PostedEntry> post_entry(Db& db, const EntryDraft& draft);

// Refuses a date on or before the company's closed_through (PERIOD_LOCKED),
// and a date that is not YYYY-MM-DD (INVALID_DATE). `field` names the
// request member in the error.
LedgerResult<void> check_period_open(Db& db, const std::string& company_id, const std::string& date,
                                     const std::string& field = "entry_date");
// The last locked day, or none.
std::optional<std::string> closed_through(Db& db, const std::string& company_id);
// "التاريخ <d> داخل سنة مالية مقفلة (الدفاتر مقفلة حتى <c>). ..." with dd/mm/yyyy dates.
std::string period_locked_message(const std::string& date, const std::string& closed_through);

std::optional<Account> account_by_code(Db& db, const std::string& company_id, const std::string& code);
std::optional<Account> account_by_id(Db& db, const std::string& company_id, const std::string& id);
// Balance from the posted lines, debit positive, in fils; through a date when given.
std::int64_t account_balance(Db& db, const std::string& company_id, const std::string& account_id,
                             const std::optional<std::string>& through = std::nullopt);

struct ReverseOptions {
  std::string entry_date;                  // the reversal's date (must be open)
  std::optional<std::string> description;  // default "عكس القيد #<n> — <description>"
  std::optional<std::string> source_type;  // default: the original's
  std::optional<std::string> source_id;    // default: the original's
  std::optional<std::string> id;           // reversal entry id
  std::optional<std::string> created_by;
};

// Posts the mirror entry of `entry_id` (debits and credits swapped) and marks
// the original `reversed`. Refuses an entry already reversed or itself a reversal.
LedgerResult<PostedEntry> reverse_entry(Db& db, const std::string& company_id, const std::string& entry_id,
                                        const ReverseOptions& options);
// Reverses every posted, not yet reversed entry of a source (an invoice being
// cancelled, a bounced cheque's deposit, ...). NOTHING_TO_REVERSE when none.
LedgerResult<std::vector<PostedEntry>> reverse_source(Db& db, const std::string& company_id,
                                                      const std::string& source_type, const std::string& source_id,
                                                      const ReverseOptions& options);

// The ids of the posted (not reversed) entries of a source, oldest first.
std::vector<std::string> entries_of_source(Db& db, const std::string& company_id, const std::string& source_type,
                                           const std::string& source_id);

// Today's business date (Asia/Amman).
std::string today();

}  // namespace kestrim::server::ledger

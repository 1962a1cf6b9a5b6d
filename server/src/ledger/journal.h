#pragma once
// Reading the journal (list, entry, revisions, account ledger, trial balance)
// and revising a manual entry with optimistic concurrency.

#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "ledger/ledger.h"

namespace kestrim::server::ledger {

// The Arabic label of a source type ("يدوي" when empty, the key itself when unknown).
std::string source_label(const std::string& source_type);

// The entry record of journal-entries/{id}; `can_write`: the reader may edit and reverse.
std::optional<Json> entry_record(Db& db, const std::string& company_id, const std::string& id, bool can_write);

struct JournalFilter {
  std::string source_type;     // empty: all
  std::optional<bool> is_auto;
  std::string q;               // description, reference or "#number"
  std::string from, to;        // empty: unbounded
};
struct JournalPage {
  Json rows = Json::array();
  std::int64_t total = 0;
  Json summary;  // {count, auto, manual, total_debit} over the dates only (the search leaves it alone)
};
JournalPage list_entries(Db& db, const std::string& company_id, const JournalFilter& f, int offset, int limit);

struct RevisionDraft {
  std::string entry_date;
  std::string description;
  std::string reason;
  std::string expected_updated_at;
  std::vector<LineDraft> lines;
  std::optional<std::string> user_id;
};
struct Revised {
  std::string id;
  std::int64_t entry_number = 0;
  std::int64_t revision_no = 0;
  std::string updated_at;
};
// Replaces a posted manual entry's date, description and lines; the previous
// version goes to the revision history. JOURNAL_NOT_EDITABLE, JOURNAL_EDIT_STALE,
// JOURNAL_EDIT_NO_CHANGE, PERIOD_LOCKED (old or new date) and the line rules.
// Inside the caller's transaction.
LedgerResult<Revised> revise_entry(Db& db, const std::string& company_id, const std::string& id,
                                   const RevisionDraft& d);
// Earlier versions, newest first: {revision_no, reason, created_by, created_by_name, created_at, entry_date,
// description, lines}.
Json revisions_of(Db& db, const std::string& company_id, const std::string& id);

// {account, from, to, opening_balance, total_debit, total_credit, closing_balance, lines[]} as JSON text (it
// runs to megabytes for a busy account); none for an unknown account.
std::optional<std::string> account_ledger(Db& db, const std::string& company_id, const std::string& account_id,
                                          const std::string& from, const std::string& to);

struct TrialRow {
  std::string account_id;
  std::int64_t debit = 0;   // sum of debit lines
  std::int64_t credit = 0;  // sum of credit lines
};
// Per account with lines up to `as_of` (inclusive; empty: all), optionally without closing entries.
std::vector<TrialRow> trial_sums(Db& db, const std::string& company_id, const std::string& as_of,
                                 bool exclude_closing);
// {rows[] (id, code, name, account_type, debit, credit: the balance on its side), total_debit, total_credit}
Json trial_balance(Db& db, const std::string& company_id, const std::string& as_of, bool exclude_closing);

}  // namespace kestrim::server::ledger

#pragma once
// The ledger's own building blocks, shared by posting, revisions and the
// fiscal-year close; other domains use ledger.h only.

#include <set>

#include "ledger/ledger.h"

namespace kestrim::server::ledger {

struct ResolvedLine {
  LineDraft line;
  Account account;
};

struct LineRules {
  bool allow_inactive = false;              // reversals mirror what was once accepted
  std::set<std::string> kept_accounts;      // accounts a revision keeps: allowed even when inactive since
  std::set<std::size_t> exempt_party;       // line indexes excused from the party rule
};

bool valid_date(const std::string& d);
int days_in_month(int year, int month);
std::string display_date(const std::string& d);  // dd/mm/yyyy

std::optional<std::string> party_kind_of(Db& db, const std::string& company_id, const Account& account);
LedgerResult<std::vector<ResolvedLine>> check_lines(Db& db, const std::string& company_id,
                                                    const std::vector<LineDraft>& lines, const LineRules& rules);
LedgerResult<PostedEntry> post_checked(Db& db, const EntryDraft& d, const LineRules& rules,
                                       const std::optional<std::string>& reversal_of);
std::int64_t next_entry_number(Db& db, const std::string& company_id, std::int64_t year);
void insert_lines(Db& db, const std::string& company_id, const std::string& entry_id, const std::string& date,
                  const std::vector<ResolvedLine>& lines);
// An ISO time later than `previous`.
std::string fresh_timestamp(const std::optional<std::string>& previous);

}  // namespace kestrim::server::ledger

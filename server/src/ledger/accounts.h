#pragma once
// The chart of accounts as the API serves it: the list with balances from the
// journal lines (debit positive), and the tree rules for adding, changing and
// deleting accounts. Writes run inside the caller's transaction.

#include <optional>
#include <string>

#include "core/json.h"
#include "ledger/ledger.h"

namespace kestrim::server::ledger {

// {id, code, name, name_ar, name_en, account_type, parent_id, is_header,
//  is_active, is_system, description, party_kind, normal_balance, current_balance}
Json account_json(const Json& row, std::int64_t balance_fils);
// `active`: "all", "false" (inactive only) or anything else (active only).
Json list_accounts(Db& db, const std::string& company_id, const std::string& active);
std::optional<Json> account_record(Db& db, const std::string& company_id, const std::string& id);

// Members a create or change names; absent members stay as they are.
struct AccountInput {
  std::optional<std::string> code;
  std::optional<std::string> name;
  std::optional<std::string> name_en;
  std::optional<std::string> description;
  std::optional<std::string> account_type;
  std::optional<std::optional<std::string>> parent_id;  // set to null: a top account
  std::optional<bool> is_header;
  std::optional<bool> is_active;
};

bool is_treasury_code(const std::string& code);  // 1110 / 1120 and their "-" sub-accounts

LedgerResult<Json> create_account(Db& db, const std::string& company_id, const std::string& id,
                                  const AccountInput& in);
LedgerResult<Json> update_account(Db& db, const std::string& company_id, const std::string& id,
                                  const AccountInput& in);
// ACCOUNT_NOT_FOUND, ACCOUNT_IN_USE (children, system, treasury or lines).
LedgerResult<void> delete_account(Db& db, const std::string& company_id, const std::string& id);

}  // namespace kestrim::server::ledger

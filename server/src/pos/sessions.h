#pragma once
// Till sessions: opening, the running figures, the close with its count, and
// the posting of the session's receipts to the books — one entry per receipt
// ("receipt" mode) or one summary entry per Asia/Amman business day
// ("session" mode). Every function here that writes runs inside the caller's
// transaction; none knows about HTTP.

#include <cstdint>
#include <optional>
#include <string>

#include "app/services.h"
#include "core/json.h"
#include "http/problem.h"
#include "ledger/ledger.h"
#include "store/db.h"

namespace kestrim::server::pos {

// The columns every session read selects.
extern const char* const kSessionColumns;

std::optional<Json> session_row(Db& db, const std::string& company_id, const std::string& session_id);
std::optional<Json> open_session_of(Db& db, const std::string& company_id, const std::string& user_id);

// The session record of the API (figures in dinars, expected cash from fils).
Json session_json(const Json& row);
// The close preview: {mode, opening_balance, expected_cash, cash_sales, cash_refunds, total_refunds}.
Json close_preview(const Json& row);
// The session's books view: pending days, postings, accounts and the count difference.
Json session_ledger(Db& db, const Json& row);

struct OpenRequest {
  std::string id;
  std::int64_t opening_fils = 0;
  std::string terminal_name;
  std::optional<std::string> warehouse_id;
};
// 201 with the session; 409 when the user already has an open session.
Result open_session(Services& s, const std::string& company_id, const std::string& user_id, const OpenRequest& r,
                    std::int64_t now);

// Adds one recorded sale or refund to its session's running totals and, in
// "receipt" mode, posts its own entry. Called in the transaction that
// recorded it; a refused posting leaves the receipt pending (the session
// blocked), never lost, and is returned for callers that must refuse instead.
std::optional<ledger::LedgerError> on_transaction_recorded(Db& db, const std::string& company_id,
                                                           const std::string& txn_id, const std::string& user_id);

// The company's session that holds batch receipts: never open, never in the
// session list, one entry per receipt on the receipts' own dates. Its accounts
// follow the cashier settings of the moment.
std::string batch_session_of(Services& s, const std::string& company_id, const std::string& user_id,
                             std::int64_t now);

struct CloseRequest {
  std::string session_id;
  std::int64_t counted_fils = 0;
  std::string notes;
  bool manager = false;  // may close another cashier's session
};
Result close_session(Db& db, const std::string& company_id, const std::string& user_id, const CloseRequest& r,
                     std::int64_t now);

struct PostPendingRequest {
  std::string session_id;
  std::optional<std::string> through;  // last business day to post (open sessions: before today)
  std::optional<std::string> post_on;  // entry date instead of the business day (locked periods)
};
Result post_pending(Db& db, const std::string& company_id, const std::string& user_id, const PostPendingRequest& r,
                    std::int64_t now);

struct RecountRequest {
  std::string session_id;
  std::int64_t counted_fils = 0;
  std::string reason;
};
Result recount(Db& db, const std::string& company_id, const std::string& user_id, const RecountRequest& r,
               std::int64_t now);

// Who may post pending days and who may recount (roles and "pos.manage").
bool may_post_pending(const std::string& role, bool has_pos_manage);
bool may_recount(const std::string& role, bool has_pos_manage);

}  // namespace kestrim::server::pos

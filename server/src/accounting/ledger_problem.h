#pragma once
// The problem answer of a ledger refusal, for every route that posts.

#include "http/problem.h"
#include "ledger/ledger.h"

namespace kestrim::server {

// A missing entry: 404. A state that forbids the action: 409 (a stale edit as
// `invalid_state` with reason and field value JOURNAL_EDIT_STALE; the others
// under their own code). Everything else (PERIOD_LOCKED, line and field
// refusals): 422 with the code, `reason` and the field. `extra` members
// (closed_through, pending_pos_sessions, ...) are carried over.
Problem ledger_problem(const ledger::LedgerError& e);

}  // namespace kestrim::server

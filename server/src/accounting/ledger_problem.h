#pragma once
// The problem answer of a ledger refusal, for every route that posts.

#include "http/problem.h"
#include "ledger/ledger.h"

namespace kestrim::server {

// PERIOD_LOCKED and line/field refusals: 422 with the code, `reason` and the
// field; a missing entry: 404; a state that forbids the action (already
// reversed, a reversal, nothing to reverse, id in use): 409.
Problem ledger_problem(const ledger::LedgerError& e);

}  // namespace kestrim::server

#include "accounting/ledger_problem.h"

#include <string_view>

namespace kestrim::server {

Problem ledger_problem(const ledger::LedgerError& e) {
  namespace le = ledger::errors;
  const std::string_view code = e.code;
  if (code == le::kEntryNotFound) return make_problem(404, "not_found", "Journal entry not found", e.message_ar);
  if (code == le::kAlreadyReversed || code == le::kIsReversal || code == le::kNothingToReverse ||
      code == le::kEntryIdInUse)
    return make_problem(409, "invalid_state", "Not allowed in this state", e.message_ar).with("reason", e.code);
  Problem p = make_problem(422, e.code, "Refused by the ledger", e.message_ar);
  p.with("reason", e.code);
  if (e.closed_through) p.with("closed_through", *e.closed_through);
  if (!e.field.empty()) p.field(e.field, e.message_ar);
  return p;
}

}  // namespace kestrim::server

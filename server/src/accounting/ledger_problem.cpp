/*
 * Turns a refusal from the ledger into the HTTP problem a route sends back. The error code is
 * tried against fixed groups in order; the first match sets status and title, and a code in no
 * group becomes a 422 under its own name. The error's extra values are then copied onto the
 * result, except for a stale edit, which returns early.
 */
#include "accounting/ledger_problem.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace kestrim::server {

namespace {

namespace le = ledger::errors;

// These share the general invalid_state code, so a client tells them apart by reason.
constexpr std::array<std::string_view, 4> kInvalidState = {le::kAlreadyReversed, le::kIsReversal,
                                                           le::kNothingToReverse, le::kEntryIdInUse};
constexpr std::array<std::string_view, 9> kConflict = {
    le::kNotEditable,       le::kEditNoChange,      le::kAccountInUse,   le::kPosSessionPending, le::kFiguresChanged,
    le::kYearNotClosable,   le::kYearNotReopenable, le::kMissingAccount, le::kStartMonthFixed};
// Plain field refusals share the body-validation code.
constexpr std::array<std::string_view, 3> kFieldOnly = {le::kInvalidField, le::kAccountCodeTaken, le::kAccountLocked};

template <std::size_t N>
bool in(const std::array<std::string_view, N>& list, std::string_view v) {
  return std::find(list.begin(), list.end(), v) != list.end();
}

}  // namespace

Problem ledger_problem(const ledger::LedgerError& e) {
  const std::string_view code = e.code;
  Problem p;
  // An unknown account that comes with a field is a wrong value in the request, so it falls
  // through to the 422 at the end.
  if (code == le::kEntryNotFound || (code == le::kAccountNotFound && e.field.empty())) {
    p = make_problem(404, "not_found", "Not found", e.message_ar);
  } else if (code == le::kEditStale) {
    p = make_problem(409, "invalid_state", "The entry changed since it was loaded", e.message_ar);
    p.with("reason", e.code);
    p.field(e.field.empty() ? "expected_updated_at" : e.field, e.code);
    return p;
  } else if (in(kInvalidState, code)) {
    p = make_problem(409, "invalid_state", "Not allowed in this state", e.message_ar).with("reason", e.code);
  } else if (in(kConflict, code)) {
    p = make_problem(409, e.code, "Not allowed in this state", e.message_ar).with("reason", e.code);
  } else if (in(kFieldOnly, code)) {
    p = invalid_body(Json::array());
    p.detail_ar = e.message_ar;
    p.with("reason", e.code);
  } else {
    p = make_problem(422, e.code, "Refused by the ledger", e.message_ar).with("reason", e.code);
  }
  if (e.closed_through) p.with("closed_through", *e.closed_through);
  for (const auto& [key, value] : e.extra.items()) p.with(key, value);
  // The 404 and 409 answers built above get no field entry here.
  if (!e.field.empty() && p.status == 422) p.field(e.field, e.message_ar);
  return p;
}

}  // namespace kestrim::server

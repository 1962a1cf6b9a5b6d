// Till sessions over HTTP: decode, call pos/sessions, encode.

#include <ctime>

#include "core/clock.h"
#include "core/crypto.h"
#include "core/money.h"
#include "http/body.h"
#include "http/http_app.h"
#include "http/list_query.h"
#include "http/routes.h"
#include "pos/sessions.h"

namespace kestrim::server {

namespace {

constexpr const char* kNegativeAr = "لا يمكن إدخال قيمة سالبة";

// The path's second capture group is the session id; the first is the company. The lookup also
// gets the caller's company id, and callers turn an empty result into not_found.
std::optional<Json> own_session(Ctx& c) { return pos::session_row(*c.s.db, c.company_id, c.param(2)); }

// A repeat of an already answered write says so, so the screen can tell
// "nothing changed" from a fresh result.
Result keyed(Ctx& c, const std::string& scope, const std::string& key, const std::function<Result()>& work) {
  // This must be read before idempotent() runs. Afterwards the key of a first, fresh write could
  // be on record too, and a new result would look like a repeat.
  const bool seen = c.s.db->row("SELECT 1 FROM idempotency_keys WHERE scope = ? AND key = ?", {scope, key}).has_value();
  Result r = idempotent(c.s, scope, key, c.body, [&]() -> Result { return work(); });
  // A failed result, or a body without an already_saved field, passes through unchanged, so the
  // flag is never added to an answer that lacks it.
  if (r && seen && r->body.is_object() && r->body.contains("already_saved")) r->body["already_saved"] = true;
  return r;
}

Result list_sessions(Ctx& c) {
  auto w = list_window(c);
  if (!w) return fail(w.error());
  const std::string status = c.query("status").value_or("");
  const std::string from = c.query("from").value_or("");
  const std::string to = c.query("to").value_or("");
  // Business dates in Amman (UTC+3 all year): the opening instant against the days' UTC bounds.
  const std::string where =
      " FROM pos_sessions WHERE company_id = ?1 AND kind = 'till' AND (?2 = '' OR status = ?2) "
      "AND (?3 = '' OR opened_at >= ?3) AND (?4 = '' OR opened_at < ?4)";
  // Amman midnight is 21:00 UTC of the day before.
  auto utc_bound = [](const std::string& day, int add_days) -> std::string {
    if (day.size() != 10) return "";
    std::tm tm{};
    tm.tm_year = std::stoi(day.substr(0, 4)) - 1900;
    tm.tm_mon = std::stoi(day.substr(5, 2)) - 1;
    // Adding a day may run past the end of the month, which timegm normalises: 31 January plus one
    // is day 32, and comes out as 1 February.
    tm.tm_mday = std::stoi(day.substr(8, 2)) + add_days;
    // For 2024-03-05 with no added day, midnight UTC less three hours is 21:00 UTC on 2024-03-04,
    // the moment that day starts in Amman.
    const std::int64_t secs = static_cast<std::int64_t>(timegm(&tm)) - 3 * 3600;
    std::string t = iso_from_seconds(secs);
    // The bounds are compared as text, where "." sorts before "Z". With the "Z" kept,
    // 21:00:00.500Z would sort below a bound of 21:00:00Z and drop out of its own day; the bare
    // prefix sorts before both forms.
    t.pop_back();  // no "Z": stored instants may carry milliseconds
    return t;
  };
  bool bad_date = false;
  for (const std::string* d : {&from, &to})
    if (!d->empty() && (d->size() != 10 || (*d)[4] != '-' || (*d)[7] != '-' ||
                        d->find_first_not_of("0123456789-") != std::string::npos))
      bad_date = true;
  if (bad_date) return fail(invalid_body(Json::array({Json{{"path", "from"}, {"message", "تاريخ غير صالح"}}})));
  const std::string lo = from.empty() ? "" : utc_bound(from, 0);
  // The last day is included by taking the start of the next day and comparing with "<". With from
  // and to both 2024-03-05, the range runs from 21:00 UTC on the 4th up to, but not including,
  // 21:00 UTC on the 5th.
  const std::string hi = to.empty() ? "" : utc_bound(to, 1);
  // Cursor mode skips the count below and fetches one row past the limit instead, so a limit of 50
  // reads 51 rows and the extra one shows that more follow.
  const int wanted = w->cursor_mode ? w->limit + 1 : w->limit;
  Json rows = Json::array();
  // Sessions opened at the same instant are ordered by id, which keeps their order fixed from one
  // page to the next.
  for (const Json& r : c.s.db->rows(std::string("SELECT ") + pos::kSessionColumns + where +
                                        " ORDER BY opened_at DESC, id LIMIT ?5 OFFSET ?6",
                                    {c.company_id, status, lo, hi, std::int64_t{wanted}, std::int64_t{w->offset}}))
    rows.push_back(pos::session_json(r));
  const std::int64_t total =
      w->cursor_mode ? 0 : c.s.db->scalar_int("SELECT COUNT(*)" + where, {c.company_id, status, lo, hi}).value_or(0);
  return ok(list_answer(std::move(rows), total, *w));
}

// Having no open session is a normal answer here: the reply succeeds with "session" set to null,
// where get_session would answer not_found.
Result current_session(Ctx& c) {
  auto open = pos::open_session_of(*c.s.db, c.company_id, c.me().user_id);
  return ok(Json{{"session", open ? pos::session_json(*open) : Json(nullptr)}});
}

Result get_session(Ctx& c) {
  auto row = own_session(c);
  if (!row) return fail(not_found());
  return ok(pos::session_json(*row));
}

Result open_session(Ctx& c) {
  BodyReader r(c.body);
  auto id = r.text("id", true, 36);
  auto opening = r.number("opening_balance", true);
  auto terminal = r.text("terminal_name", false, 100);
  auto warehouse = r.text("warehouse_id", false, 36);
  if (id && !is_uuid(*id)) r.error("id", kInvalidAr);
  if (opening && (*opening < 0 || *opening > 1e9)) r.error("opening_balance", kNegativeAr);
  // The reader gathers the errors of all fields and reports them together. The required values are
  // dereferenced only below this return, because a missing one leaves its optional empty.
  if (auto bad = r.finish()) return fail(*bad);
  pos::OpenRequest req{*id, fils(*opening), terminal.value_or(""), warehouse};
  // An empty name, or one of spaces and tabs alone, gets the default name; find_first_not_of
  // returns npos for both.
  if (req.terminal_name.find_first_not_of(" \t") == std::string::npos) req.terminal_name = "الكاشير 1";
  // The id sent by the client is both the new session's id and the idempotency key, so a retry
  // must send the same id. Keys are kept apart by company.
  return idempotent(c.s, "pos_sessions:" + c.company_id, *id, c.body,
                    [&] { return pos::open_session(c.s, c.company_id, c.me().user_id, req, now_seconds()); });
}

Result session_ledger(Ctx& c) {
  auto row = own_session(c);
  if (!row) return fail(not_found());
  return ok(pos::session_ledger(*c.s.db, *row));
}

Result close_preview(Ctx& c) {
  auto row = own_session(c);
  if (!row) return fail(not_found());
  // The preview is worked out from the row already loaded; unlike the ledger, it is given no
  // database handle.
  return ok(pos::close_preview(*row));
}

Result close_session(Ctx& c) {
  BodyReader r(c.body);
  auto actual = r.number("actual_balance", true);
  auto notes = r.text("notes", false, 1000);
  auto close_id = r.text("close_id", true, 36);
  if (close_id && !is_uuid(*close_id)) r.error("close_id", kInvalidAr);
  if (actual && (*actual < 0 || *actual > 1e9)) r.error("actual_balance", kNegativeAr);
  if (auto bad = r.finish()) return fail(*bad);
  const std::string session_id = c.param(2);
  // The pos.manage answer travels inside the request and does not end the call here, so
  // pos::close_session receives the close together with the caller's standing. close_id stays out
  // of the request and serves as the key alone.
  pos::CloseRequest req{session_id, fils(*actual), notes.value_or(""), manages(*c.member, "pos.manage")};
  // Keyed to the session: the same close id can never close another one.
  return keyed(c, "pos_close:" + c.company_id + ":" + session_id, *close_id,
               [&] { return pos::close_session(*c.s.db, c.company_id, c.me().user_id, req, now_seconds()); });
}

bool pos_manage(const Ctx& c) { return has_permission(*c.member, "pos.manage"); }

Result post_pending(Ctx& c) {
  // The right to post is settled before the body is read, so a caller without it gets forbidden
  // whatever was sent.
  if (!pos::may_post_pending(c.member->role, pos_manage(c))) return fail(forbidden());
  BodyReader r(c.body);
  auto request_id = r.text("request_id", true, 36);
  auto through = r.text("through", false, 10);
  auto post_on = r.text("post_on", false, 10);
  if (request_id && !is_uuid(*request_id)) r.error("request_id", kInvalidAr);
  if (auto bad = r.finish()) return fail(*bad);
  const std::string session_id = c.param(2);
  // Both dates are handed on as optional text, so a date left out stays distinct from an empty
  // one.
  pos::PostPendingRequest req{session_id, through, post_on};
  return keyed(c, "pos_post_pending:" + c.company_id + ":" + session_id, *request_id,
               [&] { return pos::post_pending(*c.s.db, c.company_id, c.me().user_id, req, now_seconds()); });
}

Result recount(Ctx& c) {
  if (!pos::may_recount(c.member->role, pos_manage(c))) return fail(forbidden());
  BodyReader r(c.body);
  auto request_id = r.text("request_id", true, 36);
  auto actual = r.number("actual_balance", true);
  auto reason = r.text("reason", true, 500);
  if (request_id && !is_uuid(*request_id)) r.error("request_id", kInvalidAr);
  if (actual && (*actual < 0 || *actual > 1e9)) r.error("actual_balance", kNegativeAr);
  if (reason && reason->find_first_not_of(" \t\n") == std::string::npos) r.error("reason", "اكتب السبب (3 أحرف على الأقل)");
  else if (reason && reason->size() < 3) r.error("reason", "اكتب السبب (3 أحرف على الأقل)");
  if (auto bad = r.finish()) return fail(*bad);
  const std::string session_id = c.param(2);
  pos::RecountRequest req{session_id, fils(*actual), *reason};
  // The scope names the operation as well as the session, so one request id used for a recount and
  // for a post-pending makes two separate keys.
  return keyed(c, "pos_recount:" + c.company_id + ":" + session_id, *request_id,
               [&] { return pos::recount(*c.s.db, c.company_id, c.me().user_id, req, now_seconds()); });
}

}  // namespace

void register_pos_session_routes(App& app) {
  const std::string company = R"(/v1/companies/([^/]+))";
  // The group takes exactly 36 hex digits or dashes, so "current" can't be mistaken for a session
  // id whatever the order of registration.
  const std::string id = R"(([0-9A-Fa-f-]{36}))";
  // Reads and writes share this entry check of pos.view. Posting and recounting apply their
  // stricter rules inside the handlers, so those checks must stay there.
  const Route pos{Access::Company, "pos.view"};
  app.get(company + "/pos/sessions", pos, list_sessions);
  app.get(company + "/pos/sessions/current", pos, current_session);
  app.get(company + "/pos/sessions/" + id, pos, get_session);
  app.post(company + "/pos/sessions", pos, open_session);
  app.get(company + "/pos/sessions/" + id + "/close-preview", pos, close_preview);
  app.get(company + "/pos/sessions/" + id + "/ledger", pos, session_ledger);
  app.post(company + "/pos/sessions/" + id + "/close", pos, close_session);
  app.post(company + "/pos/sessions/" + id + "/post-pending", pos, post_pending);
  app.post(company + "/pos/sessions/" + id + "/recount", pos, recount);
}

}  // namespace kestrim::server

/*
 * Runs the till sessions of a company and carries their receipts into the ledger. A till session
 * opens with its posting mode and settlement accounts fixed; each recorded receipt adds to its
 * running totals and, in receipt mode, posts its own entry at once. In summary mode receipts wait
 * until the close or a pending run posts one entry per business day, the count difference joining
 * the closing day. Both paths share journal_entry_id on the receipt: null is pending, empty is
 * settled without an entry. Posting runs end in settle_status, which rereads the database, and a
 * recount books only the change in the difference.
 */
#include "pos/sessions.h"

#include <cstdlib>
#include <map>
#include <vector>

#include "core/clock.h"
#include "core/crypto.h"
#include "core/money.h"
#include "ledger/ledger.h"
#include "pos/pos_settings.h"

namespace kestrim::server::pos {

// Shared by session_row and open_session_of. The JSON builders and posting helpers read these
// columns by name from the row, so a column taken out here is absent from everything they return.
const char* const kSessionColumns =
    "id, company_id, session_number, user_id, cashier_name, terminal_name, warehouse_id, opening_fils, status, "
    "opened_at, closed_at, close_day, actual_closing_fils, expected_closing_fils, notes, posting_mode, closed_by, "
    "sales_fils, cash_in_fils, card_in_fils, cliq_in_fils, tax_fils, sale_count, refunds_fils, refund_count, "
    "cash_refunds_fils, refund_tax_fils, cash_code, bank_code, shortage_code, overage_code, ledger_status, "
    "blocked_reason, blocked_code, close_posted, booked_difference_fils, kind";

namespace {

// Null and other non-number values count as 0, so a nullable column can go straight into a sum.
// Where null means something different from zero, callers test is_number() themselves first.
std::int64_t i64(const Json& v) { return v.is_number() ? v.get<std::int64_t>() : 0; }

// Cash that should be in the drawer, from the running totals. Card and CliQ takings stay out. With
// 50000 opening, 120000 cash in and 20000 cash refunds it gives 150000; refunds are held as
// positive totals here, hence the minus.
std::int64_t expected_of(const Json& row) {
  return i64(row["opening_fils"]) + i64(row["cash_in_fils"]) - i64(row["cash_refunds_fils"]);
}

Problem session_not_open() {
  return make_problem(409, "session_closed", "The till session is closed", "هذه الفترة مغلقة بالفعل.")
      .with("reason", "session_closed");
}

Problem not_summary_mode() {
  return make_problem(409, "not_summary_mode", "The session posts one entry per receipt",
                      "في وضع «قيد لكل إيصال» لا يُرحَّل ملخص لهذه الفترة.");
}

// Signed amounts per account, debit positive; merged and turned into lines.
class Lines {
 public:
  // Repeated codes add up, so two roles settled to the same account, such as cash and bank, end in
  // one net line.
  void add(const std::string& code, std::int64_t debit_positive) { sums_[code] += debit_positive; }
  // The map keeps codes sorted, so the same amounts give the same line order. Accounts that net to
  // zero get no line, and credits are passed on as positive amounts.
  std::vector<ledger::LineDraft> drafts() const {
    std::vector<ledger::LineDraft> out;
    for (const auto& [code, v] : sums_) {
      if (v > 0) out.push_back(ledger::debit_code(code, v));
      if (v < 0) out.push_back(ledger::credit_code(code, -v));
    }
    return out;
  }
  // Looks at the sums, not at the number of codes: accounts that were touched but cancelled out
  // still count as empty. Callers rely on this to skip an entry that would have no lines.
  bool empty() const {
    for (const auto& [code, v] : sums_)
      if (v != 0) return false;
    return true;
  }

 private:
  std::map<std::string, std::int64_t> sums_;
};

// Receipt amounts as stored (refunds negative): what the drawer, the bank,
// sales and output tax each move.
void add_receipts(Lines& lines, const Json& session, std::int64_t total, std::int64_t tax, std::int64_t card,
                  std::int64_t cliq) {
  // Cash is what remains after card and CliQ. A sale of 1160 with 160 tax and 500 by card gives
  // cash +660, bank +500, sales -1000 and output tax -160, which sum to zero. A refund has the
  // opposite signs and so reverses the same accounts without a separate branch.
  lines.add(session["cash_code"], total - card - cliq);
  lines.add(session["bank_code"], card + cliq);
  lines.add(ledger::codes::kSales, -(total - tax));
  lines.add(ledger::codes::kOutputVat, -tax);
}

// Count difference: a shortage is an expense against the drawer, an overage income.
void add_over_short(Lines& lines, const Json& session, std::int64_t diff) {
  // diff is counted minus expected. For -300 the shortage account is debited 300 and the drawer
  // credited 300; for +300 the drawer is debited and the overage account credited. A zero
  // difference adds nothing.
  if (diff < 0) {
    lines.add(session["shortage_code"], -diff);
    lines.add(session["cash_code"], diff);
  } else if (diff > 0) {
    lines.add(session["cash_code"], diff);
    lines.add(session["overage_code"], -diff);
  }
}

// A recount moves the booked difference from `booked` to `next`: the shortage
// and overage accounts each move by the change of their own part, so a smaller
// shortage is taken back from the shortage account, not booked as an overage.
void add_recount(Lines& lines, const Json& session, std::int64_t booked, std::int64_t next) {
  // Splits a signed difference into two parts that are zero or more, of which at most one is
  // non-zero. This lets a recount cross from shortage to overage in a single entry.
  auto shortage = [](std::int64_t d) { return d < 0 ? -d : 0; };
  auto overage = [](std::int64_t d) { return d > 0 ? d : 0; };
  // From a booked -500 to -200, cash moves +300 and shortage 200 - 500 = -300. From -200 to +100,
  // cash moves +300, shortage -200 and overage -100. The three amounts sum to zero in both cases.
  lines.add(session["cash_code"], next - booked);
  lines.add(session["shortage_code"], shortage(next) - shortage(booked));
  lines.add(session["overage_code"], -(overage(next) - overage(booked)));
}

// Base of the ledger references: session 7 gives POS-S7, to which post_days appends the business
// day and recount appends -R.
std::string session_ref(const Json& session) { return "POS-S" + std::to_string(i64(session["session_number"])); }

// settle_status reads reason and code back from the first of these objects, so the key names must
// stay in step with it.
Json failure_json(const std::string& day, const ledger::LedgerError& e) {
  return Json{{"business_day", day}, {"reason", e.message_ar}, {"code", e.code}};
}

// Outcome of one posting run, filled by post_days and post_receipts. A run can hold both lists,
// since a refusal does not stop the remaining days or receipts.
struct DayPosting {
  Json posted = Json::array();   // entries made: {posting_id, kind, business_day, journal_entry_id, entry_number}
  Json failed = Json::array();   // {business_day, reason, code}
};

// The cash and bank codes of the cashier settings, falling back to the chart's.
std::pair<std::string, std::string> settlement_codes(Services& s, const std::string& company_id) {
  const Json settings = pos_settings_of(s, company_id);
  auto code_or = [&](const char* key, const char* fallback) {
    // A missing key, a non-string value and an empty string all lead to the fallback code.
    const Json& v = settings.contains(key) ? settings[key] : Json(nullptr);
    return v.is_string() && !v.get<std::string>().empty() ? v.get<std::string>() : std::string(fallback);
  };
  return {code_or("cash_account_id", ledger::codes::kCash), code_or("bank_account_id", ledger::codes::kBanks)};
}

// The business calendar follows Amman time, so the close day, the recount date and the future-date
// check all turn over at Amman's midnight rather than at UTC's.
std::string today_of(std::int64_t now) { return amman_date(now); }

// Posts the session's unposted receipts day by day up to `through`, and for a
// closed session whose difference is not booked the close posting (the
// closing day's receipts with the count difference). A refused day stays
// pending and is reported; the others still post.
DayPosting post_days(Db& db, const Json& session, const std::optional<std::string>& through,
                     const std::optional<std::string>& post_on, const std::string& user_id, std::int64_t now) {
  DayPosting out;
  const std::string sid = session["id"];
  const std::string company = session["company_id"];
  const bool closed = session["status"] == "closed";
  // close_posted keeps the count difference from being booked twice: once it is 1, later runs post
  // only leftover receipts, as ordinary days.
  const bool close_due = closed && i64(session["close_posted"]) == 0;
  const std::string close_day = closed ? session["close_day"].get<std::string>() : "";
  // An empty string means no upper bound; the query tests for it with (? = ''), which is why limit
  // is bound twice.
  const std::string limit = through.value_or("");
  // Only receipts with a null journal_entry_id are summed, so a repeated run picks up just what
  // earlier runs left. Dates compare as text, which works because year, month and day stand in
  // that order at fixed width.
  auto days = db.rows(
      "SELECT business_date, COUNT(*) AS n, SUM(total_fils) AS total, SUM(tax_fils) AS tax, SUM(card_fils) AS card, "
      "SUM(cliq_fils) AS cliq FROM pos_transactions WHERE session_id = ? AND journal_entry_id IS NULL "
      "AND (? = '' OR business_date <= ?) GROUP BY business_date ORDER BY business_date",
      {sid, limit, limit});
  // Records whether the closing day turned up among the pending days. If it did, its entry already
  // carried the difference or was refused, and the fallback after the loop must not try it again.
  bool close_seen = false;
  // Uses the count stored now, so a recount made before the close was posted is what gets booked.
  const std::int64_t diff = closed ? i64(session["actual_closing_fils"]) - i64(session["expected_closing_fils"]) : 0;
  // Posts one day. sums is null when the closing day has no pending receipts and only the count
  // difference remains to be booked. Receipts and the close flag are marked only after the ledger
  // has accepted the entry.
  auto post_one = [&](const std::string& day, const Json* sums, bool is_close) {
    Lines lines;
    if (sums) add_receipts(lines, session, i64((*sums)["total"]), i64((*sums)["tax"]), i64((*sums)["card"]), i64((*sums)["cliq"]));
    if (is_close) add_over_short(lines, session, diff);
    const std::int64_t receipts = sums ? i64((*sums)["n"]) : 0;
    const std::string kind = is_close ? "close" : "day";
    const std::string ref = session_ref(session) + "-" + day;
    std::string entry_id, posting_id;
    std::int64_t number = 0;
    // A closing day with no receipts and an exact count nets to nothing: no entry or posting row
    // is made, yet the steps below still set close_posted.
    if (!lines.empty()) {
      ledger::EntryDraft e;
      e.company_id = company;
      // post_on changes only the entry's date in the ledger. business_day and the reference keep
      // the day the receipts belong to.
      e.entry_date = post_on.value_or(day);
      e.description = (is_close ? "ملخص إغلاق فترة الكاشير #" : "ملخص يوم فترة الكاشير #") +
                      std::to_string(i64(session["session_number"])) + " — " + day;
      e.source_type = "pos_session";
      e.source_id = sid;
      e.source_ref = ref;
      e.created_by = user_id;
      e.lines = lines.drafts();
      auto posted = ledger::post_entry(db, e);
      if (!posted) {
        // Returning here leaves the receipts null and close_posted at 0, which is what makes the
        // next run try this day again.
        out.failed.push_back(failure_json(day, posted.error()));
        return;
      }
      entry_id = posted->id;
      number = posted->entry_number;
      posting_id = uuid_v4();
      // posting_id links this row with the receipts it covers; the receipts_count stored here is
      // the count from the grouped query. entry_number is stored as text, and session_ledger
      // parses it back.
      db.run("INSERT INTO pos_postings (id, company_id, session_id, kind, business_day, entry_date, receipts_count, "
             "source_ref, reconciled, journal_entry_id, entry_number, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 1, ?, ?, ?)",
             {posting_id, company, sid, kind, day, e.entry_date, receipts, ref, entry_id, std::to_string(number),
              iso_from_seconds(now)});
      out.posted.push_back(Json{{"posting_id", posting_id}, {"kind", kind}, {"business_day", day},
                                {"entry_date", e.entry_date}, {"receipts_count", receipts},
                                {"journal_entry_id", entry_id}, {"entry_number", number}});
    }
    // Receipts that net to nothing on every account need no entry: an empty id marks them settled.
    if (sums)
      db.run("UPDATE pos_transactions SET journal_entry_id = ?, posting_id = ? WHERE session_id = ? "
             "AND business_date = ? AND journal_entry_id IS NULL",
             {entry_id, posting_id.empty() ? DbValue(nullptr) : DbValue(posting_id), sid, day});
    // booked_difference_fils records what the ledger now holds, and recount later works from that
    // figure. It is written even when the difference is zero.
    if (is_close)
      db.run("UPDATE pos_sessions SET close_posted = 1, booked_difference_fils = ? WHERE id = ?", {diff, sid});
  };
  for (const Json& d : days) {
    const std::string day = d["business_date"];
    // The closing day's receipts and the count difference share one entry, so they are accepted or
    // refused together.
    const bool is_close = close_due && day == close_day;
    if (is_close) close_seen = true;
    post_one(day, &d, is_close);
  }
  // Covers a closing day without pending receipts. The bound applies here too: if close_day lies
  // after `through`, the difference stays due for a later run.
  if (close_due && !close_seen && (limit.empty() || close_day <= limit)) post_one(close_day, nullptr, true);
  return out;
}

// Counts by null journal_entry_id, the same test the posting runs use, so receipts settled with an
// empty id do not show up as pending.
Json pending_days(Db& db, const std::string& session_id) {
  Json days = Json::array();
  for (const Json& d : db.rows("SELECT business_date, COUNT(*) AS n FROM pos_transactions WHERE session_id = ? "
                               "AND journal_entry_id IS NULL GROUP BY business_date ORDER BY business_date",
                               {session_id}))
    days.push_back(Json{{"business_day", d["business_date"]}, {"pending", d["n"]}});
  return days;
}

// Sets the ledger status after a posting run.
void settle_status(Db& db, const std::string& session_id, const DayPosting& run) {
  // Read afresh because post_days may just have set close_posted; the caller's row would still
  // hold the old value.
  auto row = db.row("SELECT status, posting_mode, close_posted FROM pos_sessions WHERE id = ?", {session_id});
  if (!row) return;
  const bool closed = (*row)["status"] == "closed";
  // A refusal outranks everything else, even on an open session. The session has room for one
  // reason, so the first failure is kept; the full list goes back to the caller in the run.
  if (!run.failed.empty()) {
    db.run("UPDATE pos_sessions SET ledger_status = 'blocked', blocked_reason = ?, blocked_code = ? WHERE id = ?",
           {run.failed[0]["reason"].get<std::string>(), run.failed[0]["code"].get<std::string>(), session_id});
    return;
  }
  const bool pending = db.scalar_int("SELECT COUNT(*) FROM pos_transactions WHERE session_id = ? AND journal_entry_id IS NULL",
                                     {session_id}).value_or(0) > 0;
  // Receipt mode does not set close_posted, so an unposted close may only hold back sessions in
  // summary mode. Without this test a closed receipt session could not reach 'posted'.
  const bool summary = (*row)["posting_mode"] == "session";
  const bool close_due = summary && i64((*row)["close_posted"]) == 0;
  // A closed session with work left but no refusal, for instance after a run bounded by `through`,
  // also becomes 'blocked', with a null reason. An open one shows 'open' even while receipts wait.
  const char* status = !closed ? "open" : (pending || close_due) ? "blocked" : "posted";
  db.run("UPDATE pos_sessions SET ledger_status = ?, blocked_reason = NULL, blocked_code = NULL WHERE id = ?",
         {std::string(status), session_id});
}

// amount is the absolute value and the direction is carried by kind: -300 gives a shortage of 300,
// 0 gives "none" with a null account code.
Json over_short_json(const Json& session, std::int64_t diff, bool posted) {
  const char* kind = diff == 0 ? "none" : diff < 0 ? "shortage" : "overage";
  return Json{{"kind", kind},
              {"amount", dinars(std::llabs(diff))},
              {"account_code", diff == 0 ? Json(nullptr) : Json(diff < 0 ? session["shortage_code"] : session["overage_code"])},
              {"posted", posted}};
}

// Checks the form only: ten characters, hyphens at positions 4 and 7, digits elsewhere. That fixed
// form is what the text comparisons of dates depend on; whether the month and day exist is not
// tested.
bool valid_date(const std::string& d) {
  if (d.size() != 10 || d[4] != '-' || d[7] != '-') return false;
  for (std::size_t i = 0; i < d.size(); ++i)
    if (i != 4 && i != 7 && (d[i] < '0' || d[i] > '9')) return false;
  return true;
}

}  // namespace

// The company filter makes another company's session id look like a missing one, so callers answer
// not found for both.
std::optional<Json> session_row(Db& db, const std::string& company_id, const std::string& session_id) {
  return db.row(std::string("SELECT ") + kSessionColumns + " FROM pos_sessions WHERE company_id = ? AND id = ?",
                {company_id, session_id});
}

// Returns the most recently opened session if several match. Batch sessions do not appear, as
// batch_session_of creates them closed.
std::optional<Json> open_session_of(Db& db, const std::string& company_id, const std::string& user_id) {
  return db.row(std::string("SELECT ") + kSessionColumns +
                    " FROM pos_sessions WHERE company_id = ? AND user_id = ? AND status = 'open' "
                    "ORDER BY opened_at DESC LIMIT 1",
                {company_id, user_id});
}

Json session_json(const Json& row) {
  // Closing stores the expected amount, and from then on the stored figure is used. While it is
  // still null, the amount follows the running totals.
  const std::int64_t expected = row["expected_closing_fils"].is_number() ? i64(row["expected_closing_fils"]) : expected_of(row);
  // Both stay null until the drawer has been counted, so an uncounted session is not mistaken for
  // one counted at zero or with no difference.
  Json actual = nullptr, difference = nullptr;
  if (row["actual_closing_fils"].is_number()) {
    actual = dinars(i64(row["actual_closing_fils"]));
    difference = dinars(i64(row["actual_closing_fils"]) - expected);
  }
  return Json{{"id", row["id"]},
              {"session_number", row["session_number"]},
              {"opened_at", row["opened_at"]},
              {"closed_at", row["closed_at"]},
              {"expires_at", nullptr},
              {"status", row["status"]},
              {"cashier_name", row["cashier_name"]},
              {"terminal_name", row["terminal_name"]},
              {"warehouse_id", row["warehouse_id"]},
              {"opening_balance", dinars(i64(row["opening_fils"]))},
              {"total_sales", dinars(i64(row["sales_fils"]))},
              {"total_cash_in", dinars(i64(row["cash_in_fils"]))},
              {"total_card_in", dinars(i64(row["card_in_fils"]))},
              {"total_cliq_in", dinars(i64(row["cliq_in_fils"]))},
              {"total_tax", dinars(i64(row["tax_fils"]))},
              {"transaction_count", row["sale_count"]},
              {"total_refunds", dinars(i64(row["refunds_fils"]))},
              {"refund_count", row["refund_count"]},
              {"cash_refunds", dinars(i64(row["cash_refunds_fils"]))},
              {"refund_tax", dinars(i64(row["refund_tax_fils"]))},
              {"expected_closing_balance", dinars(expected)},
              {"actual_closing_balance", actual},
              {"difference", difference},
              {"notes", row["notes"]},
              {"posting_mode", row["posting_mode"]},
              {"kind", row["kind"]},
              {"ledger", Json{{"status", row["ledger_status"]}, {"blocked_reason", row["blocked_reason"]}}}};
}

// Works from the running totals, so it describes the drawer before a close. close_session computes
// its expected cash with the same expected_of.
Json close_preview(const Json& row) {
  return Json{{"mode", row["posting_mode"]},
              {"opening_balance", dinars(i64(row["opening_fils"]))},
              {"expected_cash", dinars(expected_of(row))},
              {"cash_sales", dinars(i64(row["cash_in_fils"]))},
              {"cash_refunds", dinars(i64(row["cash_refunds_fils"]))},
              {"total_refunds", dinars(i64(row["refunds_fils"]))}};
}

Json session_ledger(Db& db, const Json& row) {
  const std::string sid = row["id"];
  const bool closed = row["status"] == "closed";
  const std::int64_t expected = row["expected_closing_fils"].is_number() ? i64(row["expected_closing_fils"]) : expected_of(row);
  Json postings = Json::array();
  for (const Json& p : db.rows("SELECT id, kind, business_day, entry_date, receipts_count, source_ref, reconciled, "
                               "journal_entry_id, entry_number FROM pos_postings WHERE session_id = ? ORDER BY created_at, id",
                               {sid}))
    postings.push_back(Json{{"posting_id", p["id"]}, {"kind", p["kind"]}, {"business_day", p["business_day"]},
                            {"entry_date", p["entry_date"]}, {"receipts_count", p["receipts_count"]},
                            {"source_ref", p["source_ref"]}, {"reconciled", i64(p["reconciled"]) == 1},
                            {"journal_entry_id", p["journal_entry_id"]}, {"entry_number", std::stoll(p["entry_number"].get<std::string>())}});
  // Receipts without an entry are the pending days' own count; those posted one
  // by one are read from the index alone (a session may hold 100 000 receipts).
  const Json days = pending_days(db, sid);
  // Summed from the per-day counts so the total agrees with the days list in the same reply.
  std::int64_t without_entry = 0;
  for (const Json& d : days) without_entry += i64(d["pending"]);
  // Three conditions pick out receipts with their own entry: not null (no longer pending), not
  // empty (an entry exists) and no posting_id, which day summaries set.
  const std::int64_t separately =
      db.scalar_int("SELECT COUNT(*) FROM pos_transactions WHERE session_id = ? AND journal_entry_id IS NOT NULL "
                    "AND journal_entry_id <> '' AND posting_id IS NULL",
                    {sid})
          .value_or(0);
  // Tells a missing count from a count of zero; i64 would turn both into 0.
  const bool counted = row["actual_closing_fils"].is_number();
  const std::int64_t diff = counted ? i64(row["actual_closing_fils"]) - expected : 0;
  // The over/short flags in the reply need a closed summary session with a non-zero difference;
  // close_posted then decides between pending and booked. Receipt mode does not book the
  // difference automatically, so both flags stay false there.
  const bool summary = row["posting_mode"] == "session";
  return Json{{"mode", row["posting_mode"]},
              {"status", row["ledger_status"]},
              {"blocked_reason", row["blocked_reason"]},
              {"blocked_code", row["blocked_code"]},
              {"days", days},
              {"postings", postings},
              {"receipts_without_entry", without_entry},
              {"receipts_posted_separately", separately},
              {"expected_cash", dinars(expected)},
              {"counted_cash", counted ? Json(dinars(i64(row["actual_closing_fils"]))) : Json(nullptr)},
              {"difference", counted ? Json(dinars(diff)) : Json(nullptr)},
              {"cash_code", row["cash_code"]},
              {"bank_code", row["bank_code"]},
              {"shortage_account_code", row["shortage_code"]},
              {"overage_account_code", row["overage_code"]},
              {"over_short_pending", summary && closed && i64(row["close_posted"]) == 0 && diff != 0},
              {"over_short_booked", summary && closed && i64(row["close_posted"]) == 1 && diff != 0}};
}

// Refuses a second open session for the same user and company, then fixes everything later
// postings depend on: the number, the settlement accounts and the posting mode.
Result open_session(Services& s, const std::string& company_id, const std::string& user_id, const OpenRequest& r,
                    std::int64_t now) {
  Db& db = *s.db;
  if (open_session_of(db, company_id, user_id))
    return fail(make_problem(409, "session_already_open", "A till session is already open",
                             "لديك فترة مفتوحة بالفعل. أغلقها قبل فتح فترة جديدة."));
  // The caller supplies the id, and this check runs across all companies, not just this one.
  if (db.row("SELECT 1 FROM pos_sessions WHERE id = ?", {r.id})) return fail(id_in_use());
  // Numbers run per company over till sessions only, starting at 1. The batch session holds number
  // 0 and stays out of the sequence.
  const std::int64_t number =
      db.scalar_int("SELECT COALESCE(MAX(session_number), 0) + 1 FROM pos_sessions WHERE company_id = ? AND kind = 'till'", {company_id})
          .value_or(1);
  auto user = db.row("SELECT full_name, email FROM users WHERE id = ?", {user_id});
  std::string name = user ? (*user)["full_name"].get<std::string>() : "";
  // The name is copied into the session, so renaming the user later leaves old sessions as they
  // were. The email stands in for an empty full name.
  if (name.empty() && user) name = (*user)["email"];
  // The accounts the session settles to are fixed now, so later settings
  // changes never split one session's books across accounts.
  const auto [cash, bank] = settlement_codes(s, company_id);
  // Summary posting needs the sales and output-tax accounts; without them every receipt posts on its own.
  const bool summary = ledger::account_by_code(db, company_id, ledger::codes::kSales) &&
                       ledger::account_by_code(db, company_id, ledger::codes::kOutputVat);
  db.run("INSERT INTO pos_sessions (id, company_id, session_number, user_id, cashier_name, terminal_name, warehouse_id, "
         "opening_fils, status, opened_at, posting_mode, cash_code, bank_code, shortage_code, overage_code) "
         "VALUES (?, ?, ?, ?, ?, ?, ?, ?, 'open', ?, ?, ?, ?, ?, ?)",
         {r.id, company_id, number, user_id, name, r.terminal_name, db_opt(r.warehouse_id), r.opening_fils,
          iso_from_seconds(now), std::string(summary ? "session" : "receipt"), cash, bank,
          std::string(ledger::codes::kCashShortage), std::string(ledger::codes::kCashOverage)});
  // Read back so that the reply includes the columns the insert left to the table.
  return created(session_json(*session_row(db, company_id, r.id)));
}

// Finds or creates the company's one batch session, which takes receipts that belong to no till.
// It is created already closed, in receipt mode and with number 0, so each receipt posts on its
// own and there is no drawer to count.
std::string batch_session_of(Services& s, const std::string& company_id, const std::string& user_id, std::int64_t now) {
  Db& db = *s.db;
  const auto [cash, bank] = settlement_codes(s, company_id);
  if (auto row = db.row("SELECT id FROM pos_sessions WHERE company_id = ? AND kind = 'batch'", {company_id})) {
    // Unlike a till session, this one lives on indefinitely, so its accounts follow the current
    // settings at each call. Entries already posted keep the accounts they were made with.
    db.run("UPDATE pos_sessions SET cash_code = ?, bank_code = ? WHERE id = ?", {cash, bank, (*row)["id"].get<std::string>()});
    return (*row)["id"];
  }
  const std::string id = uuid_v4();
  db.run("INSERT INTO pos_sessions (id, company_id, session_number, user_id, cashier_name, terminal_name, opening_fils, "
         "status, opened_at, closed_at, posting_mode, ledger_status, kind, cash_code, bank_code, shortage_code, overage_code) "
         "VALUES (?, ?, 0, ?, 'دفعة مجمّعة', 'دفعة مجمّعة', 0, 'closed', ?, ?, 'receipt', 'posted', 'batch', ?, ?, ?, ?)",
         {id, company_id, user_id, iso_from_seconds(now), iso_from_seconds(now), cash, bank,
          std::string(ledger::codes::kCashShortage), std::string(ledger::codes::kCashOverage)});
  return id;
}

namespace {

// One receipt's own entry ("receipt" mode and batch receipts). Nothing to post
// when it nets to nothing on every account; then it is marked settled.
std::optional<ledger::LedgerError> post_receipt(Db& db, const Json& session, const Json& t, const std::string& user_id) {
  Lines lines;
  add_receipts(lines, session, i64(t["total_fils"]), i64(t["tax_fils"]), i64(t["card_fils"]), i64(t["cliq_fils"]));
  // Checked before building the entry. The empty id takes the receipt out of the pending queries,
  // which look for null, so later runs do not pick it up again.
  if (lines.empty()) {
    db.run("UPDATE pos_transactions SET journal_entry_id = '' WHERE id = ?", {t["id"].get<std::string>()});
    return std::nullopt;
  }
  // Selects only the wording and the source type. Debit and credit sides come from the sign of the
  // stored amounts.
  const bool sale = t["transaction_type"] == "sale";
  ledger::EntryDraft e;
  e.company_id = t["company_id"];
  e.entry_date = t["business_date"];
  e.description = std::string(sale ? "إيصال بيع " : "مرتجع ") + t["receipt_number"].get<std::string>();
  e.source_type = sale ? "pos_sale" : "pos_refund";
  e.source_id = t["id"].get<std::string>();
  e.source_ref = t["receipt_number"];
  e.created_by = user_id;
  e.lines = lines.drafts();
  auto posted = ledger::post_entry(db, e);
  if (!posted) return posted.error();
  // posting_id stays null here; session_ledger uses that to tell these receipts from those covered
  // by a day summary. On a refusal this update is not reached and the receipt stays pending.
  db.run("UPDATE pos_transactions SET journal_entry_id = ? WHERE id = ?", {posted->id, t["id"].get<std::string>()});
  return std::nullopt;
}

// Must include every column post_receipt reads, since both of its callers load receipts through
// this list.
constexpr const char* kReceiptColumns =
    "id, company_id, session_id, transaction_type, receipt_number, total_fils, tax_fils, card_fils, cliq_fils, "
    "business_date";

// Used for a refusal at recording time, when no DayPosting exists. A later run through
// settle_status clears or replaces the reason.
void mark_blocked(Db& db, const std::string& session_id, const ledger::LedgerError& e) {
  db.run("UPDATE pos_sessions SET ledger_status = 'blocked', blocked_reason = ?, blocked_code = ? WHERE id = ?",
         {e.message_ar, e.code, session_id});
}

// Receipt mode: each pending receipt up to `through` posts on its own (dated
// `post_on` when given); the refused ones stay pending and are reported per day.
DayPosting post_receipts(Db& db, const Json& session, const std::optional<std::string>& through,
                         const std::optional<std::string>& post_on, const std::string& user_id) {
  DayPosting out;
  const std::string limit = through.value_or("");
  // Limits the report to the first refusal of each business day; further receipts refused on that
  // day remain pending but add no entry to the list.
  std::map<std::string, bool> failed_day;
  for (Json t : db.rows(std::string("SELECT ") + kReceiptColumns +
                            " FROM pos_transactions WHERE session_id = ? AND journal_entry_id IS NULL "
                            "AND (? = '' OR business_date <= ?) ORDER BY seq",
                        {session["id"].get<std::string>(), limit, limit})) {
    // Saved before post_on replaces business_date, so failures and results are reported under the
    // receipt's real day. Only the in-memory copy changes; the stored receipt keeps its date.
    const std::string day = t["business_date"];
    if (post_on) t["business_date"] = *post_on;
    if (auto e = post_receipt(db, session, t, user_id)) {
      if (!failed_day[day]) out.failed.push_back(failure_json(day, *e));
      failed_day[day] = true;
      continue;
    }
    // post_receipt returns only an error, so the new id is read back. For a receipt that netted to
    // nothing the id is the empty string, and it is still listed.
    auto posted = db.row("SELECT journal_entry_id FROM pos_transactions WHERE id = ?", {t["id"].get<std::string>()});
    out.posted.push_back(Json{{"posting_id", nullptr}, {"kind", "receipt"}, {"business_day", day},
                              {"entry_date", t["business_date"]}, {"receipts_count", 1},
                              {"journal_entry_id", (*posted)["journal_entry_id"]}, {"entry_number", nullptr}});
  }
  return out;
}

}  // namespace

// Call once for each stored receipt: the session totals are raised by increments, so a second call
// would count it twice. An unknown receipt returns no error and changes nothing.
std::optional<ledger::LedgerError> on_transaction_recorded(Db& db, const std::string& company_id,
                                                           const std::string& txn_id, const std::string& user_id) {
  auto t = db.row(std::string("SELECT ") + kReceiptColumns + " FROM pos_transactions WHERE company_id = ? AND id = ?",
                  {company_id, txn_id});
  if (!t) return std::nullopt;
  const std::int64_t total = i64((*t)["total_fils"]), tax = i64((*t)["tax_fils"]);
  const std::int64_t card = i64((*t)["card_fils"]), cliq = i64((*t)["cliq_fils"]);
  const std::string sid = (*t)["session_id"];
  // Refund amounts arrive negative and are negated into positive totals. A cash refund of -1160
  // with -160 tax adds 1160 to refunds and cash refunds and 160 to refund tax, while the sales
  // totals stay untouched.
  if ((*t)["transaction_type"] == "sale")
    db.run("UPDATE pos_sessions SET sales_fils = sales_fils + ?, cash_in_fils = cash_in_fils + ?, card_in_fils = "
           "card_in_fils + ?, cliq_in_fils = cliq_in_fils + ?, tax_fils = tax_fils + ?, sale_count = sale_count + 1 "
           "WHERE id = ?",
           {total, total - card - cliq, card, cliq, tax, sid});
  else
    db.run("UPDATE pos_sessions SET refunds_fils = refunds_fils + ?, cash_refunds_fils = cash_refunds_fils + ?, "
           "refund_tax_fils = refund_tax_fils + ?, refund_count = refund_count + 1 WHERE id = ?",
           {-total, -(total - card - cliq), -tax, sid});
  // Loads only what post_receipt and its helpers need from the session: the two settlement codes.
  // A helper that reads a further session column needs it added here.
  auto session = db.row("SELECT id, posting_mode, session_number, cash_code, bank_code FROM pos_sessions WHERE id = ?", {sid});
  // In summary mode the work ends with the totals; the receipt keeps its null journal_entry_id
  // until post_days takes up its day.
  if (!session || (*session)["posting_mode"] != "receipt") return std::nullopt;
  auto refused = post_receipt(db, *session, *t, user_id);
  // The receipt stands; its entry waits as a pending day until it can post.
  if (refused) mark_blocked(db, sid, *refused);
  return refused;
}

// Closes the drawer against a count, then posts what is pending. A refused entry does not undo the
// close: the reply is still a success and reports the failure under posting.
Result close_session(Db& db, const std::string& company_id, const std::string& user_id, const CloseRequest& r,
                     std::int64_t now) {
  auto row = session_row(db, company_id, r.session_id);
  if (!row) return fail(not_found());
  if ((*row)["status"] != "open") return fail(session_not_open());
  // Someone else's session can be closed only with the manager flag, and the reply then sets
  // closed_by_manager.
  const bool own = (*row)["user_id"] == user_id;
  if (!own && !r.manager) return fail(forbidden());
  // Fixed at this moment and stored. Later recounts compare against this figure, not against
  // totals recomputed afterwards.
  const std::int64_t expected = expected_of(*row);
  const std::int64_t diff = r.counted_fils - expected;
  // Has to come before posting: post_days takes the closed status, close_day and both closing
  // amounts from the row. 'closing' is a passing value that settle_status replaces below.
  db.run("UPDATE pos_sessions SET status = 'closed', closed_at = ?, close_day = ?, actual_closing_fils = ?, "
         "expected_closing_fils = ?, notes = ?, closed_by = ?, ledger_status = 'closing' WHERE id = ?",
         {iso_from_seconds(now), today_of(now), r.counted_fils, expected, r.notes, user_id, r.session_id});
  Json posting;
  const bool summary = (*row)["posting_mode"] == "session";
  if (summary) {
    // row was read before the update and still says open; passing it on would post the receipts
    // without the count difference.
    auto closed = session_row(db, company_id, r.session_id);
    DayPosting run = post_days(db, *closed, std::nullopt, std::nullopt, user_id, now);
    settle_status(db, r.session_id, run);
    auto after = session_row(db, company_id, r.session_id);
    // Stays 0 when the closing day's entry was refused, so the reply reports the difference as not
    // yet booked.
    const bool booked = i64((*after)["close_posted"]) == 1;
    posting = Json{{"status", (*after)["ledger_status"]},
                   {"entries", run.posted},
                   {"failed", run.failed},
                   {"pending_days", pending_days(db, r.session_id)},
                   {"blocked_reason", (*after)["blocked_reason"]},
                   {"blocked_code", (*after)["blocked_code"]},
                   {"over_short", over_short_json(*row, diff, booked)}};
  } else {
    // Each receipt carries its own entry; a refused one is retried now. The
    // count difference is not booked automatically in this mode.
    auto closed = session_row(db, company_id, r.session_id);
    DayPosting run = post_receipts(db, *closed, std::nullopt, std::nullopt, user_id);
    settle_status(db, r.session_id, run);
    auto after = session_row(db, company_id, r.session_id);
    // entries is left empty in this mode even if the retry posted some receipts; failed and
    // pending_days show what remains.
    posting = Json{{"status", (*after)["ledger_status"]},
                   {"entries", Json::array()},
                   {"failed", run.failed},
                   {"pending_days", pending_days(db, r.session_id)},
                   {"blocked_reason", (*after)["blocked_reason"]},
                   {"blocked_code", (*after)["blocked_code"]},
                   {"over_short", over_short_json(*row, diff, false)}};
  }
  return ok(Json{{"posting", posting},
                 {"closed_by_manager", !own},
                 {"expected_closing_balance", dinars(expected)},
                 {"actual_closing_balance", dinars(r.counted_fils)},
                 {"difference", dinars(diff)},
                 {"session", session_json(*session_row(db, company_id, r.session_id))}});
}

// Retries what is still pending, up to an optional day and under an optional entry date. Repeating
// it is harmless to settled receipts, because the runs select only those with a null
// journal_entry_id.
Result post_pending(Db& db, const std::string& company_id, const std::string& user_id, const PostPendingRequest& r,
                    std::int64_t now) {
  auto row = session_row(db, company_id, r.session_id);
  if (!row) return fail(not_found());
  const std::string today = today_of(now);
  // Created up front so that errors in both fields are collected and returned together; it is sent
  // only if at least one field was added.
  Problem bad = invalid_body(Json::array());
  if (r.through && !valid_date(*r.through)) bad.field("through", "تاريخ غير صالح");
  if (r.post_on && !valid_date(*r.post_on)) bad.field("post_on", "تاريخ غير صالح");
  else if (r.post_on && *r.post_on > today) bad.field("post_on", "لا يقبل تاريخاً في المستقبل");
  if (!bad.fields.empty()) return fail(bad);
  std::optional<std::string> through = r.through;
  // Today's sales of an open session wait for its close.
  if ((*row)["status"] == "open") {
    // Today can still gain receipts while the session is open, and each later run would add
    // another summary for the same day.
    const std::string yesterday = amman_date(now - 86400);
    // Applies to a missing bound as well: no `through`, today or a later day all become yesterday,
    // while an earlier day is kept.
    if (!through || *through > yesterday) through = yesterday;
  }
  // The mode stored on the session decides, not the current settings, so a session keeps one way
  // of posting from opening to end.
  DayPosting run = (*row)["posting_mode"] == "session" ? post_days(db, *row, through, r.post_on, user_id, now)
                                                        : post_receipts(db, *row, through, r.post_on, user_id);
  settle_status(db, r.session_id, run);
  return ok(Json{{"entries", run.posted},
                 {"failed", run.failed},
                 {"pending_days", pending_days(db, r.session_id)},
                 {"already_saved", false}});
}

// Corrects the count of a closed summary session. If the close is already booked, the change goes
// into an entry of its own and the earlier entry stays as it was.
Result recount(Db& db, const std::string& company_id, const std::string& user_id, const RecountRequest& r,
               std::int64_t now) {
  auto row = session_row(db, company_id, r.session_id);
  if (!row) return fail(not_found());
  if ((*row)["status"] != "closed")
    return fail(make_problem(409, "session_open", "Only a closed session is recounted", "الجرد التصحيحي لفترة مغلقة فقط."));
  if ((*row)["posting_mode"] != "session") return fail(not_summary_mode());
  const std::int64_t expected = i64((*row)["expected_closing_fils"]);
  // Taken from the row as it was before the update below. It is reported to the caller only; the
  // entry is worked out from booked_difference_fils.
  const std::int64_t previous = i64((*row)["actual_closing_fils"]) - expected;
  const std::int64_t next = r.counted_fils - expected;
  const std::string note = (*row)["notes"].get<std::string>();
  // The reason is added on a new line after existing notes, so repeated recounts build up a
  // history.
  db.run("UPDATE pos_sessions SET actual_closing_fils = ?, notes = ? WHERE id = ?",
         {r.counted_fils, note.empty() ? "جرد تصحيحي: " + r.reason : note + "\nجرد تصحيحي: " + r.reason, r.session_id});
  Json entry = nullptr;
  bool pending = false;
  if (i64((*row)["close_posted"]) == 0) {
    // The close summary is not posted yet: it will carry the new count.
    pending = true;
  } else if (const std::int64_t booked = i64((*row)["booked_difference_fils"]); next != booked) {
    // Reached only if the new difference departs from the booked one. An equal one posts nothing,
    // and the reply has a null entry with pending false.
    Lines lines;
    add_recount(lines, *row, booked, next);
    ledger::EntryDraft e;
    e.company_id = company_id;
    // Dated on the day of the recount, not the closing day.
    e.entry_date = today_of(now);
    e.description = "جرد تصحيحي لفترة الكاشير #" + std::to_string(i64((*row)["session_number"])) + " — " + r.reason;
    e.source_type = "pos_session";
    e.source_id = r.session_id;
    e.source_ref = session_ref(*row) + "-R";
    e.created_by = user_id;
    e.lines = lines.drafts();
    auto posted = ledger::post_entry(db, e);
    if (!posted) {
      Problem p = make_problem(409, posted.error().code, "The recount could not be booked", posted.error().message_ar);
      return fail(p.with("blocked_code", posted.error().code));
    }
    const std::string posting_id = uuid_v4();
    // A recount covers no receipts, so receipts_count is 0 and business_day is the entry date.
    db.run("INSERT INTO pos_postings (id, company_id, session_id, kind, business_day, entry_date, receipts_count, "
           "source_ref, reconciled, journal_entry_id, entry_number, created_at) VALUES (?, ?, ?, 'recount', ?, ?, 0, ?, 1, ?, ?, ?)",
           {posting_id, company_id, r.session_id, e.entry_date, e.entry_date, e.source_ref, posted->id,
            std::to_string(posted->entry_number), iso_from_seconds(now)});
    // Moves the base for the next recount. After -500 is corrected to -200, a further recount to 0
    // books only the remaining 200; without this step it would start from -500 again.
    db.run("UPDATE pos_sessions SET booked_difference_fils = ? WHERE id = ?", {next, r.session_id});
    entry = Json{{"journal_entry_id", posted->id}, {"entry_number", posted->entry_number}};
  }
  return ok(Json{{"actual_closing_balance", dinars(r.counted_fils)},
                 {"difference", dinars(next)},
                 {"previous_difference", dinars(previous)},
                 {"entry", entry},
                 {"pending", pending},
                 {"already_saved", false}});
}

// The order matters: a viewer is refused before has_pos_manage is looked at, so that permission
// does not lift the role.
bool may_post_pending(const std::string& role, bool has_pos_manage) {
  if (role == "super_admin") return true;
  if (role == "viewer") return false;
  return role == "owner" || role == "admin" || role == "accountant" || has_pos_manage;
}

// Stricter than may_post_pending: an accountant needs has_pos_manage here, since a recount changes
// the counted cash and not just the posting of existing receipts.
bool may_recount(const std::string& role, bool has_pos_manage) {
  if (role == "super_admin") return true;
  if (role == "viewer") return false;
  return role == "owner" || role == "admin" || has_pos_manage;
}

}  // namespace kestrim::server::pos

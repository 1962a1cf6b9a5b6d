/*
 * Keeps a company's cheques, receipt vouchers, cash and bank accounts and the transfers between
 * them in step with the ledger. Each write checks the permission, reads and validates the body,
 * then changes rows and posts the ledger entry inside one transaction, so a refusal leaves neither
 * behind. Creating requests and cheque actions also run under an idempotency key, which lets a
 * client resend them. Cheques move through state tables, and the state decides which entry is
 * posted and how the allocated invoices change. Amounts arrive and leave as dinars but are stored,
 * compared and added as whole fils.
 */
#include "treasury/cheques.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>

#include "core/clock.h"
#include "core/crypto.h"
#include "core/money.h"
#include "http/body.h"
#include "http/http_app.h"
#include "ledger/accounts.h"
#include "ledger/ledger.h"

namespace kestrim::server {

namespace {

// Reads a JSON value as text, with "" for null or another type. Nullable columns rely on this: a
// cheque with no `deposit_account_id` reads as "" instead of throwing.
std::string str(const Json& v) { return v.is_string() ? v.get<std::string>() : std::string(); }
// Numeric twin of `str`: null and non-numbers read as 0, so a SUM over no rows or a NULL column
// adds nothing.
std::int64_t i64(const Json& v) { return v.is_number() ? v.get<std::int64_t>() : 0; }

// A 409 answer, used where the request is well formed but the stored state does not allow it, or
// asks for a confirmation first. Clients tell the cases apart by `code`.
Problem conflict(const std::string& code, const std::string& detail) { return make_problem(409, code, "Conflict", detail); }

// Builds a validation answer for one field found after the `BodyReader` has finished, so checks
// that need the database or a second field report in the same form. `path` uses the body's own
// spelling, for example "allocations[2].amount", so the form can mark the right input.
Problem field_problem(const std::string& path, const std::string& message) {
  Problem p = invalid_body(Json::array());
  p.field(path, message);
  p.detail_ar = message;
  return p;
}

// Turns a ledger refusal into an HTTP problem. A locked period is tied to the date input, since
// another date may cure it; `field` names that input because bodies call it "date" or
// "payment_date". Other refusals carry no field, and fall back to a general text when the ledger
// gave none.
Problem posting_problem(const ledger::LedgerError& e, const std::string& field = "date") {
  if (e.code == ledger::errors::kPeriodLocked) {
    Problem p = make_problem(422, "period_locked", "Period locked", e.message_ar);
    p.field(field, e.message_ar);
    return p;
  }
  return make_problem(422, "posting_refused", "Posting refused", e.message_ar.empty() ? "تعذّر ترحيل القيد" : e.message_ar);
}

// Account 1170, where a received cheque's amount waits: debited on receipt and on re-presentation,
// credited when the cheque clears, bounces or is cancelled in hand.
const char* kChequesAccount = ledger::codes::kChequesUnderCollection;
// Account 2130, the mirror for issued cheques: credited on issue and on re-presentation, debited
// when the bank pays, the cheque bounces or an outstanding one is cancelled.
const char* kIssuedAccount = ledger::codes::kIssuedChequesPayable;

// A treasury account: active, not a header, under cash 1110 or banks 1120.
std::optional<ledger::Account> treasury_account(Services& s, const std::string& company_id, const std::string& id,
                                                bool bank_only) {
  // Looked up by id within the company, so an id from another company finds nothing. The kind then
  // comes from the code, not from a `treasury_accounts` row, which lets an unregistered account
  // pass too.
  auto a = ledger::account_by_id(*s.db, company_id, id);
  if (!a || !a->is_active || a->is_header) return std::nullopt;
  const bool bank = a->code.starts_with("112");
  const bool cash = a->code.starts_with("111");
  // With `bank_only` a cash box is refused, which the cheque code needs because a cheque is
  // deposited in or drawn on a bank. For example "1110-2" passes with false and gives nullopt with
  // true, while "1120-1" passes both ways.
  if (bank_only ? !bank : !(bank || cash)) return std::nullopt;
  return a;
}

// The settlement status of an issued invoice after its paid amount changed.
void settle_invoice(Services& s, const std::string& invoice_id, std::int64_t paid_delta, std::int64_t pending_delta) {
  // Both deltas may be negative, as when a bounce takes back what the receipt had settled. A
  // cheque counts as paid from the day it is received, and `pending_cheque_fils` tells how much of
  // that still depends on the bank.
  s.db->run("UPDATE invoices SET paid_fils = paid_fils + ?, pending_cheque_fils = pending_cheque_fils + ?, "
            "version = version + 1, updated_at = ? WHERE id = ?",
            {paid_delta, pending_delta, iso_now(), invoice_id});
  // A second statement, because the CASE has to see the new `paid_fils`; inside one UPDATE the
  // expressions would read the old values. With a total of 10000 fils, 4000 paid gives
  // 'partially_paid', and taking the 4000 back gives 'sent' if `sent_at` is set, otherwise
  // 'issued'. Invoices in another status, such as a draft, keep it.
  s.db->run("UPDATE invoices SET status = CASE "
            "WHEN total_fils - credited_fils - paid_fils <= 0 THEN 'paid' "
            "WHEN paid_fils > 0 THEN 'partially_paid' "
            "WHEN sent_at IS NOT NULL THEN 'sent' ELSE 'issued' END "
            "WHERE id = ? AND status IN ('issued', 'sent', 'partially_paid', 'paid')",
            {invoice_id});
}

// Appends one step to a cheque's history. `date` is the business date the user gave, while
// `created_at` records when the row was written, so the two may differ.
void add_event(Services& s, const std::string& cheque_id, const std::string& action, const std::string& date,
               const std::optional<std::string>& note) {
  // The next number within this cheque, starting at 1. Reading the maximum and inserting are two
  // statements, so this must run inside the caller's transaction, where no other writer can take
  // the same number in between.
  const std::int64_t seq =
      s.db->scalar_int("SELECT COALESCE(MAX(seq), 0) + 1 FROM cheque_events WHERE cheque_id = ?", {cheque_id}).value_or(1);
  // The event belongs to the same transaction as the status change it describes; if that is
  // refused, no history line remains.
  s.db->run("INSERT INTO cheque_events (id, cheque_id, seq, action, event_date, note, created_at) VALUES (?, ?, ?, ?, ?, ?, ?)",
            {uuid_v4(), cheque_id, seq, action, date, db_opt(note), iso_now()});
}

// Posts the entry of a state change of a cheque.
ledger::LedgerResult<ledger::PostedEntry> post(Services& s, const Json& c, const std::string& date, const std::string& what,
                                               std::vector<ledger::LineDraft> lines, const std::string& who) {
  // The caller supplies the lines, which must balance; this adds what ties the entry to the
  // cheque. `c` has to be a full row of `cheques`, as the company, id, number and direction are
  // read from it. One cheque gathers several entries under the same `source_id`: receipt, bounce
  // and re-presentation each add their own.
  ledger::EntryDraft e;
  e.company_id = str(c["company_id"]);
  e.entry_date = date;
  e.source_type = "cheque";
  e.source_id = str(c["id"]);
  e.source_ref = "CHQ " + str(c["cheque_number"]);
  // The stored direction picks the label, so received and issued cheques can share source type
  // "cheque" and still read differently in the journal.
  e.source_label_ar = str(c["direction"]) == "out" ? "شيك صادر" : "شيك وارد";
  e.description = what + " — الشيك " + str(c["cheque_number"]);
  e.created_by = who;
  e.lines = std::move(lines);
  return ledger::post_entry(*s.db, e);
}

// Two-line form for the usual case, one debit against one credit of the same amount; it hands over
// to the overload that takes a list. A bounce with a bank charge needs four lines and calls that
// one directly.
ledger::LedgerResult<ledger::PostedEntry> post(Services& s, const Json& c, const std::string& date, const std::string& what,
                                               ledger::LineDraft debit, ledger::LineDraft credit, const std::string& who) {
  std::vector<ledger::LineDraft> lines;
  lines.push_back(std::move(debit));
  lines.push_back(std::move(credit));
  return post(s, c, date, what, std::move(lines), who);
}

// "−1,234.500": fils as the UI writes dinars.
std::string money_text(std::int64_t f) {
  // The sign is taken off first and put back at the end, so division and remainder work on a
  // positive number: -50 gives "0" and ".050", shown as "−0.050" and not as "-0.-50".
  const std::int64_t a = f < 0 ? -f : f;
  std::string whole = std::to_string(a / 1000);
  // Separators go in from the right so earlier insertions do not shift the positions still to
  // come. For 1234567 dinars the length is 7: a comma at 4 gives "1234,567", then one at 1 gives
  // "1,234,567". Up to three digits the loop does not run.
  for (int i = static_cast<int>(whole.size()) - 3; i > 0; i -= 3) whole.insert(static_cast<std::size_t>(i), ",");
  char frac[8];
  std::snprintf(frac, sizeof frac, ".%03lld", static_cast<long long>(a % 1000));
  return (f < 0 ? "\u2212" : "") + whole + frac;
}

// After the posting, inside its transaction: a cash box or bank account taken
// below zero refuses the request (rolled back) until it is sent again with
// `confirm_negative` true, which the UI asks the user for.
std::optional<Problem> negative_refusal(Services& s, const std::string& company_id, const ledger::Account& account, bool confirmed) {
  if (confirmed) return std::nullopt;
  // The balance is read on the writing connection inside the transaction, so it includes the entry
  // just posted. Calling this before `post_entry` would test the old balance and let the overdraft
  // through unasked.
  const std::int64_t after = ledger::account_balance(*s.db, company_id, account.id);
  if (after >= 0) return std::nullopt;
  Problem p = conflict("confirm_negative", "سيصبح رصيد «" + account.name_ar + "» سالباً (" + money_text(after) +
                                               " د.أ) بعد هذه العملية.");
  // The account and the resulting balance travel as data next to the text, so the client need not
  // parse the Arabic sentence.
  p.with("account_id", account.id).with("balance_after", dinars(after));
  return p;
}

// Whole fils of an optional non-negative amount with at most three decimals, or the field's problem.
std::optional<std::int64_t> fee_fils(BodyReader& r, const char* field) {
  // An absent amount means no fee and gives 0, whereas nullopt means an error has been recorded in
  // `r`. Callers may therefore dereference the result once `r.finish()` has passed.
  auto v = r.number(field, false);
  if (!v) return 0;
  // The amount in fils must be a whole number, with 1e-6 of room for binary fractions: 1.005 gives
  // about 1005 and passes, 1.2345 gives 1234.5, which is 0.5 away, and is refused. Without this
  // check the conversion would change the user's amount silently.
  if (*v < 0 || std::abs(*v * 1000 - std::round(*v * 1000)) > 1e-6) {
    r.error(field, "المبلغ بثلاث منازل عشرية على الأكثر ولا يكون سالباً");
    return std::nullopt;
  }
  return fils(*v);
}

// The receivables line (1130) of a cheque, on either side. The customer goes on the line so that
// the customer's own balance moves together with the control account.
ledger::LineDraft customer_line(bool debit, const Json& c, std::int64_t amount) {
  auto l = debit ? ledger::debit_code(ledger::codes::kReceivables, amount) : ledger::credit_code(ledger::codes::kReceivables, amount);
  if (c["customer_id"].is_string()) l.with_customer(str(c["customer_id"]));
  return l;
}

// What this cheque settled on each invoice, as stored after capping and not as requested. Later
// actions undo or repeat exactly these amounts; the fixed order keeps answers stable between
// reads.
std::vector<std::pair<std::string, std::int64_t>> allocations_of(Services& s, const std::string& id) {
  std::vector<std::pair<std::string, std::int64_t>> out;
  for (const Json& a : s.db->rows("SELECT invoice_id, amount_fils FROM cheque_allocations WHERE cheque_id = ? ORDER BY invoice_id", {id}))
    out.emplace_back(str(a["invoice_id"]), i64(a["amount_fils"]));
  return out;
}

// The API form of a `cheques` row. Allocations are read with a query of their own, so the answer
// shows what is stored at the time of the call even if `r` was read earlier; the other values come
// from `r` as passed. Lists leave out the events, which saves one more query per row.
Json cheque_json(Services& s, const Json& r, bool with_events) {
  Json out{{"id", r["id"]},
           {"direction", r["direction"]},
           {"status", r["status"]},
           {"cheque_number", r["cheque_number"]},
           {"party_name", r["party_name"]},
           {"drawer_name", r["drawer_name"]},
           {"drawee_bank", r["drawee_bank"]},
           {"drawee_branch", nullptr},
           {"issue_date", r["issue_date"]},
           {"due_date", r["due_date"]},
           {"amount", dinars(i64(r["amount_fils"]))},
           {"customer_id", r["customer_id"]},
           {"supplier_id", r.contains("supplier_id") ? r["supplier_id"] : Json(nullptr)},
           {"purchase_invoice_id", r.contains("purchase_invoice_id") ? r["purchase_invoice_id"] : Json(nullptr)},
           {"our_account_id", r["deposit_account_id"]},
           {"counter_account_code", str(r["direction"]) == "out" ? kIssuedAccount : kChequesAccount},
           {"receipt_voucher_id", nullptr},
           {"deposited_at", r["deposited_at"]},
           {"cleared_at", r["cleared_at"]},
           {"last_return_reason", r["last_return_reason"]},
           {"return_count", r["return_count"]},
           {"notes", r["notes"]},
           {"version", r["version"]}};
  Json allocations = Json::array();
  for (const auto& [invoice, amount] : allocations_of(s, str(r["id"])))
    allocations.push_back(Json{{"invoice_id", invoice}, {"amount", dinars(amount)}});
  out["allocations"] = std::move(allocations);
  if (with_events) {
    Json events = Json::array();
    for (const Json& e : s.db->rows("SELECT id, seq, action, event_date, note FROM cheque_events WHERE cheque_id = ? ORDER BY seq DESC",
                                    {str(r["id"])}))
      events.push_back(e);
    out["events"] = std::move(events);
  }
  return out;
}

// The company is part of the lookup, so a cheque id of another company looks the same as an
// unknown one. Callers turn nullopt into a not-found answer.
std::optional<Json> cheque_row(Services& s, const std::string& company_id, const std::string& id) {
  return s.db->row("SELECT * FROM cheques WHERE company_id = ? AND id = ?", {company_id, id});
}

// Accepts exactly YYYY-MM-DD with a day that exists. The fixed width matters beyond this function:
// dates are compared as strings here and in SQL, and that matches calendar order only when each
// part is zero-padded.
bool date_text(const std::string& d) {
  // The length test comes first because the checks after it index up to position 9.
  if (d.size() != 10 || d[4] != '-' || d[7] != '-') return false;
  for (int i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (d[i] < '0' || d[i] > '9') return false;
  // `stoi` cannot throw here, as the loop above has proved that these positions hold digits.
  const int y = std::stoi(d.substr(0, 4)), m = std::stoi(d.substr(5, 2)), day = std::stoi(d.substr(8, 2));
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m < 1 || m > 12 || day < 1) return false;
  // Gregorian rule: 2024-02-29 passes since 28 + 1 allows day 29, while 1900-02-29 fails because
  // 1900 divides by 100 but not by 400.
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return day <= days[m - 1] + (m == 2 && leap ? 1 : 0);
}

// A missing date counts as invalid, so callers with an optional date must fill in the default or
// skip the call. After nullopt comes back, the optional may be dereferenced.
std::optional<Problem> valid_date_field(const std::string& field, const std::optional<std::string>& date, bool not_future) {
  if (!date || !date_text(*date)) return field_problem(field, "التاريخ غير صالح");
  // A plain string comparison is enough once `date_text` has fixed the format. Today itself is
  // allowed.
  if (not_future && *date > ledger::today()) return field_problem(field, "التاريخ لا يكون في المستقبل");
  return std::nullopt;
}

// The API form of a `receipts` row. The stored number is a bare integer and gets its "RV-" prefix
// here; `list_receipts` takes the prefix off again when searching.
Json receipt_json(const Json& r) {
  return Json{{"id", r["id"]},
              {"receipt_number", "RV-" + std::to_string(i64(r["receipt_number"]))},
              {"customer_id", r["customer_id"]},
              {"customer_name", r["customer_name"]},
              {"invoice_id", r["invoice_id"]},
              {"amount", dinars(i64(r["amount_fils"]))},
              {"payment_date", r["payment_date"]},
              {"method", r["method"]},
              {"cash_account_id", r["account_id"]},
              {"reference", r["reference"]},
              {"notes", r["notes"]},
              {"status", r["status"]},
              {"cancel_reason", r["cancel_reason"]},
              {"entry_id", r["entry_id"]}};
}

// The entry of a receipt voucher: Dr the cash box or bank / Cr 1130 with the customer.
ledger::LedgerResult<ledger::PostedEntry> post_receipt_entry(Services& s, const std::string& company_id, const std::string& id,
                                                             std::int64_t number, const std::string& date,
                                                             const std::string& account_id, std::int64_t f,
                                                             const std::string& customer_id, const std::string& customer_name,
                                                             const std::string& invoice_ref, const std::string& who) {
  // Used for a new receipt and for the replacement entry of an edited one; the edit passes the old
  // id and number, so both entries belong to the same voucher.
  ledger::EntryDraft e;
  e.company_id = company_id;
  e.entry_date = date;
  e.source_type = "receipt";
  e.source_id = id;
  e.source_ref = "RV-" + std::to_string(number);
  e.source_label_ar = "سند قبض";
  // An empty `invoice_ref` means the money is not tied to an invoice and the text calls it an
  // advance. The ledger lines are the same either way, since both reduce what the customer owes.
  e.description = "سند قبض من " + customer_name + (invoice_ref.empty() ? " — دفعة مقدّمة" : " عن الفاتورة " + invoice_ref);
  e.created_by = who;
  ledger::LineDraft credit = ledger::credit_code(ledger::codes::kReceivables, f);
  credit.with_customer(customer_id);
  e.lines = {ledger::debit_account(account_id, f), std::move(credit)};
  return ledger::post_entry(*s.db, e);
}

}  // namespace

// The states of a received cheque. A pair missing from the table is refused, so 'cleared' and
// 'cancelled' are final because no row starts from them. A bounced cheque goes back to 'in_hand'
// and has to be deposited again: in_hand, deposited, returned, in_hand, deposited, cleared is a
// valid path.
std::optional<std::string> cheque_next_state(const std::string& status, const std::string& action) {
  static const std::map<std::pair<std::string, std::string>, std::string> table = {
      {{"in_hand", "deposit"}, "deposited"},   {{"in_hand", "cancel"}, "cancelled"},
      {{"deposited", "clear"}, "cleared"},     {{"deposited", "return"}, "returned"},
      {{"deposited", "undo-deposit"}, "in_hand"}, {{"returned", "represent"}, "in_hand"},
      {{"returned", "cancel"}, "cancelled"},
  };
  auto it = table.find({status, action});
  if (it == table.end()) return std::nullopt;
  return it->second;
}

// Adds the direction, since the two kinds share action names but not states: "clear" starts from
// 'deposited' for a received cheque and from 'issued' for one of ours. A direction other than
// "out" uses the received table.
std::optional<std::string> cheque_next_state(const std::string& direction, const std::string& status, const std::string& action) {
  if (direction != "out") return cheque_next_state(status, action);
  static const std::map<std::pair<std::string, std::string>, std::string> table = {
      {{"issued", "clear"}, "cleared"},       {{"issued", "return"}, "returned"},
      {{"issued", "cancel"}, "cancelled"},    {{"returned", "represent"}, "issued"},
      {{"returned", "cancel"}, "cancelled"},
  };
  // Issued cheques have no deposit step, so "deposit" and "undo-deposit" find no entry here and
  // come back as nullopt.
  auto it = table.find({status, action});
  if (it == table.end()) return std::nullopt;
  return it->second;
}

namespace {

// One received cheque inside the caller's transaction: stored in hand, its
// allocations settled (capped at what is open), Dr 1170 / Cr 1130 posted.
Result receive_one(Services& s, const std::string& company_id, const TreasuryActor& who, const std::string& customer_id,
                   const std::string& date, std::int64_t total, std::vector<std::pair<std::string, std::int64_t>> allocs,
                   const std::string& number, const std::string& due, const std::optional<std::string>& bank,
                   const std::optional<std::string>& drawer, const std::string& notes) {
  // The name is copied onto the cheque as `party_name`, so the document keeps the name it was
  // received under.
  auto customer = s.db->row("SELECT id, name FROM customers WHERE company_id = ? AND id = ?", {company_id, customer_id});
  if (!customer) return fail(field_problem("customer_id", "اختر العميل"));
  std::int64_t allocated = 0;
  // The first pass checks and caps the whole list before anything is written; the sum has to be
  // compared with the cheque's amount after capping. `allocs` is the function's own copy, so
  // changing it does not affect the caller.
  for (std::size_t i = 0; i < allocs.size(); ++i) {
    auto inv = s.db->row("SELECT * FROM invoices WHERE company_id = ? AND id = ?", {company_id, allocs[i].first});
    const std::string path = "allocations[" + std::to_string(i) + "]";
    // The invoice must belong to this customer, not be a credit note and still be open. A fully
    // paid invoice is refused here instead of being capped to zero.
    if (!inv || str((*inv)["customer_id"]) != customer_id || str((*inv)["type"]) == "credit_note" ||
        !(str((*inv)["status"]) == "issued" || str((*inv)["status"]) == "sent" || str((*inv)["status"]) == "partially_paid"))
      return fail(field_problem(path + ".invoice_id", "الفاتورة ليست مفتوحة لهذا العميل"));
    // Example: a total of 10000 fils with 1000 credited and 4000 paid leaves 5000 open. An
    // allocation of 8000 is cut to 5000, and from a cheque of 6000 the other 1000 remains an
    // advance.
    const std::int64_t open = i64((*inv)["total_fils"]) - i64((*inv)["credited_fils"]) - i64((*inv)["paid_fils"]);
    // More than is open stays unallocated (an advance), never a negative invoice balance.
    allocs[i].second = std::min(allocs[i].second, std::max<std::int64_t>(open, 0));
    allocated += allocs[i].second;
  }
  // Less than the cheque's amount is fine, more is not: the invoices would be settled with money
  // the cheque does not carry.
  if (allocated > total) return fail(field_problem("allocations", "مجموع التخصيص أكبر من المبلغ"));
  const std::string id = uuid_v4();
  const std::string now = iso_now();
  s.db->run("INSERT INTO cheques (id, company_id, direction, status, cheque_number, customer_id, party_name, drawer_name, "
            "drawee_bank, issue_date, due_date, amount_fils, notes, created_at, updated_at) "
            "VALUES (?, ?, 'in', 'in_hand', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            {id, company_id, number, customer_id, str((*customer)["name"]), db_opt(drawer), db_opt(bank), date, due,
             total, notes, now, now});
  for (const auto& [invoice, f] : allocs) {
    // An allocation capped to zero gets no row, as it settles nothing and would have nothing to
    // undo.
    if (f <= 0) continue;
    s.db->run("INSERT INTO cheque_allocations (cheque_id, invoice_id, amount_fils) VALUES (?, ?, ?)", {id, invoice, f});
    // The same amount goes to paid and to pending: the invoice counts as settled now, but the sum
    // is marked as waiting for the bank.
    settle_invoice(s, invoice, f, f);
  }
  // Read back so that `post` and the answer work from the stored row, with its column defaults,
  // instead of from the arguments.
  auto c = cheque_row(s, company_id, id);
  // The whole cheque is posted against the customer, allocated or not; allocations divide the sum
  // between invoices but do not change the ledger entry.
  auto posted = post(s, *c, date, "استلام شيك", ledger::debit_code(kChequesAccount, total), customer_line(false, *c, total), who.user_id);
  // A refusal here comes after the cheque and its allocations were written. It relies on the
  // caller's transaction to remove them, so this function must not run outside one.
  if (!posted) return fail(posting_problem(posted.error(), "payment_date"));
  add_event(s, id, "receive", date, std::nullopt);
  return created(cheque_json(s, *c, true));
}

}  // namespace

// Validates one received cheque and hands it to `receive_one`. Checks that need no database run
// first, so a faulty body is refused without opening the transaction or using up the `request_id`.
Result receive_cheque(Services& s, const std::string& company_id, const TreasuryActor& who, const Json& body) {
  if (!has_permission(who.member, cheque_perm::kReceive)) return fail(forbidden());
  BodyReader r(body);
  auto request_id = r.text("request_id", true, 36);
  auto customer_id = r.text("customer_id", true, 36);
  auto date = r.text("payment_date", true, 10);
  auto amount = r.number("amount", true);
  r.text("notes", false, 1000);
  r.text("method", false, 20);
  const Json* cheque = r.object("cheque", true);
  const Json* allocations = r.array("allocations", false);
  if (request_id && !is_uuid(*request_id)) r.error("request_id", kInvalidAr);
  std::optional<std::string> number, due, bank, drawer;
  if (cheque) {
    // The nested reader gets the prefix "cheque" so its errors name the full path. It is finished
    // on its own, and its errors are answered before those collected in `r`.
    BodyReader c(*cheque, "cheque");
    number = c.text("cheque_number", true, 40);
    due = c.text("due_date", true, 10);
    bank = c.text("drawee_bank", false, 120);
    drawer = c.text("drawer_name", false, 120);
    // A number made of spaces would satisfy the required check, so it is refused separately.
    if (number && number->find_first_not_of(" ") == std::string::npos) c.error("cheque.cheque_number", "أدخل رقم الشيك");
    if (auto bad = c.finish()) return fail(*bad);
  }
  // The test is made after conversion to fils, so an amount that rounds to zero fils is refused as
  // well as zero and negative ones.
  if (amount && !(fils(*amount) > 0)) r.error("amount", "أدخل المبلغ");
  if (amount && std::abs(*amount * 1000 - std::round(*amount * 1000)) > 1e-6) r.error("amount", "المبلغ بثلاث منازل عشرية على الأكثر");
  if (auto bad = r.finish()) return fail(*bad);
  if (auto bad = valid_date_field("payment_date", date, true)) return fail(*bad);
  // A cheque may fall due in the future or already be due when it is received, so the date only
  // has to exist. The payment date above may not lie ahead of today.
  if (auto bad = valid_date_field("cheque.due_date", due, false)) return fail(*bad);

  const std::int64_t total = fils(*amount);
  std::vector<std::pair<std::string, std::int64_t>> allocs;
  if (allocations)
    for (std::size_t i = 0; i < allocations->size(); ++i) {
      const Json& a = (*allocations)[i];
      const std::string path = "allocations[" + std::to_string(i) + "]";
      if (!a.is_object() || !a.contains("invoice_id") || !a["invoice_id"].is_string() || !a.contains("amount") || !a["amount"].is_number())
        return fail(field_problem(path, kInvalidAr));
      const std::int64_t f = fils(a["amount"].get<double>());
      // Zero and negative allocations are errors here, whereas `receive_one` may later cap a valid
      // one to zero without complaint.
      if (f <= 0) return fail(field_problem(path + ".amount", kInvalidAr));
      allocs.emplace_back(a["invoice_id"].get<std::string>(), f);
    }

  Json keyed = body;
  return idempotent(s, "cheque_receive:" + company_id, *request_id, keyed, [&]() -> Result {
    return in_transaction(s, [&]() -> Result {
      return receive_one(s, company_id, who, *customer_id, *date, total, allocs, *number, *due, bank, drawer,
                         body.value("notes", std::string()));
    });
  });
}

// Moves a received cheque to its next state. The state table decides whether the action is
// allowed, the branch posts the entry and adjusts the invoices, and the shared ending writes the
// status, the event and the answer. Moves that leave the books alone, deposit and undo-deposit,
// change the row only.
Result cheque_action(Services& s, const std::string& company_id, const TreasuryActor& who, const std::string& id,
                     const std::string& action, const Json& body) {
  if (!has_permission(who.member, cheque_perm::kAct)) return fail(forbidden());
  BodyReader r(body);
  auto request_id = r.text("request_id", true, 36);
  // Which fields are required depends on the action: undoing a deposit needs no date, a return or
  // cancel needs a reason, and a re-presentation needs a new due date.
  auto date = r.text("date", action != "undo-deposit", 10);
  auto account_id = r.text("account_id", false, 64);
  auto reason = r.text("reason", action == "return" || action == "cancel", 500);
  auto due = r.text("due_date", action == "represent", 10);
  const auto charge = fee_fils(r, "bank_charge");
  // Only a bounce has a bank charge to post. Refusing it elsewhere is better than ignoring it, as
  // the user would believe that it was booked.
  if (charge && *charge > 0 && action != "return") r.error("bank_charge", kInvalidAr);
  const bool confirmed = r.boolean("confirm_negative", false).value_or(false);
  if (request_id && !is_uuid(*request_id)) r.error("request_id", kInvalidAr);
  if (reason) {
    std::string t = *reason;
    // For a text of blanks alone `find_first_not_of` gives npos, and erasing npos characters
    // empties the string, so it fails the length test below.
    t.erase(0, t.find_first_not_of(" \t\n"));
    if (t.size() < 2) r.error("reason", "اكتب السبب");
  }
  if (auto bad = r.finish()) return fail(*bad);
  // The fallback serves undo-deposit, whose date is optional; for the other actions the reader has
  // already demanded one.
  const std::string when = date.value_or(ledger::today());
  if (auto bad = valid_date_field("date", when, true)) return fail(*bad);
  if (action == "represent") {
    if (auto bad = valid_date_field("due_date", due, false)) return fail(*bad);
    if (*due < ledger::today()) return fail(field_problem("due_date", "تاريخ الاستحقاق لا يسبق اليوم"));
  }

  Json keyed = body;
  // The id and the action come from the route, not from the body. Adding them keeps one
  // `request_id` from answering for another cheque or another action that happens to have an
  // identical body.
  keyed["cheque_id"] = id;
  keyed["action"] = action;
  // The confirmed resend is the same request: a replay either way gets its answer.
  keyed.erase("confirm_negative");
  return idempotent(s, "cheque_action:" + company_id, *request_id, keyed, [&]() -> Result {
    return in_transaction(s, [&]() -> Result {
      auto c = cheque_row(s, company_id, id);
      // Issued cheques are reported as not found, because their states and entries belong to
      // `issued_cheque_action`.
      if (!c || str((*c)["direction"]) != "in") return fail(not_found());
      const std::string status = str((*c)["status"]);
      // The state is checked inside the transaction, against the row just read. Of two
      // simultaneous clears, the second waits, then sees 'cleared' and finds no transition.
      auto next = cheque_next_state(status, action);
      // A second window's clear (or any stale action) finds the cheque moved on: refused, nothing posted.
      if (!next) return fail(conflict("invalid_cheque_state", "لا يُتاح هذا الإجراء للشيك في حالته الحالية — حدّث الصفحة."));
      const std::int64_t amount = i64((*c)["amount_fils"]);
      // Read before the branches, because re-presenting rewrites these rows and needs the previous
      // amounts as its starting point.
      const auto allocs = allocations_of(s, id);
      std::optional<std::string> note;
      if (action == "deposit") {
        const std::string acc = account_id.value_or("1120");
        if (!treasury_account(s, company_id, acc, true)) return fail(field_problem("account_id", "اختر الحساب البنكي"));
        // Nothing is posted on deposit: the bank has not paid yet, so the amount stays in 1170
        // until the cheque clears. The chosen account is remembered as the default for clearing.
        s.db->run("UPDATE cheques SET deposit_account_id = ?, deposited_at = ? WHERE id = ?", {acc, when, id});
      } else if (action == "undo-deposit") {
        // Clears both deposit columns, so a later clear cannot fall back on an account from the
        // abandoned deposit. No entry needs reversing, since the deposit posted none.
        s.db->run("UPDATE cheques SET deposit_account_id = NULL, deposited_at = NULL WHERE id = ?", {id});
      } else if (action == "clear") {
        // The account given now wins, then the one of the deposit, then 1120. A bank may pay into
        // another account than planned, and the row is updated below to the one actually used.
        const std::string acc = account_id.value_or(str((*c)["deposit_account_id"]).empty() ? "1120" : str((*c)["deposit_account_id"]));
        if (!treasury_account(s, company_id, acc, true)) return fail(field_problem("account_id", "اختر الحساب البنكي"));
        // Moves the amount from 1170 to the bank. The customer's account is not touched, as it was
        // credited when the cheque was received.
        auto posted = post(s, *c, when, "تحصيل شيك", ledger::debit_account(acc, amount), ledger::credit_code(kChequesAccount, amount), who.user_id);
        if (!posted) return fail(posting_problem(posted.error()));
        s.db->run("UPDATE cheques SET cleared_at = ?, deposit_account_id = ? WHERE id = ?", {when, acc, id});
        // The paid amount stays as it is because the receipt already counted it; only the part
        // waiting for the bank goes down.
        for (const auto& [invoice, f] : allocs) settle_invoice(s, invoice, 0, -f);
      } else if (action == "return") {
        std::vector<ledger::LineDraft> lines;
        // The customer owes the amount again, which undoes the receipt entry: Dr 1130 / Cr 1170.
        lines.push_back(customer_line(true, *c, amount));
        lines.push_back(ledger::credit_code(kChequesAccount, amount));
        // The bank's charge for the bounce is an expense taken from the chosen account (by default the one it was deposited in).
        std::optional<ledger::Account> charged;
        if (*charge > 0) {
          // Falls back on the account of the deposit. If that account has since been made
          // inactive, `treasury_account` refuses it and the user has to choose another.
          charged = treasury_account(s, company_id, account_id.value_or(str((*c)["deposit_account_id"])), true);
          if (!charged) return fail(field_problem("account_id", "اختر الحساب البنكي"));
          lines.push_back(ledger::debit_code(ledger::codes::kBankCharges, *charge));
          // The charge gets its own debit and credit, so the entry balances: a cheque of 100000
          // fils with a charge of 5000 has 105000 on each side. It is our expense and is not added
          // to the customer's debt.
          lines.push_back(ledger::credit_account(charged->id, *charge));
        }
        auto posted = post(s, *c, when, "ارتداد شيك", std::move(lines), who.user_id);
        if (!posted) return fail(posting_problem(posted.error()));
        if (charged)
          if (auto refused = negative_refusal(s, company_id, *charged, confirmed)) return fail(*refused);
        // `deposited_at` is cleared because the cheque is no longer at the bank, while
        // `deposit_account_id` stays as the record of where it bounced and as the default for a
        // later clear.
        s.db->run("UPDATE cheques SET return_count = return_count + 1, last_return_reason = ?, deposited_at = NULL WHERE id = ?",
                  {*reason, id});
        // Reverses what the receipt did to each invoice, in both paid and pending; the status
        // falls back with them. The allocation rows stay, as a re-presentation starts from them.
        for (const auto& [invoice, f] : allocs) settle_invoice(s, invoice, -f, -f);
        note = reason;
      } else if (action == "represent") {
        // Repeats the receipt entry, since the bounce had cancelled it. The date is that of the
        // new presentation, not that of the first receipt.
        auto posted = post(s, *c, when, "إعادة تقديم شيك", ledger::debit_code(kChequesAccount, amount), customer_line(false, *c, amount), who.user_id);
        if (!posted) return fail(posting_problem(posted.error()));
        s.db->run("UPDATE cheques SET due_date = ? WHERE id = ?", {*due, id});
        // The invoices are settled by the cheque again, as far as they are still open.
        for (const auto& [invoice, f] : allocs) {
          auto inv = s.db->row("SELECT total_fils, credited_fils, paid_fils FROM invoices WHERE id = ?", {invoice});
          const std::int64_t open = std::max<std::int64_t>(i64((*inv)["total_fils"]) - i64((*inv)["credited_fils"]) - i64((*inv)["paid_fils"]), 0);
          // The customer may have paid some of it in another way since the bounce. If the
          // allocation was 5000 fils and 3000 is still open, 3000 is settled and the other 2000
          // becomes an advance.
          const std::int64_t again = std::min(f, open);
          // The reduced amount is stored, also when it is zero. A second bounce takes back what
          // the row says; with the old 5000 it would remove 2000 that this cheque did not settle.
          s.db->run("UPDATE cheque_allocations SET amount_fils = ? WHERE cheque_id = ? AND invoice_id = ?", {again, id, invoice});
          if (again > 0) settle_invoice(s, invoice, again, again);
        }
      } else if (action == "cancel") {
        // In hand, the receipt entry is still in force and has to be undone. From 'returned' the
        // bounce has already put the debt back and released the invoices, so doing it again would
        // charge the customer twice.
        if (status == "in_hand") {
          auto posted = post(s, *c, when, "إلغاء شيك", customer_line(true, *c, amount), ledger::credit_code(kChequesAccount, amount), who.user_id);
          if (!posted) return fail(posting_problem(posted.error()));
          for (const auto& [invoice, f] : allocs) settle_invoice(s, invoice, -f, -f);
        }
        note = reason;
      }
      // The status is written after the branch has succeeded, in one place for each action.
      // `version` goes up with it, so a reader can tell that the row has changed.
      s.db->run("UPDATE cheques SET status = ?, version = version + 1, updated_at = ? WHERE id = ?", {*next, iso_now(), id});
      add_event(s, id, action, when, note);
      // The row is read again because `c` still holds the values from before the updates.
      return ok(cheque_json(s, *cheque_row(s, company_id, id), true));
    });
  });
}

namespace {

// The payables line (2110) of an issued cheque. The supplier is set without a check, as
// `issue_one` stores a `supplier_id` on each cheque it creates, making one up if needed.
ledger::LineDraft supplier_line(bool debit, const Json& c, std::int64_t amount) {
  auto l = debit ? ledger::debit_code(ledger::codes::kPayables, amount) : ledger::credit_code(ledger::codes::kPayables, amount);
  l.with_supplier(str(c["supplier_id"]));
  return l;
}

// Cuts blanks, tabs and newlines from both ends. For a text of blanks alone the first erase
// empties it; the second search then gives npos, npos + 1 wraps to 0, and erasing from 0 on an
// empty string is allowed.
std::string trimmed(std::string t) {
  t.erase(0, t.find_first_not_of(" \t\n"));
  t.erase(t.find_last_not_of(" \t\n") + 1);
  return t;
}

// One issued cheque inside the caller's transaction: Dr 2110 supplier / Cr 2130.
Result issue_one(Services& s, const std::string& company_id, const TreasuryActor& who, const std::optional<std::string>& supplier_id,
                 const std::optional<std::string>& supplier_name, const std::optional<std::string>& purchase_invoice_id,
                 const std::string& number, const std::string& issue_date, const std::string& due, std::int64_t total,
                 const std::string& account, const std::string& notes, const std::string& payment_date) {
  if (!treasury_account(s, company_id, account, true)) return fail(field_problem("cheque.our_account_id", "اختر الحساب"));
  // With no supplier register yet, a supplier named without an id keeps the
  // id of its earlier cheques, so its payable lines stay together.
  std::string sid = supplier_id ? trimmed(*supplier_id) : std::string();
  std::string name = supplier_name.value_or("");
  if (sid.empty()) {
    // The oldest cheque with exactly this name decides, so repeated calls agree on one id. A
    // different spelling counts as a new supplier. The callers have made sure that an id or a name
    // is present.
    auto earlier = s.db->row("SELECT supplier_id FROM cheques WHERE company_id = ? AND direction = 'out' AND party_name = ? "
                             "AND supplier_id IS NOT NULL ORDER BY created_at LIMIT 1",
                             {company_id, name});
    // A first cheque to this name gets a new id. It is stored with the cheque and found by the
    // search above the next time.
    sid = earlier ? str((*earlier)["supplier_id"]) : uuid_v4();
  } else if (name.empty()) {
    // The reverse case: an id without a name takes the name from the supplier's oldest cheque. If
    // there is none, the name stays empty.
    auto earlier = s.db->row("SELECT party_name FROM cheques WHERE company_id = ? AND direction = 'out' AND supplier_id = ? "
                             "ORDER BY created_at LIMIT 1",
                             {company_id, sid});
    if (earlier) name = str((*earlier)["party_name"]);
  }
  const std::string id = uuid_v4();
  const std::string now = iso_now();
  // For an issued cheque `deposit_account_id` holds the account it is drawn on. It is fixed here,
  // and clearing reads it instead of asking for an account.
  s.db->run("INSERT INTO cheques (id, company_id, direction, status, cheque_number, supplier_id, purchase_invoice_id, party_name, "
            "issue_date, due_date, amount_fils, deposit_account_id, notes, created_at, updated_at) "
            "VALUES (?, ?, 'out', 'issued', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            {id, company_id, number, sid, db_opt(purchase_invoice_id), name, issue_date, due, total, account, notes, now, now});
  auto c = cheque_row(s, company_id, id);
  // The supplier's debt falls on issue, although the bank balance does not move yet; 2130 carries
  // the amount until the cheque is paid. The entry takes the payment date, while the history line
  // below takes the issue date.
  auto posted = post(s, *c, payment_date, "إصدار شيك", supplier_line(true, *c, total), ledger::credit_code(kIssuedAccount, total),
                     who.user_id);
  if (!posted) return fail(posting_problem(posted.error(), "payment_date"));
  add_event(s, id, "issue", issue_date, std::nullopt);
  return created(cheque_json(s, *c, true));
}

}  // namespace

// Validates one cheque to a supplier and hands it to `issue_one`. The body has two parts, `source`
// for whom and how much and `cheque` for the paper itself; each is read by its own reader, so
// errors carry the full path.
Result issue_cheque(Services& s, const std::string& company_id, const TreasuryActor& who, const Json& body) {
  if (!has_permission(who.member, cheque_perm::kIssue)) return fail(forbidden());
  BodyReader r(body);
  auto request_id = r.text("request_id", true, 36);
  auto payment_date = r.text("payment_date", false, 10);
  auto notes = r.text("notes", false, 1000);
  const Json* source = r.object("source", true);
  const Json* cheque = r.object("cheque", true);
  if (request_id && !is_uuid(*request_id)) r.error("request_id", kInvalidAr);
  std::optional<std::string> type, supplier_id, supplier_name, purchase_invoice_id, number, due, issue_date, account;
  std::optional<double> amount;
  if (source) {
    BodyReader src(*source, "source");
    // An absent type is read as a supplier payment; a type other than "supplier" is refused.
    type = src.text("type", false, 20);
    supplier_id = src.text("supplier_id", false, 64);
    supplier_name = src.text("supplier_name", false, 120);
    purchase_invoice_id = src.text("purchase_invoice_id", false, 64);
    amount = src.number("amount", false);
    if (type && *type != "supplier") src.error("source.type", kInvalidAr);
    if (supplier_name) supplier_name = trimmed(*supplier_name);
    // One of id and name is enough, and blanks do not count. `issue_one` depends on this check,
    // since it has no way to refuse a supplier with neither.
    if ((!supplier_id || trimmed(*supplier_id).empty()) && (!supplier_name || supplier_name->empty()))
      src.error("source.supplier_id", "اختر المورد");
    // One message per amount: the decimals are examined only when the amount is present and
    // positive.
    if (!amount || !(fils(*amount) > 0)) src.error("source.amount", "أدخل المبلغ");
    else if (std::abs(*amount * 1000 - std::round(*amount * 1000)) > 1e-6) src.error("source.amount", "المبلغ بثلاث منازل عشرية على الأكثر");
    if (auto bad = src.finish()) return fail(*bad);
  }
  if (cheque) {
    BodyReader c(*cheque, "cheque");
    number = c.text("cheque_number", false, 40);
    due = c.text("due_date", true, 10);
    issue_date = c.text("issue_date", false, 10);
    account = c.text("our_account_id", false, 64);
    // Trimmed before the empty test, so a number of spaces is refused and the stored number has no
    // stray blanks.
    if (number) number = trimmed(*number);
    if (!number || number->empty()) c.error("cheque.cheque_number", "أدخل رقم الشيك");
    if (!account || account->empty()) c.error("cheque.our_account_id", "اختر الحساب");
    if (auto bad = c.finish()) return fail(*bad);
  }
  if (auto bad = r.finish()) return fail(*bad);
  // The order of these two defaults matters: the payment date falls back on the issue date, which
  // must already have its own fallback of today. With neither given, both become today.
  if (!issue_date) issue_date = ledger::today();
  if (!payment_date) payment_date = issue_date;
  if (auto bad = valid_date_field("cheque.issue_date", issue_date, true)) return fail(*bad);
  if (auto bad = valid_date_field("payment_date", payment_date, true)) return fail(*bad);
  if (auto bad = valid_date_field("cheque.due_date", due, false)) return fail(*bad);
  // Both strings have passed `date_text`, so comparing them as text compares the dates. Due on the
  // day of issue is allowed.
  if (*due < *issue_date) return fail(field_problem("cheque.due_date", "تاريخ الاستحقاق لا يسبق تاريخ الإصدار"));

  return idempotent(s, "cheque_issue:" + company_id, *request_id, body, [&]() -> Result {
    return in_transaction(s, [&]() -> Result {
      return issue_one(s, company_id, who, supplier_id, supplier_name, purchase_invoice_id, *number, *issue_date, *due, fils(*amount),
                       *account, notes ? trimmed(*notes) : std::string(), *payment_date);
    });
  });
}

namespace {

// One cheque of a schedule after validation, with its amount in fils. The zero default doubles as
// the mark of a missing or unusable amount.
struct BatchRow {
  std::string number, due;
  std::int64_t amount = 0;
};

// The schedule's rows: 1 to 120, each with a number, a positive amount and a due date, numbers not repeated.
std::expected<std::vector<BatchRow>, Problem> batch_rows(const Json* list) {
  // Handles a missing list and an empty one alike, so the callers may dereference the returned
  // rows knowing that there is at least one.
  if (!list || list->empty()) return std::unexpected(field_problem("cheques", "الشيكات"));
  if (list->size() > 120) return std::unexpected(field_problem("cheques", "120 شيكاً على الأكثر في الجدول"));
  std::vector<BatchRow> out;
  std::vector<std::string> seen;
  for (std::size_t i = 0; i < list->size(); ++i) {
    const Json& c = (*list)[i];
    const std::string path = "cheques[" + std::to_string(i) + "]";
    BatchRow row;
    // Wrong types are not reported one by one: whatever cannot be read leaves its field empty or
    // zero, and the single test below refuses the row. A row that is not an object fails the same
    // way.
    if (c.is_object()) {
      row.number = trimmed(str(c.value("cheque_number", Json())));
      row.due = str(c.value("due_date", Json()));
      const Json a = c.value("amount", Json());
      // An amount with more than three decimals stays 0 and is refused, instead of being rounded
      // into a value that the user did not enter.
      if (a.is_number() && std::abs(a.get<double>() * 1000 - std::round(a.get<double>() * 1000)) < 1e-6) row.amount = fils(a.get<double>());
    }
    if (row.number.empty() || row.number.size() > 40 || row.amount <= 0 || !date_text(row.due))
      return std::unexpected(field_problem(path, "رقم ومبلغ واستحقاق كل شيك"));
    // Compares against the rows before it after trimming, so "101" and " 101 " count as the same
    // number. This covers the list itself and does not look at cheques already stored. A linear
    // search is enough for 120 rows.
    if (std::find(seen.begin(), seen.end(), row.number) != seen.end()) return std::unexpected(field_problem(path + ".cheque_number", "أرقام مكررة"));
    seen.push_back(row.number);
    out.push_back(std::move(row));
  }
  return out;
}

}  // namespace

// Receives a schedule of cheques from one customer, optionally against one invoice. The rows share
// the payment date, bank, drawer and notes, and each is stored by `receive_one` exactly like a
// single cheque.
Result receive_cheque_batch(Services& s, const std::string& company_id, const TreasuryActor& who, const Json& body) {
  if (!has_permission(who.member, cheque_perm::kReceive)) return fail(forbidden());
  BodyReader r(body);
  auto request_id = r.text("request_id", true, 36);
  auto customer_id = r.text("customer_id", true, 36);
  auto invoice_id = r.text("invoice_id", false, 36);
  auto date = r.text("payment_date", true, 10);
  auto notes = r.text("notes", false, 1000);
  auto bank = r.text("drawee_bank", false, 120);
  auto drawer = r.text("drawer_name", false, 120);
  const Json* list = r.array("cheques", true);
  if (request_id && !is_uuid(*request_id)) r.error("request_id", kInvalidAr);
  if (auto bad = r.finish()) return fail(*bad);
  if (auto bad = valid_date_field("payment_date", date, true)) return fail(*bad);
  auto rows = batch_rows(list);
  if (!rows) return fail(rows.error());
  return idempotent(s, "cheque_receive_batch:" + company_id, *request_id, body, [&]() -> Result {
    return in_transaction(s, [&]() -> Result {
      Json made = Json::array();
      if (invoice_id) {
        std::int64_t sum = 0;
        for (const auto& row : *rows) sum += row.amount;
        auto inv = s.db->row("SELECT total_fils - credited_fils - paid_fils AS open FROM invoices WHERE company_id = ? AND id = ?",
                             {company_id, *invoice_id});
        if (!inv) return fail(field_problem("invoice_id", "الفاتورة ليست مفتوحة لهذا العميل"));
        // Needed because `receive_one` caps silently. With 10000 fils open and three cheques of
        // 4000, the third would be cut to 2000 and the rest become an advance; here the sum of
        // 12000 is refused instead.
        if (sum > i64((*inv)["open"])) return fail(field_problem("cheques", "المجموع أكبر من المتبقي"));
      }
      // The whole schedule or nothing: a refusal of any cheque rolls back the ones before it.
      for (const auto& row : *rows) {
        std::vector<std::pair<std::string, std::int64_t>> allocs;
        // The whole amount of each cheque goes to the invoice. The balance left by one cheque is
        // what the next one finds, since `receive_one` reads the invoice again each time.
        if (invoice_id) allocs.emplace_back(*invoice_id, row.amount);
        auto one = receive_one(s, company_id, who, *customer_id, *date, row.amount, allocs, row.number, row.due, bank, drawer,
                               notes ? trimmed(*notes) : std::string());
        if (!one) {
          Problem p = one.error();
          // `receive_one` names its own path, but this body has a single `invoice_id` at the top.
          // The path is translated so the form can mark an input that exists.
          for (auto& f : p.fields)
            if (f.contains("path") && f["path"] == "allocations[0].invoice_id") f["path"] = "invoice_id";
          return fail(p);
        }
        made.push_back(one->body);
      }
      return created(Json{{"count", made.size()}, {"cheques", std::move(made)}});
    });
  });
}

// Issues a schedule of cheques to one supplier from one bank account. The payment date also serves
// as the issue date of each cheque, since the rows carry only number, amount and due date.
Result issue_cheque_batch(Services& s, const std::string& company_id, const TreasuryActor& who, const Json& body) {
  if (!has_permission(who.member, cheque_perm::kIssue)) return fail(forbidden());
  BodyReader r(body);
  auto request_id = r.text("request_id", true, 36);
  auto supplier_id = r.text("supplier_id", false, 64);
  auto supplier_name = r.text("supplier_name", false, 120);
  auto purchase_invoice_id = r.text("purchase_invoice_id", false, 64);
  auto date = r.text("payment_date", true, 10);
  auto notes = r.text("notes", false, 1000);
  auto account = r.text("our_account_id", true, 64);
  const Json* list = r.array("cheques", true);
  if (request_id && !is_uuid(*request_id)) r.error("request_id", kInvalidAr);
  if (supplier_name) supplier_name = trimmed(*supplier_name);
  if ((!supplier_id || trimmed(*supplier_id).empty()) && (!supplier_name || supplier_name->empty())) r.error("supplier_id", "اختر المورد");
  if (auto bad = r.finish()) return fail(*bad);
  if (auto bad = valid_date_field("payment_date", date, true)) return fail(*bad);
  auto rows = batch_rows(list);
  if (!rows) return fail(rows.error());
  return idempotent(s, "cheque_issue_batch:" + company_id, *request_id, body, [&]() -> Result {
    return in_transaction(s, [&]() -> Result {
      Json made = Json::array();
      // Starts as the id from the request, perhaps absent, and takes the resolved one after the
      // first cheque.
      std::optional<std::string> sid = supplier_id;
      for (const auto& row : *rows) {
        auto one = issue_one(s, company_id, who, sid, supplier_name, purchase_invoice_id, row.number, *date, row.due, row.amount,
                             *account, notes ? trimmed(*notes) : std::string(), *date);
        if (!one) {
          Problem p = one.error();
          // The account sits at the top of this body and not under `cheque`, so the path from
          // `issue_one` is translated for the form.
          for (auto& f : p.fields)
            if (f.contains("path") && f["path"] == "cheque.our_account_id") f["path"] = "our_account_id";
          return fail(p);
        }
        sid = str(one->body["supplier_id"]);  // every cheque of the schedule to the same supplier
        made.push_back(one->body);
      }
      return created(Json{{"count", made.size()}, {"cheques", std::move(made)}});
    });
  });
}

// Groups the outstanding cheques of a period by due date, with a count and sum for each day and
// for the whole. Both ends of the range are included.
Result cheque_schedule(Services& s, const std::string& company_id, const std::string& direction, const std::string& from,
                       const std::string& to) {
  if (!date_text(from)) return fail(field_problem("from", "التاريخ غير صالح"));
  // `to` is tested after `from` has passed, so the text comparison works on two well-formed dates.
  // A range of one day is allowed.
  if (!date_text(to) || to < from) return fail(field_problem("to", "التاريخ غير صالح"));
  const std::string dir = direction == "out" ? "out" : "in";
  // The condition is one of two fixed texts, so joining it into the SQL carries nothing from the
  // request. For received cheques a bounced one is not outstanding until it is presented again.
  const char* outstanding = dir == "in" ? "status IN ('in_hand', 'deposited')" : "status = 'issued'";
  Json groups = Json::array();
  std::int64_t count = 0, amount = 0;
  for (const Json& r : s.db->rows(std::string("SELECT * FROM cheques WHERE company_id = ? AND direction = ? AND due_date >= ? AND due_date <= ? AND ") +
                                      outstanding + " ORDER BY due_date, cheque_number, id LIMIT 5001",
                                  {company_id, dir, from, to})) {
    // One look at the last group is enough because the rows come sorted by due date. Sorting by
    // another column first would split a day into several groups.
    if (groups.empty() || groups.back()["due_date"] != r["due_date"])
      groups.push_back(Json{{"due_date", r["due_date"]}, {"cheques", Json::array()}, {"count", 0}, {"fils", 0}});
    Json& g = groups.back();
    g["cheques"].push_back(cheque_json(s, r, false));
    g["count"] = g["count"].get<std::int64_t>() + 1;
    // Days are added up in fils under a temporary key and turned into dinars once, below; adding
    // dinar fractions could drift.
    g["fils"] = g["fils"].get<std::int64_t>() + i64(r["amount_fils"]);
    ++count;
    amount += i64(r["amount_fils"]);
  }
  for (Json& g : groups) {
    g["amount"] = dinars(g["fils"].get<std::int64_t>());
    g.erase("fils");
  }
  return ok(Json{{"from", from}, {"to", to}, {"groups", std::move(groups)}, {"count", count}, {"amount", dinars(amount)}});
}

// Counterpart of `cheque_action` for cheques we wrote. Each branch leaves its outcome in
// `refused`, and one check after them stops the request before the status and the event are
// written. The invoice tables are not involved here; the supplier's debt moves in the ledger
// alone.
Result issued_cheque_action(Services& s, const std::string& company_id, const TreasuryActor& who, const std::string& id,
                            const std::string& action, const Json& body) {
  if (!has_permission(who.member, cheque_perm::kAct)) return fail(forbidden());
  BodyReader r(body);
  auto request_id = r.text("request_id", true, 36);
  auto date = r.text("date", true, 10);
  r.text("account_id", false, 64);  // an issued cheque is paid from the account it is drawn on
  auto reason = r.text("reason", action == "return" || action == "cancel", 500);
  auto due = r.text("due_date", action == "represent", 10);
  const bool confirmed = r.boolean("confirm_negative", false).value_or(false);
  if (request_id && !is_uuid(*request_id)) r.error("request_id", kInvalidAr);
  if (reason && trimmed(*reason).size() < 2) r.error("reason", "اكتب السبب");
  if (auto bad = r.finish()) return fail(*bad);
  if (auto bad = valid_date_field("date", date, true)) return fail(*bad);
  if (action == "represent") {
    if (auto bad = valid_date_field("due_date", due, false)) return fail(*bad);
    if (*due < ledger::today()) return fail(field_problem("due_date", "تاريخ الاستحقاق لا يسبق اليوم"));
  }
  Json keyed = body;
  keyed["cheque_id"] = id;
  keyed["action"] = action;
  // Left out so that a resend which adds the user's confirmation still counts as the same request.
  keyed.erase("confirm_negative");
  return idempotent(s, "cheque_out_action:" + company_id, *request_id, keyed, [&]() -> Result {
    return in_transaction(s, [&]() -> Result {
      auto c = cheque_row(s, company_id, id);
      if (!c || str((*c)["direction"]) != "out") return fail(not_found());
      const std::string status = str((*c)["status"]);
      auto next = cheque_next_state("out", status, action);
      if (!next) return fail(conflict("invalid_cheque_state", "لا يُتاح هذا الإجراء للشيك في حالته الحالية — حدّث الصفحة."));
      const std::int64_t amount = i64((*c)["amount_fils"]);
      const std::string& when = *date;
      std::optional<std::string> note;
      // Posts a balanced pair for this cheque and reports success as nullopt, so the branches can
      // chain their next step on `!refused`.
      auto post_pair = [&](const std::string& what, ledger::LineDraft debit, ledger::LineDraft credit) -> std::optional<Problem> {
        auto posted = post(s, *c, when, what, std::move(debit), std::move(credit), who.user_id);
        if (!posted) return posting_problem(posted.error());
        return std::nullopt;
      };
      std::optional<Problem> refused;
      if (action == "clear") {
        // The account comes from the stored cheque. It is checked again because it may have been
        // made inactive since the issue.
        const std::string acc = str((*c)["deposit_account_id"]);
        auto bank = treasury_account(s, company_id, acc, true);
        if (!bank) return fail(field_problem("account_id", "اختر الحساب البنكي"));
        // The bank balance falls now, when the bank pays, and 2130 is released. The supplier's
        // account stays as the issue left it.
        refused = post_pair("صرف شيك", ledger::debit_code(kIssuedAccount, amount), ledger::credit_account(acc, amount));
        // Runs after the posting, because the test needs the balance with this payment in it. A
        // refusal then undoes the posting along with the rest.
        if (!refused) refused = negative_refusal(s, company_id, *bank, confirmed);
        if (!refused) s.db->run("UPDATE cheques SET cleared_at = ? WHERE id = ?", {when, id});
      } else if (action == "return") {
        // The bank refused it: the amount is owed to the supplier again.
        refused = post_pair("ارتداد شيك صادر", ledger::debit_code(kIssuedAccount, amount), supplier_line(false, *c, amount));
        if (!refused)
          s.db->run("UPDATE cheques SET return_count = return_count + 1, last_return_reason = ? WHERE id = ?", {trimmed(*reason), id});
        note = trimmed(*reason);
      } else if (action == "represent") {
        // Puts back the entry that the bounce had reversed: the supplier's debt falls again and
        // 2130 carries the amount, now with a new due date.
        refused = post_pair("إعادة تقديم شيك صادر", supplier_line(true, *c, amount), ledger::credit_code(kIssuedAccount, amount));
        if (!refused) s.db->run("UPDATE cheques SET due_date = ? WHERE id = ?", {*due, id});
      } else if (action == "cancel") {
        // A bounced cheque is already back in payables; an issued one leaves 2130 now.
        if (status == "issued")
          refused = post_pair("إلغاء شيك صادر", ledger::debit_code(kIssuedAccount, amount), supplier_line(false, *c, amount));
        note = trimmed(*reason);
      }
      // Everything the branch has done so far is rolled back with this answer, so a refused action
      // leaves the cheque in its old state.
      if (refused) return fail(*refused);
      s.db->run("UPDATE cheques SET status = ?, version = version + 1, updated_at = ? WHERE id = ?", {*next, iso_now(), id});
      // The history names a bounce of our own cheque "bounce", while the action and the resulting
      // state are called "return" and 'returned'.
      add_event(s, id, action == "return" ? "bounce" : action, when, note);
      return ok(cheque_json(s, *cheque_row(s, company_id, id), true));
    });
  });
}

Result read_cheque(Services& s, const std::string& company_id, const std::string& id) {
  auto c = cheque_row(s, company_id, id);
  if (!c) return fail(not_found());
  return ok(cheque_json(s, *c, true));
}

// One page of cheques in one direction, with the total for the pager and the counts per status.
Result list_cheques(Services& s, const std::string& company_id, const ChequeListQuery& q) {
  const std::string dir = q.direction == "out" ? "out" : "in";
  std::string pattern = "%";
  for (char ch : q.q) {
    // Wildcards typed by the user are escaped, so "50%" is searched literally. The backslash is
    // escaped too, as it is the ESCAPE character of the query.
    if (ch == '%' || ch == '_' || ch == '\\') pattern += '\\';
    pattern += ch;
  }
  pattern += "%";
  // An empty filter switches its condition off. For the text this shows as '%%', the two signs put
  // around nothing; a typed "%" becomes "%\%%" and is still searched. The numbered parameters let
  // one bound value appear several times.
  const std::string where =
      " FROM cheques WHERE company_id = ?1 AND direction = ?2 AND (?3 = '' OR status = ?3) "
      "AND (?4 = '%%' OR cheque_number LIKE ?4 ESCAPE '\\' OR party_name LIKE ?4 ESCAPE '\\' OR drawer_name LIKE ?4 ESCAPE '\\') "
      "AND (?5 = '' OR due_date >= ?5) AND (?6 = '' OR due_date <= ?6)";
  Json rows = Json::array();
  // Pages count from 1: page 3 of 50 skips 100 rows. The id closes the sort, since cheques with
  // equal dates could otherwise change pages between two requests.
  for (const Json& r : s.db->rows("SELECT *" + where + " ORDER BY due_date, created_at, id LIMIT ?7 OFFSET ?8",
                                  {company_id, dir, q.status, pattern, q.due_from, q.due_to, std::int64_t{q.page_size},
                                   std::int64_t{(q.page - 1) * q.page_size}}))
    rows.push_back(cheque_json(s, r, false));
  const std::int64_t total =
      s.db->scalar_int("SELECT COUNT(*)" + where, {company_id, dir, q.status, pattern, q.due_from, q.due_to}).value_or(0);
  Json counts = Json::object();
  // Counted over the whole direction and not over the filtered rows, so the figures per status
  // stay put while the user searches.
  for (const Json& r : s.db->rows("SELECT status, COUNT(*) AS n, SUM(amount_fils) AS f FROM cheques WHERE company_id = ? AND direction = ? GROUP BY status",
                                  {company_id, dir}))
    counts[str(r["status"])] = Json{{"count", r["n"]}, {"amount", dinars(i64(r["f"]))}};
  Json out = page_answer(rows, total, PageArgs{q.page, q.page_size});
  // The same rows under a second name, beside the `rows` of the common page answer.
  out["data"] = out["rows"];
  out["status_counts"] = counts;
  return ok(std::move(out));
}

// Two figures for a reminder: outstanding cheques that fall due from today up to `days` ahead, and
// those whose date has passed. A cheque due today counts as soon, not as overdue.
Result cheque_due_summary(Services& s, const std::string& company_id, const std::string& direction, int days) {
  const std::string dir = direction == "out" ? "out" : "in";
  const std::string today = ledger::today();
  // The last day is included: with `days` 7 on the 10th, the window runs from the 10th to the
  // 17th. The clamp turns a negative number into today alone and stops at a year.
  const std::string until = amman_date(now_seconds() + static_cast<std::int64_t>(std::clamp(days, 0, 365)) * 86400);
  const char* outstanding = dir == "in" ? "status IN ('in_hand', 'deposited')" : "status = 'issued'";
  // An aggregate without GROUP BY gives one row even when no cheque matches, which is why `*r` is
  // read without a test. The sums would be NULL in that case, and COALESCE makes them 0.
  auto r = s.db->row(std::string("SELECT COALESCE(SUM(CASE WHEN due_date >= ?3 AND due_date <= ?4 THEN 1 ELSE 0 END), 0) AS soon_count, "
                                 "COALESCE(SUM(CASE WHEN due_date >= ?3 AND due_date <= ?4 THEN amount_fils ELSE 0 END), 0) AS soon_fils, "
                                 "COALESCE(SUM(CASE WHEN due_date < ?3 THEN 1 ELSE 0 END), 0) AS overdue_count, "
                                 "COALESCE(SUM(CASE WHEN due_date < ?3 THEN amount_fils ELSE 0 END), 0) AS overdue_fils "
                                 "FROM cheques WHERE company_id = ?1 AND direction = ?2 AND ") + outstanding,
                     {company_id, dir, today, until});
  return ok(Json{{"soon_count", (*r)["soon_count"]}, {"soon_amount", dinars(i64((*r)["soon_fils"]))},
                 {"overdue_count", (*r)["overdue_count"]}, {"overdue_amount", dinars(i64((*r)["overdue_fils"]))}});
}

// Records money received in cash, by bank transfer or by CliQ, either against one open invoice or
// as an advance. The client chooses the id, which serves both as the receipt's key and as the
// idempotency key.
Result record_receipt(Services& s, const std::string& company_id, const TreasuryActor& who, const Json& body) {
  if (!has_permission(who.member, cheque_perm::kReceive)) return fail(forbidden());
  BodyReader r(body);
  auto id = r.text("id", true, 36);
  auto customer_id = r.text("customer_id", true, 36);
  auto invoice_id = r.text("invoice_id", false, 36);
  auto amount = r.number("amount", true);
  auto date = r.text("payment_date", true, 10);
  auto method = r.text("method", true, 20);
  auto account = r.text("cash_account_id", true, 64);
  auto reference = r.text("reference", false, 120);
  auto notes = r.text("notes", false, 1000);
  if (id && !is_uuid(*id)) r.error("id", kInvalidAr);
  if (method && *method != "cash" && *method != "bank_transfer" && *method != "cliq") r.error("method", kInvalidAr);
  if (amount && !(fils(*amount) > 0)) r.error("amount", "أدخل المبلغ");
  if (auto bad = r.finish()) return fail(*bad);
  if (auto bad = valid_date_field("payment_date", date, true)) return fail(*bad);
  return idempotent(s, "receipt:" + company_id, *id, body, [&]() -> Result {
    return in_transaction(s, [&]() -> Result {
      auto customer = s.db->row("SELECT id, name FROM customers WHERE company_id = ? AND id = ?", {company_id, *customer_id});
      if (!customer) return fail(field_problem("customer_id", "اختر العميل"));
      // A cash box is allowed here as well as a bank, unlike for cheques.
      auto acc = treasury_account(s, company_id, *account, false);
      if (!acc) return fail(field_problem("cash_account_id", "اختر الصندوق أو الحساب"));
      const std::int64_t f = fils(*amount);
      std::string ref;
      if (invoice_id) {
        auto inv = s.db->row("SELECT * FROM invoices WHERE company_id = ? AND id = ?", {company_id, *invoice_id});
        if (!inv || str((*inv)["customer_id"]) != *customer_id || str((*inv)["type"]) == "credit_note" ||
            !(str((*inv)["status"]) == "issued" || str((*inv)["status"]) == "sent" || str((*inv)["status"]) == "partially_paid"))
          return fail(field_problem("invoice_id", "الفاتورة ليست مفتوحة لهذا العميل"));
        const std::int64_t open = i64((*inv)["total_fils"]) - i64((*inv)["credited_fils"]) - i64((*inv)["paid_fils"]);
        // A cheque's allocation is capped to the open amount, but here the user is asked to split
        // the payment, so that an advance is recorded on purpose.
        if (f > open) return fail(field_problem("amount", "المبلغ أكبر من المتبقي على الفاتورة — سجّل الباقي دفعة مقدّمة"));
        // Nothing is pending: this money has arrived, so only the paid amount rises.
        settle_invoice(s, *invoice_id, f, 0);
        ref = str((*inv)["invoice_reference"]);
      }
      // Numbers run per company from 1. Maximum and insert share the writing transaction, so two
      // receipts cannot draw the same number.
      const std::int64_t number =
          s.db->scalar_int("SELECT COALESCE(MAX(receipt_number), 0) + 1 FROM receipts WHERE company_id = ?", {company_id}).value_or(1);
      // The entry comes before the receipt row, because the row stores the entry's id.
      auto posted = post_receipt_entry(s, company_id, *id, number, *date, acc->id, f, *customer_id, str((*customer)["name"]), ref,
                                       who.user_id);
      if (!posted) return fail(posting_problem(posted.error(), "payment_date"));
      s.db->run("INSERT INTO receipts (id, company_id, receipt_number, customer_id, customer_name, invoice_id, amount_fils, payment_date, "
                "method, account_id, reference, notes, entry_id, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                {*id, company_id, number, *customer_id, str((*customer)["name"]), db_opt(invoice_id), f, *date, *method, acc->id,
                 db_opt(reference), db_opt(notes), posted->id, iso_now()});
      return created(receipt_json(*s.db->row("SELECT * FROM receipts WHERE id = ?", {*id})));
    });
  });
}

// Cancels a receipt by reversing its entry and giving the invoice its debt back; the row stays
// with its reason. There is no idempotency key: a repeated request finds the receipt no longer
// active and gets a conflict.
Result cancel_receipt(Services& s, const std::string& company_id, const TreasuryActor& who, const std::string& id, const Json& body) {
  if (!has_permission(who.member, cheque_perm::kReceive)) return fail(forbidden());
  BodyReader r(body);
  auto reason = r.text("reason", true, 500);
  if (reason && reason->find_first_not_of(" \t\n") == std::string::npos) r.error("reason", "اكتب السبب");
  if (auto bad = r.finish()) return fail(*bad);
  return in_transaction(s, [&]() -> Result {
    auto rec = s.db->row("SELECT * FROM receipts WHERE company_id = ? AND id = ?", {company_id, id});
    if (!rec) return fail(not_found());
    if (str((*rec)["status"]) != "active") return fail(conflict("receipt_not_active", "السند ملغى بالفعل."));
    ledger::ReverseOptions opts;
    const std::string today = ledger::today();
    // The later of the two dates, so the reversal does not precede the receipt. A receipt of 10
    // May cancelled on 14 May is reversed on 14 May, leaving the books up to the 13th as they
    // were.
    opts.entry_date = str((*rec)["payment_date"]) > today ? str((*rec)["payment_date"]) : today;
    opts.created_by = who.user_id;
    opts.description = "إلغاء سند القبض RV-" + std::to_string(i64((*rec)["receipt_number"])) + " — " + *reason;
    auto rev = ledger::reverse_source(*s.db, company_id, "receipt", id, opts);
    if (!rev) return fail(posting_problem(rev.error()));
    // An advance has no invoice to correct. The negative delta also lets the invoice's status fall
    // back, for example from 'paid' to 'partially_paid'.
    if ((*rec)["invoice_id"].is_string()) settle_invoice(s, str((*rec)["invoice_id"]), -i64((*rec)["amount_fils"]), 0);
    s.db->run("UPDATE receipts SET status = 'cancelled', cancel_reason = ? WHERE id = ?", {*reason, id});
    return ok(receipt_json(*s.db->row("SELECT * FROM receipts WHERE id = ?", {id})));
  });
}

// Changes an active receipt. Fields that are absent keep their value; a change of amount, date,
// account or invoice replaces the ledger entry, while method, reference and notes are changed on
// the row alone.
Result update_receipt(Services& s, const std::string& company_id, const TreasuryActor& who, const std::string& id, const Json& body) {
  if (!has_permission(who.member, cheque_perm::kReceive)) return fail(forbidden());
  BodyReader r(body);
  auto amount = r.number("amount", false);
  auto date = r.text("payment_date", false, 10);
  auto method = r.text("payment_method", false, 20);
  auto account = r.text("cash_account_id", false, 64);
  auto invoice_id = r.text("invoice_id", false, 36);
  auto reference = r.text("reference_number", false, 120);
  auto notes = r.text("notes", false, 1000);
  if (method && *method != "cash" && *method != "bank_transfer" && *method != "cliq") r.error("payment_method", kInvalidAr);
  if (amount && (!(fils(*amount) > 0) || std::abs(*amount * 1000 - std::round(*amount * 1000)) > 1e-6)) r.error("amount", "أدخل المبلغ");
  if (auto bad = r.finish()) return fail(*bad);
  // An absent date keeps the old one and must not reach `valid_date_field`, which treats a missing
  // date as an error.
  if (date)
    if (auto bad = valid_date_field("payment_date", date, true)) return fail(*bad);
  return in_transaction(s, [&]() -> Result {
    auto rec = s.db->row("SELECT * FROM receipts WHERE company_id = ? AND id = ?", {company_id, id});
    if (!rec) return fail(not_found());
    if (str((*rec)["status"]) != "active") return fail(conflict("receipt_not_active", "السند ملغى — لا يُعدَّل."));
    // A payment by cheque is changed through its cheque, whose states post their own entries.
    if (str((*rec)["method"]) == "cheque") return fail(conflict("receipt_by_cheque", "سند مدفوع بشيك — عدّل الشيك من صفحة الشيكات."));
    const std::int64_t old_f = i64((*rec)["amount_fils"]);
    const std::string old_date = str((*rec)["payment_date"]), old_account = str((*rec)["account_id"]);
    const std::optional<std::string> old_invoice =
        (*rec)["invoice_id"].is_string() ? std::optional<std::string>(str((*rec)["invoice_id"])) : std::nullopt;
    const std::int64_t f = amount ? fils(*amount) : old_f;
    const std::string new_date = date.value_or(old_date);
    // invoice_id null (present) makes the receipt an advance; absent keeps its invoice.
    const std::optional<std::string> new_invoice = body.contains("invoice_id") ? invoice_id : old_invoice;
    std::string new_account = old_account;
    if (account) {
      auto acc = treasury_account(s, company_id, *account, false);
      if (!acc) return fail(field_problem("cash_account_id", "اختر الصندوق أو الحساب"));
      new_account = acc->id;
    }
    // These four values are the ones that the entry or the invoice balances depend on. Without a
    // change in them the old entry stays, so correcting a note leaves no reversal in the journal
    // and works in a locked period.
    const bool rebook = f != old_f || new_date != old_date || new_account != old_account || new_invoice != old_invoice;
    std::string entry_id = str((*rec)["entry_id"]);
    if (rebook) {
      // The old entry is reversed on its own date and the new one posted on the new date: both must be open.
      if (auto open = ledger::check_period_open(*s.db, company_id, old_date, "payment_date"); !open)
        return fail(posting_problem(open.error(), "payment_date"));
      // The old amount is released before the new invoice is examined, because it is often the
      // same one. With a total of 10000 fils, 3000 paid otherwise and this receipt at 4000, 7000
      // is open after the release, so raising it to 6000 passes; before it, only 3000 would be.
      // The release also takes a 'paid' invoice back to an open status, which the check below
      // demands.
      if (old_invoice) settle_invoice(s, *old_invoice, -old_f, 0);
      std::string ref;
      if (new_invoice) {
        auto inv = s.db->row("SELECT * FROM invoices WHERE company_id = ? AND id = ?", {company_id, *new_invoice});
        if (!inv || str((*inv)["customer_id"]) != str((*rec)["customer_id"]) || str((*inv)["type"]) == "credit_note" ||
            !(str((*inv)["status"]) == "issued" || str((*inv)["status"]) == "sent" || str((*inv)["status"]) == "partially_paid"))
          return fail(field_problem("invoice_id", "الفاتورة ليست مفتوحة لهذا العميل"));
        const std::int64_t open = i64((*inv)["total_fils"]) - i64((*inv)["credited_fils"]) - i64((*inv)["paid_fils"]);
        if (f > open) return fail(field_problem("amount", "المبلغ أكبر من المتبقي على الفاتورة — سجّل الباقي دفعة مقدّمة"));
        settle_invoice(s, *new_invoice, f, 0);
        ref = str((*inv)["invoice_reference"]);
      }
      const std::int64_t number = i64((*rec)["receipt_number"]);
      ledger::ReverseOptions opts;
      // Reversing on the old date cancels the old entry within its own day, so balances of the
      // days between the old and new dates come out as if it had not been posted.
      opts.entry_date = old_date;
      opts.created_by = who.user_id;
      opts.description = "تعديل سند القبض RV-" + std::to_string(number);
      // The reversal is skipped when the ledger returns no entries for this receipt, so the edit
      // can go on to post the new one.
      if (!ledger::entries_of_source(*s.db, company_id, "receipt", id).empty()) {
        auto rev = ledger::reverse_source(*s.db, company_id, "receipt", id, opts);
        if (!rev) return fail(posting_problem(rev.error(), "payment_date"));
      }
      // Posted with the receipt's unchanged id and number, after the reversal of the same source;
      // in the other order the reversal would meet the new entry as well.
      auto posted = post_receipt_entry(s, company_id, id, number, new_date, new_account, f, str((*rec)["customer_id"]),
                                       str((*rec)["customer_name"]), ref, who.user_id);
      if (!posted) return fail(posting_problem(posted.error(), "payment_date"));
      entry_id = posted->id;
    }
    // Separates a field that is absent, which keeps the column with its NULL, from one that is
    // present, which replaces it; a present null therefore clears the value.
    auto keep = [&](const char* field, const std::optional<std::string>& given, const char* column) -> DbValue {
      if (!body.contains(field)) return (*rec)[column].is_string() ? DbValue(str((*rec)[column])) : DbValue(nullptr);
      return db_opt(given);
    };
    s.db->run("UPDATE receipts SET amount_fils = ?, payment_date = ?, method = ?, account_id = ?, invoice_id = ?, reference = ?, "
              "notes = ?, entry_id = ? WHERE id = ?",
              {f, new_date, method.value_or(str((*rec)["method"])), new_account, db_opt(new_invoice),
               keep("reference_number", reference, "reference"), keep("notes", notes, "notes"), entry_id, id});
    return ok(receipt_json(*s.db->row("SELECT * FROM receipts WHERE id = ?", {id})));
  });
}

Result read_receipt(Services& s, const std::string& company_id, const std::string& id) {
  auto rec = s.db->row("SELECT * FROM receipts WHERE company_id = ? AND id = ?", {company_id, id});
  if (!rec) return fail(not_found());
  return ok(receipt_json(*rec));
}

// One page of receipts, newest first, either active or cancelled. The search text is tried as a
// receipt number, in the reference and in the customer's name.
Result list_receipts(Services& s, const std::string& company_id, const ReceiptListQuery& q) {
  std::string pattern = "%";
  for (char ch : q.q) {
    if (ch == '%' || ch == '_' || ch == '\\') pattern += '\\';
    pattern += ch;
  }
  pattern += "%";
  // "RV-12" and "12" both find receipt 12.
  std::string number = q.q;
  if (number.size() > 3 && (number.starts_with("RV-") || number.starts_with("rv-"))) number = number.substr(3);
  // At most nine digits, so `stoll` cannot overflow or throw.
  const bool numeric = !number.empty() && number.size() <= 9 && number.find_first_not_of("0123456789") == std::string::npos;
  // Receipt numbers start at 1, so -1 matches none and leaves the search to the reference and the
  // name.
  const std::int64_t wanted = numeric ? std::stoll(number) : -1;
  // The number is compared as an integer, so "12" does not find receipt 112; the same text still
  // matches inside a reference or a name.
  const std::string where =
      " FROM receipts WHERE company_id = ?1 AND (?2 = '' OR method = ?2) AND status = ?3 "
      "AND (?4 = '%%' OR receipt_number = ?5 OR reference LIKE ?4 ESCAPE '\\' OR customer_name LIKE ?4 ESCAPE '\\') "
      "AND (?6 = '' OR payment_date >= ?6) AND (?7 = '' OR payment_date <= ?7)";
  const std::string status = q.cancelled ? "cancelled" : "active";
  Json rows = Json::array();
  for (const Json& r : s.db->rows("SELECT *" + where + " ORDER BY payment_date DESC, receipt_number DESC LIMIT ?8 OFFSET ?9",
                                  {company_id, q.method, status, pattern, wanted, q.from, q.to, std::int64_t{q.page_size},
                                   std::int64_t{(q.page - 1) * q.page_size}}))
    rows.push_back(receipt_json(r));
  const std::int64_t total =
      s.db->scalar_int("SELECT COUNT(*)" + where, {company_id, q.method, status, pattern, wanted, q.from, q.to}).value_or(0);
  Json out = page_answer(rows, total, PageArgs{q.page, q.page_size});
  out["data"] = out["rows"];
  return ok(std::move(out));
}

// Lists the cash and bank accounts with their ledger balances, their registered bank details and
// the till money not posted yet. The create, adopt and update calls also use it to answer with the
// row they have just written.
Result treasury_balances(Services& s, const std::string& company_id) {
  Json rows = Json::array();
  std::int64_t available = 0;
  // Till receipts of sessions not yet closed and not yet in the books, by the account they will post to:
  // the cash part to the session's cash account, card and CliQ to its bank (refunds are negative).
  std::map<std::string, std::int64_t> unposted;
  // Splits each sale: of 50000 fils with 20000 by card and 5000 by CliQ, 25000 counts for the cash
  // account and 25000 for the bank. The results are added into the map, as an account code may
  // come back from both halves of the query.
  for (const Json& u : s.db->rows(
           "SELECT s.cash_code AS code, SUM(t.total_fils - t.card_fils - t.cliq_fils) AS f FROM pos_sessions s "
           "JOIN pos_transactions t ON t.session_id = s.id WHERE s.company_id = ?1 AND s.status <> 'closed' "
           "AND t.journal_entry_id IS NULL GROUP BY s.cash_code "
           "UNION ALL SELECT s.bank_code, SUM(t.card_fils + t.cliq_fils) FROM pos_sessions s "
           "JOIN pos_transactions t ON t.session_id = s.id WHERE s.company_id = ?1 AND s.status <> 'closed' "
           "AND t.journal_entry_id IS NULL GROUP BY s.bank_code",
           {company_id}))
    unposted[str(u["code"])] += i64(u["f"]);
  // One grouped pass over the journal lines of the treasury accounts.
  for (const Json& a : s.db->rows(
           "SELECT a.id, a.code, a.name_ar, a.is_active, t.account_id AS registered_id, t.bank_name, t.branch, t.account_number, t.iban, t.is_default, "
           "(SELECT COALESCE(SUM(l.debit_fils - l.credit_fils), 0) FROM journal_lines l WHERE l.company_id = a.company_id AND l.account_id = a.id) AS balance "
           "FROM accounts a LEFT JOIN treasury_accounts t ON t.company_id = a.company_id AND t.account_id = a.id "
           "WHERE a.company_id = ? AND a.is_header = 0 AND (a.code LIKE '111%' OR a.code LIKE '112%') ORDER BY a.code",
           {company_id})) {
    const bool active = i64(a["is_active"]) == 1;
    // Inactive accounts are listed but do not count as available. Unposted till money is shown
    // beside the balance and is not part of this sum either.
    if (active) available += i64(a["balance"]);
    const std::string code = str(a["code"]);
    // The chart's own 1110 / 1120 are the defaults until another account is made the default of its kind.
    const bool bank = code.starts_with("112");
    // `is_default` comes from a LEFT JOIN and is NULL for an account without a `treasury_accounts`
    // row. A registered account follows its flag; an unregistered 1110 or 1120 is the default as
    // long as no registered account of its kind is.
    const bool is_default = a["is_default"].is_number()
                                ? i64(a["is_default"]) == 1
                                : (code == "1110" || code == "1120") &&
                                      !s.db->row("SELECT 1 FROM treasury_accounts WHERE company_id = ? AND kind = ? AND is_default = 1",
                                                 {company_id, std::string(bank ? "bank" : "cash")});
    rows.push_back(Json{{"id", a["id"]}, {"account_id", a["id"]}, {"code", code}, {"name", a["name_ar"]},
                        {"kind", bank ? "bank" : "cash"}, {"is_active", active}, {"is_default", is_default},
                        {"bank_name", a["bank_name"]}, {"branch", a["branch"]}, {"account_number", a["account_number"]},
                        {"iban", a["iban"]}, {"balance", dinars(i64(a["balance"]))},
                        {"unposted_open_sessions", dinars(unposted.contains(code) ? unposted[code] : 0)},
                        // A sub-account made by hand in the chart stays a candidate for adoption until registered.
                        {"registered", a["registered_id"].is_string() || code == "1110" || code == "1120"}});
  }
  // `data` and `rows` carry the same list under two names.
  return ok(Json{{"data", rows}, {"rows", rows}, {"available", dinars(available)}});
}

// Checks a Jordanian IBAN and returns nullptr when it is valid, otherwise the message to show. It
// expects the cleaned form, as spaces and small letters fail; callers run `clean_iban` first.
const char* iban_problem(const std::string& iban) {
  static const char* kMessage = "صيغة IBAN الأردني: JO + 28 خانة";
  // The length goes first because the loops below index up to 29. The layout is JO, 2 check
  // digits, 4 letters, 4 digits, then 18 letters or digits.
  if (iban.size() != 30 || iban[0] != 'J' || iban[1] != 'O') return kMessage;
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  auto upper = [](char c) { return c >= 'A' && c <= 'Z'; };
  for (int i = 2; i < 4; ++i)
    if (!digit(iban[i])) return kMessage;
  for (int i = 4; i < 8; ++i)
    if (!upper(iban[i])) return kMessage;
  for (int i = 8; i < 12; ++i)
    if (!digit(iban[i])) return kMessage;
  for (int i = 12; i < 30; ++i)
    if (!digit(iban[i]) && !upper(iban[i])) return kMessage;
  // ISO 13616: the first four characters moved to the end, letters as 10..35, mod 97 = 1.
  const std::string moved = iban.substr(4) + iban.substr(0, 4);
  int rest = 0;
  for (char c : moved) {
    const std::string d = upper(c) ? std::to_string(c - 'A' + 10) : std::string(1, c);
    // The full number is far too long for an integer, so the remainder is carried digit by digit
    // and stays below 97. With 50 carried, J becomes "19": 501 mod 97 is 16, then 169 mod 97 is
    // 72.
    for (char x : d) rest = (rest * 10 + (x - '0')) % 97;
  }
  return rest == 1 ? nullptr : kMessage;
}

namespace {
std::string clean_iban(const std::string& text) {
  std::string out;
  // The cast to unsigned char is required, since `toupper` is undefined for negative values, which
  // bytes of non-ASCII text can have. "jo12 abcd" becomes "JO12ABCD".
  for (char c : text)
    if (c != ' ' && c != '\t' && c != '\n') out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}
}  // namespace

// Opens a new cash box or bank account: an account in the chart plus its `treasury_accounts` row,
// both under the id that the client sent. That id is the idempotency key as well.
Result create_treasury_account(Services& s, const std::string& company_id, const TreasuryActor& who, const Json& body) {
  if (!has_permission(who.member, cheque_perm::kAct)) return fail(forbidden());
  BodyReader r(body);
  auto id = r.text("id", true, 36);
  auto kind = r.text("kind", true, 10);
  auto name = r.text("name", true, 120);
  auto bank_name = r.text("bank_name", false, 120);
  auto branch = r.text("branch", false, 120);
  auto number = r.text("account_number", false, 60);
  auto iban = r.text("iban", false, 60);
  auto is_default = r.boolean("is_default", false);
  if (id && !is_uuid(*id)) r.error("id", kInvalidAr);
  if (kind && *kind != "cash" && *kind != "bank") r.error("kind", kInvalidAr);
  if (name && name->find_first_not_of(" \t") == std::string::npos) r.error("name", "مطلوب");
  std::optional<std::string> cleaned;
  if (iban && !iban->empty()) {
    cleaned = clean_iban(*iban);
    // The cleaned form is both checked and stored, so the database holds one spelling whatever the
    // user typed. An empty text counts as no IBAN.
    if (auto p = iban_problem(*cleaned)) r.error("iban", p);
  }
  if (auto bad = r.finish()) return fail(*bad);
  return idempotent(s, "treasury_account:" + company_id, *id, body, [&]() -> Result {
    return in_transaction(s, [&]() -> Result {
      const std::string parent = *kind == "bank" ? "1120" : "1110";
      const std::int64_t n = s.db->scalar_int("SELECT COUNT(*) FROM accounts WHERE company_id = ? AND code LIKE ?",
                                              {company_id, parent + "-%"}).value_or(0);
      std::string code;
      // The count is only a starting guess, as codes may have gaps. With 1120-1 and 1120-3
      // present, n is 2, so 1120-3 is tried, found taken, and 1120-4 is used.
      for (std::int64_t k = n + 1;; ++k) {
        code = parent + "-" + std::to_string(k);
        if (!s.db->row("SELECT 1 FROM accounts WHERE company_id = ? AND code = ?", {company_id, code})) break;
      }
      ledger::AccountInput in;
      in.code = code;
      in.name = *name;
      in.account_type = "asset";
      // Beside 1110 / 1120 under their own parent (the chart's headers hold the postable accounts).
      auto home = ledger::account_by_code(*s.db, company_id, parent);
      in.parent_id = home ? home->parent_id : std::optional<std::string>{};
      auto made = ledger::create_account(*s.db, company_id, *id, in);
      // A ledger refusal without a field is shown at the name, the input that the user can change;
      // the code is generated here.
      if (!made) return fail(field_problem(made.error().field.empty() ? "name" : made.error().field, made.error().message_ar));
      // The old default is cleared before the new row goes in, so a kind does not end up with two.
      // Cash and bank have their defaults separately.
      if (is_default.value_or(false))
        s.db->run("UPDATE treasury_accounts SET is_default = 0 WHERE company_id = ? AND kind = ?", {company_id, *kind});
      s.db->run("INSERT INTO treasury_accounts (company_id, account_id, kind, bank_name, branch, account_number, iban, is_default, created_at) "
                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                {company_id, *id, *kind, db_opt(bank_name), db_opt(branch), db_opt(number), db_opt(cleaned),
                 db_bool(is_default.value_or(false)), iso_now()});
      // Held in a variable because the loop reads into its body. The answer comes from the same
      // function as the list, so the new account looks the same in both.
      auto all = treasury_balances(s, company_id);
      for (const auto& a : all->body["data"])
        if (a["id"] == *id) return created(a);
      return created(Json{{"id", *id}});
    });
  });
}

// Registers an account that already exists in the chart, so that it can carry bank details. The
// account, its code and its entries stay untouched. Without an idempotency key, a repeated request
// ends in the conflict below.
Result adopt_treasury_account(Services& s, const std::string& company_id, const TreasuryActor& who, const Json& body) {
  if (!has_permission(who.member, cheque_perm::kAct)) return fail(forbidden());
  BodyReader r(body);
  auto account_id = r.text("account_id", true, 64);
  auto bank_name = r.text("bank_name", false, 120);
  auto branch = r.text("branch", false, 120);
  auto number = r.text("account_number", false, 60);
  auto iban = r.text("iban", false, 60);
  std::optional<std::string> cleaned;
  if (iban && !iban->empty()) {
    cleaned = clean_iban(*iban);
    if (auto p = iban_problem(*cleaned)) r.error("iban", p);
  }
  if (auto bad = r.finish()) return fail(*bad);
  // Text of blanks alone is stored as NULL, the same as a field that was not sent.
  const auto blank = [](const std::optional<std::string>& v) {
    return !v || v->find_first_not_of(" \t") == std::string::npos ? std::optional<std::string>{} : v;
  };
  return in_transaction(s, [&]() -> Result {
    auto a = ledger::account_by_id(*s.db, company_id, *account_id);
    // Only a hand-made sub-account beside 1110 / 1120 ("1110-…", "1120-…"), active and postable.
    if (!a || !a->is_active || a->is_header || !(a->code.starts_with("1110-") || a->code.starts_with("1120-")))
      return fail(field_problem("account_id", "اختر حساباً تحت الصندوق (1110) أو البنوك (1120)"));
    if (s.db->row("SELECT 1 FROM treasury_accounts WHERE company_id = ? AND account_id = ?", {company_id, a->id}))
      return fail(conflict("already_adopted", "الحساب معتمد بالفعل."));
    // The code decides the kind, and bank details sent for a cash box are dropped. The row takes
    // the column's own value for `is_default`, as the INSERT does not name it.
    const bool bank = a->code.starts_with("1120-");
    s.db->run("INSERT INTO treasury_accounts (company_id, account_id, kind, bank_name, branch, account_number, iban, created_at) "
              "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
              {company_id, a->id, bank ? "bank" : "cash", bank ? db_opt(blank(bank_name)) : DbValue{nullptr},
               bank ? db_opt(blank(branch)) : DbValue{nullptr}, bank ? db_opt(blank(number)) : DbValue{nullptr},
               bank ? db_opt(cleaned) : DbValue{nullptr}, iso_now()});
    auto all = treasury_balances(s, company_id);
    for (const auto& row : all->body["data"])
      if (row["id"] == a->id) return created(row);
    return created(Json{{"id", a->id}});
  });
}

// Changes the name, bank details, default flag and active flag of a treasury account. Fields that
// were not sent stay as they are. The order of the steps matters, since the later updates expect
// the `treasury_accounts` row to exist.
Result update_treasury_account(Services& s, const std::string& company_id, const TreasuryActor& who, const std::string& id,
                               const Json& body) {
  if (!has_permission(who.member, cheque_perm::kAct)) return fail(forbidden());
  BodyReader r(body);
  auto name = r.text("name", false, 120);
  auto bank_name = r.text("bank_name", false, 120);
  auto branch = r.text("branch", false, 120);
  auto number = r.text("account_number", false, 60);
  auto iban = r.text("iban", false, 60);
  auto is_default = r.boolean("is_default", false);
  auto is_active = r.boolean("is_active", false);
  std::optional<std::string> cleaned;
  if (iban && !iban->empty()) {
    cleaned = clean_iban(*iban);
    if (auto p = iban_problem(*cleaned)) r.error("iban", p);
  }
  if (auto bad = r.finish()) return fail(*bad);
  return in_transaction(s, [&]() -> Result {
    auto any = ledger::account_by_id(*s.db, company_id, id);
    // Inactive accounts are let through, unlike in `treasury_account`, because this is where one
    // is switched on again.
    if (!any || any->is_header || !(any->code.starts_with("111") || any->code.starts_with("112"))) return fail(not_found());
    const std::string kind = any->code.starts_with("112") ? "bank" : "cash";
    // An account without a row, such as the chart's 1120, is registered by its first edit. Without
    // this the UPDATE statements below would match nothing and lose the values silently.
    if (!s.db->row("SELECT 1 FROM treasury_accounts WHERE company_id = ? AND account_id = ?", {company_id, id}))
      s.db->run("INSERT INTO treasury_accounts (company_id, account_id, kind, created_at) VALUES (?, ?, ?, ?)", {company_id, id, kind, iso_now()});
    if (is_active && !*is_active) {
      // An account that still holds money cannot be stopped: it would drop out of the available
      // total, and `treasury_account` would refuse it for the transfer needed to empty it. A
      // negative balance blocks it too.
      if (ledger::account_balance(*s.db, company_id, id) != 0)
        return fail(field_problem("is_active", "يُوقَف عند الرصيد صفر"));
      if (is_default && *is_default) return fail(field_problem("is_default", "الحساب الموقوف لا يكون افتراضياً"));
    }
    if (name || is_active) {
      // The chart's treasury lock concerns codes and parents; names and the active flag are the treasury's to change.
      s.db->run("UPDATE accounts SET name_ar = COALESCE(?, name_ar), is_active = COALESCE(?, is_active), updated_at = ? "
                "WHERE company_id = ? AND id = ?",
                {db_opt(name), is_active ? DbValue(db_bool(*is_active)) : DbValue(nullptr), iso_now(), company_id, id});
    }
    // A stopped account gives up its default flag, so the default does not point to an account
    // that postings refuse.
    if (is_active && !*is_active)
      s.db->run("UPDATE treasury_accounts SET is_default = 0 WHERE company_id = ? AND account_id = ?", {company_id, id});
    if (is_default && *is_default) {
      // First cleared for the whole kind, then set for this one; the other way round would wipe
      // the flag just set.
      s.db->run("UPDATE treasury_accounts SET is_default = 0 WHERE company_id = ? AND kind = ?", {company_id, kind});
      s.db->run("UPDATE treasury_accounts SET is_default = 1 WHERE company_id = ? AND account_id = ?", {company_id, id});
    }
    // The test is for presence and not for a value, so a null sent on purpose clears the detail,
    // while a field left out keeps it. The three lines after it work the same way.
    if (body.contains("bank_name")) s.db->run("UPDATE treasury_accounts SET bank_name = ? WHERE company_id = ? AND account_id = ?", {db_opt(bank_name), company_id, id});
    if (body.contains("branch")) s.db->run("UPDATE treasury_accounts SET branch = ? WHERE company_id = ? AND account_id = ?", {db_opt(branch), company_id, id});
    if (body.contains("account_number")) s.db->run("UPDATE treasury_accounts SET account_number = ? WHERE company_id = ? AND account_id = ?", {db_opt(number), company_id, id});
    // `cleaned` stays empty for a null or an empty text, so either one removes the stored IBAN.
    if (body.contains("iban")) s.db->run("UPDATE treasury_accounts SET iban = ? WHERE company_id = ? AND account_id = ?", {db_opt(cleaned), company_id, id});
    const auto all = treasury_balances(s, company_id);  // kept: the loop reads into it
    for (const auto& row : all->body["data"])
      if (row["id"] == id) return ok(row);
    return fail(not_found());
  });
}

// Moves money between two treasury accounts with an optional bank fee. There is no transfer table:
// the ledger entry is the record, and `list_transfers` and `cancel_treasury_transfer` find it by
// source type and id.
Result treasury_transfer(Services& s, const std::string& company_id, const TreasuryActor& who, const Json& body) {
  if (!has_permission(who.member, cheque_perm::kAct)) return fail(forbidden());
  BodyReader r(body);
  auto id = r.text("id", true, 36);
  auto date = r.text("date", true, 10);
  auto from = r.text("from_account_id", true, 64);
  auto to = r.text("to_account_id", true, 64);
  auto amount = r.number("amount", true);
  auto notes = r.text("notes", false, 500);
  const auto fee = fee_fils(r, "fee");
  const bool confirmed = r.boolean("confirm_negative", false).value_or(false);
  if (id && !is_uuid(*id)) r.error("id", kInvalidAr);
  if (amount && !(fils(*amount) > 0)) r.error("amount", "أدخل المبلغ");
  // A transfer to the same account would cancel itself out and leave only the fee, so it is
  // refused.
  if (from && to && *from == *to) r.error("to_account_id", "اختر حساباً غير الحساب المحوَّل منه");
  if (auto bad = r.finish()) return fail(*bad);
  if (auto bad = valid_date_field("date", date, true)) return fail(*bad);
  Json keyed = body;
  // The question about a negative balance is answered by sending the request again; leaving the
  // flag out keeps both sendings the same request under one id.
  keyed.erase("confirm_negative");
  return idempotent(s, "treasury_transfer:" + company_id, *id, keyed, [&]() -> Result {
    return in_transaction(s, [&]() -> Result {
      auto a = treasury_account(s, company_id, *from, false);
      auto b = treasury_account(s, company_id, *to, false);
      if (!a) return fail(field_problem("from_account_id", "اختر الصندوق أو الحساب"));
      if (!b) return fail(field_problem("to_account_id", "اختر الصندوق أو الحساب"));
      ledger::EntryDraft e;
      e.company_id = company_id;
      e.entry_date = *date;
      e.source_type = "treasury_transfer";
      e.source_id = *id;
      e.source_ref = "TRF";
      e.source_label_ar = "تحويل بين الحسابات";
      e.description = "تحويل من " + a->name_ar + " إلى " + b->name_ar + (notes && !notes->empty() ? " — " + *notes : "");
      e.created_by = who.user_id;
      const std::int64_t f = fils(*amount);
      // The bank's fee leaves the paying account with the amount, as an expense; the receiving account's line comes first.
      // The receiving line keeps the user's own text, which the transfer list shows.
      e.lines = {ledger::debit_account(b->id, f).with_description(notes.value_or(""))};
      if (*fee > 0) e.lines.push_back(ledger::debit_code(ledger::codes::kBankCharges, *fee));
      e.lines.push_back(ledger::credit_account(a->id, f + *fee));
      auto posted = ledger::post_entry(*s.db, e);
      if (!posted) return fail(posting_problem(posted.error()));
      // Only the paying account can fall below zero through this entry, so it alone is tested,
      // with the fee included.
      if (auto refused = negative_refusal(s, company_id, *a, confirmed)) return fail(*refused);
      return created(Json{{"id", *id}, {"reference", "TRF-" + std::to_string(posted->entry_number)}, {"transfer_date", *date},
                          {"from_account_id", a->id}, {"to_account_id", b->id}, {"amount", dinars(f)}, {"fee", dinars(*fee)},
                          {"notes", notes && !notes->empty() ? Json(*notes) : Json(nullptr)}, {"status", "posted"},
                          {"entry_id", posted->id}});
    });
  });
}

// Cancels a transfer by reversing its entry, the fee included, with today's date. Both accounts
// return to their balances, and the original entry stays in the journal.
Result cancel_treasury_transfer(Services& s, const std::string& company_id, const TreasuryActor& who, const std::string& id,
                                const Json& body) {
  if (!has_permission(who.member, cheque_perm::kAct)) return fail(forbidden());
  BodyReader r(body);
  auto reason = r.text("reason", true, 500);
  if (reason && reason->find_first_not_of(" \t\n") == std::string::npos) r.error("reason", "اكتب السبب");
  if (auto bad = r.finish()) return fail(*bad);
  return in_transaction(s, [&]() -> Result {
    // No entry left to reverse has two meanings, told apart by a look at the journal itself: if
    // the transfer was posted once, it is already cancelled and gives a conflict; otherwise the id
    // is unknown.
    if (ledger::entries_of_source(*s.db, company_id, "treasury_transfer", id).empty()) {
      const bool known = s.db->row("SELECT 1 FROM journal_entries WHERE company_id = ? AND source_type = 'treasury_transfer' AND source_id = ?",
                                   {company_id, id}).has_value();
      return fail(known ? conflict("transfer_cancelled", "التحويل ملغى بالفعل.") : not_found());
    }
    ledger::ReverseOptions opts;
    opts.entry_date = ledger::today();
    opts.created_by = who.user_id;
    // The reversal gets a source type of its own, so it does not appear as another transfer in
    // `list_transfers`, which filters on 'treasury_transfer'.
    opts.source_type = "treasury_transfer_reversal";
    opts.description = "إلغاء تحويل — " + *reason;
    auto rev = ledger::reverse_source(*s.db, company_id, "treasury_transfer", id, opts);
    if (!rev) return fail(posting_problem(rev.error()));
    return ok(Json{{"id", id}, {"status", "cancelled"}});
  });
}

// Rebuilds the transfers from their journal entries, newest first, with cancelled ones kept in the
// list. It depends on the line order set in `treasury_transfer`: the first credit line names the
// source, and the first debit line names the target and holds the amount. For an entry of 100500
// fils whose first debit is 100000, the fee is shown as 500.
Result list_transfers(Services& s, const std::string& company_id, int page, int page_size) {
  Json rows = Json::array();
  for (const Json& e : s.db->rows(
           "SELECT e.source_id, e.entry_number, e.entry_date, e.status, e.description, "
           "(SELECT l.account_id FROM journal_lines l WHERE l.entry_id = e.id AND l.credit_fils > 0 ORDER BY l.position LIMIT 1) AS from_id, "
           "(SELECT l.account_id FROM journal_lines l WHERE l.entry_id = e.id AND l.debit_fils > 0 ORDER BY l.position LIMIT 1) AS to_id, "
           "(SELECT l.debit_fils FROM journal_lines l WHERE l.entry_id = e.id AND l.debit_fils > 0 ORDER BY l.position LIMIT 1) AS amount_fils, "
           "(SELECT l.description FROM journal_lines l WHERE l.entry_id = e.id AND l.debit_fils > 0 ORDER BY l.position LIMIT 1) AS notes, "
           "e.total_fils FROM journal_entries e WHERE e.company_id = ? AND e.source_type = 'treasury_transfer' "
           "ORDER BY e.entry_date DESC, e.created_at DESC LIMIT ? OFFSET ?",
           {company_id, std::int64_t{page_size}, std::int64_t{(page - 1) * page_size}}))
    rows.push_back(Json{{"id", e["source_id"]}, {"reference", "TRF-" + std::to_string(i64(e["entry_number"]))},
                        {"transfer_date", e["entry_date"]}, {"from_account_id", e["from_id"]}, {"to_account_id", e["to_id"]},
                        // The entry's total is the amount and the fee that went to bank charges with it.
                        {"amount", dinars(i64(e["amount_fils"]))}, {"fee", dinars(i64(e["total_fils"]) - i64(e["amount_fils"]))},
                        // Transfers posted before the line kept the text show the entry's description.
                        {"notes", str(e["notes"]).empty() ? e["description"] : e["notes"]},
                        {"status", str(e["status"]) == "reversed" ? "cancelled" : "posted"}});
  // Counts by the same company and source type as the page above, so the pager includes cancelled
  // transfers as well.
  const std::int64_t total =
      s.db->scalar_int("SELECT COUNT(*) FROM journal_entries WHERE company_id = ? AND source_type = 'treasury_transfer'", {company_id}).value_or(0);
  Json out = page_answer(rows, total, PageArgs{page, page_size});
  out["data"] = out["rows"];
  return ok(std::move(out));
}

}  // namespace kestrim::server

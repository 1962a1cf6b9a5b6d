// Posting the missing journal entry of an issued invoice, note or receipt
// voucher, once: the document itself is left as it is, a document that already
// has an entry gets nothing new, and a locked period refuses (nothing written).

#include "reports/repost.h"

#include <functional>

#include "accounting/ledger_problem.h"
#include "http/http_app.h"
#include "sales/invoices.h"

namespace kestrim::server::reports {

namespace {

std::string text(const Json& v) { return v.is_string() ? v.get<std::string>() : std::string(); }
std::int64_t whole(const Json& v) { return v.is_number() ? v.get<std::int64_t>() : 0; }

std::optional<std::string> existing_entry(Db& db, const std::string& company_id, const std::string& source_type,
                                          const std::string& id) {
  auto row = db.row("SELECT id FROM journal_entries WHERE company_id = ? AND source_type = ? AND source_id = ? "
                    "ORDER BY created_at LIMIT 1",
                    {company_id, source_type, id});
  if (!row) return std::nullopt;
  return text((*row)["id"]);
}

Result answer(bool reposted, const std::string& entry_id) {
  return ok(Json{{"reposted", reposted}, {"journal_entry_id", entry_id}});
}

Problem not_postable(const std::string& detail) { return make_problem(409, "not_postable", "Conflict", detail); }

}  // namespace

// One transaction: the check for an existing entry, the post and the link to
// it commit together, so two presses at once post one entry.
Result repost_invoice_journal(Services& s, const std::string& company_id, const std::string& user_id,
                              const std::string& id) {
  return in_transaction(s, [&]() -> Result {
    auto inv = s.db->row("SELECT * FROM invoices WHERE company_id = ? AND id = ?", {company_id, id});
    if (!inv) return fail(not_found());
    const std::string status = text((*inv)["status"]);
    if (status == "draft" || status == "cancelled")
      return fail(not_postable("المستند غير صادر أو ملغى — لا قيد له."));
    if (auto entry = existing_entry(*s.db, company_id, "invoice", id)) return answer(false, *entry);
    if (whole((*inv)["total_fils"]) <= 0) return fail(not_postable("مجموع المستند صفر — لا قيد له."));
    std::optional<Json> original;
    if ((*inv)["original_invoice_id"].is_string())
      original = s.db->row("SELECT * FROM invoices WHERE company_id = ? AND id = ?",
                           {company_id, text((*inv)["original_invoice_id"])});
    auto posted = ledger::post_entry(*s.db, invoice_entry(*inv, original, user_id));
    if (!posted) return fail(ledger_problem(posted.error()));
    s.db->run("UPDATE invoices SET journal_entry_id = ? WHERE id = ?", {posted->id, id});
    return answer(true, posted->id);
  });
}

Result repost_receipt_journal(Services& s, const std::string& company_id, const std::string& user_id,
                              const std::string& id) {
  return in_transaction(s, [&]() -> Result {
    auto rec = s.db->row("SELECT * FROM receipts WHERE company_id = ? AND id = ?", {company_id, id});
    if (!rec) return fail(not_found());
    if (text((*rec)["status"]) != "active") return fail(not_postable("سند القبض ملغى — لا قيد له."));
    if (auto entry = existing_entry(*s.db, company_id, "receipt", id)) return answer(false, *entry);
    // The entry a receipt voucher posts when it is recorded: the cash or bank
    // account against the customer's receivable.
    std::string ref;
    if ((*rec)["invoice_id"].is_string())
      if (auto inv = s.db->row("SELECT invoice_reference FROM invoices WHERE company_id = ? AND id = ?",
                               {company_id, text((*rec)["invoice_id"])}))
        ref = text((*inv)["invoice_reference"]);
    const std::int64_t amount = whole((*rec)["amount_fils"]);
    ledger::EntryDraft e;
    e.company_id = company_id;
    e.entry_date = text((*rec)["payment_date"]);
    e.source_type = "receipt";
    e.source_id = id;
    e.source_ref = "RV-" + std::to_string(whole((*rec)["receipt_number"]));
    e.source_label_ar = "سند قبض";
    e.description = "سند قبض من " + text((*rec)["customer_name"]) + (ref.empty() ? " — دفعة مقدّمة" : " عن الفاتورة " + ref);
    e.created_by = user_id;
    e.lines = {ledger::debit_account(text((*rec)["account_id"]), amount),
               ledger::credit_code(ledger::codes::kReceivables, amount).with_customer(text((*rec)["customer_id"]))};
    auto posted = ledger::post_entry(*s.db, e);
    if (!posted) return fail(ledger_problem(posted.error()));
    s.db->run("UPDATE receipts SET entry_id = ? WHERE id = ?", {posted->id, id});
    return answer(true, posted->id);
  });
}

}  // namespace kestrim::server::reports

#pragma once
// Invoices, debit notes and credit notes: drafts priced by the server, issue
// with a gap-free number per company, type and year and its journal entry,
// credit notes within what is left of each line, cancel, delete, and the
// reads of the list, the record and the editor's screen.
//
// Every writing function runs its whole work in one transaction (the record,
// its lines, its journal entry and the idempotency key commit together).

#include <optional>
#include <string>
#include <vector>

#include "app/services.h"
#include "auth/roles.h"
#include "core/json.h"
#include "http/problem.h"
#include "ledger/ledger.h"

namespace kestrim::server {

struct SalesActor {
  std::string user_id;
  Membership member;
};

// Permissions of the write actions.
namespace sales_perm {
inline constexpr const char* kView = "invoices.view";
inline constexpr const char* kCreate = "invoices.create";  // create, save drafts, issue, mark sent, credit notes
inline constexpr const char* kEdit = "invoices.edit";      // change an issued invoice
inline constexpr const char* kCancel = "invoices.cancel";
inline constexpr const char* kDelete = "invoices.delete";
}  // namespace sales_perm

Result create_invoice(Services& s, const std::string& company_id, const SalesActor& who, const Json& body);
Result update_invoice(Services& s, const std::string& company_id, const SalesActor& who, const std::string& id,
                      const Json& body);
Result issue_invoice(Services& s, const std::string& company_id, const SalesActor& who, const std::string& id,
                     const Json& body);
Result mark_invoice_sent(Services& s, const std::string& company_id, const SalesActor& who, const std::string& id);
Result cancel_invoice(Services& s, const std::string& company_id, const SalesActor& who, const std::string& id,
                      const Json& body);
Result delete_invoice_draft(Services& s, const std::string& company_id, const SalesActor& who, const std::string& id);
Result create_credit_note(Services& s, const std::string& company_id, const SalesActor& who,
                          const std::string& original_id, const Json& body);
Result credit_note_room(Services& s, const std::string& company_id, const std::string& id);

struct InvoiceIncludes {
  bool related = false, events = false, journal = false, company = false, balance = false;
};
InvoiceIncludes parse_invoice_includes(const std::string& text);
Result read_invoice(Services& s, const std::string& company_id, const SalesActor& who, const std::string& id,
                    const InvoiceIncludes& inc);

struct InvoiceListQuery {
  std::string view, status, type, q, from, to;
  int page = 1, page_size = 20;
  std::optional<int> offset;  // a cursor window's first row, instead of the page's
  bool tab_counts = false, summary = false, flags = false;
};
Result list_invoices(Services& s, const std::string& company_id, const SalesActor& who, const InvoiceListQuery& q);

Result invoice_form_screen(Services& s, const std::string& company_id, int limit);
Json tax_settings_of(Services& s, const std::string& company_id);
Result stock_levels(Services& s, const std::string& company_id, const std::optional<std::string>& warehouse_id);

// The journal entry an issued document posts, from its stored row (and, for a
// credit note, its original's row); used to post a missing entry again.
ledger::EntryDraft invoice_entry(const Json& invoice, const std::optional<Json>& original, const std::string& user_id);

// The number a type's next issued document takes in a year ("INV-2026-000007").
std::string invoice_reference_of(const std::string& type, std::int64_t year, std::int64_t number);

// E-invoicing of a linked company's documents: the resend of a numbered draft
// or an issued document not yet accepted, and the link of a credit note to its
// original. Issue of a linked company's draft numbers it, sends it outside any
// transaction, then posts it on acceptance or keeps it a numbered draft.
Result resend_invoice(Services& s, const std::string& company_id, const SalesActor& who, const std::string& id,
                      const Json& body);
Result create_outside_credit_note(Services& s, const std::string& company_id, const SalesActor& who, const Json& body);
Result link_credit_note_original(Services& s, const std::string& company_id, const SalesActor& who,
                                 const std::string& id, const Json& body);

}  // namespace kestrim::server

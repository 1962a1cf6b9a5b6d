#pragma once
// The one write of the reports: the missing journal entry of an issued
// document, posted through the ledger on the document's own date. Answers
// {reposted, journal_entry_id}; `reposted` is false when the document already
// had an entry (nothing is written then). 404 for an unknown document, 409
// `not_postable` for a draft or cancelled one, the ledger's refusal otherwise
// (422 PERIOD_LOCKED when its date is in a locked period).

#include <string>

#include "app/services.h"
#include "http/problem.h"

namespace kestrim::server::reports {

Result repost_invoice_journal(Services& s, const std::string& company_id, const std::string& user_id,
                              const std::string& id);
Result repost_receipt_journal(Services& s, const std::string& company_id, const std::string& user_id,
                              const std::string& id);

}  // namespace kestrim::server::reports

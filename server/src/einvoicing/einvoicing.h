#pragma once
// A company's link to the national e-invoicing system and the submission of
// its documents: the link settings (the secret sealed at rest, never returned),
// the document built from the books' record, the exchange outside any database
// transaction, every attempt recorded, and the guarded retry after an unknown
// outcome. The sales domain decides what an outcome does to the document.

#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "app/services.h"
#include "core/json.h"
#include "einvoicing/exchange.h"
#include "einvoicing/simulator.h"
#include "einvoicing/ubl.h"
#include "http/problem.h"

namespace kestrim::server::einvoicing {

inline constexpr const char* kEInvoicingSchema = R"SQL(
CREATE TABLE jofotara_links (
  company_id TEXT PRIMARY KEY REFERENCES companies(id) ON DELETE CASCADE,
  client_id TEXT NOT NULL DEFAULT '',
  secret_sealed TEXT,
  environment TEXT NOT NULL DEFAULT 'testing',
  income_source_sequence TEXT,
  last_icv INTEGER NOT NULL DEFAULT 0,
  updated_at TEXT NOT NULL
);
CREATE TABLE jofotara_attempts (
  id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL REFERENCES companies(id) ON DELETE CASCADE,
  invoice_id TEXT NOT NULL REFERENCES invoices(id) ON DELETE CASCADE,
  request_id TEXT,
  started_at TEXT NOT NULL,
  outcome TEXT NOT NULL,
  http_status INTEGER,
  detail TEXT,
  retry_reason TEXT,
  user_id TEXT
);
CREATE INDEX jofotara_attempts_invoice ON jofotara_attempts(invoice_id, started_at);
ALTER TABLE invoices ADD COLUMN jofotara_error TEXT;
ALTER TABLE invoices ADD COLUMN jofotara_unknown INTEGER NOT NULL DEFAULT 0;
ALTER TABLE invoices ADD COLUMN jofotara_unknown_at TEXT;
ALTER TABLE invoices ADD COLUMN jofotara_qr TEXT;
ALTER TABLE invoices ADD COLUMN jofotara_icv INTEGER;
)SQL";

// Credit notes on invoices issued outside the books carry that invoice's facts.
inline constexpr const char* kOutsideCreditNotesSchema = R"SQL(
ALTER TABLE invoices ADD COLUMN outside_original_ref TEXT;
ALTER TABLE invoices ADD COLUMN outside_original_uuid TEXT;
ALTER TABLE invoices ADD COLUMN outside_original_total_fils INTEGER;
ALTER TABLE invoices ADD COLUMN outside_customer_tax_number TEXT;
ALTER TABLE invoices ADD COLUMN post_to_books INTEGER NOT NULL DEFAULT 1;
)SQL";

// The process-wide side: where documents go, the sealing key, the simulator,
// and which documents are being sent right now (one submission per document).
class Gateway {
 public:
  // `data_dir`: the folder of the database and server.secret.
  explicit Gateway(const std::string& data_dir);
  ~Gateway();

  std::expected<std::string, std::string> seal(const std::string& plain);
  std::optional<std::string> unseal(const std::string& sealed);

  struct Endpoint {
    std::string url, lookup_url;
    std::string disabled_ar;  // not empty: nowhere to send
  };
  // Testing without a configured address goes to the embedded simulator;
  // production needs KESTRIM_JOFOTARA_URL (nothing reaches the internet by default).
  Endpoint endpoint_for(const std::string& environment);
  Simulator* simulator();  // started on first use; nullptr if it cannot start
  int timeout_ms() const { return timeout_ms_; }

  bool begin(const std::string& invoice_id);
  void end(const std::string& invoice_id);

 private:
  std::string data_dir_;
  std::string key_;  // 32 bytes
  std::string production_url_, testing_url_;
  int timeout_ms_ = 15'000;
  std::mutex mutex_;
  std::set<std::string> in_flight_;
  std::unique_ptr<Simulator> simulator_;
};

Gateway& gateway_of(Services& s);

Json link_state(Services& s, const std::string& company_id);
Result save_link(Services& s, const std::string& company_id, const Json& body);
bool is_linked(Services& s, const std::string& company_id);

struct SubmitRequest {
  std::string request_id;
  bool retry_unknown = false;
  std::string retry_reason;
};
// Reads request_id, retry_unknown and retry_reason (trimmed, at most 300).
std::expected<SubmitRequest, Problem> read_submit_request(const Json& body);

// Whether this document may be sent now: a pending unknown outcome needs the
// guarded retry (reason, and five minutes since the unknown attempt).
std::optional<Problem> check_retry_rules(const Json& invoice_row, const SubmitRequest& req, std::int64_t now_seconds);

// The UBL document of a numbered invoice row (reads its lines, company,
// customer and, for notes, the original). Assigns the document's ICV on first
// use inside the caller's transaction.
std::expected<UblDocument, Problem> document_of(Services& s, const std::string& company_id, const std::string& invoice_id);

struct SendResult {
  Outcome outcome;
  std::string xml;
  bool asked_first = false;  // the guarded retry found it had already arrived
};
// Sends outside any transaction. On a guarded retry first asks whether the
// document already arrived, where the service can tell.
SendResult send(Services& s, const std::string& company_id, const UblDocument& doc, const SubmitRequest& req);

void record_attempt(Services& s, const std::string& company_id, const std::string& invoice_id,
                    const SubmitRequest& req, const std::string& user_id, const Outcome& o);

// The problem answer of an outcome that did not end accepted (nothing for
// approved/submitted). detailAr: reasons on the first line joined by " | ".
std::optional<Problem> problem_of(const Outcome& o);
Problem busy();
Problem disabled(const std::string& why_ar);
std::string outcome_name(OutcomeKind k);

}  // namespace kestrim::server::einvoicing

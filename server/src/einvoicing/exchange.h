#pragma once
// One exchange with the national e-invoicing system: the request it takes
// (POST of {"invoice": base64 of the UBL XML} with Client-Id and Secret-Key),
// and what its answer means for the document.

#include <optional>
#include <string>
#include <vector>

namespace kestrim::server::einvoicing {

struct HttpAnswer {
  enum class Transport { Answered, NotSent, NoAnswer };
  // NotSent: the connection was never made, so nothing arrived. NoAnswer: the
  // request may have arrived (time-out, connection cut after sending).
  Transport transport = Transport::Answered;
  int status = 0;
  std::string body;
  std::optional<int> retry_after;  // seconds
  std::string transport_error;
};

enum class OutcomeKind {
  Approved,             // accepted, QR returned
  Submitted,            // taken, still processing
  Rejected,             // refused with reasons
  Unknown,              // no answer: it may have arrived
  NotSent,              // never reached the system
  CredentialsRejected,  // Client-Id / Secret-Key refused
  Backoff,              // too many requests: wait retry_after seconds
};

struct Outcome {
  OutcomeKind kind = OutcomeKind::Unknown;
  std::string qr;
  std::vector<std::string> reasons;  // Arabic (or the system's own words)
  int retry_after = 0;
  int http_status = 0;
};

std::string base64_encode(const std::string& bytes);
std::optional<std::string> base64_decode(const std::string& text);

std::string request_body(const std::string& xml);
Outcome interpret(const HttpAnswer& a);

struct Credentials {
  std::string client_id, secret_key;
};

// POSTs the document; bounded by connect and whole-request time-outs. The
// secret goes only into its header and is never logged.
HttpAnswer post_document(const std::string& url, const Credentials& c, const std::string& xml, int timeout_ms);
// Asks whether a document already arrived, by its UUID, where the service
// offers it (the simulator does): true/false, or nothing when it cannot tell.
std::optional<bool> document_arrived(const std::string& lookup_url, const Credentials& c, const std::string& uuid,
                                     std::string* qr_out, int timeout_ms);

}  // namespace kestrim::server::einvoicing

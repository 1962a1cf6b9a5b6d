/*
 * Carries one HTTP exchange with the e-invoicing service through libcurl and turns the answer into
 * an Outcome. post_document and document_arrived both go through perform, which fills an
 * HttpAnswer; interpret then maps transport result, status and JSON body to an OutcomeKind without
 * any I/O of its own. The distinction kept throughout is between a request that did not arrive and
 * one that may have, because the latter must not simply be sent again. Each call uses its own curl
 * handle; only the one-time curl initialisation is shared.
 */
#include "einvoicing/exchange.h"

#include <curl/curl.h>
#include <openssl/evp.h>

#include <memory>
#include <mutex>

#include "core/json.h"

namespace kestrim::server::einvoicing {
namespace {

// curl's global initialisation has to come before the first handle. call_once makes concurrent
// first requests wait for a single run of it.
void curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Write callback; out is the string set as CURLOPT_WRITEDATA. Returning fewer bytes than offered
// makes curl abort with a write error, which perform reports as NoAnswer, so an oversized answer
// ends as an unknown outcome and not as a refusal.
std::size_t collect(char* data, std::size_t size, std::size_t n, void* out) {
  auto* s = static_cast<std::string*>(out);
  // An answer larger than 4 MiB is not a JoFotara answer: stop reading.
  if (s->size() + size * n > (4u << 20)) return 0;
  s->append(data, size * n);
  return size * n;
}

// Called by curl for each header line. The data has no terminating zero, hence the copy with an
// explicit length, and the name is compared in lower case because header names are
// case-insensitive.
std::size_t header_line(char* data, std::size_t size, std::size_t n, void* out) {
  auto* retry = static_cast<std::optional<int>*>(out);
  std::string line(data, size * n);
  const std::string key = "retry-after:";
  if (line.size() > key.size()) {
    std::string head = line.substr(0, key.size());
    for (auto& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (head == key) {
      try {
        // stoi skips the leading blank, so "Retry-After: 30" gives 30. The date form starts with a
        // weekday and throws; the empty catch then leaves the value unset and interpret uses its
        // default.
        const int v = std::stoi(line.substr(key.size()));
        if (v >= 0) *retry = v;
      } catch (...) {
      }
    }
  }
  // The full length must be returned for ignored headers too, or curl aborts the transfer.
  return size * n;
}

struct CurlFree {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListFree {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// A null body makes a GET, otherwise a POST. HTTP errors such as 400 or 500 are still Answered
// here; only transport failures are not, and they leave status at 0.
HttpAnswer perform(const std::string& url, const Credentials& c, const std::string* body, int timeout_ms) {
  curl_once();
  HttpAnswer a;
  // Header values with line breaks could add headers of their own: never send them.
  for (const std::string* v : {&c.client_id, &c.secret_key})
    if (v->find_first_of("\r\n") != std::string::npos) {
      a.transport = HttpAnswer::Transport::NotSent;
      a.transport_error = "credentials hold a line break";
      return a;
    }
  std::unique_ptr<CURL, CurlFree> h(curl_easy_init());
  if (!h) {
    a.transport = HttpAnswer::Transport::NotSent;
    a.transport_error = "curl";
    return a;
  }
  std::unique_ptr<curl_slist, ListFree> headers;
  curl_slist* list = nullptr;
  list = curl_slist_append(list, ("Client-Id: " + c.client_id).c_str());
  list = curl_slist_append(list, ("Secret-Key: " + c.secret_key).c_str());
  list = curl_slist_append(list, "Content-Type: application/json");
  list = curl_slist_append(list, "Accept: application/json");
  list = curl_slist_append(list, "Accept-Language: ar");
  // curl keeps a pointer to this list and does not copy it, so the owner must live until the
  // transfer has ended.
  headers.reset(list);
  curl_easy_setopt(h.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(h.get(), CURLOPT_HTTPHEADER, list);
  // An address with another scheme, such as file:, fails as an unsupported protocol and so counts
  // as NotSent below.
  curl_easy_setopt(h.get(), CURLOPT_PROTOCOLS_STR, "https,http");
  // Without this curl may use signals for time-outs, which does not work well in a process with
  // several threads.
  curl_easy_setopt(h.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h.get(), CURLOPT_CONNECTTIMEOUT_MS, 5000L);
  curl_easy_setopt(h.get(), CURLOPT_TIMEOUT_MS, static_cast<long>(timeout_ms));
  curl_easy_setopt(h.get(), CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(h.get(), CURLOPT_WRITEDATA, &a.body);
  curl_easy_setopt(h.get(), CURLOPT_HEADERFUNCTION, header_line);
  curl_easy_setopt(h.get(), CURLOPT_HEADERDATA, &a.retry_after);
  if (body) {
    curl_easy_setopt(h.get(), CURLOPT_POST, 1L);
    // curl does not copy the body either; the caller's string must outlive curl_easy_perform.
    curl_easy_setopt(h.get(), CURLOPT_POSTFIELDS, body->c_str());
    curl_easy_setopt(h.get(), CURLOPT_POSTFIELDSIZE, static_cast<long>(body->size()));
  }
  const CURLcode rc = curl_easy_perform(h.get());
  if (rc != CURLE_OK) {
    // A connection never made (refused, unknown host) delivered nothing; any
    // later failure may have delivered the document.
    const bool never_connected =
        rc == CURLE_COULDNT_CONNECT || rc == CURLE_COULDNT_RESOLVE_HOST || rc == CURLE_COULDNT_RESOLVE_PROXY ||
        rc == CURLE_UNSUPPORTED_PROTOCOL || rc == CURLE_URL_MALFORMAT || rc == CURLE_SSL_CONNECT_ERROR ||
        rc == CURLE_PEER_FAILED_VERIFICATION;
    // curl reports a connect time-out and a whole-request time-out with the same code, so a
    // time-out cannot prove that nothing arrived and falls under NoAnswer.
    a.transport = never_connected ? HttpAnswer::Transport::NotSent : HttpAnswer::Transport::NoAnswer;
    a.transport_error = curl_easy_strerror(rc);
    // A partly received answer must not be read as a complete one.
    a.body.clear();
    return a;
  }
  long status = 0;
  curl_easy_getinfo(h.get(), CURLINFO_RESPONSE_CODE, &status);
  a.status = static_cast<int>(status);
  return a;
}

// Collects the refusal reasons. A body of any other shape gives an empty list, which interpret
// reads as "no reason given". For each error object the first non-empty text among the three keys
// wins, so an error with only a code still yields a reason.
std::vector<std::string> error_messages(const Json& body) {
  std::vector<std::string> out;
  const Json* results = body.is_object() && body.contains("EINV_RESULTS") ? &body["EINV_RESULTS"] : nullptr;
  if (!results || !results->is_object()) return out;
  for (const char* key : {"ERRORS", "errors"}) {
    if (!results->contains(key) || !(*results)[key].is_array()) continue;
    for (const auto& e : (*results)[key]) {
      std::string msg;
      if (e.is_object()) {
        for (const char* k : {"EINV_MESSAGE", "message", "EINV_CODE"})
          if (e.contains(k) && e[k].is_string() && !e[k].get<std::string>().empty()) {
            msg = e[k].get<std::string>();
            break;
          }
      } else if (e.is_string()) {
        msg = e.get<std::string>();
      }
      // The reasons are joined with " | " on one line: keep them single-line.
      for (auto& ch : msg)
        if (ch == '\n' || ch == '\r' || ch == '|') ch = ' ';
      if (!msg.empty()) out.push_back(msg);
    }
  }
  return out;
}

}  // namespace

std::string base64_encode(const std::string& bytes) {
  // Each started group of 3 bytes takes 4 characters: 5 bytes give 4 * (7 / 3) = 8.
  // EVP_EncodeBlock also writes a zero after them, which lands on the string's own terminator.
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

std::optional<std::string> base64_decode(const std::string& text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::string out(3 * text.size() / 4, '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (n < 0) return std::nullopt;
  std::size_t len = static_cast<std::size_t>(n);
  // EVP_DecodeBlock counts padding as decoded zero bytes. "QQ==" returns 3; each of the two '='
  // takes one off, leaving the single byte "A".
  if (!text.empty() && text.back() == '=') --len;
  if (text.size() > 1 && text[text.size() - 2] == '=') --len;
  out.resize(len);
  return out;
}

std::string request_body(const std::string& xml) { return Json{{"invoice", base64_encode(xml)}}.dump(); }

// The order of the checks matters: transport failures have no status, and 429, 401 and 403 are
// settled before the body is read, so error texts in those answers are not taken for a refusal of
// the document.
Outcome interpret(const HttpAnswer& a) {
  Outcome o;
  o.http_status = a.status;
  if (a.transport == HttpAnswer::Transport::NotSent) {
    o.kind = OutcomeKind::NotSent;
    return o;
  }
  if (a.transport == HttpAnswer::Transport::NoAnswer) {
    o.kind = OutcomeKind::Unknown;
    return o;
  }
  if (a.status == 429) {
    o.kind = OutcomeKind::Backoff;
    o.retry_after = a.retry_after.value_or(60);
    return o;
  }
  if (a.status == 401 || a.status == 403) {
    o.kind = OutcomeKind::CredentialsRejected;
    return o;
  }
  Json body = Json::parse(a.body, nullptr, false);
  // A body that is not JSON becomes null, so the lookups below find nothing. A 502 with an HTML
  // page therefore has no reasons and ends as Unknown.
  if (body.is_discarded()) body = Json();
  auto reasons = error_messages(body);
  if (a.status >= 500) {
    // A server failure without a reasoned refusal may or may not have taken the document.
    if (reasons.empty()) {
      o.kind = OutcomeKind::Unknown;
      return o;
    }
    o.kind = OutcomeKind::Rejected;
    o.reasons = std::move(reasons);
    return o;
  }
  if (a.status >= 200 && a.status < 300 && reasons.empty()) {
    const std::string status = body.is_object() && body.contains("EINV_STATUS") && body["EINV_STATUS"].is_string()
                                   ? body["EINV_STATUS"].get<std::string>() : "";
    o.qr = body.is_object() && body.contains("EINV_QR") && body["EINV_QR"].is_string() ? body["EINV_QR"].get<std::string>() : "";
    // Approved needs both a known status and a QR. ALREADY_SUBMITTED counts as well, so resending
    // a document that had arrived ends as approved. A 2xx without a QR or with an unreadable body
    // stays Submitted.
    if ((status == "SUBMITTED" || status == "ALREADY_SUBMITTED") && !o.qr.empty()) o.kind = OutcomeKind::Approved;
    else if (status == "NOT_SUBMITTED") {
      o.kind = OutcomeKind::Rejected;
      o.reasons = {"رفضت الفوترة الوطنية المستند دون ذكر السبب."};
    } else o.kind = OutcomeKind::Submitted;
    return o;
  }
  // Reached by 4xx, by redirects, which curl does not follow by default, and by a 2xx that lists
  // errors. Without reasons the text names the HTTP status, so the list is not left empty.
  o.kind = OutcomeKind::Rejected;
  o.reasons = reasons.empty() ? std::vector<std::string>{"رفضت الفوترة الوطنية المستند (HTTP " + std::to_string(a.status) + ")."}
                              : std::move(reasons);
  return o;
}

HttpAnswer post_document(const std::string& url, const Credentials& c, const std::string& xml, int timeout_ms) {
  const std::string body = request_body(xml);
  return perform(url, c, &body, timeout_ms);
}

// The UUID is appended directly, so lookup_url must already end with its separator. Only a 404
// means "did not arrive"; other failures return nothing, since they prove neither case. qr_out may
// be null and stays unchanged when the answer has no QR.
std::optional<bool> document_arrived(const std::string& lookup_url, const Credentials& c, const std::string& uuid,
                                     std::string* qr_out, int timeout_ms) {
  if (lookup_url.empty()) return std::nullopt;
  const HttpAnswer a = perform(lookup_url + uuid, c, nullptr, timeout_ms);
  if (a.transport != HttpAnswer::Transport::Answered) return std::nullopt;
  if (a.status == 404) return false;
  if (a.status != 200) return std::nullopt;
  Json body = Json::parse(a.body, nullptr, false);
  if (body.is_discarded()) return std::nullopt;
  if (qr_out && body.contains("EINV_QR") && body["EINV_QR"].is_string()) *qr_out = body["EINV_QR"].get<std::string>();
  return true;
}

}  // namespace kestrim::server::einvoicing

/*
 * Links companies to the national e-invoicing system and submits their invoices to it. Gateway,
 * one per data folder, holds the sealing key, the addresses, the set of documents being sent and a
 * local simulator started on demand. Link settings live in jofotara_links, with the secret stored
 * sealed and opened only for sending. For a submission, document_of builds the document from
 * database rows, send delivers it, and the resulting Outcome feeds both record_attempt, which logs
 * it, and problem_of, which turns it into an answer for the client.
 */
#include "einvoicing/einvoicing.h"

#include <sodium.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>

#include "core/clock.h"
#include "core/crypto.h"
#include "core/text.h"
#include "http/body.h"

namespace kestrim::server::einvoicing {
namespace {


// A variable that is set but empty counts as unset.
std::string env_or(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::string(v) : fallback;
}

// Anything but a string, JSON null included, reads as empty text, so nullable columns need no
// check of their own.
std::string str(const Json& v) { return v.is_string() ? v.get<std::string>() : std::string(); }
// Fractions round to the nearest whole number, halves away from zero; null and text give 0, so a
// missing flag reads as false.
std::int64_t i64(const Json& v) {
  if (v.is_number_integer()) return v.get<std::int64_t>();
  if (v.is_number()) return static_cast<std::int64_t>(std::llround(v.get<double>()));
  return 0;
}

// Reads the first 19 characters and ignores the rest, so the milliseconds and "Z" that iso_now
// writes are accepted. timegm takes the fields as UTC; mktime would shift them by the host's time
// zone.
std::optional<std::int64_t> seconds_of_iso(const std::string& iso) {
  std::tm tm{};
  if (iso.size() < 19 || !strptime(iso.substr(0, 19).c_str(), "%Y-%m-%dT%H:%M:%S", &tm)) return std::nullopt;
  return static_cast<std::int64_t>(timegm(&tm));
}

Problem problem(int status, const std::string& code, const std::string& title, const std::string& detail_ar) {
  return make_problem(status, code, title, detail_ar);
}

}  // namespace

// --- the process-wide gateway -------------------------------------------------

Gateway::Gateway(const std::string& data_dir) : data_dir_(data_dir) {
  auto key = load_or_create_secret((std::filesystem::path(data_dir) / "jofotara.key").string());
  // A key file that is unreadable or too short leaves key_ empty, and seal and unseal then refuse
  // to work instead of using a weak key.
  if (key && key->size() >= crypto_secretbox_KEYBYTES) key_ = key->substr(0, crypto_secretbox_KEYBYTES);
  production_url_ = env_or("KESTRIM_JOFOTARA_URL", "");
  testing_url_ = env_or("KESTRIM_JOFOTARA_TESTING_URL", "");
  // atoi gives 0 for text that does not start with a number, so such a value leaves the default
  // timeout in place.
  if (const char* t = std::getenv("KESTRIM_JOFOTARA_TIMEOUT_MS"); t && std::atoi(t) > 0) timeout_ms_ = std::atoi(t);
}

Gateway::~Gateway() = default;

// Lays out the result as nonce, then MAC and ciphertext, then encodes it all in base64. A 10-byte
// secret makes 24 + 16 + 10 = 50 bytes before encoding. The nonce is random for each call, since
// one must not be used twice with the same key, and is stored in front because unseal needs it.
std::expected<std::string, std::string> Gateway::seal(const std::string& plain) {
  if (key_.size() != crypto_secretbox_KEYBYTES) return std::unexpected("no sealing key");
  std::string out(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(), '\0');
  auto* nonce = reinterpret_cast<unsigned char*>(out.data());
  randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char*>(plain.data()),
                        plain.size(), nonce, reinterpret_cast<const unsigned char*>(key_.data()));
  return base64_encode(out);
}

std::optional<std::string> Gateway::unseal(const std::string& sealed) {
  auto raw = base64_decode(sealed);
  // The size check must come before the subtraction below: a shorter input would wrap the unsigned
  // length around to a huge one.
  if (!raw || key_.size() != crypto_secretbox_KEYBYTES ||
      raw->size() < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)
    return std::nullopt;
  const auto* nonce = reinterpret_cast<const unsigned char*>(raw->data());
  std::string plain(raw->size() - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES, '\0');
  // The length passed still includes the MAC, so only the nonce is taken off. Opening fails if the
  // key differs from the one used to seal or if a byte has changed.
  if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()), nonce + crypto_secretbox_NONCEBYTES,
                                 raw->size() - crypto_secretbox_NONCEBYTES, nonce,
                                 reinterpret_cast<const unsigned char*>(key_.data())) != 0)
    return std::nullopt;
  return plain;
}

Simulator* Gateway::simulator() {
  // The lock covers the start as well, so two first calls cannot start two simulators.
  // endpoint_for therefore calls this without holding mutex_. A failed start stores nothing, and
  // the next call tries again.
  std::lock_guard lock(mutex_);
  if (!simulator_) {
    auto sim = std::make_unique<Simulator>((std::filesystem::path(data_dir_) / "jofotara-simulator.jsonl").string());
    if (!sim->start()) return nullptr;
    std::printf("jofotara simulator on %s\n", sim->base_url().c_str());
    std::fflush(stdout);
    simulator_ = std::move(sim);
  }
  return simulator_.get();
}

// Picks the address for an environment, or explains in disabled_ar why there is none. Production
// without a configured address is refused and does not fall back to the simulator. Any other
// environment uses the testing address if set, else the simulator, which may be started here.
Gateway::Endpoint Gateway::endpoint_for(const std::string& environment) {
  Endpoint e;
  if (environment == "production") {
    if (production_url_.empty())
      e.disabled_ar = "لم يُضبط عنوان نظام الفوترة الوطنية الحقيقي في الخادم، فلا يُرسل شيء للبيئة الحقيقية. اطلب من مسؤول النظام ضبطه.";
    e.url = production_url_;
    return e;
  }
  if (!testing_url_.empty()) {
    e.url = testing_url_;
    return e;
  }
  Simulator* sim = simulator();
  if (!sim) {
    e.disabled_ar = "تعذّر تشغيل محاكي الفوترة الوطنية على هذا الجهاز.";
    return e;
  }
  e.url = sim->base_url() + "/core/invoices/";
  // Only the simulator branch fills lookup_url, and link_state relies on that to tell it from a
  // configured testing address.
  e.lookup_url = sim->base_url() + "/core/invoices/";
  return e;
}

// Claims a document for sending. The insert tests and claims in one step under the lock, so of two
// simultaneous calls for one id exactly one gets true. That caller must call end on every path, or
// the id stays claimed for the life of the Gateway.
bool Gateway::begin(const std::string& invoice_id) {
  std::lock_guard lock(mutex_);
  return in_flight_.insert(invoice_id).second;
}

void Gateway::end(const std::string& invoice_id) {
  std::lock_guard lock(mutex_);
  in_flight_.erase(invoice_id);
}

Gateway& gateway_of(Services& s) {
  // One gateway per data folder: the sealing key and the simulator's store live there.
  static std::mutex mutex;
  static std::map<std::string, std::unique_ptr<Gateway>> by_dir;
  // A data_path of "/srv/app/main.db" gives "/srv/app", so databases in the same folder share one
  // gateway.
  const std::string dir = std::filesystem::path(s.settings.data_path).parent_path().string();
  std::lock_guard lock(mutex);
  auto& g = by_dir[dir];
  if (!g) g = std::make_unique<Gateway>(dir);
  // The reference stays valid after the lock is released, because entries are not removed and each
  // Gateway sits behind its own pointer.
  return *g;
}

// --- link settings ---------------------------------------------------------------

Json link_state(Services& s, const std::string& company_id) {
  auto row = s.db->row("SELECT client_id, secret_sealed, environment, income_source_sequence, updated_at "
                       "FROM jofotara_links WHERE company_id = ?",
                       {company_id});
  if (!row)
    return Json{{"status_available", true}, {"linked", false}, {"client_id", ""}, {"has_secret", false},
                {"environment", "testing"}, {"income_source_sequence", nullptr}, {"updated_at", nullptr}};
  // The answer says only whether a secret is stored; neither the secret nor its sealed form leaves
  // this function.
  const bool has_secret = (*row)["secret_sealed"].is_string() && !str((*row)["secret_sealed"]).empty();
  const std::string client_id = str((*row)["client_id"]);
  // The testing environment without a configured address talks to the local
  // simulator: its loopback address is shown so the demo and tests can reach it.
  Json simulator = nullptr;
  if (str((*row)["environment"]) == "testing") {
    // Asking for the endpoint can start the simulator, so even reading the settings of a testing
    // link may have that effect.
    const auto e = gateway_of(s).endpoint_for("testing");
    // Cuts the path off again to leave the bare base address.
    if (!e.lookup_url.empty()) simulator = e.url.substr(0, e.url.size() - std::string("/core/invoices/").size());
  }
  return Json{{"simulator_url", simulator},
              {"status_available", true},
              {"linked", has_secret && !client_id.empty()},
              {"client_id", client_id},
              {"has_secret", has_secret},
              {"environment", str((*row)["environment"])},
              {"income_source_sequence", (*row)["income_source_sequence"]},
              {"updated_at", (*row)["updated_at"]}};
}

// Goes through link_state, so it needs both a client id and a stored secret, and it can start the
// simulator too.
bool is_linked(Services& s, const std::string& company_id) {
  return link_state(s, company_id)["linked"].get<bool>();
}

// Replaces the whole link of a company. Fields left out are not kept: client_id becomes empty,
// environment becomes "testing" and the sequence becomes null. Only the stored secret survives
// being left out, and only while the environment stays the same. A first save without a secret is
// accepted, but the company then counts as not linked.
Result save_link(Services& s, const std::string& company_id, const Json& body) {
  BodyReader r(body);
  const std::string client_id = trim(r.text("client_id", false, 200).value_or(""));
  const std::string environment = r.text("environment", false, 20).value_or("testing");
  auto sequence = r.text("income_source_sequence", false, 50);
  auto secret = r.text("secret_key", false, 500);
  if (environment != "testing" && environment != "production") r.error("environment", kInvalidAr);
  auto has_control = [](const std::string& v) {
    // With unsigned char, the bytes of Arabic UTF-8 text are 0x80 or more and pass; as signed
    // values they would be negative and fail the < 0x20 test.
    for (unsigned char c : v)
      if (c < 0x20 || c == 0x7f) return true;
    return false;
  };
  if (has_control(client_id)) r.error("client_id", kInvalidAr);
  // The check runs on the trimmed secret, so a line break pasted at its end is forgiven, while one
  // in the middle is an error.
  if (secret && has_control(trim(*secret))) r.error("secret_key", kInvalidAr);
  if (auto bad = r.finish()) return fail(*bad);
  Gateway& g = gateway_of(s);
  return s.db->transaction([&]() -> Result {
    auto prior = s.db->row("SELECT environment, secret_sealed FROM jofotara_links WHERE company_id = ?", {company_id});
    std::optional<std::string> sealed;
    if (prior && (*prior)["secret_sealed"].is_string()) sealed = str((*prior)["secret_sealed"]);
    // A blank secret_key means the same as an absent one: keep what is stored.
    const std::string new_secret = secret ? trim(*secret) : "";
    if (!new_secret.empty()) {
      auto box = g.seal(new_secret);
      if (!box) return fail(internal_error());
      sealed = *box;
    } else if (prior && str((*prior)["environment"]) != environment && sealed) {
      // A key belongs to one environment: a new environment needs its own.
      Problem p = make_problem(422, "validation_failed", "A new environment needs its own secret",
                               "غيّرت البيئة: اكتب المفتاح السري الخاص بالبيئة الجديدة، فالمحفوظ صدر للبيئة السابقة.");
      p.field("secret_key", "غيّرت البيئة: اكتب المفتاح السري الخاص بالبيئة الجديدة، فالمحفوظ صدر للبيئة السابقة.");
      return fail(p);
    }
    const std::string seq = sequence ? trim(*sequence) : "";
    // Both refusals above return before this write, so they leave the old row as it was.
    s.db->run("INSERT INTO jofotara_links (company_id, client_id, secret_sealed, environment, income_source_sequence, updated_at) "
              "VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT (company_id) DO UPDATE SET client_id = excluded.client_id, "
              "secret_sealed = excluded.secret_sealed, environment = excluded.environment, "
              "income_source_sequence = excluded.income_source_sequence, updated_at = excluded.updated_at",
              {company_id, client_id, db_opt(sealed), environment, seq.empty() ? DbValue{nullptr} : DbValue{seq}, iso_now()});
    // Read back inside the transaction, so the answer shows the row just written.
    return ok(link_state(s, company_id));
  });
}

// --- submission -------------------------------------------------------------------

std::expected<SubmitRequest, Problem> read_submit_request(const Json& body) {
  BodyReader r(body);
  SubmitRequest q;
  auto id = r.text("request_id", true, 36);
  q.retry_unknown = r.boolean("retry_unknown", false).value_or(false);
  q.retry_reason = trim(r.text("retry_reason", false, 2000).value_or(""));
  if (id && !is_uuid(*id)) r.error("request_id", kInvalidAr);
  // A UTF-8 character takes at most four bytes, so this limit of 1200 bytes cannot refuse a reason
  // of 300 characters. check_retry_rules makes the exact count.
  if (q.retry_reason.size() > 300 * 4) r.error("retry_reason", "السبب أطول من 300 حرف");
  if (auto bad = r.finish()) return std::unexpected(*bad);
  // Relies on finish having already turned away a body without a usable request_id.
  q.request_id = *id;
  return q;
}

// Decides whether a document whose last attempt got no answer may be sent again; nullopt means go
// ahead. The tests run in order: explicit consent, a reason of 3 to 300 characters, then five
// minutes since the unknown attempt. The row must contain jofotara_unknown and
// jofotara_unknown_at, since indexing a const Json by a missing key is undefined behaviour.
std::optional<Problem> check_retry_rules(const Json& row, const SubmitRequest& req, std::int64_t now) {
  const bool unknown = i64(row["jofotara_unknown"]) != 0;
  if (!unknown) return std::nullopt;
  if (!req.retry_unknown) {
    Problem p = problem(409, "jofotara_unknown", "The last attempt ended without an answer",
                        "انتهت آخر محاولة إرسال لهذا المستند دون رد من الفوترة الوطنية، وقد يكون وصلها. افتح بوابة ضريبة الدخل والمبيعات وتأكد أولاً.");
    p.with("reason", "retry_forbidden");
    return p;
  }
  // Counted in characters, not bytes: Arabic letters take two bytes each.
  std::size_t chars = 0;
  // Continuation bytes have the form 10xxxxxx and are skipped, so three Arabic letters in six
  // bytes count as 3.
  for (unsigned char c : req.retry_reason)
    if ((c & 0xC0) != 0x80) ++chars;
  if (chars < 3 || chars > 300) {
    Problem p = problem(422, "jofotara_retry_reason_required", "A reason is required",
                        "اكتب سبب إعادة الإرسال (3 أحرف على الأقل) — يُحفظ مع المحاولة في السجل.");
    p.with("reason", "retry_reason_required");
    return p;
  }
  const auto at = seconds_of_iso(str(row["jofotara_unknown_at"]));
  // An attempt 200 seconds ago leaves 300 - 200 = 100 seconds to wait. A time that cannot be
  // parsed gives 0 and so no wait.
  const std::int64_t left = at ? *at + 300 - now : 0;
  if (left > 0) {
    Problem p = problem(429, "jofotara_retry_too_soon", "Too soon after the unknown attempt",
                        "تمنح الفوترة الوطنية المحاولة السابقة خمس دقائق لتنتهي قبل أن تسمح بإعادة الإرسال، حتى لا يُرسل المستند مرتين.");
    p.with("reason", "retry_too_soon");
    p.fields = Json{{"retry_after_seconds", left}};
    p.retry_after = static_cast<int>(left);
    return p;
  }
  return std::nullopt;
}

// Gathers the invoice, seller, buyer, original document and lines into one UblDocument. It also
// writes: the first call for an invoice gives it a counter number, so it is not a plain read.
std::expected<UblDocument, Problem> document_of(Services& s, const std::string& company_id, const std::string& invoice_id) {
  // Filtering by company_id as well makes another company's invoice look like a missing one.
  auto inv = s.db->row("SELECT * FROM invoices WHERE id = ? AND company_id = ?", {invoice_id, company_id});
  if (!inv) return std::unexpected(not_found());
  auto company = s.db->row("SELECT name, name_ar, tax_number, is_sales_tax_registered FROM companies WHERE id = ?", {company_id});
  auto link = s.db->row("SELECT income_source_sequence, last_icv FROM jofotara_links WHERE company_id = ?", {company_id});
  if (!company || !link) return std::unexpected(not_found());
  UblDocument d;
  const std::string type = str((*inv)["type"]);
  d.kind = type == "credit_note" ? DocKind::CreditNote : type == "debit_note" ? DocKind::DebitNote : DocKind::Invoice;
  d.number = str((*inv)["invoice_reference"]);
  d.uuid = str((*inv)["uuid"]);
  d.issue_date = str((*inv)["issue_date"]);
  const std::string locale = str((*inv)["invoice_locale"]);
  d.scope = locale == "export" ? '1' : locale == "development" ? '2' : '0';
  d.taxpayer = i64((*company)["is_sales_tax_registered"]) ? '2' : '1';
  d.note = trim(str((*inv)["notes"])).substr(0, 1000);
  d.income_source_sequence = str((*link)["income_source_sequence"]);
  d.seller.name = str((*company)["name_ar"]).empty() ? str((*company)["name"]) : str((*company)["name_ar"]);
  d.seller.tax_number = str((*company)["tax_number"]);
  d.buyer.name = str((*inv)["customer_name"]);
  if ((*inv)["customer_id"].is_string())
    if (auto c = s.db->row("SELECT name, phone, tax_number FROM customers WHERE id = ?", {str((*inv)["customer_id"])})) {
      // A name written on the invoice wins over the customer record, which only fills the gap.
      if (d.buyer.name.empty()) d.buyer.name = str((*c)["name"]);
      d.buyer.tax_number = str((*c)["tax_number"]);
      d.buyer.phone = str((*c)["phone"]);
    }
  std::optional<Json> original;
  if ((*inv)["original_invoice_id"].is_string())
    original = s.db->row("SELECT * FROM invoices WHERE id = ?", {str((*inv)["original_invoice_id"])});
  // A note takes its payment type from the original invoice when that is on record. Anything other
  // than "credit" counts as cash.
  d.cash = str((original ? *original : *inv)["payment_type"]) != "credit";
  if (original) {
    d.original = UblReference{str((*original)["invoice_reference"]), str((*original)["uuid"]), i64((*original)["total_fils"])};
  } else if ((*inv)["outside_original_uuid"].is_string()) {
    d.original = UblReference{str((*inv)["outside_original_ref"]), str((*inv)["outside_original_uuid"]),
                              i64((*inv)["outside_original_total_fils"])};
    // An original from outside this system brings its own buyer tax number, which replaces the one
    // read from the customer record, even with an empty value.
    d.buyer.tax_number = str((*inv)["outside_customer_tax_number"]);
  }
  // Only a document that refers to an original gets a reason: its note, or a default text for its
  // kind when the note is empty.
  if (d.original) d.reason = d.note.empty() ? (d.kind == DocKind::CreditNote ? "إشعار دائن" : "إشعار مدين") : d.note;
  for (const auto& l : s.db->rows("SELECT * FROM invoice_lines WHERE invoice_id = ? ORDER BY position", {invoice_id})) {
    UblLine u;
    u.description = str(l["description"]);
    u.quantity = l["quantity"].is_number() ? l["quantity"].get<double>() : 0;
    u.unit_price = l["unit_price"].is_number() ? l["unit_price"].get<double>() : 0;
    u.gross = i64(l["gross_fils"]);
    u.discount = i64(l["discount_fils"]);
    u.net = i64(l["line_total_fils"]);
    u.tax_rate = l["tax_rate"].is_number() ? l["tax_rate"].get<double>() : 0;
    u.tax = i64(l["tax_fils"]);
    d.lines.push_back(std::move(u));
  }
  // The running counter is the document's own from its first submission on.
  if ((*inv)["jofotara_icv"].is_number()) {
    d.icv = i64((*inv)["jofotara_icv"]);
  } else {
    // The increment comes before the read, so a last_icv of 7 becomes 8 and the document gets 8.
    // Storing it on the invoice makes a later resend reuse 8 instead of taking 9.
    s.db->run("UPDATE jofotara_links SET last_icv = last_icv + 1 WHERE company_id = ?", {company_id});
    d.icv = s.db->scalar_int("SELECT last_icv FROM jofotara_links WHERE company_id = ?", {company_id}).value_or(1);
    s.db->run("UPDATE invoices SET jofotara_icv = ? WHERE id = ?", {d.icv, invoice_id});
  }
  return d;
}

// Delivers one document and reports how it went, without recording anything. Every early return
// leaves xml unset, because build_ubl runs only when the document is really about to be posted.
SendResult send(Services& s, const std::string& company_id, const UblDocument& doc, const SubmitRequest& req) {
  SendResult out;
  Gateway& g = gateway_of(s);
  auto link = s.db->row("SELECT client_id, secret_sealed, environment FROM jofotara_links WHERE company_id = ?", {company_id});
  if (!link) {
    out.outcome.kind = OutcomeKind::NotSent;
    return out;
  }
  Credentials c{str((*link)["client_id"]), ""};
  // If the secret cannot be opened, secret_key stays empty and the check below refuses to send.
  if (auto secret = g.unseal(str((*link)["secret_sealed"]))) c.secret_key = *secret;
  const auto endpoint = g.endpoint_for(str((*link)["environment"]));
  if (!endpoint.disabled_ar.empty() || c.secret_key.empty()) {
    out.outcome.kind = OutcomeKind::NotSent;
    out.outcome.reasons = {endpoint.disabled_ar.empty() ? "المفتاح السري المحفوظ غير مقروء — أعد إدخاله في إعدادات JoFotara."
                                                        : endpoint.disabled_ar};
    out.outcome.http_status = -1;  // a refusal of ours, not of the transport
    return out;
  }
  if (req.retry_unknown) {
    std::string qr;
    // After an unknown attempt, the system is first asked whether it already has this uuid. If so,
    // the document counts as approved and is not posted a second time. Both a "no" and a lookup
    // without a result go on to the normal send.
    if (auto arrived = document_arrived(endpoint.lookup_url, c, doc.uuid, &qr, g.timeout_ms()); arrived && *arrived) {
      out.outcome.kind = OutcomeKind::Approved;
      out.outcome.qr = qr;
      out.asked_first = true;
      return out;
    }
  }
  out.xml = build_ubl(doc);
  out.outcome = interpret(post_document(endpoint.url, c, out.xml, g.timeout_ms()));
  return out;
}

// These names are stored in jofotara_attempts, so changing one would make new rows differ from old
// ones.
std::string outcome_name(OutcomeKind k) {
  switch (k) {
    case OutcomeKind::Approved: return "approved";
    case OutcomeKind::Submitted: return "submitted";
    case OutcomeKind::Rejected: return "rejected";
    case OutcomeKind::Unknown: return "unknown";
    case OutcomeKind::NotSent: return "not_sent";
    case OutcomeKind::CredentialsRejected: return "credentials_rejected";
    case OutcomeKind::Backoff: return "backoff";
  }
  return "unknown";
}

// Adds one row per attempt under a fresh id. The reasons are joined into one text, so "a" and "b"
// become "a | b"; an empty retry reason or user id is stored as NULL.
void record_attempt(Services& s, const std::string& company_id, const std::string& invoice_id, const SubmitRequest& req,
                    const std::string& user_id, const Outcome& o) {
  std::string detail;
  for (const auto& r : o.reasons) detail += (detail.empty() ? "" : " | ") + r;
  s.db->run("INSERT INTO jofotara_attempts (id, company_id, invoice_id, request_id, started_at, outcome, http_status, detail, "
            "retry_reason, user_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            {uuid_v4(), company_id, invoice_id, req.request_id, iso_now(), outcome_name(o.kind),
             std::int64_t{o.http_status}, detail, req.retry_reason.empty() ? DbValue{nullptr} : DbValue{req.retry_reason},
             user_id.empty() ? DbValue{nullptr} : DbValue{user_id}});
}

Problem busy() {
  return problem(409, "jofotara_busy", "A submission of this document is running",
                 "إرسال آخر لهذا المستند جارٍ الآن — انتظر نتيجته ثم حدّث الصفحة.");
}

Problem disabled(const std::string& why_ar) {
  return problem(503, "jofotara_disabled", "E-invoicing is not available", why_ar);
}

// Translates an outcome into the error for the client; nullopt means the document was approved or
// submitted.
std::optional<Problem> problem_of(const Outcome& o) {
  switch (o.kind) {
    case OutcomeKind::Approved:
    case OutcomeKind::Submitted:
      return std::nullopt;
    case OutcomeKind::Rejected: {
      std::string line;
      for (const auto& r : o.reasons) line += (line.empty() ? "" : " | ") + r;
      return problem(422, "jofotara_rejected", "Rejected by the national e-invoicing system", line);
    }
    case OutcomeKind::Unknown:
      return problem(502, "jofotara_unknown", "No answer from the national e-invoicing system",
                     "قد يكون المستند قد وصل فعلاً. افتح بوابة ضريبة الدخل والمبيعات وتأكد أنه غير موجود قبل أن تعيد الإرسال، حتى لا يتكرر.");
    case OutcomeKind::NotSent:
      // send sets -1 when it refuses by itself, for lack of an address or a readable secret. The
      // user then sees that reason instead of the advice to try again shortly.
      if (o.http_status == -1) return disabled(o.reasons.empty() ? std::string("الفوترة الإلكترونية غير متاحة الآن.") : o.reasons[0]);
      return problem(503, "upstream_unavailable", "The national e-invoicing system could not be reached",
                     "تعذّر الوصول إلى نظام الفوترة الوطنية، ولم يُرسل المستند. أعد المحاولة بعد قليل.");
    case OutcomeKind::CredentialsRejected: {
      Problem p = problem(422, "jofotara_credentials", "Client id or secret refused",
                          "رفض نظام الفوترة الوطنية رمز العميل أو المفتاح السري.");
      p.with("reason", "credentials_rejected");
      return p;
    }
    case OutcomeKind::Backoff: {
      Problem p = problem(429, "jofotara_rate_limited", "Too many requests",
                          "أرسلت مستندات كثيرة في وقت قصير، وطلب نظام الفوترة الوطنية الانتظار.");
      p.with("reason", "backoff");
      // The wait is given both in the fields and in retry_after, just as check_retry_rules does,
      // so a client can handle both 429 answers alike.
      p.fields = Json{{"retry_after_seconds", o.retry_after}};
      p.retry_after = o.retry_after;
      return p;
    }
  }
  return std::nullopt;
}

}  // namespace kestrim::server::einvoicing

/*
 * Plays the service's side of the exchange: it decodes a submitted document, checks it, applies
 * the credit-note limit and answers with bodies that interpret understands. The HTTP handlers only
 * translate requests into submit, lookup, control and stats, which share their state under one
 * mutex and can also be called directly. Accepted documents are held by UUID and, when a path is
 * given, appended to a file that the constructor replays. start has to succeed before base_url
 * names an address, and stop ends the listening thread.
 */
#include "einvoicing/simulator.h"

#include <httplib.h>
#include <openssl/sha.h>

#include <chrono>
#include <fstream>

#include "core/clock.h"
#include "einvoicing/exchange.h"
#include "einvoicing/ubl.h"
#include "einvoicing/ubl_check.h"

namespace kestrim::server::einvoicing {
namespace {

Json error_body(const std::vector<CheckError>& errors) {
  Json list = Json::array();
  for (const auto& e : errors)
    list.push_back({{"type", "ERROR"}, {"status", "ERROR"}, {"EINV_CODE", e.code}, {"EINV_CATEGORY", "VALIDATION"},
                    {"EINV_MESSAGE", e.message}});
  return {{"EINV_RESULTS", {{"status", "ERROR"}, {"INFO", Json::array()}, {"WARNINGS", Json::array()}, {"ERRORS", list}}},
          {"EINV_STATUS", "NOT_SUBMITTED"}};
}

// Appends tag, length and value. The length is a single byte, so longer values are cut to 255
// bytes. Tag 1 with "AB" gives the bytes 01 02 41 42.
void tlv(std::string& out, unsigned char tag, std::string value) {
  if (value.size() > 255) value.resize(255);
  out.push_back(static_cast<char>(tag));
  out.push_back(static_cast<char>(value.size()));
  out += value;
}

// The QR payload: tagged fields of the accepted document and a digest over them.
std::string qr_of(const CheckedDocument& d) {
  std::string t;
  tlv(t, 1, d.seller_name);
  tlv(t, 2, d.seller_tax_number);
  tlv(t, 3, iso_now());
  tlv(t, 4, fils_text(d.total));
  tlv(t, 5, fils_text(d.tax));
  tlv(t, 6, d.uuid);
  unsigned char digest[SHA256_DIGEST_LENGTH];
  // The digest covers fields 1 to 6 only; its own field is appended afterwards.
  SHA256(reinterpret_cast<const unsigned char*>(t.data()), t.size(), digest);
  tlv(t, 7, std::string(reinterpret_cast<const char*>(digest), sizeof digest));
  return base64_encode(t);
}

Json accepted_body(const CheckedDocument& d, const std::string& qr, const std::string& xml, bool again) {
  return {{"EINV_RESULTS", {{"status", "PASS"}, {"INFO", Json::array()}, {"WARNINGS", Json::array()}, {"ERRORS", Json::array()}}},
          {"EINV_STATUS", again ? "ALREADY_SUBMITTED" : "SUBMITTED"},
          {"EINV_QR", qr},
          {"EINV_NUM", d.number},
          {"EINV_INV_UUID", d.uuid},
          {"EINV_SINGED_INVOICE", base64_encode(xml)}};
}

}  // namespace

Simulator::Simulator(std::string store_path) : store_path_(std::move(store_path)) { load(); }

Simulator::~Simulator() { stop(); }

// Runs in the constructor, before another thread can hold the object, so it takes no lock. Lines
// that do not parse are skipped, and a later line for the same UUID replaces the earlier one.
void Simulator::load() {
  if (store_path_.empty()) return;
  std::ifstream in(store_path_);
  std::string line;
  while (std::getline(in, line)) {
    Json j = Json::parse(line, nullptr, false);
    if (!j.is_object() || !j.contains("uuid")) continue;
    Accepted a;
    a.number = j.value("number", "");
    a.qr = j.value("qr", "");
    a.total = j.value("total", std::int64_t{0});
    a.credited = j.value("credited", std::int64_t{0});
    accepted_[j["uuid"].get<std::string>()] = a;
  }
}

// The caller must hold mutex_. The file is only appended to: an invoice of 1000 that is later
// credited 300 has two lines, and load ends with the second.
void Simulator::remember(const std::string& uuid, const Accepted& a) {
  accepted_[uuid] = a;
  if (store_path_.empty()) return;
  std::ofstream out(store_path_, std::ios::app);
  out << Json{{"uuid", uuid}, {"number", a.number}, {"qr", a.qr}, {"total", a.total}, {"credited", a.credited}}.dump()
      << "\n";
}

// One lock covers the whole submission, so two credit notes cannot both pass the limit check
// before either is counted. Each call uses up one queued mode, even when the document is then
// refused for another reason.
SimulatorAnswer Simulator::submit(const std::string& client_id, const std::string& secret, const std::string& body) {
  std::lock_guard lock(mutex_);
  ++submissions_;
  std::string mode;
  if (!modes_.empty()) {
    mode = modes_.front();
    modes_.pop_front();
  }
  SimulatorAnswer a;
  if (mode == "429") {
    a.status = 429;
    a.retry_after = retry_after_;
    a.body = Json{{"EINV_RESULTS", {{"status", "ERROR"}}}, {"message", "Too many requests"}}.dump();
    return a;
  }
  if (mode == "500" || mode == "503") {
    a.status = std::stoi(mode);
    // The body stays empty on purpose of the mode: interpret finds no reasons in such a 5xx and
    // reports Unknown.
    return a;
  }
  if (mode == "credentials" || client_id.empty() || secret.empty()) {
    a.status = 403;
    a.body = error_body({{"AUTH", "رمز العميل أو المفتاح السري غير صحيح."}}).dump();
    return a;
  }
  Json request = Json::parse(body, nullptr, false);
  if (!request.is_object() || !request.contains("invoice") || !request["invoice"].is_string()) {
    a.status = 400;
    a.body = error_body({{"REQUEST", "الطلب يجب أن يحمل الحقل invoice بترميز base64."}}).dump();
    return a;
  }
  auto xml = base64_decode(request["invoice"].get<std::string>());
  if (!xml) {
    a.status = 400;
    a.body = error_body({{"REQUEST", "ترميز base64 للمستند غير صحيح."}}).dump();
    return a;
  }
  auto checked = check_ubl(*xml);
  if (!checked) {
    a.status = 400;
    a.body = error_body(checked.error()).dump();
    return a;
  }
  // Counts documents that passed check_ubl, including repeats and forced refusals, while
  // submissions_ counts every call.
  received_[checked->uuid]++;
  if (mode == "reject") {
    a.status = 400;
    a.body = error_body({{"TEST", "رفض تجريبي طلبه الاختبار."}}).dump();
    return a;
  }
  // This must come before the credit check: a resent credit note would otherwise be added to its
  // original a second time. The stored QR is returned, not a new one.
  if (auto it = accepted_.find(checked->uuid); it != accepted_.end()) {
    a.body = accepted_body(*checked, it->second.qr, *xml, true).dump();
    return a;
  }
  if (checked->original_uuid) {
    auto orig = accepted_.find(*checked->original_uuid);
    if (orig == accepted_.end()) {
      a.status = 400;
      a.body = error_body({{"ORIGINAL", "الفاتورة الأصلية (" + *checked->original_uuid + ") غير مقبولة في النظام."}}).dump();
      return a;
    }
    if (checked->type_code == "381") {
      // With a total of 1000 and 700 already credited, a note of 300 reaches exactly 1000 and
      // passes; 301 is refused.
      if (orig->second.credited + checked->total > orig->second.total) {
        a.status = 400;
        a.body = error_body({{"ORIGINAL", "مجموع الإشعارات الدائنة أكبر من قيمة الفاتورة الأصلية."}}).dump();
        return a;
      }
      Accepted updated = orig->second;
      updated.credited += checked->total;
      remember(orig->first, updated);
    }
  }
  Accepted acc{checked->number, qr_of(*checked), checked->total, 0};
  remember(checked->uuid, acc);
  a.body = accepted_body(*checked, acc.qr, *xml, false).dump();
  // "timeout": the document is taken, but the answer comes too late to be read.
  if (mode == "timeout") a.delay_ms = timeout_ms_;
  return a;
}

SimulatorAnswer Simulator::lookup(const std::string& uuid) {
  std::lock_guard lock(mutex_);
  SimulatorAnswer a;
  auto it = accepted_.find(uuid);
  if (it == accepted_.end()) {
    a.status = 404;
    a.body = Json{{"EINV_STATUS", "NOT_FOUND"}}.dump();
    return a;
  }
  a.body = Json{{"EINV_STATUS", "SUBMITTED"}, {"EINV_QR", it->second.qr}, {"EINV_NUM", it->second.number}}.dump();
  return a;
}

// Needs a JSON object, since value throws on other types. reset runs before next is read, so one
// call can clear the queue and fill it again; it leaves the accepted documents, counters and time
// settings alone.
Json Simulator::control(const Json& body) {
  std::lock_guard lock(mutex_);
  if (body.value("reset", false)) modes_.clear();
  if (body.contains("next") && body["next"].is_array())
    for (const auto& m : body["next"])
      if (m.is_string()) modes_.push_back(m.get<std::string>());
  if (body.contains("retry_after") && body["retry_after"].is_number_integer()) retry_after_ = body["retry_after"].get<int>();
  if (body.contains("timeout_ms") && body["timeout_ms"].is_number_integer()) timeout_ms_ = body["timeout_ms"].get<int>();
  return {{"pending", modes_.size()}};
}

Json Simulator::stats() {
  std::lock_guard lock(mutex_);
  Json received = Json::object();
  for (const auto& [uuid, n] : received_) received[uuid] = n;
  return {{"submissions", submissions_}, {"received", received}, {"accepted", accepted_.size()}};
}

// Returns false when no loopback port can be bound. The port is bound before the thread starts, so
// base_url_ is complete before any request is handled.
bool Simulator::start() {
  http_ = std::make_unique<httplib::Server>();
  // Several workers are needed because a delayed answer blocks its own while it sleeps.
  http_->new_task_queue = [] { return new httplib::ThreadPool(4); };
  http_->Post("/core/invoices/", [this](const httplib::Request& req, httplib::Response& res) {
    const SimulatorAnswer a = submit(req.get_header_value("Client-Id"), req.get_header_value("Secret-Key"), req.body);
    if (a.delay_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(a.delay_ms));
    res.status = a.status;
    // -1 stands for no header; 0 is a real value and is sent.
    if (a.retry_after >= 0) res.set_header("Retry-After", std::to_string(a.retry_after));
    if (!a.body.empty()) res.set_content(a.body, "application/json");
  });
  http_->Get(R"(/core/invoices/([0-9a-fA-F-]{36}))", [this](const httplib::Request& req, httplib::Response& res) {
    const SimulatorAnswer a = lookup(req.matches[1]);
    res.status = a.status;
    res.set_content(a.body, "application/json");
  });
  http_->Post("/control", [this](const httplib::Request& req, httplib::Response& res) {
    Json body = Json::parse(req.body, nullptr, false);
    res.set_content(control(body.is_object() ? body : Json::object()).dump(), "application/json");
  });
  http_->Get("/stats", [this](const httplib::Request&, httplib::Response& res) {
    res.set_content(stats().dump(), "application/json");
  });
  const int port = http_->bind_to_any_port("127.0.0.1");
  if (port <= 0) return false;
  base_url_ = "http://127.0.0.1:" + std::to_string(port);
  thread_ = std::thread([this] { http_->listen_after_bind(); });
  return true;
}

// The order matters: stopping makes the listener return, the join waits for it, and only then may
// the server it uses be destroyed. Calling this again, or without a start, does nothing.
void Simulator::stop() {
  if (http_) http_->stop();
  if (thread_.joinable()) thread_.join();
  http_.reset();
}

}  // namespace kestrim::server::einvoicing

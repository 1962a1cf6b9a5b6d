/*
 * Gives tests a real server running inside the test process, reached over HTTP or by calling its
 * services directly. Construction opens the services on a data file in a fresh temporary folder,
 * seeds them, builds the app over them, binds a port and waits until the listener runs. HTTP
 * requests come back as a status, a parsed body and headers, while direct calls work on the same
 * services and database. Teardown stops the listener and joins its thread before the objects that
 * thread uses are destroyed.
 */
#pragma once
// Helpers of the server tests: a temporary folder, an in-process server on an
// ephemeral loopback port with its own data file, and JSON requests.

#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "http/http_app.h"
#include "app/seed.h"
#include "app/services.h"

namespace kestrim::server::testing {

inline constexpr const char* kDemoPassword = "Test-demo-pass-1";
inline constexpr const char* kDemoCompany = "5d0c0a1e-4b1d-4c3a-9a10-000000000001";
inline constexpr const char* kSecondCompany = "5d0c0a1e-4b1d-4c3a-9a10-000000000002";
inline constexpr const char* kLegacyCompany = "5d0c0a1e-4b1d-4c3a-9a10-000000000003";

class TempDir {
 public:
  TempDir() {
    // mkdtemp replaces the X characters in place, so the template must be a writable array and not
    // a string literal.
    char tmpl[] = "/tmp/kestrim-server-test-XXXXXX";
    path_ = ::mkdtemp(tmpl);
  }
  ~TempDir() {
    std::error_code ec;
    // The error_code overload reports a failed removal through ec, so the destructor does not
    // throw for it.
    std::filesystem::remove_all(path_, ec);
  }
  std::string file(const std::string& name) const { return (std::filesystem::path(path_) / name).string(); }

 private:
  std::string path_;
};

inline Settings test_settings(const TempDir& dir) {
  Settings s;
  s.host = "127.0.0.1";
  s.port = 0;
  s.data_path = dir.file("server.sqlite3");
  s.outbox_path = dir.file("outbox.jsonl");
  s.cors_origins = {"kestrim://localhost", "http://localhost:5173"};
  s.demo_password = kDemoPassword;
  s.fixture = "e2e";
  s.body_limit = 64 * 1024;
  return s;
}

// Status stays 0 when no response arrived, which tells a transport failure from any HTTP answer.
struct Reply {
  int status = 0;
  Json body;
  httplib::Headers headers;
  std::string header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? "" : it->second;
  }
};

// An in-process server, seeded with the demo data and the e2e fixture.
class TestServer {
 public:
  explicit TestServer(const std::function<void(Settings&)>& tweak = {}) {
    Settings settings = test_settings(dir_);
    // The tweak runs before the services open, so a test can change the settings they are opened
    // with.
    if (tweak) tweak(settings);
    auto s = open_services(settings);
    if (!s) throw std::runtime_error(s.error());
    services_ = std::move(*s);
    auto seeded = seed(*services_);
    if (!seeded) throw std::runtime_error(seeded.error());
    app_ = std::make_unique<App>(*services_);
    register_routes(*app_);
    port_ = app_->bind("127.0.0.1", 0);
    // The port is bound before the thread starts, so port_ is already known; the wait below keeps
    // the constructor from returning before requests can be served.
    thread_ = std::thread([this] { app_->http().listen_after_bind(); });
    while (!app_->http().is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~TestServer() {
    app_->http().stop();
    // Destroying a thread that is still joinable would terminate the process.
    thread_.join();
  }

  Services& services() { return *services_; }
  Db& db() { return *services_->db; }
  int port() const { return port_; }

  Reply request(const std::string& method, const std::string& path, const std::optional<Json>& body = std::nullopt,
                const std::string& token = "", httplib::Headers extra = {}) const {
    return raw(method, path, body ? body->dump() : "", token, std::move(extra));
  }

  Reply raw(const std::string& method, const std::string& path, const std::string& text, const std::string& token = "",
            httplib::Headers headers = {}, const std::string& type = "application/json") const {
    // GET sends no text, and a method outside the four named ones goes out as OPTIONS.
    httplib::Client client("127.0.0.1", port_);
    if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
    httplib::Result r = method == "GET"     ? client.Get(path, headers)
                        : method == "POST"  ? client.Post(path, headers, text, type)
                        : method == "PUT"   ? client.Put(path, headers, text, type)
                        : method == "PATCH" ? client.Patch(path, headers, text, type)
                                            : client.Options(path, headers);
    Reply out;
    if (!r) return out;
    out.status = r->status;
    out.headers = r->headers;
    // Parsing does not throw: an empty body becomes null and invalid JSON a discarded value.
    out.body = r->body.empty() ? Json(nullptr) : Json::parse(r->body, nullptr, false);
    return out;
  }

  Json sign_in(const std::string& email, const std::string& password = kDemoPassword) const {
    return request("POST", "/auth/v1/token?grant_type=password", Json{{"email", email}, {"password", password}}).body;
  }
  std::string token_of(const std::string& email, const std::string& password = kDemoPassword) const {
    return sign_in(email, password).value("access_token", "");
  }

  // The last code the outbox holds for an address.
  std::string last_code(const std::string& to) const {
    std::ifstream in(services_->settings.outbox_path);
    std::string line, code;
    while (std::getline(in, line)) {
      Json j = Json::parse(line, nullptr, false);
      // Later matches overwrite earlier ones, so the newest line wins; no match gives an empty
      // string.
      if (j.is_object() && j.value("to", "") == to) code = j.value("code", "");
    }
    return code;
  }

 private:
  // Declared first and so destroyed last, which keeps the folder in place until the services are
  // gone.
  TempDir dir_;
  std::unique_ptr<Services> services_;
  std::unique_ptr<App> app_;
  std::thread thread_;
  int port_ = 0;
};

inline std::string company_path(const std::string& company, const std::string& rest) {
  return "/v1/companies/" + company + "/" + rest;
}

}  // namespace kestrim::server::testing

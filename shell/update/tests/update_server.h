/*
 * Serves a settable update answer, files from a folder and a very slow download over HTTPS on a
 * free loopback port. A test makes the certificates once, constructs the server, sets the answer
 * and points the updater at the URLs built here. Requests run on the server's threads while the
 * test thread changes the answer or reads what was last requested, so one mutex guards those
 * fields.
 */
#pragma once
// A loopback HTTPS update server for the tests, with a certificate authority
// made for the test run; the updater trusts it through its CA-file setting.

#include <httplib.h>

#include <mutex>
#include <string>
#include <thread>

#include "update/tests/test_support.h"

namespace kestrim::update::testing {

class UpdateServer {
 public:
  // Makes the CA and the server certificate in `dir`; empty on failure.
  static bool make_certificates(const fs::path& dir) {
    auto q = [&](const char* name) { return shell_quote((dir / name).string()); };
    write_text(dir / "san.cnf", "subjectAltName=IP:127.0.0.1,DNS:localhost\n");
    // The order matters: the third command signs the request of the second with the CA made by the
    // first. The chain stops at the first failure.
    return run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj /CN=Kestrim-Test-CA -keyout " + q("ca.key") +
               " -out " + q("ca.pem")) &&
           run("openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj /CN=127.0.0.1 -keyout " + q("server.key") + " -out " +
               q("server.csr")) &&
           run("openssl x509 -req -days 2 -in " + q("server.csr") + " -CA " + q("ca.pem") + " -CAkey " + q("ca.key") +
               " -CAcreateserial -extfile " + q("san.cnf") + " -out " + q("server.pem"));
  }

  UpdateServer(const fs::path& cert_dir, const fs::path& files)
      : server_((cert_dir / "server.pem").c_str(), (cert_dir / "server.key").c_str()), files_(files) {
    server_.Get(R"(/dl/update/stable/.*)", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      last_device_ = req.get_header_value("X-Kestrim-Device");
      last_path_ = req.path;
      res.status = status_;
      if (!body_.empty()) res.set_content(body_, "application/json");
    });
    server_.Get(R"(/files/([A-Za-z0-9._-]+))", [this](const httplib::Request& req, httplib::Response& res) {
      fs::path file = files_ / req.matches[1].str();
      if (!fs::exists(file)) {
        res.status = 404;
        return;
      }
      res.set_content(read_text(file), "application/octet-stream");
    });
    // Two bytes every 200 ms for up to 20 s: a download that never ends by itself.
    server_.Get("/trickle", [](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("application/octet-stream", [](std::size_t offset, httplib::DataSink& sink) {
        // The offset counts the bytes already sent, two per call, so 200 bytes take 100 steps of
        // 200 ms. Returning false ends the transfer early once the client has gone, which keeps
        // the server's shutdown from waiting out the rest.
        if (offset >= 200 || !sink.is_writable()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        return sink.write("ab", 2);
      });
    });
    // Binding before the thread starts makes base() valid as soon as the constructor returns. A
    // failed bind leaves a port that ok() rejects.
    port_ = server_.bind_to_any_port("127.0.0.1");
    // bind_to_any_port already listens, so early requests simply queue.
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~UpdateServer() {
    // Makes the listening thread return; without it the join would wait forever.
    server_.stop();
    thread_.join();
  }

  bool ok() const { return port_ > 0 && server_.is_valid(); }
  std::string base() const { return "https://127.0.0.1:" + std::to_string(port_); }
  std::string endpoint() const { return base() + "/dl/update/stable/{{target}}/{{arch}}/{{current_version}}"; }
  std::string file_url(const std::string& name) const { return base() + "/files/" + name; }

  void answer(int status, std::string body) {
    std::lock_guard lock(mutex_);
    status_ = status;
    body_ = std::move(body);
  }
  std::string last_device() {
    std::lock_guard lock(mutex_);
    return last_device_;
  }
  std::string last_path() {
    std::lock_guard lock(mutex_);
    return last_path_;
  }

 private:
  httplib::SSLServer server_;
  fs::path files_;
  int port_ = -1;
  // Started in the constructor body, when all members exist, and joined before they are destroyed,
  // since the handlers use them.
  std::thread thread_;
  std::mutex mutex_;
  int status_ = 204;
  std::string body_;
  std::string last_device_, last_path_;
};

}  // namespace kestrim::update::testing

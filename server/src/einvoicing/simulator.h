#pragma once
// A stand-in for the national e-invoicing system, for the demo and the tests:
// an HTTP server on loopback that checks each document as the system does
// (schema, required elements, totals, type rules, credit notes against an
// accepted original) and answers in the system's form. A test can tell it to
// answer too late (the document taken, the answer lost), answer 429 with
// Retry-After, answer 5xx, refuse the credentials or refuse the document.
// The server starts it on first use, prints "jofotara simulator on <url>" on
// standard output, and names its address as `simulator_url` in the link state
// of a company in the testing environment.

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "core/json.h"

namespace httplib {
class Server;
}

namespace kestrim::server::einvoicing {

struct SimulatorAnswer {
  int status = 200;
  std::string body;
  int retry_after = -1;
  int delay_ms = 0;
};

class Simulator {
 public:
  // `store_path`: where accepted documents are kept across restarts (JSON lines); empty keeps them in memory.
  explicit Simulator(std::string store_path);
  ~Simulator();

  // The answer to one submission ({"invoice": base64} with its headers), without HTTP.
  SimulatorAnswer submit(const std::string& client_id, const std::string& secret, const std::string& body);
  // The status of an accepted document by UUID: 200 with its QR, else 404.
  SimulatorAnswer lookup(const std::string& uuid);
  // Test control: {"next": ["timeout"|"429"|"500"|"503"|"credentials"|"reject", ...], "retry_after": s,
  // "timeout_ms": ms}; each submission takes the next mode. {"reset": true} clears modes.
  Json control(const Json& body);
  Json stats();

  // Serves POST /core/invoices/, GET /core/invoices/{uuid}, POST /control, GET /stats on 127.0.0.1.
  bool start();
  std::string base_url() const { return base_url_; }
  void stop();

 private:
  struct Accepted {
    std::string number, qr;
    std::int64_t total = 0;
    std::int64_t credited = 0;
  };
  void remember(const std::string& uuid, const Accepted& a);
  void load();

  std::string store_path_;
  std::mutex mutex_;
  std::map<std::string, Accepted> accepted_;
  std::deque<std::string> modes_;
  int retry_after_ = 30;
  int timeout_ms_ = 30'000;
  std::map<std::string, int> received_;  // submissions per UUID
  std::int64_t submissions_ = 0;
  std::unique_ptr<httplib::Server> http_;
  std::thread thread_;
  std::string base_url_;
};

}  // namespace kestrim::server::einvoicing

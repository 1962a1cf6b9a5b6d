/*
 * Feeds requests that are already fully buffered to cpp-httplib's parser and router, and sends
 * each answer back through the front. An accepted socket passes from the library's accept loop
 * through process_and_close_socket to Front::adopt; once a request is complete, the front calls
 * serve, which replays its bytes through a BufferStream and hands the collected output to the
 * front's write function. A request the front turns down itself gets its answer from front_refusal
 * instead.
 */
#include "http/front_server.h"

#include <sys/socket.h>
#include <netinet/in.h>
#include <arpa/inet.h>

#include <cstring>

#include "core/crypto.h"
#include "http/problem.h"

namespace kestrim::server {

namespace {

constexpr int kListenBacklog = 1024;

// The accept loop runs each task at once: adopting a socket only registers it.
class InlineQueue : public httplib::TaskQueue {
 public:
  void enqueue(std::function<void()> fn) override { fn(); }
  void shutdown() override {}
};

// One buffered request read back by the library's parser; the answer is
// collected and sent in one write.
class BufferStream : public httplib::Stream {
 public:
  BufferStream(const FrontRequest& r) : r_(r), swallow_continue_(r.continue_sent) {}

  bool is_readable() const override { return pos_ < r_.bytes.size(); }
  bool is_writable() const override { return true; }
  // At most the bytes left are copied, so pos_ cannot pass the end and the subtraction cannot
  // wrap. With 100 bytes buffered and 90 read, a read of 4096 gives 10 and the next gives 0, the
  // end of input.
  ssize_t read(char* ptr, std::size_t size) override {
    const std::size_t n = std::min(size, r_.bytes.size() - pos_);
    std::memcpy(ptr, r_.bytes.data() + pos_, n);
    pos_ += n;
    return static_cast<ssize_t>(n);
  }
  // Reports full success at once, since the bytes only go to memory; a failed send shows up later,
  // in serve.
  ssize_t write(const char* ptr, std::size_t size) override {
    // The front answered "100 Continue" before the body came; the library's own goes nowhere.
    if (swallow_continue_ && std::string_view(ptr, size).starts_with("HTTP/1.1 100 ")) {
      swallow_continue_ = false;
      return static_cast<ssize_t>(size);
    }
    out.append(ptr, size);
    return static_cast<ssize_t>(size);
  }
  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    ip = std::string(r_.peer_ip);
    port = r_.peer_port;
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    ip.clear();
    port = 0;
    if (::getsockname(r_.fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return;
    char host[INET6_ADDRSTRLEN] = {0};
    if (addr.ss_family == AF_INET) {
      auto* a = reinterpret_cast<sockaddr_in*>(&addr);
      ::inet_ntop(AF_INET, &a->sin_addr, host, sizeof host);
      port = ntohs(a->sin_port);
    } else if (addr.ss_family == AF_INET6) {
      auto* a = reinterpret_cast<sockaddr_in6*>(&addr);
      ::inet_ntop(AF_INET6, &a->sin6_addr, host, sizeof host);
      port = ntohs(a->sin6_port);
    }
    ip = host;
  }
  socket_t socket() const override { return r_.fd; }

  std::string out;

 private:
  const FrontRequest& r_;
  std::size_t pos_ = 0;
  bool swallow_continue_;
};

const char* reason_of(int status) {
  switch (status) {
    case 400: return "Bad Request";
    case 408: return "Request Timeout";
    case 413: return "Payload Too Large";
    case 431: return "Request Header Fields Too Large";
    case 503: return "Service Unavailable";
    default: return "Error";
  }
}

}  // namespace

std::string front_refusal(int status, std::string_view path, std::size_t body_limit) {
  Problem p;
  switch (status) {
    case 408:
      p = make_problem(408, "request_timeout", "Request not received in time",
                       "انتهت مهلة استلام الطلب. أعد المحاولة.");
      break;
    case 413: p = payload_too_large(body_limit); break;
    case 431:
      p = make_problem(431, "headers_too_large", "Request headers are too large",
                       "ترويسات الطلب أكبر من المسموح.");
      break;
    case 503:
      p = make_problem(503, "server_busy", "Too many connections", "الخادم مشغول. أعد المحاولة بعد قليل.");
      p.retry_after = 1;
      break;
    default:
      p = make_problem(400, "bad_request", "Malformed HTTP request", "الطلب غير صالح.");
      break;
  }
  // When the request was refused before its target was read, path is empty and the general problem
  // format is used.
  const bool auth = path.starts_with("/auth/v1/");
  const std::string id = uuid_v4();
  const Json body = auth ? auth_error_body(p) : problem_body(p, id);
  // Invalid UTF-8 is replaced instead of making dump throw. Content-Length below must be taken
  // from this text, as it counts bytes and an Arabic letter takes more than one.
  const std::string text = body.dump(-1, ' ', false, Json::error_handler_t::replace);
  std::string out = "HTTP/1.1 " + std::to_string(status) + " " + reason_of(status) + "\r\n";
  out += std::string("Content-Type: ") + (auth ? "application/json" : "application/problem+json") + "\r\n";
  out += "Content-Length: " + std::to_string(text.size()) + "\r\nConnection: close\r\nx-request-id: " + id + "\r\n";
  if (p.retry_after) out += "Retry-After: " + std::to_string(*p.retry_after) + "\r\n";
  out += "\r\n" + text;
  return out;
}

int FrontServer::bind_listener(const std::string& host, int port) {
  const int bound = port == 0 ? bind_to_any_port(host) : (bind_to_port(host, port) ? port : -1);
  if (bound <= 0) return -1;
  // The library (a shared build) listens with a queue of 5: a burst of new
  // connections overflowed it and waited for a SYN retry a second later. Its
  // socket is private, so it is found among ours and listen() widened.
  for (int fd = 0; fd < 4096; ++fd) {
    int listening = 0;
    socklen_t size = sizeof listening;
    // Closed descriptors and non-sockets fail the call and are skipped, as are sockets that are
    // not listening.
    if (::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) != 0 || !listening) continue;
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) continue;
    const int at = addr.ss_family == AF_INET    ? ntohs(reinterpret_cast<sockaddr_in*>(&addr)->sin_port)
                   : addr.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&addr)->sin6_port)
                                                : -1;
    // Calling listen() again on a listening socket only changes its queue length; the system may
    // cap the value.
    if (at == bound) ::listen(fd, kListenBacklog);
  }
  return bound;
}

FrontServer::FrontServer(FrontLimits limits) {
  new_task_queue = [] { return new InlineQueue; };
  // The library counts in whole seconds: 60000 ms gives 60, while 500 ms would give 0 and is
  // raised to 1.
  set_keep_alive_timeout(std::max(1, limits.idle_ms / 1000));
  set_keep_alive_max_count(1u << 30);
  set_payload_max_length(limits.body_bytes);
  front_ = std::make_unique<Front>(
      limits, [this](const FrontRequest& r, const auto& write) { return serve(r, write); },
      [limit = limits.body_bytes](int status, std::string_view path) { return front_refusal(status, path, limit); });
}

// Workers call serve on this object, so they are joined before any of it is torn down.
FrontServer::~FrontServer() { stop_front(); }

void FrontServer::stop_front() {
  if (front_) front_->stop();
}

// The front owns the socket from here on, closing included, and true is returned without waiting
// for a request.
bool FrontServer::process_and_close_socket(socket_t sock) {
  front_->adopt(sock);
  return true;
}

bool FrontServer::serve(const FrontRequest& request, const std::function<bool(const char*, std::size_t)>& write) {
  BufferStream stream(request);
  bool connection_closed = false;
  const bool ok = process_request(stream, false, connection_closed, nullptr);
  // Sent even when process_request failed, so that an error answer it wrote still goes out. A
  // false result from serve tells the front not to keep the connection open.
  if (!write(stream.out.data(), stream.out.size())) return false;
  return ok && !connection_closed;
}

}  // namespace kestrim::server

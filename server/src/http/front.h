#pragma once
// The connection front of the server: one event thread owns every socket while
// it is idle or still sending its request, reads without blocking, and hands a
// connection to a worker only once a whole request (headers and body, within
// their size and time limits) is buffered. Slow senders and idle keep-alive
// connections therefore hold no worker, and no body is read past its limit,
// whatever its framing.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace kestrim::server {

struct FrontLimits {
  std::size_t header_bytes = 16 * 1024;  // request line and headers
  std::size_t body_bytes = 1024 * 1024;  // decoded body, any framing
  int header_ms = 10'000;                // first byte to end of headers
  int body_ms = 30'000;                  // end of headers to end of body
  int idle_ms = 60'000;                  // a keep-alive connection between requests
  int write_ms = 10'000;                 // sending one answer
  std::size_t max_connections = 4096;
  int workers = 16;
};

// One complete request as the front buffered it.
struct FrontRequest {
  std::string_view bytes;  // request line, headers and body as sent
  std::string_view peer_ip;
  int peer_port = 0;
  int fd = -1;
  bool continue_sent = false;  // the front already answered "100 Continue"
};

// What a worker does with a request: answers it by writing to the socket
// (through `write`), and tells whether the connection may stay open.
using FrontServe = std::function<bool(const FrontRequest& request,
                                      const std::function<bool(const char*, std::size_t)>& write)>;
// The full answer (status line to body) the front sends itself when it refuses
// a request: status 400, 408, 413, 431 or 503; `path` is the request target
// when it was read.
using FrontReject = std::function<std::string(int status, std::string_view path)>;

// The framing scanner of one request, also used by the tests: feed it the
// buffered bytes; it tells when the request is complete or why it is refused.
class RequestScanner {
 public:
  enum class State { NeedMore, Complete, Refused };
  explicit RequestScanner(std::size_t header_limit, std::size_t body_limit)
      : header_limit_(header_limit), body_limit_(body_limit) {}

  // `data` is everything buffered since the request began.
  State scan(std::string_view data);
  void reset();

  bool headers_done() const { return header_end_ != 0; }
  bool expects_continue() const { return expect_continue_; }
  std::size_t request_end() const { return request_end_; }
  int refusal() const { return refusal_; }  // HTTP status of the refusal
  const std::string& target() const { return target_; }

 private:
  State refuse(int status) {
    refusal_ = status;
    return State::Refused;
  }
  State parse_headers(std::string_view head);
  State scan_chunks(std::string_view data);

  std::size_t header_limit_, body_limit_;
  std::size_t header_end_ = 0;
  std::size_t searched_ = 0;
  std::size_t request_end_ = 0;
  bool chunked_ = false;
  bool expect_continue_ = false;
  std::uint64_t content_length_ = 0;
  int refusal_ = 0;
  std::string target_;
  // chunked body
  enum class Chunk { Size, Data, DataEnd, Trailer } chunk_ = Chunk::Size;
  std::size_t pos_ = 0;  // next unscanned byte of the body part
  std::uint64_t chunk_left_ = 0;
  std::uint64_t decoded_ = 0;
};

class Front {
 public:
  Front(FrontLimits limits, FrontServe serve, FrontReject reject);
  ~Front();
  Front(const Front&) = delete;
  Front& operator=(const Front&) = delete;

  // Takes over an accepted socket (closes it when the front is full or stopped).
  void adopt(int fd);
  // Closes every connection and joins the threads; idempotent.
  void stop();

  std::size_t connections() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kestrim::server

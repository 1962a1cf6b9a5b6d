/*
 * Takes over connected sockets, collects each HTTP request in memory and hands it whole to a serve
 * callback. One loop thread waits on epoll, reads bytes and runs RequestScanner, which finds where
 * a request ends without decoding it. Finished requests go through a queue to worker threads,
 * which answer and then re-arm the socket or go on with pipelined bytes. Sockets are armed for one
 * event at a time, so the loop stays off a connection while a worker serves it. The loop also
 * sweeps for connections that overstay their phase.
 */
#include "http/front.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <arpa/inet.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace kestrim::server {

namespace {

using Clock = std::chrono::steady_clock;

// Folds ASCII letters only and ignores the locale, which suits header names.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool iequals(std::string_view a, std::string_view b) {
  // The size comparison has to come first, since std::equal with three iterators would read past a
  // shorter b.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A chunk-size line (with its extensions) longer than this is no honest client.
constexpr std::size_t kChunkLineLimit = 1024;

}  // namespace

// ---------------------------------------------------------------------------
// RequestScanner

void RequestScanner::reset() {
  // The offsets count from the start of the buffer, so the served bytes must be erased before the
  // next scan. The limits stay as they are.
  header_end_ = searched_ = request_end_ = 0;
  chunked_ = expect_continue_ = false;
  content_length_ = 0;
  refusal_ = 0;
  target_.clear();
  chunk_ = Chunk::Size;
  pos_ = 0;
  chunk_left_ = decoded_ = 0;
}

// head ends with the blank line, so the first find succeeds. For "GET /a HTTP/1.1" the spaces are
// at 3 and 6, and the target is the 2 characters from 4.
RequestScanner::State RequestScanner::parse_headers(std::string_view head) {
  std::size_t line_end = head.find("\r\n");
  const std::string_view request_line = head.substr(0, line_end);
  const auto sp1 = request_line.find(' ');
  const auto sp2 = sp1 == std::string_view::npos ? sp1 : request_line.find(' ', sp1 + 1);
  if (sp1 == 0 || sp2 == std::string_view::npos) return refuse(400);
  target_ = std::string(request_line.substr(sp1 + 1, sp2 - sp1 - 1));
  bool have_length = false;
  std::size_t at = line_end + 2;
  while (at < head.size()) {
    const std::size_t end = head.find("\r\n", at);
    if (end == std::string_view::npos || end == at) break;
    const std::string_view line = head.substr(at, end - at);
    at = end + 2;
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view name = trim(line.substr(0, colon));
    const std::string_view value = trim(line.substr(colon + 1));
    if (iequals(name, "content-length")) {
      // At most 18 digits stay below 10^18, so stoull cannot overflow or throw. Signs and comma
      // lists fail the digit test.
      if (value.empty() || value.size() > 18 || !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return refuse(400);
      const std::uint64_t n = std::stoull(std::string(value));
      // A repeated length is accepted only if it states the same number; otherwise the end of the
      // body would be ambiguous.
      if (have_length && n != content_length_) return refuse(400);
      have_length = true;
      content_length_ = n;
    } else if (iequals(name, "transfer-encoding")) {
      if (!iequals(value, "chunked")) return refuse(400);
      chunked_ = true;
    } else if (iequals(name, "expect")) {
      expect_continue_ = iequals(value, "100-continue");
    }
  }
  // Both framings at once is how requests get smuggled: refuse it.
  if (chunked_ && have_length) return refuse(400);
  if (content_length_ > body_limit_) return refuse(413);
  // Chunk scanning starts at the first body byte. NeedMore here merely means not refused; scan()
  // goes on to look for the body.
  pos_ = header_end_;
  return State::NeedMore;
}

// Expects the same buffer each time, grown at the end, because the scanner keeps offsets into it.
// Refused and Complete are remembered, so a repeated call gives the same answer.
RequestScanner::State RequestScanner::scan(std::string_view data) {
  if (refusal_ != 0) return State::Refused;
  if (request_end_ != 0) return State::Complete;
  if (header_end_ == 0) {
    // The blank line may be split across two reads. If 10 bytes were searched and ended in
    // "\r\n\r", the search resumes at 7 and finds it once the last byte arrives.
    const std::size_t from = searched_ > 3 ? searched_ - 3 : 0;
    const std::size_t at = data.find("\r\n\r\n", from);
    if (at == std::string_view::npos) {
      searched_ = data.size();
      return data.size() > header_limit_ ? refuse(431) : State::NeedMore;
    }
    header_end_ = at + 4;
    // Applies the limit also when an oversized head arrives complete in one read.
    if (header_end_ > header_limit_) return refuse(431);
    if (parse_headers(data.substr(0, header_end_)) == State::Refused) return State::Refused;
  }
  if (!chunked_) {
    if (data.size() < header_end_ + content_length_) return State::NeedMore;
    // With 100 header bytes and a length of 50 the request ends at 150; what follows belongs to
    // the next request.
    request_end_ = header_end_ + static_cast<std::size_t>(content_length_);
    return State::Complete;
  }
  return scan_chunks(data);
}

// Walks the chunk framing and resumes at pos_ in the state where the last call stopped. For
// "5\r\nhello\r\n0\r\n\r\n", counted from the body's start, pos_ moves to 3, 8, 10 and 13, and the
// request ends at 15. The breaks leave the switch, not the loop.
RequestScanner::State RequestScanner::scan_chunks(std::string_view data) {
  for (;;) {
    switch (chunk_) {
      case Chunk::Size: {
        const std::size_t eol = data.find("\r\n", pos_);
        if (eol == std::string_view::npos) return data.size() - pos_ > kChunkLineLimit ? refuse(400) : State::NeedMore;
        if (eol - pos_ > kChunkLineLimit) return refuse(400);
        std::uint64_t size = 0;
        std::size_t digits = 0;
        for (std::size_t i = pos_; i < eol; ++i) {
          const int h = hex_value(data[i]);
          if (h < 0) {
            if (data[i] != ';' && data[i] != ' ' && data[i] != '\t') return refuse(400);
            break;
          }
          // Fifteen hex digits are 60 bits, so the sum below cannot overflow. "1a;x" gives 1 × 16
          // + 10 = 26 and stops at the extension.
          if (++digits > 15) return refuse(413);
          size = size * 16 + static_cast<std::uint64_t>(h);
        }
        if (digits == 0) return refuse(400);
        pos_ = eol + 2;
        if (size == 0) {
          chunk_ = Chunk::Trailer;
          chunk_left_ = pos_;  // where the trailer starts
          break;
        }
        // Judged on the announced size, before the chunk's bytes are buffered.
        if (decoded_ + size > body_limit_) return refuse(413);
        decoded_ += size;
        chunk_left_ = size;
        chunk_ = Chunk::Data;
        break;
      }
      case Chunk::Data: {
        // Consumes what is there and waits for the rest; a chunk may span many reads.
        const std::uint64_t take = std::min<std::uint64_t>(chunk_left_, data.size() - pos_);
        pos_ += static_cast<std::size_t>(take);
        chunk_left_ -= take;
        if (chunk_left_ > 0) return State::NeedMore;
        chunk_ = Chunk::DataEnd;
        break;
      }
      case Chunk::DataEnd:
        if (data.size() - pos_ < 2) return State::NeedMore;
        if (data[pos_] != '\r' || data[pos_ + 1] != '\n') return refuse(400);
        pos_ += 2;
        chunk_ = Chunk::Size;
        break;
      case Chunk::Trailer: {
        const std::size_t eol = data.find("\r\n", pos_);
        if (eol == std::string_view::npos)
          return data.size() - chunk_left_ > header_limit_ ? refuse(431) : State::NeedMore;
        // The trailer is held to the header limit, measured from its own start and including line
        // ends.
        if (eol + 2 - chunk_left_ > header_limit_) return refuse(431);
        if (eol == pos_) {
          request_end_ = eol + 2;
          return State::Complete;
        }
        pos_ = eol + 2;
        break;
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Front

namespace {

// The phase selects which time limit sweep() applies and tells on_readable() whether to keep,
// discard or leave incoming bytes.
enum class Phase { Idle, Reading, Busy, Draining };

// in holds the current request from offset 0 and may already contain pipelined bytes behind it;
// scanner works on offsets into in.
struct Conn {
  int fd = -1;
  std::string in;
  RequestScanner scanner;
  Phase phase = Phase::Idle;
  Clock::time_point since;       // idle since, or request started, or draining since
  Clock::time_point headers_at;  // end of headers of the current request
  bool continue_sent = false;
  bool headers_seen = false;
  std::string ip;
  int port = 0;
  Conn(int f, std::size_t header_limit, std::size_t body_limit) : fd(f), scanner(header_limit, body_limit) {}
};

using ConnPtr = std::shared_ptr<Conn>;

// How long a refused connection may still send (discarded) before it is closed,
// so that the client reads the refusal instead of a reset.
constexpr int kDrainMs = 1000;

// Sends everything or returns false. The deadline is looked at when the socket buffer is full; a
// poll that times out leads back to another send and a new look at the time left.
bool send_all(int fd, const char* data, std::size_t size, Clock::time_point deadline) {
  while (size > 0) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a SIGPIPE, which
    // by default ends the process.
    const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n > 0) {
      data += n;
      size -= static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return false;
      pollfd p{fd, POLLOUT, 0};
      if (::poll(&p, 1, static_cast<int>(std::min<long long>(left, 1000))) < 0 && errno != EINTR) return false;
      continue;
    }
    return false;
  }
  return true;
}

}  // namespace

struct Front::Impl {
  FrontLimits limits;
  FrontServe serve;
  FrontReject reject;
  int ep = -1;
  int wake = -1;
  mutable std::mutex mu;  // conns and every Conn::phase / since
  std::unordered_map<int, ConnPtr> conns;
  std::thread loop;
  std::vector<std::thread> workers;
  // Guards the queue alone, so workers waiting for jobs do not contend for the connection table.
  std::mutex qmu;
  std::condition_variable qcv;
  std::deque<ConnPtr> queue;
  std::atomic<bool> stopping{false};
  bool stopped = false;

  void arm(const ConnPtr& c, bool first) {
    epoll_event ev{};
    // After one event the socket stays silent until armed again. Re-arming checks readiness anew,
    // so bytes that arrived in between still raise an event.
    ev.events = EPOLLIN | EPOLLRDHUP | EPOLLONESHOT;
    ev.data.fd = c->fd;
    ::epoll_ctl(ep, first ? EPOLL_CTL_ADD : EPOLL_CTL_MOD, c->fd, &ev);
  }

  void close_conn(const ConnPtr& c) {
    {
      std::lock_guard lock(mu);
      auto it = conns.find(c->fd);
      // The kernel may reuse a descriptor number, so the pointer is compared too. A second close
      // of the same connection ends here.
      if (it == conns.end() || it->second != c) return;
      // Must happen before ::close: once closed, the number can come back through adopt(), whose
      // emplace would fail against a stale entry.
      conns.erase(it);
    }
    ::epoll_ctl(ep, EPOLL_CTL_DEL, c->fd, nullptr);
    ::close(c->fd);
  }

  // Sends the refusal and lets the connection drain for a moment.
  void refuse(const ConnPtr& c, int status) {
    const std::string text = reject(status, c->scanner.target());
    // The short limit matters because this often runs on the loop thread, where other connections
    // would wait as well.
    send_all(c->fd, text.data(), text.size(), Clock::now() + std::chrono::milliseconds(200));
    ::shutdown(c->fd, SHUT_WR);
    c->in.clear();
    c->in.shrink_to_fit();
    {
      // The phase is set before re-arming, so that on_readable() discards whatever the client
      // still sends.
      std::lock_guard lock(mu);
      c->phase = Phase::Draining;
      c->since = Clock::now();
    }
    arm(c, false);
  }

  void dispatch(const ConnPtr& c) {
    {
      // Busy has to be set before the push. Otherwise a fast worker could finish and mark the
      // connection Idle, and the late Busy would then make on_readable() ignore it.
      std::lock_guard lock(mu);
      c->phase = Phase::Busy;
    }
    {
      std::lock_guard lock(qmu);
      queue.push_back(c);
    }
    qcv.notify_one();
  }

  // After bytes arrived or an answer went out: complete, refused or waiting.
  // Returns true when the request is complete (the caller serves it).
  bool advance(const ConnPtr& c) {
    const auto state = c->scanner.scan(c->in);
    // Taken once per request; the body time limit runs from this moment.
    if (!c->headers_seen && c->scanner.headers_done()) {
      c->headers_seen = true;
      c->headers_at = Clock::now();
    }
    if (state == RequestScanner::State::Refused) {
      refuse(c, c->scanner.refusal());
      return false;
    }
    if (state == RequestScanner::State::Complete) return true;
    // Reached only while the body is incomplete, so a client that sent it without waiting gets no
    // interim answer. The flag prevents a second one.
    if (c->scanner.headers_done() && c->scanner.expects_continue() && !c->continue_sent) {
      static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
      send_all(c->fd, kContinue.data(), kContinue.size(), Clock::now() + std::chrono::milliseconds(200));
      c->continue_sent = true;
    }
    arm(c, false);
    return false;
  }

  void on_readable(const ConnPtr& c) {
    Phase phase;
    {
      std::lock_guard lock(mu);
      phase = c->phase;
    }
    // Returns without arming; the worker does that when it has answered.
    if (phase == Phase::Busy) return;
    char buf[64 * 1024];
    bool eof = false;
    // Four reads of 64 KiB bound one turn to 256 KiB, so a fast sender cannot hold up the loop.
    // Bytes left over raise an event after the next arm.
    for (int round = 0; round < 4; ++round) {
      const ssize_t n = ::recv(c->fd, buf, sizeof buf, 0);
      if (n > 0) {
        if (phase == Phase::Draining) continue;
        // The first byte starts the request, and with it the header time limit; idle time before
        // it does not count.
        if (phase == Phase::Idle) {
          std::lock_guard lock(mu);
          c->phase = phase = Phase::Reading;
          c->since = Clock::now();
        }
        c->in.append(buf, static_cast<std::size_t>(n));
        // Scan after every read, so nothing is buffered past a limit.
        const auto state = c->scanner.scan(c->in);
        if (state != RequestScanner::State::NeedMore) break;
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      eof = true;
      break;
    }
    if (phase == Phase::Draining) {
      if (eof) close_conn(c);
      else arm(c, false);
      return;
    }
    // A client may close its sending side after a whole request and still wait for the answer, so
    // a complete one is served.
    if (eof && c->scanner.scan(c->in) != RequestScanner::State::Complete) {
      close_conn(c);
      return;
    }
    if (advance(c)) dispatch(c);
  }

  void sweep() {
    const auto now = Clock::now();
    // Filled under the lock and handled after it: close_conn() and refuse() take mu themselves,
    // which would deadlock, and erasing would upset the iteration. The shared pointers keep the
    // connections alive meanwhile.
    std::vector<std::pair<ConnPtr, int>> expired;  // 0: close, else refuse with that status
    {
      std::lock_guard lock(mu);
      for (auto& [fd, c] : conns) {
        const auto age = std::chrono::duration_cast<std::chrono::milliseconds>(now - c->since).count();
        switch (c->phase) {
          case Phase::Busy: break;
          case Phase::Idle:
            // No request is pending here, so the connection is closed without an answer.
            if (age > limits.idle_ms) expired.emplace_back(c, 0);
            break;
          case Phase::Draining:
            if (age > kDrainMs) expired.emplace_back(c, 0);
            break;
          case Phase::Reading:
            if (!c->headers_seen) {
              if (age > limits.header_ms) expired.emplace_back(c, 408);
            } else if (std::chrono::duration_cast<std::chrono::milliseconds>(now - c->headers_at).count() > limits.body_ms) {
              expired.emplace_back(c, 408);
            }
            break;
        }
      }
    }
    for (auto& [c, status] : expired) {
      if (status == 0) close_conn(c);
      else refuse(c, status);
    }
  }

  void run_loop() {
    std::vector<epoll_event> events(256);
    auto last_sweep = Clock::now();
    while (!stopping) {
      // The 50 ms timeout lets the sweep run and stopping be noticed even when no socket is
      // active.
      const int n = ::epoll_wait(ep, events.data(), static_cast<int>(events.size()), 50);
      for (int i = 0; i < n; ++i) {
        const int fd = events[static_cast<std::size_t>(i)].data.fd;
        if (fd == wake) {
          std::uint64_t v;
          // Empties the eventfd counter; while it is non-zero epoll would report it again and
          // again.
          [[maybe_unused]] auto r = ::read(wake, &v, sizeof v);
          continue;
        }
        ConnPtr c;
        {
          // Copies the pointer under the lock. An event for a connection that has been removed
          // meanwhile finds nothing and is dropped.
          std::lock_guard lock(mu);
          auto it = conns.find(fd);
          if (it != conns.end()) c = it->second;
        }
        if (c) on_readable(c);
      }
      if (Clock::now() - last_sweep > std::chrono::milliseconds(50)) {
        sweep();
        last_sweep = Clock::now();
      }
    }
  }

  void run_worker() {
    for (;;) {
      ConnPtr c;
      {
        std::unique_lock lock(qmu);
        qcv.wait(lock, [&] { return !queue.empty() || stopping; });
        // On stopping, workers first empty the queue, so requests already queued still get served.
        if (queue.empty()) return;
        c = std::move(queue.front());
        queue.pop_front();
      }
      serve_conn(c);
    }
  }

  void serve_conn(const ConnPtr& c) {
    for (;;) {
      FrontRequest r;
      // A view into c->in without a copy; it is valid only until the erase below.
      r.bytes = std::string_view(c->in).substr(0, c->scanner.request_end());
      r.peer_ip = c->ip;
      r.peer_port = c->port;
      r.fd = c->fd;
      r.continue_sent = c->continue_sent;
      // One deadline for all writes of this answer. It starts before the handler runs, so the
      // handler's own time counts too.
      const auto deadline = Clock::now() + std::chrono::milliseconds(limits.write_ms);
      bool keep = false;
      try {
        keep = serve(r, [&](const char* data, std::size_t size) { return send_all(c->fd, data, size, deadline); });
      } catch (...) {
        // Part of an answer may already be out after an exception, so the connection cannot be
        // reused.
        keep = false;
      }
      if (!keep || stopping) {
        close_conn(c);
        return;
      }
      // Removes just the served request. Pipelined bytes move to the front, where the reset
      // scanner expects the next one.
      c->in.erase(0, c->scanner.request_end());
      c->scanner.reset();
      c->continue_sent = false;
      c->headers_seen = false;
      {
        std::lock_guard lock(mu);
        c->phase = c->in.empty() ? Phase::Idle : Phase::Reading;
        c->since = Clock::now();
      }
      if (c->in.empty()) {
        // Gives back the memory of a large request, so idle connections do not hold on to it.
        if (c->in.capacity() > 64 * 1024) c->in.shrink_to_fit();
        arm(c, false);
        return;
      }
      // Pipelined bytes: the next request may already be whole.
      if (!advance(c)) return;
    }
  }
};

Front::Front(FrontLimits limits, FrontServe serve, FrontReject reject) : impl_(std::make_unique<Impl>()) {
  // Limits, callbacks and both descriptors are in place before the threads start, since they read
  // them without a lock.
  impl_->limits = limits;
  impl_->serve = std::move(serve);
  impl_->reject = std::move(reject);
  impl_->ep = ::epoll_create1(EPOLL_CLOEXEC);
  impl_->wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.fd = impl_->wake;
  ::epoll_ctl(impl_->ep, EPOLL_CTL_ADD, impl_->wake, &ev);
  impl_->loop = std::thread([this] { impl_->run_loop(); });
  // At least one worker runs, even for a setting of 0 or less.
  for (int i = 0; i < std::max(1, limits.workers); ++i) impl_->workers.emplace_back([this] { impl_->run_worker(); });
}

Front::~Front() {
  // Joins the threads before the descriptors they use are closed.
  stop();
  ::close(impl_->ep);
  ::close(impl_->wake);
}

// A repeated call, such as the one from the destructor, returns at once. Connections still open
// are closed after the joins, when neither the loop nor a worker can touch them.
void Front::stop() {
  if (impl_->stopped) return;
  impl_->stopped = true;
  impl_->stopping = true;
  std::uint64_t one = 1;
  [[maybe_unused]] auto w = ::write(impl_->wake, &one, sizeof one);
  impl_->qcv.notify_all();
  impl_->loop.join();
  for (auto& t : impl_->workers) t.join();
  std::lock_guard lock(impl_->mu);
  for (auto& [fd, c] : impl_->conns) ::close(fd);
  impl_->conns.clear();
}

std::size_t Front::connections() const {
  std::lock_guard lock(impl_->mu);
  return impl_->conns.size();
}

// Takes ownership of fd: it is closed here, or later with its connection. If the peer address
// cannot be read, ip stays empty and port 0.
void Front::adopt(int fd) {
  if (impl_->stopping) {
    ::close(fd);
    return;
  }
  // The loop reads until EAGAIN, so a blocking socket would stall every other connection.
  const int flags = ::fcntl(fd, F_GETFL, 0);
  ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  int yes = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
  auto c = std::make_shared<Conn>(fd, impl_->limits.header_bytes, impl_->limits.body_bytes);
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
    char host[INET6_ADDRSTRLEN] = {0};
    if (addr.ss_family == AF_INET) {
      auto* a = reinterpret_cast<sockaddr_in*>(&addr);
      ::inet_ntop(AF_INET, &a->sin_addr, host, sizeof host);
      c->port = ntohs(a->sin_port);
    } else if (addr.ss_family == AF_INET6) {
      auto* a = reinterpret_cast<sockaddr_in6*>(&addr);
      ::inet_ntop(AF_INET6, &a->sin6_addr, host, sizeof host);
      c->port = ntohs(a->sin6_port);
    }
    c->ip = host;
  }
  c->since = Clock::now();
  ConnPtr evict;
  bool full = false;
  {
    std::lock_guard lock(impl_->mu);
    if (impl_->conns.size() >= impl_->limits.max_connections) {
      // Make room by closing the connection idle the longest; refuse when none is idle.
      for (auto& [f, other] : impl_->conns)
        if (other->phase == Phase::Idle && (!evict || other->since < evict->since)) evict = other;
      full = !evict;
    }
    // Stored before arming, because the loop looks up the descriptor as soon as an event arrives.
    if (!full) impl_->conns.emplace(fd, c);
  }
  // Done outside the lock, as close_conn() locks mu itself; the table can exceed its limit by this
  // entry for a moment.
  if (evict) impl_->close_conn(evict);
  if (full) {
    const std::string text = impl_->reject(503, "");
    send_all(fd, text.data(), text.size(), Clock::now() + std::chrono::milliseconds(100));
    ::close(fd);
    return;
  }
  impl_->arm(c, true);
}

}  // namespace kestrim::server

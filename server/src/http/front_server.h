#pragma once
// The HTTP server: cpp-httplib's routing and request parsing behind the
// connection front (http/front.h). The library's own accept loop hands each
// socket to the front instead of parking a thread on it.

#include <httplib.h>

#include <memory>

#include "http/front.h"

namespace kestrim::server {

class FrontServer : public httplib::Server {
 public:
  explicit FrontServer(FrontLimits limits);
  ~FrontServer() override;

  // Binds like bind_to_port (port 0: any free port, which is returned; -1 on
  // failure) with an accept queue long enough for a burst of connections.
  int bind_listener(const std::string& host, int port);
  // Closes every connection (the listener stops with stop()).
  void stop_front();
  std::size_t open_connections() const { return front_ ? front_->connections() : 0; }

 private:
  bool process_and_close_socket(socket_t sock) override;
  bool serve(const FrontRequest& request, const std::function<bool(const char*, std::size_t)>& write);

  std::unique_ptr<Front> front_;
};

// The whole answer the front sends when it refuses a request itself.
std::string front_refusal(int status, std::string_view path, std::size_t body_limit);

}  // namespace kestrim::server

#pragma once
// The HTTP layer: every route goes through the same steps — request id, CORS,
// JSON body (content type, size, syntax), bearer token, company membership and
// permission — before its handler, and every failure leaves as one problem body.

#include <httplib.h>

#include <functional>
#include <optional>
#include <string>

#include "auth/auth_service.h"
#include "core/json.h"
#include "http/front_server.h"
#include "http/idempotency.h"
#include "http/problem.h"
#include "auth/roles.h"
#include "app/services.h"

namespace kestrim::server {

struct Ctx {
  const httplib::Request& req;
  httplib::Response& res;
  Services& s;
  std::string request_id;
  Json body = Json::object();
  std::optional<Principal> user;
  std::optional<Membership> member;  // on company paths
  std::string company_id;

  std::string param(std::size_t i) const { return req.matches[static_cast<int>(i)].str(); }
  std::optional<std::string> query(const std::string& name) const;
  const Principal& me() const { return *user; }
};

using Handler = std::function<Result(Ctx&)>;

enum class Access {
  Public,      // /v1/public/..., app-config
  User,        // bearer token
  Company,     // bearer token + membership of the company in capture 1
  AuthPublic,  // the auth service's own paths (auth-style errors)
  AuthUser,    // the auth service's paths that need the user's token
};

struct Route {
  Access access = Access::Company;
  std::string permission;  // checked on company paths when not empty
  bool v2_gated = true;    // company paths answer v2_not_enabled for companies still on the older system
};

class App {
 public:
  explicit App(Services& s);
  App(const App&) = delete;

  void get(const std::string& pattern, Route r, Handler h) { add("GET", pattern, std::move(r), std::move(h)); }
  void post(const std::string& pattern, Route r, Handler h) { add("POST", pattern, std::move(r), std::move(h)); }
  void put(const std::string& pattern, Route r, Handler h) { add("PUT", pattern, std::move(r), std::move(h)); }
  void patch(const std::string& pattern, Route r, Handler h) { add("PATCH", pattern, std::move(r), std::move(h)); }
  void add(const std::string& method, const std::string& pattern, Route r, Handler h);

  httplib::Server& http() { return server_; }
  // Binds the listener (port 0: any free port); the port, or -1.
  int bind(const std::string& host, int port) { return server_.bind_listener(host, port); }
  Services& services() { return s_; }

 private:
  void run(const Route& route, const Handler& h, const httplib::Request& req, httplib::Response& res);
  bool origin_allowed(const std::string& origin) const;

  Services& s_;
  FrontServer server_;
};

// Registers every route of the server.
void register_routes(App& app);

// The answer to a create keyed by a client-made id: the first request with a
// key runs `create` and stores its answer in the same transaction as the rows
// it wrote; a repeat with the same body (compared in canonical form, the id in
// lower case) gets that answer back; a repeat with a different body, or for
// another target, is refused (409). Problems returned by `create` write nothing.
Result idempotent(Services& s, const IdempotencyKey& key, const Json& request, const std::function<Result()>& create);
// The same with the target taken from the request being served: its method and
// path (which name the sale, session or invoice acted on).
Result idempotent(Services& s, const std::string& scope, const std::string& key, const Json& request,
                  const std::function<Result()>& create);

// Runs a write in one transaction: a problem returned by `work` rolls back
// everything it wrote and is answered as it is.
Result in_transaction(Services& s, const std::function<Result()>& work);

// Page and cursor arguments of list paths.
struct PageArgs {
  int page = 1;
  int page_size = 20;
};
std::expected<PageArgs, Problem> page_args(const Ctx& c);
Json page_answer(Json rows, std::int64_t total, const PageArgs& p);

}  // namespace kestrim::server

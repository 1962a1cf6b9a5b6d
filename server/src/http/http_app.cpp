/*
 * Carries each routed request through its checks to a handler and turns the outcome into a JSON
 * answer. The pre-routing handler first puts the request id and CORS headers on the response; the
 * wrapper registered by add then calls run, which fills a Ctx step by step and calls the handler
 * only when the route's checks have passed. Refusals travel as Problem values to write_problem.
 * Handlers can wrap their database work in in_transaction or idempotent, which roll back when the
 * work is refused.
 */
#include "http/http_app.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "core/clock.h"
#include "http/body.h"
#include "http/idempotency.h"
#include "core/crypto.h"

namespace kestrim::server {

namespace {

// Thrown inside an idempotent transaction so that its rows roll back.
struct Refused {
  Problem problem;
};

constexpr const char* kCorsHeaders =
    "authorization, apikey, content-type, accept, x-client, x-client-info, x-supabase-api-version, x-request-id";

// The id is echoed in a header and printed in the log, so spaces, line breaks and other special
// characters are refused: "abc-1234" passes, "abc 1234" and anything under 8 characters do not.
bool is_request_id(const std::string& v) {
  if (v.size() < 8 || v.size() > 64) return false;
  return std::all_of(v.begin(), v.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
}

bool is_auth_access(Access a) { return a == Access::AuthPublic || a == Access::AuthUser; }

void write_json(httplib::Response& res, int status, const Json& body, const char* type) {
  res.status = status;
  if (status == 204 || body.is_null()) {
    res.body.clear();
    return;
  }
  res.set_content(body.dump(-1, ' ', false, Json::error_handler_t::replace), type);
}

void write_problem(httplib::Response& res, const Problem& p, const std::string& request_id, bool auth_style) {
  if (p.retry_after) res.set_header("Retry-After", std::to_string(*p.retry_after));
  if (auth_style) {
    res.set_header("X-Supabase-Api-Version", "2024-01-01");
    write_json(res, p.status, auth_error_body(p), "application/json");
    return;
  }
  write_json(res, p.status, problem_body(p, request_id), "application/problem+json");
}

// A path as it may be written to the log: the tokens of shared documents and
// invitations are secrets and never leave the process.
std::string loggable_path(const std::string& path) {
  // Only the prefix is kept: "/v1/public/quotes/abc" is logged as "/v1/public/quotes/…". Other
  // paths are logged whole, so a new route with a secret in its path needs its prefix here.
  for (std::string_view prefix : {"/v1/public/invoices/", "/v1/public/quotes/", "/v1/public/signup/invitations/"})
    if (path.starts_with(prefix)) return std::string(prefix) + "…";
  return path;
}

bool method_has_body(const std::string& m) { return m == "POST" || m == "PUT" || m == "PATCH"; }

// Nesting depth of a JSON text (brackets outside strings), so a body of a
// million nested arrays is refused before anything walks it recursively.
int nesting_depth(const std::string& text) {
  // Counts without checking the syntax, which is left to the parser. In {"a":[1,"]"]} the brace
  // gives 1, the bracket 2, and the bracket inside the string is skipped, so the result is 2.
  int depth = 0, deepest = 0;
  bool in_string = false, escaped = false;
  for (char ch : text) {
    if (in_string) {
      if (escaped) escaped = false;
      else if (ch == '\\') escaped = true;
      else if (ch == '"') in_string = false;
      continue;
    }
    if (ch == '"') in_string = true;
    else if (ch == '{' || ch == '[') deepest = std::max(deepest, ++depth);
    else if (ch == '}' || ch == ']') --depth;
  }
  return deepest;
}

constexpr int kMaxBodyDepth = 32;

// A request without a body, or with a method that takes none here, yields an empty object, so
// handlers need no separate case for it. The depth check must stay before the parse to do its
// work.
std::expected<Json, Problem> parse_body(const httplib::Request& req) {
  if (!method_has_body(req.method) || req.body.empty()) return Json::object();
  const std::string type = req.get_header_value("Content-Type");
  if (type.find("json") == std::string::npos) return std::unexpected(unsupported_media_type());
  if (nesting_depth(req.body) > kMaxBodyDepth) {
    Problem p = invalid_body(Json::array());
    p.field("", "البيانات متداخلة أكثر من المسموح");
    return std::unexpected(p);
  }
  // With false as the last argument the parser returns a discarded value on bad input instead of
  // throwing.
  Json body = Json::parse(req.body, nullptr, false);
  if (body.is_discarded()) return std::unexpected(malformed_json());
  if (!body.is_object()) {
    Problem p = invalid_body(Json::array());
    p.field("", "يجب أن يكون جسم الطلب كائن JSON");
    return std::unexpected(p);
  }
  return body;
}

std::expected<Membership, Problem> load_membership(Services& s, const std::string& company_id,
                                                   const std::string& user_id, bool v2_gated) {
  if (!is_uuid(company_id)) return std::unexpected(not_found());
  auto row = s.db->row(
      "SELECT m.role, m.permissions, c.v2_enabled, c.v2_can_switch FROM memberships m "
      "JOIN companies c ON c.id = m.company_id WHERE m.company_id = ? AND m.user_id = ?",
      {company_id, user_id});
  // Not a member and no such company answer alike, so ids of other companies reveal nothing.
  if (!row) return std::unexpected(not_found());
  if (v2_gated && (*row)["v2_enabled"] != 1) {
    Problem p = make_problem(409, "v2_not_enabled", "Company has not switched to this system",
                             "شركتك ما زالت تعمل على النظام الحالي. حوّلها إلى النظام الجديد أولاً.");
    p.with("can_switch", (*row)["v2_can_switch"] == 1);
    return std::unexpected(p);
  }
  Membership m;
  m.company_id = company_id;
  m.role = (*row)["role"];
  // An array, even an empty one, sets the optional, while a NULL column leaves it unset;
  // has_permission can thus tell the two apart.
  if ((*row)["permissions"].is_string()) {
    const Json list = Json::parse((*row)["permissions"].get<std::string>(), nullptr, false);
    if (list.is_array()) {
      m.permissions.emplace();
      for (const auto& p : list)
        if (p.is_string()) m.permissions->push_back(p);
    }
  }
  return m;
}

}  // namespace

std::optional<std::string> Ctx::query(const std::string& name) const {
  if (!req.has_param(name)) return std::nullopt;
  return req.get_param_value(name);
}

static FrontLimits front_limits(const Settings& s) {
  FrontLimits l;
  l.header_bytes = s.header_limit;
  l.body_bytes = s.body_limit;
  l.header_ms = s.header_timeout_ms;
  l.body_ms = s.body_timeout_ms;
  l.idle_ms = s.idle_timeout_ms;
  l.max_connections = s.max_connections;
  l.workers = s.threads;
  return l;
}

App::App(Services& s) : s_(s), server_(front_limits(s.settings)) {
  // Small JSON answers must not wait for Nagle's algorithm (40 ms stalls on loopback).
  server_.set_socket_options([](socket_t sock) {
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
  });

  server_.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    const std::string given = req.get_header_value("x-request-id");
    res.set_header("x-request-id", is_request_id(given) ? given : uuid_v4());
    const std::string origin = req.get_header_value("Origin");
    if (!origin.empty() && origin_allowed(origin)) {
      res.set_header("Access-Control-Allow-Origin", origin);
      res.set_header("Vary", "Origin");
      res.set_header("Access-Control-Expose-Headers", "x-request-id, retry-after, x-supabase-api-version");
    }
    // Preflights carry no credentials and are answered here for any path, before routing. An
    // origin not on the list also gets 204, but without the allow headers, so the browser blocks
    // the real request.
    if (req.method == "OPTIONS") {
      res.status = 204;
      if (!origin.empty() && origin_allowed(origin)) {
        res.set_header("Access-Control-Allow-Methods", "GET, POST, PUT, PATCH, DELETE, OPTIONS");
        const std::string asked = req.get_header_value("Access-Control-Request-Headers");
        res.set_header("Access-Control-Allow-Headers", asked.empty() ? kCorsHeaders : asked);
        res.set_header("Access-Control-Max-Age", "600");
      }
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });

  // Answers the library makes itself (no route, body over the limit) still
  // leave as problem bodies.
  server_.set_error_handler(httplib::Server::HandlerWithResponse([this](const httplib::Request& req, httplib::Response& res) {
    // A filled body was already written on the way through run, so it stays untouched.
    if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
    std::string id = res.get_header_value("x-request-id");
    // The library can fail before the pre-routing handler has run, for instance on an unreadable
    // request line, so the id may still be missing.
    if (id.empty()) {
      id = uuid_v4();
      res.set_header("x-request-id", id);
    }
    Problem p = not_found();
    if (res.status == 413) p = payload_too_large(s_.settings.body_limit);
    // The library answers 400 itself only for a request line or headers it cannot read.
    else if (res.status == 400) p = make_problem(400, "bad_request", "Malformed HTTP request", "الطلب غير صالح.");
    else if (res.status == 414) p = make_problem(414, "uri_too_long", "Request target is too long", "عنوان الطلب أطول من المسموح.");
    else if (res.status != 404) p = make_problem(res.status, "http_" + std::to_string(res.status), "Request failed", "حدث خطأ غير متوقع. أعد المحاولة.");
    write_problem(res, p, id, req.path.starts_with("/auth/v1/"));
    return httplib::Server::HandlerResponse::Handled;
  }));
}

bool App::origin_allowed(const std::string& origin) const {
  const auto& list = s_.settings.cors_origins;
  return std::find(list.begin(), list.end(), origin) != list.end();
}

void App::add(const std::string& method, const std::string& pattern, Route r, Handler h) {
  auto fn = [this, r, h](const httplib::Request& req, httplib::Response& res) { run(r, h, req, res); };
  if (method == "GET") server_.Get(pattern, fn);
  else if (method == "POST") server_.Post(pattern, fn);
  else if (method == "PUT") server_.Put(pattern, fn);
  else if (method == "PATCH") server_.Patch(pattern, fn);
  else if (method == "DELETE") server_.Delete(pattern, fn);
}

void App::run(const Route& route, const Handler& h, const httplib::Request& req, httplib::Response& res) {
  const bool auth_style = is_auth_access(route.access);
  Ctx c{req, res, s_, res.get_header_value("x-request-id")};
  // Each check returns at once on refusal, so the order decides which error a client sees: key,
  // address limit, body, token, membership, permission.
  auto answer = [&]() -> Result {
    if (auth_style && s_.settings.auth_key) {
      const std::string key = req.get_header_value("apikey");
      // Comparing in constant time keeps the response time from revealing how much of the key
      // matched.
      if (!equal_constant_time(key, *s_.settings.auth_key))
        return fail(auth_problem(401, "no_api_key", "Invalid API key"));
    }
    // Requests without credentials are limited per address before any work.
    if ((route.access == Access::Public || route.access == Access::AuthPublic) && s_.settings.rate_limits) {
      // hit gives the seconds to wait when the address is over its limit, and nothing otherwise.
      // Both public kinds share one limiter, so their requests count together.
      if (auto wait = s_.limits->public_address.hit(req.remote_addr, now_ms())) {
        Problem p = auth_style ? auth_problem(429, "over_request_rate_limit", "Request rate limit reached")
                               : make_problem(429, "rate_limited", "Too many requests",
                                              "طلبات كثيرة خلال وقت قصير، حاول بعد قليل.");
        p.retry_after = *wait;
        if (!auth_style) p.field("retry_after_seconds", std::to_string(*wait));
        return fail(p);
      }
    }
    auto body = parse_body(req);
    if (!body) return fail(body.error());
    c.body = std::move(*body);
    if (route.access != Access::Public && route.access != Access::AuthPublic) {
      auto who = authenticate(s_, req.get_header_value("Authorization"),
                              auth_style ? TokenStyle::Auth : TokenStyle::Api);
      if (!who) return fail(who.error());
      c.user = std::move(*who);
    }
    if (route.access == Access::Company) {
      // Company routes must have the company id as parameter 1 of their path. c.user is set by
      // now, as Company is not a public kind.
      c.company_id = c.param(1);
      auto m = load_membership(s_, c.company_id, c.user->user_id, route.v2_gated);
      if (!m) return fail(m.error());
      if (!route.permission.empty() && !has_permission(*m, route.permission)) return fail(forbidden());
      c.member = std::move(*m);
    }
    return h(c);
  };
  Result result = Result(std::unexpect, internal_error());
  set_current_request_target(req.method + " " + req.path);
  // Clears the target on each way out, exceptions included, so that it does not stay behind for
  // later work.
  struct ClearTarget {
    ~ClearTarget() { set_current_request_target(""); }
  } clear_target;
  try {
    result = answer();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "[server] %s %s failed (request %s): %s\n", req.method.c_str(), loggable_path(req.path).c_str(),
                 c.request_id.c_str(), e.what());
    result = fail(internal_error());
  }
  if (!result) {
    write_problem(res, result.error(), c.request_id, auth_style);
    return;
  }
  if (auth_style) res.set_header("X-Supabase-Api-Version", "2024-01-01");
  // A ready-made JSON text wins over body. set_content is called with nothing just to set the type
  // header, then the text is moved in.
  if (!result->json_text.empty()) {
    res.status = result->status;
    res.set_content("", 0, "application/json");
    res.body = std::move(result->json_text);  // megabytes: moved, not copied
    return;
  }
  write_json(res, result->status, result->body, "application/json");
}

// A refused result would let the transaction end normally, so it is thrown as Refused to force the
// rollback and turned back into a result outside. Other exceptions pass on to the caller.
Result in_transaction(Services& s, const std::function<Result()>& work) {
  try {
    return s.db->transaction([&]() -> Result {
      Result r = work();
      if (!r) throw Refused{r.error()};
      return r;
    });
  } catch (const Refused& refused) {
    return fail(refused.problem);
  }
}

// The first call with a scope and key runs create and stores its answer; a repeat with the same
// hash gets that stored answer without running create, and one with a different hash is refused as
// a conflict.
Result idempotent(Services& s, const IdempotencyKey& k, const Json& request, const std::function<Result()>& create) {
  const std::string id = canonical_id(k.id);
  // The target is hashed with the body: the same id for another target (another
  // sale's refund, another session's close) is another request, refused alike.
  const std::string hash = sha256_hex(canonical_id(k.target) + "\n" + canonical_json(request));
  Result out = Result(std::unexpect, internal_error());
  bool fresh = false;
  try {
    out = s.db->transaction([&]() -> Result {
      if (auto prior = s.db->row("SELECT request_hash, status, body FROM idempotency_keys WHERE scope = ? AND key = ?",
                                 {k.scope, id})) {
        if ((*prior)["request_hash"] != hash) return fail(idempotency_conflict());
        return Answer{static_cast<int>((*prior)["status"].get<std::int64_t>()),
                      Json::parse((*prior)["body"].get<std::string>())};
      }
      Result r = create();
      if (!r) throw Refused{r.error()};
      // Written in the same transaction as the rows of create, so either both stay or neither. A
      // refused attempt stores no key and may be retried with the same one. Only status and body
      // are kept, so create must answer through body, not json_text.
      s.db->run("INSERT INTO idempotency_keys (scope, key, request_hash, status, body, created_at) VALUES (?, ?, ?, ?, ?, ?)",
                {k.scope, id, hash, std::int64_t{r->status}, r->body.dump(), iso_now()});
      fresh = true;
      return r;
    });
  } catch (const Refused& refused) {
    return fail(refused.problem);
  }
  // Runs after the transaction has ended, so the delay holds no transaction open; replayed answers
  // are not delayed.
  if (fresh && s.settings.reply_delay_ms > 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(s.settings.reply_delay_ms));
  return out;
}

Result idempotent(Services& s, const std::string& scope, const std::string& key, const Json& request,
                  const std::function<Result()>& create) {
  // The target is the one run has set, so this overload must be called from a handler while its
  // request is being served.
  return idempotent(s, IdempotencyKey{scope, current_request_target(), key}, request, create);
}

std::expected<PageArgs, Problem> page_args(const Ctx& c) {
  PageArgs p;
  auto read = [&](const char* name, int lo, int hi, int& out) -> bool {
    auto v = c.query(name);
    if (!v || v->empty()) return true;
    // Six digits at most keep stoi from overflowing; signs, spaces and decimals are refused as
    // well.
    if (v->size() > 6 || !std::all_of(v->begin(), v->end(), [](char ch) { return ch >= '0' && ch <= '9'; }))
      return false;
    const int n = std::stoi(*v);
    if (n < lo || n > hi) return false;
    out = n;
    return true;
  };
  // Both parameters are read before returning, so one answer can name both as wrong. A missing or
  // empty one keeps its default.
  Problem bad = invalid_body(Json::array());
  if (!read("page", 1, 100000, p.page)) bad.field("page", kInvalidAr);
  if (!read("page_size", 1, 100, p.page_size)) bad.field("page_size", kInvalidAr);
  if (!bad.fields.empty()) return std::unexpected(bad);
  return p;
}

Json page_answer(Json rows, std::int64_t total, const PageArgs& p) {
  // Rounds up: 41 rows at 20 per page give 60 / 20 = 3 pages. No rows give 19 / 20 = 0, which is
  // raised to 1.
  const std::int64_t pages = std::max<std::int64_t>(1, (total + p.page_size - 1) / p.page_size);
  return Json{{"rows", std::move(rows)}, {"total", total}, {"page", p.page}, {"page_size", p.page_size},
              {"total_pages", pages}};
}

}  // namespace kestrim::server

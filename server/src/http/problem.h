#pragma once
// Error answers. API paths answer problem JSON {title, detail_ar, code,
// request_id, fields}; the auth service's paths answer the body shape its
// client reads ({code, error_code, msg, error, error_description}).

#include <expected>
#include <optional>
#include <string>

#include "core/json.h"

namespace kestrim::server {

struct Problem {
  int status = 500;
  std::string code;
  std::string title;
  std::string detail_ar;
  Json fields = Json::array();    // [{path, message}]
  Json extra = Json::object();    // further members (reason, can_switch, ...)
  std::optional<int> retry_after;  // seconds, also sent as Retry-After

  Problem& field(std::string path, std::string message);
  Problem& with(const std::string& key, Json value);
};

Problem make_problem(int status, std::string code, std::string title, std::string detail_ar);
// An answer on the auth service's paths: its client shows its own text, so no Arabic detail.
Problem auth_problem(int status, std::string code, std::string msg);

Json problem_body(const Problem& p, const std::string& request_id);
Json auth_error_body(const Problem& p);

// The answers many paths share.
Problem malformed_json();
Problem invalid_body(Json fields);
Problem unauthorized();
Problem session_expired();
Problem session_replaced();
Problem forbidden();
Problem not_found();
Problem payload_too_large(std::size_t limit);
Problem unsupported_media_type();
Problem internal_error();
Problem idempotency_conflict();
Problem id_in_use();

struct Answer {
  int status = 200;
  Json body = Json::object();
  // A body already written as JSON text (an answer of many thousand rows),
  // sent as it is in place of `body` when not empty.
  std::string json_text;
};

using Result = std::expected<Answer, Problem>;

inline Result ok(Json body, int status = 200) { return Answer{status, std::move(body)}; }
inline Result ok_json_text(std::string text) { return Answer{200, nullptr, std::move(text)}; }
inline Result created(Json body) { return Answer{201, std::move(body)}; }
inline Result no_content() { return Answer{204, nullptr}; }
inline std::unexpected<Problem> fail(Problem p) { return std::unexpected(std::move(p)); }

}  // namespace kestrim::server

/*
 * Reads typed members out of a JSON object while collecting errors. The typed readers go through
 * member(), which notes the name as seen; take_errors() later reports names that were not noted.
 * All reads and ignore() calls must therefore come before finish() or take_errors().
 */
#include "http/body.h"

#include <algorithm>
#include <cmath>

namespace kestrim::server {

// Keeps a reference to body, which has to outlive the reader and the pointers returned by object()
// and array().
BodyReader::BodyReader(const Json& body, std::string prefix) : body_(body), prefix_(std::move(prefix)) {}

std::string BodyReader::path(const std::string& name) const {
  return prefix_.empty() ? name : prefix_ + "." + name;
}

void BodyReader::error(const std::string& p, const std::string& message) {
  fields_.push_back(Json{{"path", p}, {"message", message}});
}

const Json* BodyReader::member(const std::string& name, bool required) {
  seen_.push_back(name);
  if (!body_.is_object()) return nullptr;
  auto it = body_.find(name);
  // An explicit null counts as absent, so an optional member may be null.
  if (it == body_.end() || it->is_null()) {
    if (required) error(path(name), kRequiredAr);
    return nullptr;
  }
  return &*it;
}

std::optional<std::string> BodyReader::text(const std::string& name, bool required, std::size_t max_len) {
  const Json* v = member(name, required);
  if (!v) return std::nullopt;
  // max_len counts bytes of UTF-8, not letters: 500 allows about 250 Arabic letters.
  if (!v->is_string() || v->get_ref<const std::string&>().size() > max_len) {
    error(path(name), kInvalidAr);
    return std::nullopt;
  }
  return v->get<std::string>();
}

std::optional<double> BodyReader::number(const std::string& name, bool required) {
  const Json* v = member(name, required);
  if (!v) return std::nullopt;
  if (!v->is_number() || !std::isfinite(v->get<double>())) {
    error(path(name), kInvalidAr);
    return std::nullopt;
  }
  return v->get<double>();
}

std::optional<bool> BodyReader::boolean(const std::string& name, bool required) {
  const Json* v = member(name, required);
  if (!v) return std::nullopt;
  if (!v->is_boolean()) {
    error(path(name), kInvalidAr);
    return std::nullopt;
  }
  return v->get<bool>();
}

// A null result covers both a missing member and a wrong type; failed() tells whether an error was
// recorded.
const Json* BodyReader::object(const std::string& name, bool required) {
  const Json* v = member(name, required);
  if (v && !v->is_object()) {
    error(path(name), kInvalidAr);
    return nullptr;
  }
  return v;
}

const Json* BodyReader::array(const std::string& name, bool required) {
  const Json* v = member(name, required);
  if (v && !v->is_array()) {
    error(path(name), kInvalidAr);
    return nullptr;
  }
  return v;
}

void BodyReader::ignore(const std::string& name) { seen_.push_back(name); }

Json BodyReader::take_errors() {
  if (body_.is_object()) {
    for (const auto& [key, value] : body_.items()) {
      if (std::find(seen_.begin(), seen_.end(), key) == seen_.end()) error(path(key), kUnknownAr);
    }
  }
  Json out = std::move(fields_);
  // A moved-from value is not relied on; the fresh array lets the reader record errors again.
  fields_ = Json::array();
  return out;
}

std::optional<Problem> BodyReader::finish() {
  Json errors = take_errors();
  if (errors.empty()) return std::nullopt;
  return invalid_body(std::move(errors));
}

}  // namespace kestrim::server

/*
 * Builds the text by which two create requests are judged equal, and holds the target of the
 * request being served. canonical_json walks the body recursively and appends to one string, while
 * canonical_id does the same job for a bare id. The target lives per thread, so a handler that
 * moves work to another thread does not find it there.
 */
#include "http/idempotency.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/crypto.h"

namespace kestrim::server {

namespace {

thread_local std::string t_target;

std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

void write_number(double v, std::string& out) {
  if (v == 0) v = 0;  // -0 is 0
  // Whole values within the exact range of a double are written as integers.
  if (std::isfinite(v) && std::trunc(v) == v && std::fabs(v) < 9007199254740992.0) {
    out += std::to_string(static_cast<long long>(v));
    return;
  }
  // Seventeen significant digits tell any two doubles apart, so 0.1 becomes 0.10000000000000001
  // and different amounts never share a text.
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  out += buf;
}

void write(const Json& v, std::string& out) {
  switch (v.type()) {
    case Json::value_t::object: {
      // Members are sorted by the bytes of their names; array elements keep their order, so the
      // same lines in another order make a different request.
      std::vector<std::pair<std::string, const Json*>> members;
      for (auto it = v.begin(); it != v.end(); ++it) members.emplace_back(it.key(), &it.value());
      std::sort(members.begin(), members.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
      out += '{';
      bool first = true;
      for (const auto& [k, m] : members) {
        if (!first) out += ',';
        first = false;
        out += Json(k).dump();
        out += ':';
        write(*m, out);
      }
      out += '}';
      break;
    }
    case Json::value_t::array: {
      out += '[';
      bool first = true;
      for (const auto& e : v) {
        if (!first) out += ',';
        first = false;
        write(e, out);
      }
      out += ']';
      break;
    }
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float: write_number(v.get<double>(), out); break;
    case Json::value_t::string: {
      const auto& s = v.get_ref<const std::string&>();
      // Invalid UTF-8 is replaced, because a strict dump would throw on it.
      out += Json(is_uuid(s) ? lower(s) : s).dump(-1, ' ', false, Json::error_handler_t::replace);
      break;
    }
    default: out += v.dump(); break;
  }
}

}  // namespace

std::string canonical_id(const std::string& id) { return is_uuid(id) ? lower(id) : id; }

std::string canonical_json(const Json& value) {
  std::string out;
  write(value, out);
  return out;
}

const std::string& current_request_target() { return t_target; }
void set_current_request_target(std::string target) { t_target = lower(std::move(target)); }

}  // namespace kestrim::server

#pragma once
// The canonical forms that idempotent creates compare: a client id in the
// lower case of a UUID, and a request body whose member order, number spelling
// (20, 20.0, 2e1) and UUID case do not matter.

#include <string>

#include "core/json.h"

namespace kestrim::server {

// A UUID in lower case; anything else as it is.
std::string canonical_id(const std::string& id);
// The body written with sorted members, every number by its value and every
// UUID-shaped text in lower case.
std::string canonical_json(const Json& value);

// What a create's id is remembered under: the operation (and company) in
// `scope`, the thing it acts on in `target` (the request path: another sale's
// refund path is another target), and the client's id.
struct IdempotencyKey {
  std::string scope;
  std::string target;
  std::string id;
};

// The target of the request this thread is serving (its path in lower case),
// or "" outside a request. Set by the HTTP layer around each handler.
const std::string& current_request_target();
void set_current_request_target(std::string target);

}  // namespace kestrim::server

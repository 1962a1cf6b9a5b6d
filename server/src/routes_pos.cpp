// The till: bootstrap, sessions, sales and transactions.

#include "http_app.h"
#include "routes.h"

namespace kestrim::server {

void register_pos_routes(App&) {}

}  // namespace kestrim::server

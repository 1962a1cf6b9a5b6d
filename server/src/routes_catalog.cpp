// Products and customers as the till reads and adds them.

#include "http_app.h"
#include "routes.h"

namespace kestrim::server {

void register_catalog_routes(App&) {}

}  // namespace kestrim::server

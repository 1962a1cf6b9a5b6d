/*
 * Puts the server's routes on one App by calling the group functions in turn. A new group needs
 * its declaration in routes.h and a call from here or from another group.
 */
#include "http/routes.h"

#include "http/http_app.h"

namespace kestrim::server {

void register_routes(App& app) {
  register_auth_routes(app);
  register_me_routes(app);
  register_public_routes(app);
  register_company_routes(app);
  register_catalog_routes(app);
  register_pos_routes(app);
  register_settings_routes(app);
  register_accounting_routes(app);
  register_report_routes(app);
  register_screen_routes(app);
  register_sales_routes(app);
  register_treasury_routes(app);
  register_einvoicing_routes(app);
  register_inventory_routes(app);
  register_sharing_routes(app);
}

}  // namespace kestrim::server

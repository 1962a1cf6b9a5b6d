/*
 * Declares the functions that put each group of paths on an App. App is only named here, because a
 * reference needs no complete type; code that calls its members has to include http_app.h as well.
 */
#pragma once
// The route groups; each registers its paths on the app.

namespace kestrim::server {

class App;

void register_auth_routes(App& app);
void register_me_routes(App& app);
void register_public_routes(App& app);
void register_company_routes(App& app);
void register_catalog_routes(App& app);
void register_pos_routes(App& app);
void register_pos_session_routes(App& app);
void register_pos_transaction_routes(App& app);
void register_settings_routes(App& app);
void register_accounting_routes(App& app);
void register_report_routes(App& app);
void register_screen_routes(App& app);
void register_sales_routes(App& app);
void register_treasury_routes(App& app);
void register_einvoicing_routes(App& app);
void register_inventory_routes(App& app);
void register_sharing_routes(App& app);

}  // namespace kestrim::server

// E-invoicing over HTTP: the link settings, resend, and linking a credit note
// to its original. Issue itself stays on the invoices' path.

#include "einvoicing/einvoicing.h"
#include "http/http_app.h"
#include "http/routes.h"
#include "sales/invoices.h"

namespace kestrim::server {

namespace {

// Builds the actor that the sales functions receive from the signed-in user and the company
// membership. It dereferences c.member, so a handler that calls it needs a route where the
// membership is set; those here are registered with Access::Company.
SalesActor actor(const Ctx& c) { return SalesActor{c.me().user_id, *c.member}; }

Result state(Ctx& c) { return ok(einvoicing::link_state(c.s, c.company_id)); }
Result save(Ctx& c) { return einvoicing::save_link(c.s, c.company_id, c.body); }
Result resend(Ctx& c) { return resend_invoice(c.s, c.company_id, actor(c), c.param(2), c.body); }
Result outside_note(Ctx& c) { return create_outside_credit_note(c.s, c.company_id, actor(c), c.body); }
Result link(Ctx& c) { return link_credit_note_original(c.s, c.company_id, actor(c), c.param(2), c.body); }

}  // namespace

void register_einvoicing_routes(App& app) {
  // Path parameters follow the order of the regex groups: the company is the first and the
  // document id the second, which is why resend and link read param(2). A new group placed before
  // the id would shift that number.
  const std::string company = R"(/v1/companies/([^/]+))";
  const std::string id = R"(([0-9A-Fa-f-]{36}))";
  const Route settings{Access::Company, "settings.jofotara"};
  const Route write{Access::Company, "invoices.create"};
  app.get(company + "/settings/jofotara/state", settings, state);
  app.put(company + "/settings/jofotara", settings, save);
  app.post(company + "/invoices/" + id + "/jofotara/resend", write, resend);
  app.post(company + "/invoices/" + id + "/link-original", write, link);
  app.post(company + "/credit-notes/jofotara", write, outside_note);
}

}  // namespace kestrim::server

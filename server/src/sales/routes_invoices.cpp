// Invoices, debit and credit notes over HTTP: decode, call the sales domain, encode.

#include <algorithm>

#include "core/money.h"
#include "http/body.h"
#include "http/http_app.h"
#include "http/routes.h"
#include "sales/invoices.h"
#include "sales/quotes.h"
#include "sales/customers.h"
#include "sales/subscriptions.h"
#include "http/list_query.h"

namespace kestrim::server {

namespace {

// The member is dereferenced without a test, so this may be called only from a handler whose route
// has filled it; the routes registered below all ask for Access::Company.
SalesActor actor(const Ctx& c) { return SalesActor{c.me().user_id, *c.member}; }

Result create(Ctx& c) { return create_invoice(c.s, c.company_id, actor(c), c.body); }
// param(2) is the record id: the company pattern of the route holds the first capture group and
// the id pattern the second.
Result update(Ctx& c) { return update_invoice(c.s, c.company_id, actor(c), c.param(2), c.body); }
Result issue(Ctx& c) { return issue_invoice(c.s, c.company_id, actor(c), c.param(2), c.body); }
Result sent(Ctx& c) { return mark_invoice_sent(c.s, c.company_id, actor(c), c.param(2)); }
Result cancel(Ctx& c) { return cancel_invoice(c.s, c.company_id, actor(c), c.param(2), c.body); }
Result remove(Ctx& c) { return delete_invoice_draft(c.s, c.company_id, actor(c), c.param(2)); }
Result credit_note(Ctx& c) { return create_credit_note(c.s, c.company_id, actor(c), c.param(2), c.body); }
Result room(Ctx& c) { return credit_note_room(c.s, c.company_id, c.param(2)); }

// A missing include is passed on as an empty text, so parse_invoice_includes sees one form for
// "nothing asked".
Result read(Ctx& c) {
  return read_invoice(c.s, c.company_id, actor(c), c.param(2), parse_invoice_includes(c.query("include").value_or("")));
}

// Answers in one of two shapes. With a cursor window it fetches rows from an offset and wraps them
// with list_answer; otherwise it passes page and page_size on and returns the domain's answer as
// it is. The filters (view, status, type, q, from, to) are read the same way in both branches, so
// a new filter has to be added twice.
Result list(Ctx& c) {
  // A cursor window (limit, cursor) is how exports read the whole list; pages otherwise.
  auto window = list_window(c);
  if (!window) return fail(window.error());
  if (window->cursor_mode) {
    InvoiceListQuery q;
    q.view = c.query("view").value_or("");
    q.status = c.query("status").value_or("");
    q.type = c.query("type").value_or("");
    q.q = c.query("q").value_or("");
    q.from = c.query("from").value_or("");
    q.to = c.query("to").value_or("");
    // A longer search text is shortened to 200 bytes rather than refused.
    if (q.q.size() > 200) q.q.resize(200);
    q.offset = window->offset;
    q.page_size = window->limit + 1;  // one more row tells whether another window follows
    // Window mode switches the flags on without being asked, while page mode needs "flags" in
    // include. Tab counts and the summary are not requested here, since only the rows of the
    // answer are used.
    q.flags = true;
    auto r = list_invoices(c.s, c.company_id, actor(c), q);
    if (!r) return r;
    return ok(list_answer(r->body["data"], 0, *window));
  }
  auto page = page_args(c);
  if (!page) return fail(page.error());
  InvoiceListQuery q;
  q.view = c.query("view").value_or("");
  q.status = c.query("status").value_or("");
  q.type = c.query("type").value_or("");
  q.q = c.query("q").value_or("");
  q.from = c.query("from").value_or("");
  q.to = c.query("to").value_or("");
  if (q.q.size() > 200) q.q.resize(200);
  q.page = page->page;
  q.page_size = page->page_size;
  // include is searched as plain text, not split: "flags,tab_counts" turns both on in any order
  // and with any separator. "attention" and "summary" lead to the same switch.
  const std::string include = c.query("include").value_or("");
  q.tab_counts = include.find("tab_counts") != std::string::npos;
  q.summary = include.find("attention") != std::string::npos || include.find("summary") != std::string::npos;
  q.flags = include.find("flags") != std::string::npos;
  return list_invoices(c.s, c.company_id, actor(c), q);
}

Result screen(Ctx& c) {
  // A limit that is not one to three digits is ignored and 50 stands; what passes is clamped. "0"
  // becomes 1, "999" becomes 200, while "1000", "-5" and "abc" leave 50. The length test also
  // keeps std::stoi from overflowing.
  int limit = 50;
  if (auto v = c.query("limit"); v && !v->empty() && v->size() <= 3 &&
                                 std::all_of(v->begin(), v->end(), [](char ch) { return ch >= '0' && ch <= '9'; }))
    limit = std::clamp(std::stoi(*v), 1, 200);
  return invoice_form_screen(c.s, c.company_id, limit);
}

Result quotes(Ctx& c) {
  auto page = page_args(c);
  if (!page) return fail(page.error());
  return list_quotes(c.s, c.company_id, c.query("status").value_or(""), page->page, page->page_size);
}
Result quote(Ctx& c) { return read_quote(c.s, c.company_id, c.param(2)); }
Result quote_create(Ctx& c) { return create_quote(c.s, c.company_id, actor(c), c.body); }
Result quote_update(Ctx& c) { return update_quote(c.s, c.company_id, actor(c), c.param(2), c.body); }
Result quote_delete(Ctx& c) { return delete_quote(c.s, c.company_id, actor(c), c.param(2)); }
// param(3) is the verb captured by the route pattern, so only send, accept, reject or reopen
// reaches quote_action from here.
Result quote_act(Ctx& c) { return quote_action(c.s, c.company_id, actor(c), c.param(2), c.param(3)); }
Result quote_convert(Ctx& c) { return convert_quote(c.s, c.company_id, actor(c), c.param(2)); }

Result customer_update(Ctx& c) { return update_customer(c.s, c.company_id, actor(c), c.param(2), c.body); }
// The figures are reckoned as of ledger::today(); the client cannot choose the day.
Result customer_figures(Ctx& c) { return customer_summary(c.s, c.company_id, c.param(2), ledger::today()); }

Result subscriptions(Ctx& c) { return create_service_subscriptions(c.s, c.company_id, actor(c), c.param(2), c.body); }

Result subscription_list(Ctx& c) {
  return list_customer_subscriptions(c.s, c.company_id,
                                     SubscriptionQuery{c.query("q").value_or(""), c.query("status").value_or(""),
                                                       c.query("ends_before").value_or("")});
}
Result subscription_create(Ctx& c) { return create_customer_subscription(c.s, c.company_id, actor(c), c.body); }
Result subscription_update(Ctx& c) { return update_customer_subscription(c.s, c.company_id, actor(c), c.param(2), c.body); }

Result tax(Ctx& c) { return ok(tax_settings_of(c.s, c.company_id)); }

// PATCH settings/tax: each member is optional and checked for its type; the
// registration lives on the company, the rest in its tax settings document.
// The tax number and the fiscal year start are set elsewhere and refused here.
Result patch_tax(Ctx& c) {
  // The permission is tested in the handler and before the body is looked at, so a member without
  // settings.edit is refused even when the body is malformed.
  if (!manages(*c.member, "settings.edit")) return fail(forbidden());
  if (!c.body.is_object()) return fail(invalid_body(Json::array()));
  BodyReader r(c.body);
  // Kept as an optional to the end: a missing member must neither change the company's flag nor
  // count as false when the default rate is judged.
  const auto registered = r.boolean("is_sales_tax_registered", false);
  // Holds only the switches that were sent, so the merge further down leaves the others as stored.
  Json flags = Json::object();
  for (const char* name : {"input_vat_recoverable", "allow_negative_stock", "use_warehouse_in_sales", "block_negative_balance"})
    if (auto v = r.boolean(name, false)) flags[name] = *v;
  // 16.125 passes, while 16.1255 is refused because round3 changes it.
  auto rate = r.number("default_tax_rate", false);
  // A percentage of at most three decimals, as every rate the money arithmetic takes.
  if (rate && (*rate < 0 || *rate > 100 || round3(*rate) != *rate)) {
    r.error("default_tax_rate", "النسبة بين 0 و100");
    rate.reset();
  }
  auto group = r.text("vat_period_group", false, 4);
  if (group && *group != "odd" && *group != "even") {
    r.error("vat_period_group", kInvalidAr);
    group.reset();
  }
  // The errors gathered above are answered before the transaction opens, so a refused body writes
  // nothing.
  if (auto bad = r.finish()) return fail(*bad);
  // The stored state is read and both places are written in one transaction, so the settings
  // document and the company's flag change together.
  return c.s.db->transaction([&]() -> Result {
    const Json before = tax_settings_of(c.s, c.company_id);
    // The registration as it will be after this request: the value sent, or else the stored one.
    // Sending false together with a rate of 16 is therefore refused, while sending true with 16
    // passes for a company that was not registered before.
    const bool will_register = registered.value_or(before["is_sales_tax_registered"].get<bool>());
    // A company outside the sales tax charges none: its default rate is 0.
    if (!will_register && rate && *rate != 0)
      return fail(invalid_body(Json::array({Json{{"path", "default_tax_rate"},
                                                 {"message", "الشركة غير مسجّلة في ضريبة المبيعات — النسبة الافتراضية 0"}}})));
    // This holds for every patch of an unregistered company: changing just allow_negative_stock
    // also stores a default rate of 0.
    if (!will_register) rate = 0.0;
    auto row = c.s.db->row("SELECT value FROM company_settings WHERE company_id = ? AND key = 'tax'", {c.company_id});
    // Parsing runs with exceptions off, so unreadable text gives a discarded value instead of a
    // throw. That value, like any stored JSON that is not an object, is replaced by an empty
    // object on the next line.
    Json doc = row ? Json::parse((*row)["value"].get<std::string>(), nullptr, false) : Json::object();
    if (!doc.is_object()) doc = Json::object();
    // Merges into the stored document: keys this request did not send keep their values, including
    // keys this handler does not know.
    for (const auto& [k, v] : flags.items()) doc[k] = v;
    if (rate) doc["default_tax_rate"] = *rate;
    if (group) doc["vat_period_group"] = *group;
    c.s.db->run("INSERT INTO company_settings (company_id, key, value) VALUES (?, 'tax', ?) "
                "ON CONFLICT (company_id, key) DO UPDATE SET value = excluded.value",
                {c.company_id, doc.dump()});
    if (registered)
      c.s.db->run("UPDATE companies SET is_sales_tax_registered = ? WHERE id = ?", {db_bool(*registered), c.company_id});
    // Read again after the writes, so the answer joins the document and the company's flag as they
    // now stand.
    return ok(tax_settings_of(c.s, c.company_id));
  });
}

// warehouse_id is handed on as an optional, which lets the domain tell a missing one from an empty
// one.
Result stock(Ctx& c) { return stock_levels(c.s, c.company_id, c.query("warehouse_id")); }

}  // namespace

// Binds paths and methods to the handlers above. Handlers find their values by capture group:
// company is group 1, id group 2 and the quote verb group 3. A new group placed before one of
// these would shift the numbers that param() is called with. The id pattern only asks for 36 hex
// digits or dashes in any arrangement, so it is looser than a UUID check.
void register_sales_routes(App& app) {
  const std::string company = R"(/v1/companies/([^/]+))";
  const std::string id = R"(([0-9A-Fa-f-]{36}))";
  const Route view{Access::Company, "invoices.view"};
  const Route write{Access::Company, "invoices.create"};
  app.get(company + "/invoices", view, list);
  app.post(company + "/invoices", write, create);
  app.get(company + "/invoices/" + id, view, read);
  // Editing an issued invoice needs invoices.edit: the domain checks it per record.
  app.patch(company + "/invoices/" + id, view, update);
  app.add("DELETE", company + "/invoices/" + id, view, remove);
  app.post(company + "/invoices/" + id + "/issue", write, issue);
  app.post(company + "/invoices/" + id + "/sent", write, sent);
  app.post(company + "/invoices/" + id + "/cancel", view, cancel);
  app.post(company + "/invoices/" + id + "/credit-notes", write, credit_note);
  app.get(company + "/invoices/" + id + "/credit-note-room", view, room);
  app.post(company + "/invoices/" + id + "/service-subscriptions", write, subscriptions);
  app.get(company + "/screens/invoice-form", write, screen);
  // Quotes: writes check quotes.create (and convert invoices.create) in the domain.
  const Route quotes_view{Access::Company, quote_perm::kView};
  const Route member{Access::Company, ""};
  app.get(company + "/quotes", quotes_view, quotes);
  app.post(company + "/quotes", member, quote_create);
  app.get(company + "/quotes/" + id, quotes_view, quote);
  app.patch(company + "/quotes/" + id, member, quote_update);
  app.add("DELETE", company + "/quotes/" + id, member, quote_delete);
  app.post(company + "/quotes/" + id + "/(send|accept|reject|reopen)", member, quote_act);
  app.post(company + "/quotes/" + id + "/convert", member, quote_convert);
  app.patch(company + "/customers/" + id, member, customer_update);
  app.get(company + "/customers/" + id + "/summary", Route{Access::Company, "customers.view"}, customer_figures);
  app.get(company + "/customer-subscriptions", Route{Access::Company, subscription_perm::kView}, subscription_list);
  app.post(company + "/customer-subscriptions", member, subscription_create);
  app.patch(company + "/customer-subscriptions/" + id, member, subscription_update);
  app.get(company + "/settings/tax", Route{Access::Company, ""}, tax);
  app.patch(company + "/settings/tax", Route{Access::Company, ""}, patch_tax);
  app.get(company + "/stock-levels", Route{Access::Company, "products.view"}, stock);
}

}  // namespace kestrim::server

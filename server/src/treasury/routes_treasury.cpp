// Received cheques, treasury balances and transfers over HTTP.

#include <algorithm>

#include "http/http_app.h"
#include "http/routes.h"
#include "treasury/cheques.h"

namespace kestrim::server {

namespace {

// Thin handlers that turn an HTTP request into one treasury domain call, and the table that binds
// them to paths. A handler takes the company, path captures, query values and body from the
// context, and hands back the domain function's result unchanged. Writes also pass the caller as a
// TreasuryActor, built here by dereferencing `c.member`, so a write route needs a membership in
// place, and the routes here are registered with company access. List handlers first parse the
// paging and stop on its error. The capture positions in the route patterns and the `param`
// indexes in the handlers must change together.
TreasuryActor actor(const Ctx& c) { return TreasuryActor{c.me().user_id, *c.member}; }

Result receive(Ctx& c) { return receive_cheque(c.s, c.company_id, actor(c), c.body); }
// The company is the first capture of the path, so the cheque id is `param(2)` and the action word
// `param(3)`.
Result act(Ctx& c) { return cheque_action(c.s, c.company_id, actor(c), c.param(2), c.param(3), c.body); }
Result issue(Ctx& c) { return issue_cheque(c.s, c.company_id, actor(c), c.body); }
Result act_out(Ctx& c) { return issued_cheque_action(c.s, c.company_id, actor(c), c.param(2), c.param(3), c.body); }
Result receive_batch(Ctx& c) { return receive_cheque_batch(c.s, c.company_id, actor(c), c.body); }
Result issue_batch(Ctx& c) { return issue_cheque_batch(c.s, c.company_id, actor(c), c.body); }
Result schedule(Ctx& c) {
  // A missing direction means received cheques; missing dates go on as empty text, for
  // `cheque_schedule` to deal with.
  return cheque_schedule(c.s, c.company_id, c.query("direction").value_or("in"), c.query("from").value_or(""), c.query("to").value_or(""));
}
Result read(Ctx& c) { return read_cheque(c.s, c.company_id, c.param(2)); }
Result list(Ctx& c) {
  auto page = page_args(c);
  if (!page) return fail(page.error());
  ChequeListQuery q;
  q.direction = c.query("direction").value_or("in");
  q.status = c.query("status").value_or("");
  q.q = c.query("q").value_or("");
  // The cap counts bytes, not letters: Arabic letters take two bytes each in UTF-8, so about 50 of
  // them fit.
  if (q.q.size() > 100) q.q.resize(100);
  q.due_from = c.query("due_from").value_or("");
  q.due_to = c.query("due_to").value_or("");
  q.page = page->page;
  q.page_size = page->page_size;
  return list_cheques(c.s, c.company_id, q);
}
Result due_summary(Ctx& c) {
  int days = 7;
  // Only one to three plain digits replace the default, so `std::stoi` can neither throw nor
  // overflow. "30" gives 30 and "0" gives 0, while "-5", "abc" and "1000" leave 7 without an
  // error.
  if (auto v = c.query("days"); v && !v->empty() && v->size() <= 3 && std::all_of(v->begin(), v->end(), [](char ch) { return ch >= '0' && ch <= '9'; }))
    days = std::stoi(*v);
  return cheque_due_summary(c.s, c.company_id, c.query("direction").value_or("in"), days);
}
Result receipt(Ctx& c) { return record_receipt(c.s, c.company_id, actor(c), c.body); }
Result receipt_cancel(Ctx& c) { return cancel_receipt(c.s, c.company_id, actor(c), c.param(2), c.body); }
Result receipt_update(Ctx& c) { return update_receipt(c.s, c.company_id, actor(c), c.param(2), c.body); }
Result receipt_read(Ctx& c) { return read_receipt(c.s, c.company_id, c.param(2)); }
Result receipts(Ctx& c) {
  auto page = page_args(c);
  if (!page) return fail(page.error());
  ReceiptListQuery q;
  // The list's own names, and the ones other screens send.
  q.method = c.query("payment_method").value_or(c.query("method").value_or(""));
  // Either parameter alone is enough to choose the cancelled view; with other values, or none, the
  // active receipts are listed.
  q.cancelled = c.query("view").value_or("") == "cancelled" || c.query("status").value_or("") == "cancelled";
  q.q = c.query("q").value_or("");
  if (q.q.size() > 100) q.q.resize(100);
  q.from = c.query("from").value_or("");
  q.to = c.query("to").value_or("");
  q.page = page->page;
  q.page_size = page->page_size;
  return list_receipts(c.s, c.company_id, q);
}
Result balances(Ctx& c) { return treasury_balances(c.s, c.company_id); }
Result account_create(Ctx& c) { return create_treasury_account(c.s, c.company_id, actor(c), c.body); }
Result account_adopt(Ctx& c) { return adopt_treasury_account(c.s, c.company_id, actor(c), c.body); }
Result account_update(Ctx& c) { return update_treasury_account(c.s, c.company_id, actor(c), c.param(2), c.body); }
Result transfer_cancel(Ctx& c) { return cancel_treasury_transfer(c.s, c.company_id, actor(c), c.param(2), c.body); }
Result transfers(Ctx& c) {
  auto page = page_args(c);
  if (!page) return fail(page.error());
  return list_transfers(c.s, c.company_id, page->page, page->page_size);
}
Result transfer(Ctx& c) { return treasury_transfer(c.s, c.company_id, actor(c), c.body); }

}  // namespace

void register_treasury_routes(App& app) {
  // This capture comes first in each path, which is why the handlers start their own at
  // `param(2)`. Another group placed before or inside it would shift them.
  const std::string company = R"(/v1/companies/([^/]+))";
  const std::string id = R"(([0-9A-Fa-f-]{36}))";
  const Route view{Access::Company, cheque_perm::kView};
  // Writes check their own permission in the domain (403).
  const Route member{Access::Company, ""};
  app.get(company + "/cheques", view, list);
  app.post(company + "/cheques/receive", member, receive);
  // The fixed words under /cheques cannot be taken for a cheque id, since the id pattern wants 36
  // hex digits or hyphens.
  app.get(company + "/cheques/due-summary", view, due_summary);
  app.post(company + "/cheques/issue", member, issue);
  app.post(company + "/cheques/receive-batch", member, receive_batch);
  app.post(company + "/cheques/issue-batch", member, issue_batch);
  app.get(company + "/cheques/schedule", view, schedule);
  // Issued cheques have their own path and a shorter list of actions: deposit and undo-deposit are
  // not matched here.
  app.post(company + "/cheques/out/" + id + "/(clear|return|represent|cancel)", member, act_out);
  app.get(company + "/cheques/" + id, view, read);
  app.post(company + "/cheques/" + id + "/(deposit|clear|return|undo-deposit|represent|cancel)", member, act);
  app.post(company + "/receipts", member, receipt);
  const Route payments_view{Access::Company, "payments.view"};
  app.get(company + "/receipts", payments_view, receipts);
  app.get(company + "/receipts/" + id, payments_view, receipt_read);
  app.post(company + "/receipts/" + id + "/cancel", member, receipt_cancel);
  app.patch(company + "/receipts/" + id, member, receipt_update);
  app.get(company + "/treasury/balances", member, balances);
  app.post(company + "/treasury/transfers", member, transfer);
  app.get(company + "/treasury-transfers", member, transfers);
  app.post(company + "/treasury/transfers/" + id + "/cancel", member, transfer_cancel);
  app.post(company + "/treasury-accounts", member, account_create);
  app.post(company + "/treasury-accounts/adopt", member, account_adopt);
  // Ledger account ids such as 1110 are not UUIDs, so this takes a segment of up to 64 characters.
  // It would match "adopt" as well, but that route is a POST and this one a PATCH.
  app.patch(company + "/treasury-accounts/([^/]{1,64})", member, account_update);
}

}  // namespace kestrim::server

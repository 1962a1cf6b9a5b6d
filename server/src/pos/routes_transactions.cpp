// Till transactions over HTTP: the list, one record with its lines and its
// place in the books, and refunds.

#include <algorithm>

#include "core/clock.h"
#include "core/crypto.h"
#include "core/money.h"
#include "http/body.h"
#include "http/http_app.h"
#include "http/list_query.h"
#include "http/routes.h"
#include "pos/refunds.h"

namespace kestrim::server {

namespace {

// The t and s prefixes tie this list to a join of pos_transactions t with pos_sessions s, which a
// query using it has to provide. txn_json reads the columns by name, so a field added there needs
// its column here.
constexpr const char* kTxnColumns =
    "t.id, t.receipt_number, t.created_at, t.transaction_type, t.original_txn_id, t.session_id, t.customer_id, "
    "t.customer_name, t.customer_tax_no, t.payment_method, t.subtotal_fils, t.discount_fils, t.tax_fils, t.total_fils, "
    "t.cash_received_fils, t.change_fils, t.card_fils, t.cliq_fils, t.notes, t.business_date, t.journal_entry_id, "
    "t.posting_id, s.session_number, s.cashier_name, s.terminal_name, s.posting_mode, s.kind AS session_kind";

// Amounts are stored in whole fils and leave in dinars, so 12500 becomes 12.5. The joined session
// columns are gathered into a nested "session" object, with session_kind going out as "kind". An
// empty journal_entry_id is sent as null, so a client has one form of "no entry" to test.
Json txn_json(const Json& r) {
  return Json{{"id", r["id"]},
              {"receipt_number", r["receipt_number"]},
              {"created_at", r["created_at"]},
              {"business_date", r["business_date"]},
              {"transaction_type", r["transaction_type"]},
              {"original_txn_id", r["original_txn_id"]},
              {"session", Json{{"session_number", r["session_number"]}, {"cashier_name", r["cashier_name"]},
                               {"terminal_name", r["terminal_name"]}, {"posting_mode", r["posting_mode"]},
                               {"kind", r["session_kind"]}}},
              {"session_id", r["session_id"]},
              {"customer_id", r["customer_id"]},
              {"customer_name", r["customer_name"]},
              {"customer_tax_no", r["customer_tax_no"]},
              {"payment_method", r["payment_method"]},
              {"subtotal", dinars(r["subtotal_fils"])},
              {"discount_amount", dinars(r["discount_fils"])},
              {"tax_amount", dinars(r["tax_fils"])},
              {"total", dinars(r["total_fils"])},
              {"cash_received", dinars(r["cash_received_fils"])},
              {"change_given", dinars(r["change_fils"])},
              {"card_amount", dinars(r["card_fils"])},
              {"cliq_amount", dinars(r["cliq_fils"])},
              {"notes", r["notes"]},
              {"journal_entry_id", r["journal_entry_id"].is_string() && !r["journal_entry_id"].get<std::string>().empty()
                                       ? r["journal_entry_id"] : Json(nullptr)},
              {"jofotara_status", "not_submitted"},
              {"jofotara_uuid", nullptr},
              {"jofotara_qr", nullptr},
              {"jofotara_unknown", false}};
}

Result list_transactions(Ctx& c) {
  auto w = list_window(c);
  if (!w) return fail(w.error());
  const std::string type = c.query("type").value_or("");
  std::string session = c.query("session_id").value_or("");
  // Two query names are accepted for the same filter: session_id wins, and session is read when
  // the first is absent or empty.
  if (session.empty()) session = c.query("session").value_or("");
  const std::string original = c.query("original_txn_id").value_or("");
  // The clause below takes the pattern '%%' to mean no search, so an empty q has to keep producing
  // exactly that text for the filter to switch off.
  const std::string pattern = like_pattern(c.query("q").value_or(""));
  const std::string from = c.query("from").value_or("");
  const std::string to = c.query("to").value_or("");
  // Business dates are stored as days, so they are compared directly and both ends are included,
  // with none of the UTC shifting the session list needs. The doubled backslash reaches SQL as a
  // single one, the escape character for LIKE. The count reuses this text with the same seven
  // values, so paging takes ?8 and ?9.
  const std::string where =
      " FROM pos_transactions t JOIN pos_sessions s ON s.id = t.session_id WHERE t.company_id = ?1 "
      "AND (?2 = '' OR t.transaction_type = ?2) AND (?3 = '' OR t.session_id = ?3) "
      "AND (?4 = '%%' OR t.receipt_number LIKE ?4 ESCAPE '\\' OR t.customer_name LIKE ?4 ESCAPE '\\') "
      "AND (?5 = '' OR t.business_date >= ?5) AND (?6 = '' OR t.business_date <= ?6) "
      "AND (?7 = '' OR t.original_txn_id = ?7)";
  // As in the session list, cursor mode reads one row past the limit to show that more follow, and
  // the total is then sent as 0 without counting.
  const int wanted = w->cursor_mode ? w->limit + 1 : w->limit;
  Json rows = Json::array();
  for (const Json& r : c.s.db->rows(std::string("SELECT ") + kTxnColumns + where +
                                        " ORDER BY t.seq DESC LIMIT ?8 OFFSET ?9",
                                    {c.company_id, type, session, pattern, from, to, original, std::int64_t{wanted},
                                     std::int64_t{w->offset}}))
    rows.push_back(txn_json(r));
  const std::int64_t total =
      w->cursor_mode ? 0
                     : c.s.db->scalar_int("SELECT COUNT(*)" + where, {c.company_id, type, session, pattern, from, to, original})
                           .value_or(0);
  return ok(list_answer(std::move(rows), total, *w));
}

Result get_transaction(Ctx& c) {
  // The company is part of the condition, so an id belonging to another company gives no row and
  // is answered as not_found.
  auto row = c.s.db->row(std::string("SELECT ") + kTxnColumns +
                             " FROM pos_transactions t JOIN pos_sessions s ON s.id = t.session_id "
                             "WHERE t.company_id = ? AND t.id = ?",
                         {c.company_id, c.param(2)});
  if (!row) return fail(not_found());
  Json txn = txn_json(*row);
  Json items = Json::array();
  // The lines are selected by transaction id alone, with no company test. This query must
  // therefore stay after the lookup above, which has shown that the transaction belongs to the
  // caller's company. Quantities, unit prices and rates go out as stored; the columns ending in
  // _fils are converted to dinars.
  for (const Json& i : c.s.db->rows(
           "SELECT id, product_id, product_name, product_code, quantity, unit_price, unit_price_gross, discount_fils, "
           "tax_rate, tax_fils, line_total_fils, refunded_quantity FROM pos_items WHERE transaction_id = ? ORDER BY position",
           {c.param(2)}))
    items.push_back(Json{{"id", i["id"]},
                         {"product_id", i["product_id"]},
                         {"product_name", i["product_name"]},
                         {"product_code", i["product_code"]},
                         {"quantity", i["quantity"]},
                         {"unit_price", i["unit_price"]},
                         {"unit_price_gross", i["unit_price_gross"]},
                         {"discount", dinars(i["discount_fils"])},
                         {"tax_rate", i["tax_rate"]},
                         {"tax_amount", dinars(i["tax_fils"])},
                         {"line_total", dinars(i["line_total_fils"])},
                         {"refunded_quantity", i["refunded_quantity"]}});
  txn["items"] = std::move(items);
  // Where the receipt stands in the books: its own entry, or the session summary that holds it.
  Json posting = nullptr;
  // "posting" stays null both when the receipt has no posting id and when no posting row has that
  // id. The entry number is held as text in the row and is sent as a number.
  if ((*row)["posting_id"].is_string())
    if (auto p = c.s.db->row("SELECT kind, journal_entry_id, entry_number FROM pos_postings WHERE id = ?",
                             {(*row)["posting_id"].get<std::string>()}))
      posting = Json{{"kind", (*p)["kind"]}, {"journal_entry_id", (*p)["journal_entry_id"]},
                     {"entry_number", std::stoll((*p)["entry_number"].get<std::string>())}};
  txn["posting"] = posting;
  // For a sale the "refunds" key is present even when nothing came back, as an empty array. For
  // other transaction types the key is left out.
  if ((*row)["transaction_type"] == "sale") {
    Json refunds = Json::array();
    for (const Json& r : c.s.db->rows("SELECT id, receipt_number, total_fils FROM pos_transactions WHERE company_id = ? "
                                      "AND original_txn_id = ? ORDER BY seq",
                                      {c.company_id, c.param(2)}))
      refunds.push_back(Json{{"id", r["id"]}, {"receipt_number", r["receipt_number"]}, {"total", dinars(r["total_fils"])}});
    txn["refunds"] = std::move(refunds);
  }
  return ok(txn);
}

// Refunding gives money back: cashiers need the refund permission, managers have it.
bool may_refund(const Membership& m) { return manages(m, "pos.refund"); }

Result refund(Ctx& c) {
  // The route itself asks for no more than pos.view, so this line is what keeps other cashiers
  // from refunding.
  if (!may_refund(*c.member)) return fail(forbidden());
  BodyReader r(c.body);
  auto id = r.text("id", true, 36);
  // The list is optional. Without it req.items stays empty, and record_refund receives the request
  // in that form.
  const Json* items = r.array("items", false);
  auto notes = r.text("notes", false, 1000);
  if (id && !is_uuid(*id)) r.error("id", kInvalidAr);
  pos::RefundRequest req;
  if (items) {
    for (std::size_t i = 0; i < items->size(); ++i) {
      // The index goes into the error path, so a bad quantity in the third entry is reported at
      // items[2].quantity.
      const std::string path = "items[" + std::to_string(i) + "]";
      if (!(*items)[i].is_object()) {
        r.error(path, kInvalidAr);
        // An entry that is not an object is reported and skipped, since the reader below needs an
        // object to look up fields in. The loop goes on, so one reply can name several bad
        // entries.
        continue;
      }
      BodyReader ir((*items)[i], path);
      auto product = ir.text("product_id", true, 36);
      auto qty = ir.number("quantity", true);
      if (qty && (*qty <= 0 || *qty > 1e6)) ir.error(path + ".quantity", "الكمية يجب أن تكون أكبر من صفر");
      // The inner reader keeps its own errors. They have to be moved to the outer one, or
      // r.finish() would not see them and a bad line would go through.
      for (auto& e : ir.take_errors()) r.error(e["path"], e["message"]);
      // An entry with a missing field is not added, but its error is already recorded, so the
      // finish() check below returns before a shortened list could be refunded.
      if (product && qty) req.items.emplace_back(*product, *qty);
    }
  }
  if (auto bad = r.finish()) return fail(*bad);
  // The id is filled in after the check, because until then the optional may be empty.
  req.id = *id;
  req.notes = notes.value_or("");
  const std::string sale_id = c.param(2);
  // The client's refund id is the key within the company and is also stored in the request, so a
  // retry must repeat it; a new id counts as a new refund.
  return idempotent(c.s, "pos_refunds:" + c.company_id, *id, c.body, [&]() -> Result {
    return pos::record_refund(*c.s.db, c.company_id, c.me().user_id, sale_id, req, now_seconds());
  });
}

}  // namespace

void register_pos_transaction_routes(App& app) {
  const std::string company = R"(/v1/companies/([^/]+))";
  // This is the second capture group, which the handlers read as param(2); adding a group before
  // it would shift that number.
  const std::string id = R"(([0-9A-Fa-f-]{36}))";
  const Route pos{Access::Company, "pos.view"};
  app.get(company + "/pos/transactions", pos, list_transactions);
  app.get(company + "/pos/transactions/" + id, pos, get_transaction);
  app.post(company + "/pos/transactions/" + id + "/refund", pos, refund);
}

}  // namespace kestrim::server

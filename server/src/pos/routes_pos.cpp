// The till: bootstrap, POS settings, till sessions, sales and transactions.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "http/body.h"
#include "catalog/catalog.h"
#include "core/clock.h"
#include "core/crypto.h"
#include "http/http_app.h"
#include "http/list_query.h"
#include "core/money.h"
#include "pos/pos_settings.h"
#include "http/routes.h"
#include "pos/sale_calc.h"

namespace kestrim::server {

namespace {

constexpr const char* kCashCustomerAr = "عميل نقدي";

const Json kNoEInvoicing = {{"state", "not_applicable"}, {"error_ar", nullptr}, {"qr_code", nullptr}};

Problem session_closed() {
  return make_problem(409, "session_closed", "No open till session",
                      "لا توجد فترة مفتوحة لك. افتح فترة ثم أعد المحاولة.")
      .with("reason", "session_closed");
}

PricingMode pricing_of(Services& s, const std::string& company_id) {
  auto row = s.db->row("SELECT is_sales_tax_registered, gross_pricing FROM companies WHERE id = ?", {company_id});
  return PricingMode{(*row)["is_sales_tax_registered"] == 1, (*row)["gross_pricing"] == 1};
}

// Sums of a session's transactions, in fils.
struct SessionFigures {
  std::int64_t sales = 0, cash_in = 0, card_in = 0, cliq_in = 0, tax = 0, count = 0;
  std::int64_t refunds = 0, refund_count = 0, cash_refunds = 0;
};

SessionFigures figures_of(Services& s, const std::string& session_id) {
  SessionFigures f;
  for (const Json& r : s.db->rows(
           "SELECT transaction_type, payment_method, total_fils, tax_fils, card_fils, cliq_fils FROM pos_transactions "
           "WHERE session_id = ?",
           {session_id})) {
    const std::int64_t total = r["total_fils"], card = r["card_fils"], cliq = r["cliq_fils"];
    const std::int64_t cash = total - card - cliq;
    if (r["transaction_type"] == "sale") {
      f.sales += total;
      f.tax += r["tax_fils"].get<std::int64_t>();
      f.card_in += card;
      f.cliq_in += cliq;
      f.cash_in += cash;
      ++f.count;
    } else {
      f.refunds += -total;
      f.cash_refunds += -cash;
      ++f.refund_count;
    }
  }
  return f;
}

constexpr const char* kSessionColumns =
    "id, session_number, user_id, cashier_name, terminal_name, warehouse_id, opening_fils, status, opened_at, "
    "closed_at, actual_closing_fils, notes, posting_mode";

Json session_json(Services& s, const Json& row) {
  const SessionFigures f = figures_of(s, row["id"]);
  const std::int64_t opening = row["opening_fils"];
  const std::int64_t expected = opening + f.cash_in - f.cash_refunds;
  Json actual = nullptr, difference = nullptr;
  if (row["actual_closing_fils"].is_number()) {
    actual = dinars(row["actual_closing_fils"].get<std::int64_t>());
    difference = dinars(row["actual_closing_fils"].get<std::int64_t>() - expected);
  }
  const bool open = row["status"] == "open";
  return Json{{"id", row["id"]},
              {"session_number", row["session_number"]},
              {"opened_at", row["opened_at"]},
              {"closed_at", row["closed_at"]},
              {"expires_at", nullptr},
              {"status", row["status"]},
              {"cashier_name", row["cashier_name"]},
              {"terminal_name", row["terminal_name"]},
              {"warehouse_id", row["warehouse_id"]},
              {"opening_balance", dinars(opening)},
              {"total_sales", dinars(f.sales)},
              {"total_cash_in", dinars(f.cash_in)},
              {"total_card_in", dinars(f.card_in)},
              {"total_cliq_in", dinars(f.cliq_in)},
              {"total_tax", dinars(f.tax)},
              {"transaction_count", f.count},
              {"total_refunds", dinars(f.refunds)},
              {"refund_count", f.refund_count},
              {"cash_refunds", dinars(f.cash_refunds)},
              {"expected_closing_balance", dinars(expected)},
              {"actual_closing_balance", actual},
              {"difference", difference},
              {"notes", row["notes"]},
              {"posting_mode", row["posting_mode"]},
              // Nothing is posted to books here: a closed session's days stay pending.
              {"ledger", Json{{"status", open ? "open" : "pending"}, {"blocked_reason", nullptr}}}};
}

std::optional<Json> open_session_of(Services& s, const std::string& company_id, const std::string& user_id) {
  return s.db->row(std::string("SELECT ") + kSessionColumns +
                       " FROM pos_sessions WHERE company_id = ? AND user_id = ? AND status = 'open' "
                       "ORDER BY opened_at DESC LIMIT 1",
                   {company_id, user_id});
}

Result bootstrap(Ctx& c) {
  auto company = c.s.db->row("SELECT name, name_ar, tax_number, is_sales_tax_registered, gross_pricing FROM companies "
                             "WHERE id = ?",
                             {c.company_id});
  Json products = Json::array();
  Json categories = Json::array();
  for (const Json& r : c.s.db->rows(std::string("SELECT ") + kProductColumns +
                                        " FROM products WHERE company_id = ? ORDER BY name_ar, name, id",
                                    {c.company_id}))
    products.push_back(product_json(r));
  for (const Json& r : c.s.db->rows("SELECT DISTINCT category FROM products WHERE company_id = ? AND category <> '' "
                                    "ORDER BY category",
                                    {c.company_id}))
    categories.push_back(r["category"]);
  Json session = nullptr;
  if (auto open = open_session_of(c.s, c.company_id, c.me().user_id)) {
    const Json full = session_json(c.s, *open);
    session = Json{{"id", full["id"]}, {"session_number", full["session_number"]},
                   {"opened_at", full["opened_at"]}, {"cashier_name", full["cashier_name"]},
                   {"terminal_name", full["terminal_name"]}};
  }
  return ok(Json{{"company",
                  Json{{"name", (*company)["name"]},
                       {"name_ar", (*company)["name_ar"]},
                       {"tax_number", (*company)["tax_number"]},
                       {"is_sales_tax_registered", (*company)["is_sales_tax_registered"] == 1},
                       {"gross_pricing", (*company)["gross_pricing"] == 1},
                       {"jofotara_linked", false}}},
                 {"session", session},
                 {"products", products},
                 {"categories", categories},
                 {"settings", pos_settings_of(c.s, c.company_id)}});
}

Result get_settings(Ctx& c) { return ok(pos_settings_of(c.s, c.company_id)); }

// PUT replaces the whole record, PATCH changes the members it names.
Result update_settings(Ctx& c, bool replace) {
  if (!manages(*c.member, "pos.manage")) return fail(forbidden());
  return c.s.db->transaction([&]() -> Result {
    auto next = apply_pos_settings(c.s, c.company_id, pos_settings_of(c.s, c.company_id), c.body, replace);
    if (!next) return fail(next.error());
    c.s.db->run("INSERT INTO pos_settings (company_id, settings) VALUES (?, ?) "
                "ON CONFLICT (company_id) DO UPDATE SET settings = excluded.settings",
                {c.company_id, next->dump()});
    return ok(*next);
  });
}

Result put_settings(Ctx& c) { return update_settings(c, true); }
Result patch_settings(Ctx& c) { return update_settings(c, false); }

Result list_sessions(Ctx& c) {
  auto w = list_window(c);
  if (!w) return fail(w.error());
  const std::string status = c.query("status").value_or("");
  const std::string from = c.query("from").value_or("");
  const std::string to = c.query("to").value_or("");
  // Business dates in Amman (UTC+3 all year) compare as texts.
  const std::string where =
      " FROM pos_sessions WHERE company_id = ?1 AND (?2 = '' OR status = ?2) "
      "AND (?3 = '' OR date(opened_at, '+3 hours') >= ?3) AND (?4 = '' OR date(opened_at, '+3 hours') <= ?4)";
  const int wanted = w->cursor_mode ? w->limit + 1 : w->limit;
  Json rows = Json::array();
  for (const Json& r : c.s.db->rows(std::string("SELECT ") + kSessionColumns + where +
                                        " ORDER BY opened_at DESC, id LIMIT ?5 OFFSET ?6",
                                    {c.company_id, status, from, to, std::int64_t{wanted}, std::int64_t{w->offset}}))
    rows.push_back(session_json(c.s, r));
  const std::int64_t total =
      w->cursor_mode ? 0 : c.s.db->scalar_int("SELECT COUNT(*)" + where, {c.company_id, status, from, to}).value_or(0);
  return ok(list_answer(std::move(rows), total, *w));
}

Result current_session(Ctx& c) {
  auto open = open_session_of(c.s, c.company_id, c.me().user_id);
  return ok(Json{{"session", open ? session_json(c.s, *open) : Json(nullptr)}});
}

Result get_session(Ctx& c) {
  auto row = c.s.db->row(std::string("SELECT ") + kSessionColumns + " FROM pos_sessions WHERE company_id = ? AND id = ?",
                         {c.company_id, c.param(2)});
  if (!row) return fail(not_found());
  return ok(session_json(c.s, *row));
}

std::string user_name(Services& s, const std::string& user_id) {
  auto row = s.db->row("SELECT full_name, email FROM users WHERE id = ?", {user_id});
  if (!row) return "";
  const std::string name = (*row)["full_name"];
  return name.empty() ? (*row)["email"].get<std::string>() : name;
}

Result open_session(Ctx& c) {
  BodyReader r(c.body);
  auto id = r.text("id", true, 36);
  auto opening = r.number("opening_balance", true);
  auto terminal = r.text("terminal_name", false, 100);
  auto warehouse = r.text("warehouse_id", false, 36);
  if (id && !is_uuid(*id)) r.error("id", kInvalidAr);
  if (opening && (*opening < 0 || *opening > 1e9)) r.error("opening_balance", "لا يمكن إدخال قيمة سالبة");
  if (auto bad = r.finish()) return fail(*bad);
  std::string terminal_name = terminal.value_or("");
  if (terminal_name.find_first_not_of(" \t") == std::string::npos) terminal_name = "الكاشير 1";
  return idempotent(c.s, "pos_sessions:" + c.company_id, *id, c.body, [&]() -> Result {
    if (open_session_of(c.s, c.company_id, c.me().user_id))
      return fail(make_problem(409, "session_already_open", "A till session is already open",
                               "لديك فترة مفتوحة بالفعل. أغلقها قبل فتح فترة جديدة."));
    if (c.s.db->row("SELECT 1 FROM pos_sessions WHERE id = ?", {*id}))
      return fail(id_in_use());
    const std::int64_t number =
        c.s.db->scalar_int("SELECT COALESCE(MAX(session_number), 0) + 1 FROM pos_sessions WHERE company_id = ?",
                           {c.company_id}).value_or(1);
    c.s.db->run("INSERT INTO pos_sessions (id, company_id, session_number, user_id, cashier_name, terminal_name, "
                "warehouse_id, opening_fils, status, opened_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 'open', ?)",
                {*id, c.company_id, number, c.me().user_id, user_name(c.s, c.me().user_id), terminal_name,
                 db_opt(warehouse), fils(*opening), iso_now()});
    auto row = c.s.db->row(std::string("SELECT ") + kSessionColumns + " FROM pos_sessions WHERE id = ?", {*id});
    return created(session_json(c.s, *row));
  });
}

Result session_ledger(Ctx& c) {
  auto row = c.s.db->row(std::string("SELECT ") + kSessionColumns + " FROM pos_sessions WHERE company_id = ? AND id = ?",
                         {c.company_id, c.param(2)});
  if (!row) return fail(not_found());
  const SessionFigures f = figures_of(c.s, c.param(2));
  const std::int64_t expected = (*row)["opening_fils"].get<std::int64_t>() + f.cash_in - f.cash_refunds;
  Json days = Json::array();
  std::int64_t receipts = 0;
  for (const Json& d : c.s.db->rows("SELECT business_date, COUNT(*) AS n FROM pos_transactions WHERE session_id = ? "
                                    "GROUP BY business_date ORDER BY business_date",
                                    {c.param(2)})) {
    days.push_back(Json{{"business_day", d["business_date"]}, {"pending", d["n"]}});
    receipts += d["n"].get<std::int64_t>();
  }
  const bool counted = (*row)["actual_closing_fils"].is_number();
  return ok(Json{{"mode", (*row)["posting_mode"]},
                 {"status", (*row)["status"] == "open" ? "open" : "pending"},
                 {"blocked_reason", nullptr},
                 {"blocked_code", nullptr},
                 {"days", days},
                 {"postings", Json::array()},
                 {"receipts_without_entry", receipts},
                 {"receipts_posted_separately", 0},
                 {"expected_cash", dinars(expected)},
                 {"counted_cash", counted ? Json(dinars((*row)["actual_closing_fils"])) : Json(nullptr)},
                 {"cash_code", "1110"},
                 {"bank_code", "1120"},
                 {"shortage_account_code", "5300"},
                 {"overage_account_code", "4300"},
                 {"over_short_pending", counted && (*row)["actual_closing_fils"].get<std::int64_t>() != expected},
                 {"over_short_booked", false}});
}

Result close_preview(Ctx& c) {
  auto row = c.s.db->row(std::string("SELECT ") + kSessionColumns + " FROM pos_sessions WHERE company_id = ? AND id = ?",
                         {c.company_id, c.param(2)});
  if (!row) return fail(not_found());
  const SessionFigures f = figures_of(c.s, c.param(2));
  const std::int64_t expected = (*row)["opening_fils"].get<std::int64_t>() + f.cash_in - f.cash_refunds;
  return ok(Json{{"mode", (*row)["posting_mode"]},
                 {"opening_balance", dinars((*row)["opening_fils"])},
                 {"expected_cash", dinars(expected)},
                 {"cash_sales", dinars(f.cash_in)},
                 {"cash_refunds", dinars(f.cash_refunds)},
                 {"total_refunds", dinars(f.refunds)}});
}

Result close_session(Ctx& c) {
  BodyReader r(c.body);
  auto actual = r.number("actual_balance", true);
  auto notes = r.text("notes", false, 1000);
  auto close_id = r.text("close_id", true, 36);
  if (close_id && !is_uuid(*close_id)) r.error("close_id", kInvalidAr);
  if (actual && (*actual < 0 || *actual > 1e9)) r.error("actual_balance", "لا يمكن إدخال قيمة سالبة");
  if (auto bad = r.finish()) return fail(*bad);
  const std::string session_id = c.param(2);
  return idempotent(c.s, "pos_close:" + c.company_id, *close_id, c.body, [&]() -> Result {
    auto row = c.s.db->row(std::string("SELECT ") + kSessionColumns + " FROM pos_sessions WHERE company_id = ? AND id = ?",
                           {c.company_id, session_id});
    if (!row) return fail(not_found());
    if ((*row)["status"] != "open") return fail(session_closed());
    const bool manager = manages(*c.member, "pos.manage");
    const bool own = (*row)["user_id"] == c.me().user_id;
    if (!own && !manager) return fail(forbidden());
    const SessionFigures f = figures_of(c.s, session_id);
    const std::int64_t expected = (*row)["opening_fils"].get<std::int64_t>() + f.cash_in - f.cash_refunds;
    const std::int64_t counted = fils(*actual);
    c.s.db->run("UPDATE pos_sessions SET status = 'closed', closed_at = ?, actual_closing_fils = ?, notes = ? WHERE id = ?",
                {iso_now(), counted, notes.value_or(""), session_id});
    const std::int64_t diff = counted - expected;
    const char* kind = diff == 0 ? "none" : diff < 0 ? "shortage" : "overage";
    Json over_short = {{"kind", kind}, {"amount", dinars(std::llabs(diff))},
                       {"account_code", diff == 0 ? Json(nullptr) : Json(diff < 0 ? "5300" : "4300")},
                       {"posted", false}};
    return ok(Json{{"posting",
                    Json{{"status", "pending"}, {"entries", Json::array()}, {"pending_days", Json::array()},
                         {"blocked_reason", nullptr}, {"over_short", over_short}}},
                   {"closed_by_manager", !own},
                   {"expected_closing_balance", dinars(expected)},
                   {"actual_closing_balance", dinars(counted)},
                   {"difference", dinars(diff)}});
  });
}

// --- sales -----------------------------------------------------------------

std::string receipt_number_of(std::int64_t seq) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "POS-%06lld", static_cast<long long>(seq));
  return buf;
}

struct SaleRequest {
  std::string id, session_id;
  TenderMethod method = TenderMethod::Cash;
  std::string method_text;
  std::optional<std::string> customer_id;
  double cash_received = 0, card_amount = 0, cliq_amount = 0;
  struct Line {
    std::string product_id;
    double quantity = 0, discount = 0;
    bool includes_tax = false;
  };
  std::vector<Line> lines;
};

std::expected<SaleRequest, Problem> read_sale(const Json& body) {
  SaleRequest s;
  BodyReader r(body);
  auto id = r.text("id", true, 36);
  auto session_id = r.text("session_id", true, 36);
  auto method = r.text("method", true, 10);
  s.customer_id = r.text("customer_id", false, 36);
  auto amount = [&r](const char* name) {
    const double v = r.number(name, false).value_or(0);
    if (v < 0 || v > 1e9) r.error(name, "لا يمكن إدخال قيمة سالبة");
    return v;
  };
  s.cash_received = amount("cash_received");
  s.card_amount = amount("card_amount");
  s.cliq_amount = amount("cliq_amount");
  r.text("notes", false, 1000);
  const Json* lines = r.array("lines", true);
  if (id && !is_uuid(*id)) r.error("id", kInvalidAr);
  if (session_id && !is_uuid(*session_id)) r.error("session_id", kInvalidAr);
  if (method) {
    if (auto m = tender_method(*method)) s.method = *m;
    else r.error("method", kInvalidAr);
  }
  if (lines) {
    if (lines->empty()) r.error("lines", "السلة فارغة");
    if (lines->size() > 500) r.error("lines", "عدد البنود أكبر من المسموح (500)");
    for (std::size_t i = 0; i < lines->size() && i < 500; ++i) {
      const std::string path = "lines[" + std::to_string(i) + "]";
      if (!(*lines)[i].is_object()) {
        r.error(path, kInvalidAr);
        continue;
      }
      BodyReader lr((*lines)[i], path);
      SaleRequest::Line line;
      auto product = lr.text("product_id", true, 36);
      auto qty = lr.number("quantity", true);
      line.discount = lr.number("discount", false).value_or(0);
      line.includes_tax = lr.boolean("discount_includes_tax", false).value_or(false);
      if (product && !is_uuid(*product)) lr.error(path + ".product_id", kInvalidAr);
      if (qty && (*qty < 1 || *qty > 1e6 || std::floor(*qty) != *qty))
        lr.error(path + ".quantity", "الكمية يجب أن تكون عدداً صحيحاً أكبر من صفر");
      if (line.discount < 0) lr.error(path + ".discount", "الخصم لا يكون سالباً");
      for (auto& e : lr.take_errors()) r.error(e["path"], e["message"]);
      line.product_id = product.value_or("");
      line.quantity = qty.value_or(0);
      s.lines.push_back(std::move(line));
    }
  }
  if (auto bad = r.finish()) return std::unexpected(*bad);
  s.id = *id;
  s.session_id = *session_id;
  s.method_text = *method;
  return s;
}

Result record_sale(Ctx& c, const SaleRequest& req) {
  auto session = c.s.db->row("SELECT id, status, user_id FROM pos_sessions WHERE company_id = ? AND id = ?",
                             {c.company_id, req.session_id});
  if (!session || (*session)["status"] != "open" || (*session)["user_id"] != c.me().user_id) return fail(session_closed());

  const Json settings = pos_settings_of(c.s, c.company_id);
  if (!settings.value("payment_" + req.method_text, true))
    return fail(invalid_body(Json::array({Json{{"path", "method"}, {"message", "طريقة الدفع هذه غير مفعّلة في إعدادات الكاشير"}}})));
  const PricingMode mode = pricing_of(c.s, c.company_id);
  Problem bad = invalid_body(Json::array());
  std::vector<SaleLineOut> outs;
  std::vector<Json> products;
  for (std::size_t i = 0; i < req.lines.size(); ++i) {
    const auto& line = req.lines[i];
    const std::string path = "lines[" + std::to_string(i) + "]";
    auto p = c.s.db->row(std::string("SELECT ") + kProductColumns + " FROM products WHERE company_id = ? AND id = ?",
                         {c.company_id, line.product_id});
    if (!p) {
      bad.field(path + ".product_id", "المنتج غير موجود");
      continue;
    }
    SaleLineIn in;
    in.price = (*p)["price"].get<double>();
    if ((*p)["price_gross"].is_number()) in.price_gross = (*p)["price_gross"].get<double>();
    in.tax_rate = (*p)["tax_rate"].get<double>();
    in.quantity = line.quantity;
    in.discount = line.discount;
    in.discount_includes_tax = line.includes_tax;
    auto out = compute_line(in, mode);
    if (!out) {
      bad.field(path + ".discount", "أكبر من قيمة البند");
      continue;
    }
    if ((*p)["track_stock"] == 1) {
      double wanted = 0;
      for (const auto& other : req.lines)
        if (other.product_id == line.product_id) wanted += other.quantity;
      if (wanted > (*p)["stock_qty"].get<double>()) bad.field(path + ".quantity", "الكمية المتوفرة لا تكفي");
    }
    outs.push_back(*out);
    products.push_back(*p);
  }
  if (!bad.fields.empty()) return fail(bad);

  const SaleTotals totals = sum_lines(outs);
  if (totals.total <= 0) return fail(invalid_body(Json::array({Json{{"path", "lines"}, {"message", "مجموع البيع صفر"}}})));
  TenderOut tender;
  const TenderIn tin{req.method, fils(req.cash_received), fils(req.card_amount), fils(req.cliq_amount)};
  if (auto e = check_tender(tin, totals.total, &tender)) {
    Problem p = invalid_body(Json::array());
    if (*e == TenderError::CashShort) p.field("cash_received", "المبلغ المستلم أقل من المطلوب");
    else p.field("card_amount", "مجموع البطاقة وCliQ أكبر من الإجمالي — صحّح المبلغين.");
    return fail(p);
  }

  std::string customer_name = kCashCustomerAr, customer_tax;
  if (req.customer_id) {
    auto cust = c.s.db->row("SELECT name, tax_number FROM customers WHERE company_id = ? AND id = ?",
                            {c.company_id, *req.customer_id});
    if (!cust) return fail(invalid_body(Json::array({Json{{"path", "customer_id"}, {"message", "العميل غير موجود"}}})));
    customer_name = (*cust)["name"];
    customer_tax = (*cust)["tax_number"];
  }
  if (c.s.db->row("SELECT 1 FROM pos_transactions WHERE id = ?", {req.id}))
    return fail(id_in_use());

  const std::int64_t seq =
      c.s.db->scalar_int("SELECT COALESCE(MAX(seq), 0) + 1 FROM pos_transactions WHERE company_id = ?", {c.company_id})
          .value_or(1);
  const std::string receipt = receipt_number_of(seq);
  const std::int64_t now = now_seconds();
  c.s.db->run(
      "INSERT INTO pos_transactions (id, company_id, session_id, seq, receipt_number, transaction_type, customer_id, "
      "customer_name, customer_tax_no, payment_method, subtotal_fils, discount_fils, tax_fils, total_fils, "
      "cash_received_fils, change_fils, card_fils, cliq_fils, created_by, created_at, business_date) "
      "VALUES (?, ?, ?, ?, ?, 'sale', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      {req.id, c.company_id, req.session_id, seq, receipt, db_opt(req.customer_id), customer_name, customer_tax,
       req.method_text, totals.subtotal, totals.discount, totals.tax, totals.total, tender.cash_received, tender.change,
       tender.card, tender.cliq, c.me().user_id, iso_now(), amman_date(now)});
  for (std::size_t i = 0; i < outs.size(); ++i) {
    const Json& p = products[i];
    const SaleLineOut& o = outs[i];
    c.s.db->run("INSERT INTO pos_items (id, transaction_id, position, product_id, product_name, product_code, quantity, "
                "unit_price, unit_price_gross, discount_fils, tax_rate, tax_fils, line_total_fils) "
                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                {uuid_v4(), req.id, std::int64_t(i), p["id"].get<std::string>(),
                 p["name_ar"].get<std::string>().empty() ? p["name"].get<std::string>() : p["name_ar"].get<std::string>(),
                 p["code"].get<std::string>(), req.lines[i].quantity, o.unit_price,
                 o.unit_price_gross ? DbValue(*o.unit_price_gross) : DbValue(nullptr), o.discount, o.tax_rate, o.tax,
                 o.line_total});
    if (p["track_stock"] == 1)
      c.s.db->run("UPDATE products SET stock_qty = stock_qty - ? WHERE id = ?", {req.lines[i].quantity, p["id"].get<std::string>()});
  }
  return created(Json{{"id", req.id},
                      {"receipt_number", receipt},
                      {"subtotal", dinars(totals.subtotal)},
                      {"discount_amount", dinars(totals.discount)},
                      {"tax_amount", dinars(totals.tax)},
                      {"total", dinars(totals.total)},
                      {"cash_received", dinars(tender.cash_received)},
                      {"change_given", dinars(tender.change)},
                      {"jofotara", kNoEInvoicing}});
}

Result create_sale(Ctx& c) {
  auto req = read_sale(c.body);
  if (!req) return fail(req.error());
  // Keyed on the sale's client id: a retry after an uncertain failure gets the
  // first answer; the same id with a changed cart is refused, not recorded.
  return idempotent(c.s, "pos_sales:" + c.company_id, req->id, c.body, [&] { return record_sale(c, *req); });
}

// --- transactions ----------------------------------------------------------

constexpr const char* kTxnColumns =
    "t.id, t.receipt_number, t.created_at, t.transaction_type, t.original_txn_id, t.session_id, t.customer_id, "
    "t.customer_name, t.customer_tax_no, t.payment_method, t.subtotal_fils, t.discount_fils, t.tax_fils, t.total_fils, "
    "t.cash_received_fils, t.change_fils, t.card_fils, t.cliq_fils, t.notes, t.business_date, s.session_number, "
    "s.cashier_name, s.terminal_name";

Json txn_json(const Json& r) {
  return Json{{"id", r["id"]},
              {"receipt_number", r["receipt_number"]},
              {"created_at", r["created_at"]},
              {"business_date", r["business_date"]},
              {"transaction_type", r["transaction_type"]},
              {"original_txn_id", r["original_txn_id"]},
              {"session", Json{{"session_number", r["session_number"]}, {"cashier_name", r["cashier_name"]},
                               {"terminal_name", r["terminal_name"]}}},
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
  if (session.empty()) session = c.query("session").value_or("");
  const std::string pattern = like_pattern(c.query("q").value_or(""));
  const std::string from = c.query("from").value_or("");
  const std::string to = c.query("to").value_or("");
  const std::string where =
      " FROM pos_transactions t JOIN pos_sessions s ON s.id = t.session_id WHERE t.company_id = ?1 "
      "AND (?2 = '' OR t.transaction_type = ?2) AND (?3 = '' OR t.session_id = ?3) "
      "AND (?4 = '%%' OR t.receipt_number LIKE ?4 ESCAPE '\\' OR t.customer_name LIKE ?4 ESCAPE '\\') "
      "AND (?5 = '' OR t.business_date >= ?5) AND (?6 = '' OR t.business_date <= ?6)";
  const int wanted = w->cursor_mode ? w->limit + 1 : w->limit;
  Json rows = Json::array();
  for (const Json& r : c.s.db->rows(std::string("SELECT ") + kTxnColumns + where +
                                        " ORDER BY t.seq DESC LIMIT ?7 OFFSET ?8",
                                    {c.company_id, type, session, pattern, from, to, std::int64_t{wanted},
                                     std::int64_t{w->offset}}))
    rows.push_back(txn_json(r));
  const std::int64_t total =
      w->cursor_mode ? 0
                     : c.s.db->scalar_int("SELECT COUNT(*)" + where, {c.company_id, type, session, pattern, from, to}).value_or(0);
  return ok(list_answer(std::move(rows), total, *w));
}

Result get_transaction(Ctx& c) {
  auto row = c.s.db->row(std::string("SELECT ") + kTxnColumns +
                             " FROM pos_transactions t JOIN pos_sessions s ON s.id = t.session_id "
                             "WHERE t.company_id = ? AND t.id = ?",
                         {c.company_id, c.param(2)});
  if (!row) return fail(not_found());
  Json txn = txn_json(*row);
  Json items = Json::array();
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
  return ok(txn);
}


Result refund(Ctx& c) {
  BodyReader r(c.body);
  auto id = r.text("id", true, 36);
  const Json* items = r.array("items", false);
  auto notes = r.text("notes", false, 1000);
  if (id && !is_uuid(*id)) r.error("id", kInvalidAr);
  std::vector<std::pair<std::string, double>> wanted;  // product, quantity; empty: everything left
  if (items) {
    for (std::size_t i = 0; i < items->size(); ++i) {
      const std::string path = "items[" + std::to_string(i) + "]";
      if (!(*items)[i].is_object()) {
        r.error(path, kInvalidAr);
        continue;
      }
      BodyReader ir((*items)[i], path);
      auto product = ir.text("product_id", true, 36);
      auto qty = ir.number("quantity", true);
      if (qty && (*qty <= 0 || *qty > 1e6)) ir.error(path + ".quantity", "الكمية يجب أن تكون أكبر من صفر");
      for (auto& e : ir.take_errors()) r.error(e["path"], e["message"]);
      if (product && qty) wanted.emplace_back(*product, *qty);
    }
  }
  if (auto bad = r.finish()) return fail(*bad);
  const std::string original_id = c.param(2);
  return idempotent(c.s, "pos_refunds:" + c.company_id, *id, c.body, [&]() -> Result {
    auto sale = c.s.db->row("SELECT id, transaction_type, payment_method, customer_id, customer_name, customer_tax_no "
                            "FROM pos_transactions WHERE company_id = ? AND id = ?",
                            {c.company_id, original_id});
    if (!sale) return fail(not_found());
    if ((*sale)["transaction_type"] != "sale")
      return fail(make_problem(409, "already_refund", "A refund cannot be refunded", "هذه العملية مرتجع بالفعل"));
    auto session = open_session_of(c.s, c.company_id, c.me().user_id);
    if (!session) return fail(session_closed());
    if (c.s.db->row("SELECT 1 FROM pos_transactions WHERE id = ?", {*id}))
      return fail(id_in_use());

    // Sold lines in id order take earlier refunds first-come, as the refund screen counts them.
    const auto lines = c.s.db->rows(
        "SELECT id, product_id, product_name, product_code, quantity, unit_price, unit_price_gross, discount_fils, "
        "tax_rate, tax_fils, line_total_fils, refunded_quantity FROM pos_items WHERE transaction_id = ? ORDER BY id",
        {original_id});
    std::map<std::string, double> left;  // requested per product
    if (wanted.empty()) {
      for (const Json& l : lines) left[l["product_id"]] += l["quantity"].get<double>() - l["refunded_quantity"].get<double>();
    } else {
      for (const auto& [product, qty] : wanted) left[product] += qty;
      for (const auto& [product, qty] : left)
        if (std::none_of(lines.begin(), lines.end(), [&](const Json& l) { return l["product_id"] == product; }))
          return fail(invalid_body(Json::array({Json{{"path", "items"}, {"message", "المنتج ليس في هذه العملية"}}})));
    }
    struct Part {
      const Json* line;
      double qty;
      RefundPart split;
    };
    std::vector<Part> parts;
    for (const Json& l : lines) {
      double& remaining = left[l["product_id"]];
      const double already = l["refunded_quantity"];
      const double take = std::min(l["quantity"].get<double>() - already, round3(remaining));
      if (take <= 0) continue;
      remaining = round3(remaining - take);
      parts.push_back({&l, take,
                       refund_split(SoldLine{l["quantity"], l["line_total_fils"], l["tax_fils"], l["discount_fils"]}, take,
                                    already)});
    }
    std::int64_t net = 0, tax = 0, discount = 0;
    for (const auto& p : parts) {
      net += p.split.net;
      tax += p.split.tax;
      discount += p.split.discount;
    }
    if (parts.empty() || net + tax <= 0)
      return fail(make_problem(422, "nothing_to_refund", "Nothing left to refund", "لا شيء متبقٍ للاسترجاع"));

    const std::int64_t total = net + tax;
    const std::string method = (*sale)["payment_method"];
    // Card, CliQ and mixed refunds go back the way they came, not out of the drawer.
    const std::int64_t card = method == "card" || method == "mixed" ? -total : 0;
    const std::int64_t cliq = method == "cliq" ? -total : 0;
    const std::int64_t seq =
        c.s.db->scalar_int("SELECT COALESCE(MAX(seq), 0) + 1 FROM pos_transactions WHERE company_id = ?", {c.company_id})
            .value_or(1);
    const std::string receipt = receipt_number_of(seq);
    c.s.db->run(
        "INSERT INTO pos_transactions (id, company_id, session_id, seq, receipt_number, transaction_type, original_txn_id, "
        "customer_id, customer_name, customer_tax_no, payment_method, subtotal_fils, discount_fils, tax_fils, total_fils, "
        "cash_received_fils, change_fils, card_fils, cliq_fils, notes, created_by, created_at, business_date) "
        "VALUES (?, ?, ?, ?, ?, 'refund', ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 0, ?, ?, ?, ?, ?, ?)",
        {*id, c.company_id, (*session)["id"].get<std::string>(), seq, receipt, original_id, (*sale)["customer_id"].is_string()
             ? DbValue((*sale)["customer_id"].get<std::string>()) : DbValue(nullptr),
         (*sale)["customer_name"].get<std::string>(), (*sale)["customer_tax_no"].get<std::string>(), method,
         -(net + discount), -discount, -tax, -total, card, cliq, notes.value_or(""), c.me().user_id, iso_now(),
         amman_date(now_seconds())});
    for (std::size_t i = 0; i < parts.size(); ++i) {
      const Json& l = *parts[i].line;
      c.s.db->run("INSERT INTO pos_items (id, transaction_id, position, product_id, product_name, product_code, quantity, "
                  "unit_price, unit_price_gross, discount_fils, tax_rate, tax_fils, line_total_fils) "
                  "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                  {uuid_v4(), *id, std::int64_t(i), l["product_id"].get<std::string>(), l["product_name"].get<std::string>(),
                   l["product_code"].get<std::string>(), -parts[i].qty, l["unit_price"].get<double>(),
                   l["unit_price_gross"].is_number() ? DbValue(l["unit_price_gross"].get<double>()) : DbValue(nullptr),
                   -parts[i].split.discount, l["tax_rate"].get<double>(), -parts[i].split.tax, -parts[i].split.net});
      c.s.db->run("UPDATE pos_items SET refunded_quantity = refunded_quantity + ? WHERE id = ?",
                  {parts[i].qty, l["id"].get<std::string>()});
      c.s.db->run("UPDATE products SET stock_qty = stock_qty + ? WHERE id = ? AND track_stock = 1",
                  {parts[i].qty, l["product_id"].get<std::string>()});
    }
    return created(Json{{"id", *id}, {"receipt_number", receipt}, {"total", dinars(-total)}, {"jofotara", kNoEInvoicing}});
  });
}

}  // namespace

void register_pos_routes(App& app) {
  const std::string company = R"(/v1/companies/([^/]+))";
  const std::string id = R"(([0-9A-Fa-f-]{36}))";
  const Route pos{Access::Company, "pos.view"};
  app.get(company + "/screens/pos-bootstrap", pos, bootstrap);
  app.get(company + "/pos/settings", pos, get_settings);
  app.put(company + "/pos/settings", pos, put_settings);
  app.patch(company + "/pos/settings", pos, patch_settings);
  app.get(company + "/pos/sessions", pos, list_sessions);
  app.get(company + "/pos/sessions/current", pos, current_session);
  app.get(company + "/pos/sessions/" + id, pos, get_session);
  app.post(company + "/pos/sessions", pos, open_session);
  app.get(company + "/pos/sessions/" + id + "/close-preview", pos, close_preview);
  app.get(company + "/pos/sessions/" + id + "/ledger", pos, session_ledger);
  app.post(company + "/pos/sessions/" + id + "/close", pos, close_session);
  app.post(company + "/pos/sales", pos, create_sale);
  app.get(company + "/pos/transactions", pos, list_transactions);
  app.get(company + "/pos/transactions/" + id, pos, get_transaction);
  app.post(company + "/pos/transactions/" + id + "/refund", pos, refund);
}

}  // namespace kestrim::server

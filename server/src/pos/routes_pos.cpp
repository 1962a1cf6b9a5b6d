// The till: bootstrap, POS settings and sales.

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
#include "pos/sessions.h"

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
  if (auto open = pos::open_session_of(*c.s.db, c.company_id, c.me().user_id))
    session = Json{{"id", (*open)["id"]}, {"session_number", (*open)["session_number"]},
                   {"opened_at", (*open)["opened_at"]}, {"cashier_name", (*open)["cashier_name"]},
                   {"terminal_name", (*open)["terminal_name"]}};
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
  // Session figures and (in receipt mode) the sale's entry commit with the sale.
  pos::on_transaction_recorded(*c.s.db, c.company_id, req.id, c.me().user_id);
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

}  // namespace

void register_pos_routes(App& app) {
  const std::string company = R"(/v1/companies/([^/]+))";
  const std::string id = R"(([0-9A-Fa-f-]{36}))";
  const Route pos{Access::Company, "pos.view"};
  app.get(company + "/screens/pos-bootstrap", pos, bootstrap);
  app.get(company + "/pos/settings", pos, get_settings);
  app.put(company + "/pos/settings", pos, put_settings);
  app.patch(company + "/pos/settings", pos, patch_settings);
  app.post(company + "/pos/sales", pos, create_sale);
  // Sessions, transactions and refunds live in their own files.
  register_pos_session_routes(app);
  register_pos_transaction_routes(app);
}

}  // namespace kestrim::server

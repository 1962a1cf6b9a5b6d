// The till: bootstrap, POS settings and sales.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "accounting/ledger_problem.h"
#include "http/body.h"
#include "catalog/catalog.h"
#include "core/clock.h"
#include "core/crypto.h"
#include "http/http_app.h"
#include "http/idempotency.h"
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

// One answer for a session that is missing, closed or someone else's, so the till handles all
// three alike by its `reason`.
Problem session_closed() {
  return make_problem(409, "session_closed", "No open till session",
                      "لا توجد فترة مفتوحة لك. افتح فترة ثم أعد المحاولة.")
      .with("reason", "session_closed");
}

// The company must exist, as the row is read without a test. The flags are stored as 0 or 1 and
// turned into booleans here.
PricingMode pricing_of(Services& s, const std::string& company_id) {
  auto row = s.db->row("SELECT is_sales_tax_registered, gross_pricing FROM companies WHERE id = ?", {company_id});
  return PricingMode{(*row)["is_sales_tax_registered"] == 1, (*row)["gross_pricing"] == 1};
}

// Gathers what the till needs to open: the company, the user's open session, the products if
// wanted, the categories and the settings. It only reads, so the till can ask again at any time.
Result bootstrap(Ctx& c) {
  auto company = c.s.db->row("SELECT name, name_ar, tax_number, is_sales_tax_registered, gross_pricing FROM companies "
                             "WHERE id = ?",
                             {c.company_id});
  // "products=none" leaves the catalogue out (the member is absent): the
  // till opens on this small answer and reads the catalogue next.
  const bool with_products = c.query("products").value_or("") != "none";
  // With a large catalogue the answer is megabytes: each product is shaped
  // in place (as product_json does) and moved, never copied, into the answer.
  Json products = Json::array();
  if (with_products) {
    auto rows = c.s.db->rows(std::string("SELECT ") + kProductColumns +
                                 " FROM products WHERE company_id = ? ORDER BY name_ar, name, id",
                             {c.company_id});
    products.get_ref<Json::array_t&>().reserve(rows.size());
    // Taken by non-const reference so that the row can be changed and then moved. The added
    // members must be set before the move, which leaves `r` empty.
    for (Json& r : rows) {
      r["track_stock"] = r["track_stock"] == 1;
      r["warehouse_qty"] = r["stock_qty"];
      products.push_back(std::move(r));
    }
  }
  // Read from the table and not from the product list, so the categories are complete even when
  // the products are left out. Products without a category add none.
  Json categories = Json::array();
  for (const Json& r : c.s.db->rows("SELECT DISTINCT category FROM products WHERE company_id = ? AND category <> '' "
                                    "ORDER BY category",
                                    {c.company_id}))
    categories.push_back(r["category"]);
  // Stays null when the user has no open session, which tells the till to offer opening one.
  Json session = nullptr;
  if (auto open = pos::open_session_of(*c.s.db, c.company_id, c.me().user_id))
    session = Json{{"id", (*open)["id"]}, {"session_number", (*open)["session_number"]},
                   {"opened_at", (*open)["opened_at"]}, {"cashier_name", (*open)["cashier_name"]},
                   {"terminal_name", (*open)["terminal_name"]}};
  Json body = Json::object();
  body["company"] = Json{{"name", (*company)["name"]},
                         {"name_ar", (*company)["name_ar"]},
                         {"tax_number", (*company)["tax_number"]},
                         {"is_sales_tax_registered", (*company)["is_sales_tax_registered"] == 1},
                         {"gross_pricing", (*company)["gross_pricing"] == 1},
                         {"jofotara_linked", false}};
  body["session"] = std::move(session);
  // The member is added only when products were asked for; an empty array would read as a company
  // without products.
  if (with_products) body["products"] = std::move(products);
  body["categories"] = std::move(categories);
  body["settings"] = pos_settings_of(c.s, c.company_id);
  return ok(std::move(body));
}

// A company that never saved its settings gets the defaults, not a 404.
Result get_settings(Ctx& c) { return ok(pos_settings_of(c.s, c.company_id)); }

// PUT replaces the whole record, PATCH changes the members it names.
Result update_settings(Ctx& c, bool replace) {
  // The route itself asks only for "pos.view", so the stronger permission to change settings has
  // to be tested here.
  if (!manages(*c.member, "pos.manage")) return fail(forbidden());
  // Reading the current record and writing the new one share a transaction, so that two patches at
  // once do not overwrite each other's members.
  return c.s.db->transaction([&]() -> Result {
    auto next = apply_pos_settings(c.s, c.company_id, pos_settings_of(c.s, c.company_id), c.body, replace);
    if (!next) return fail(next.error());
    // The first save inserts the row and later ones overwrite it. The whole merged record is
    // stored, so members that were defaults until now are fixed at their present value.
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
  // Must give the same text as receipt_number_for in the refunds, since both number from one
  // sequence. 123 becomes "POS-000123" and 1234567 becomes "POS-1234567"; the buffer holds any
  // 64-bit number.
  char buf[32];
  std::snprintf(buf, sizeof buf, "POS-%06lld", static_cast<long long>(seq));
  return buf;
}

// A sale as the till sent it, checked for form only. Amounts are still decimal dinars; prices are
// not part of it, because record_sale takes them from the product table.
struct SaleRequest {
  std::string id, session_id;
  TenderMethod method = TenderMethod::Cash;
  // The method as text, kept beside the enum because it names the settings flag ("payment_" plus
  // the text) and is what the transaction row stores.
  std::string method_text;
  std::optional<std::string> customer_id;
  double cash_received = 0, card_amount = 0, cliq_amount = 0;
  struct Line {
    std::string product_id;
    double quantity = 0, discount = 0;
    // Whether `discount` is given in tax-inclusive terms; compute_line needs it to take the
    // discount off the right amount.
    bool includes_tax = false;
  };
  std::vector<Line> lines;
};

// Checks the body without touching the database. Errors are gathered, not returned one by one, so
// the till can mark every bad field at once; the half-filled request is thrown away if there are
// any.
std::expected<SaleRequest, Problem> read_sale(const Json& body) {
  SaleRequest s;
  BodyReader r(body);
  auto id = r.text("id", true, 36);
  auto session_id = r.text("session_id", true, 36);
  auto method = r.text("method", true, 10);
  s.customer_id = r.text("customer_id", false, 36);
  auto amount = [&r](const char* name) {
    // A missing amount counts as zero. A bad one is still returned, which does no harm because
    // finish() below refuses the request.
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
    // Reading stops after 500 lines, so an oversized cart, already refused above, costs no more
    // work and does not add thousands of errors.
    for (std::size_t i = 0; i < lines->size() && i < 500; ++i) {
      const std::string path = "lines[" + std::to_string(i) + "]";
      if (!(*lines)[i].is_object()) {
        r.error(path, kInvalidAr);
        continue;
      }
      // Each line has a reader of its own that knows its path, so errors come out as
      // "lines[2].quantity".
      BodyReader lr((*lines)[i], path);
      SaleRequest::Line line;
      auto product = lr.text("product_id", true, 36);
      auto qty = lr.number("quantity", true);
      line.discount = lr.number("discount", false).value_or(0);
      line.includes_tax = lr.boolean("discount_includes_tax", false).value_or(false);
      if (product && !is_uuid(*product)) lr.error(path + ".product_id", kInvalidAr);
      // Fractions are for measured units (checked against the product below), to the gram or millilitre.
      if (qty && (*qty <= 0 || *qty > 1e6 || std::fabs(*qty * 1000 - std::round(*qty * 1000)) > 1e-6))
        lr.error(path + ".quantity", "الكمية يجب أن تكون أكبر من صفر، بثلاث خانات عشرية على الأكثر");
      if (line.discount < 0) lr.error(path + ".discount", "الخصم لا يكون سالباً");
      // The line reader's errors have to be handed on, as only `r` is asked for the final verdict.
      for (auto& e : lr.take_errors()) r.error(e["path"], e["message"]);
      line.product_id = product.value_or("");
      // Rounding removes the noise the test above allowed, so later sums and the stock work on
      // clean thousandths.
      line.quantity = round3(qty.value_or(0));
      s.lines.push_back(std::move(line));
    }
  }
  if (auto bad = r.finish()) return std::unexpected(*bad);
  // The required texts are read only after finish(), which has already refused a body where one is
  // missing.
  s.id = *id;
  s.session_id = *session_id;
  s.method_text = *method;
  return s;
}

// Checks everything first and writes afterwards: session, payment method, lines, totals, tender,
// customer and id in turn. Every refusal therefore happens before the first insert, and the
// session figures are updated last, from the stored rows.
Result record_sale(Ctx& c, const SaleRequest& req) {
  auto session = c.s.db->row("SELECT id, status, user_id FROM pos_sessions WHERE company_id = ? AND id = ?",
                             {c.company_id, req.session_id});
  // The session has to be the user's own as well as open; knowing another cashier's session id is
  // not enough to sell in it.
  if (!session || (*session)["status"] != "open" || (*session)["user_id"] != c.me().user_id) return fail(session_closed());

  const Json settings = pos_settings_of(c.s, c.company_id);
  if (!settings.value("payment_" + req.method_text, true))
    return fail(invalid_body(Json::array({Json{{"path", "method"}, {"message", "طريقة الدفع هذه غير مفعّلة في إعدادات الكاشير"}}})));
  const PricingMode mode = pricing_of(c.s, c.company_id);
  // Collects the faults of all lines, so that the cashier sees them together. Its `fields` stay
  // empty when the cart is good.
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
    const std::string unit = (*p)["unit"].is_string() ? (*p)["unit"].get<std::string>() : std::string();
    // 1.5 passes for a product whose unit is sold by measure and is refused for one sold by the
    // piece. An absent unit is passed on as empty text.
    if (line.quantity != std::floor(line.quantity) && !sells_by_measure(unit)) {
      bad.field(path + ".quantity", "هذا المنتج يُباع بالقطعة — اكتب عدداً صحيحاً.");
      continue;
    }
    SaleLineIn in;
    in.price = (*p)["price"].get<double>();
    // Left unset when the product has no gross price, so compute_line can tell that from a gross
    // price of zero.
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
      // The whole cart's demand for the product is compared, not just this line's. With 5 in
      // stock, lines of 3 and 4 want 7 and both are marked, though each would fit alone.
      double wanted = 0;
      for (const auto& other : req.lines)
        if (other.product_id == line.product_id) wanted += other.quantity;
      if (wanted > (*p)["stock_qty"].get<double>()) bad.field(path + ".quantity", "الكمية المتوفرة لا تكفي");
    }
    outs.push_back(*out);
    products.push_back(*p);
  }
  // Below this point no line was skipped, so outs[i], products[i] and req.lines[i] speak of the
  // same line. The inserts rely on that.
  if (!bad.fields.empty()) return fail(bad);

  const SaleTotals totals = sum_lines(outs);
  if (totals.total <= 0) return fail(invalid_body(Json::array({Json{{"path", "lines"}, {"message", "مجموع البيع صفر"}}})));
  TenderOut tender;
  // Amounts become whole fils before they are compared with the total, so the tender check is
  // exact: 1.25 dinars is 1250.
  const TenderIn tin{req.method, fils(req.cash_received), fils(req.card_amount), fils(req.cliq_amount)};
  if (auto e = check_tender(tin, totals.total, &tender)) {
    Problem p = invalid_body(Json::array());
    if (*e == TenderError::CashShort) p.field("cash_received", "المبلغ المستلم أقل من المطلوب");
    else p.field("card_amount", "مجموع البطاقة وCliQ أكبر من الإجمالي — صحّح المبلغين.");
    return fail(p);
  }

  // The name and tax number are copied into the sale, so the receipt keeps them as they were even
  // if the customer is edited later.
  std::string customer_name = kCashCustomerAr, customer_tax;
  if (req.customer_id) {
    auto cust = c.s.db->row("SELECT name, tax_number FROM customers WHERE company_id = ? AND id = ?",
                            {c.company_id, *req.customer_id});
    if (!cust) return fail(invalid_body(Json::array({Json{{"path", "customer_id"}, {"message", "العميل غير موجود"}}})));
    customer_name = (*cust)["name"];
    customer_tax = (*cust)["tax_number"];
  }
  // The table is shared with refunds and batch receipts, which idempotency keys under the sales
  // scope do not cover, so the id is tested against the rows themselves.
  if (c.s.db->row("SELECT 1 FROM pos_transactions WHERE id = ?", {req.id}))
    return fail(id_in_use());

  // One sequence per company for sales, batch receipts and refunds. COALESCE makes the first
  // number 1 when there is no transaction yet.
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
  // Each row is a copy of the product at the moment of sale, so later changes of name, price or
  // tax rate leave it alone. The Arabic name is preferred and the other used when it is empty.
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
    // Products without stock tracking keep their quantity untouched, in step with the check above
    // that skips them.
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
  // The body is read before the idempotency step, so a malformed request is refused without using
  // up its id.
  auto req = read_sale(c.body);
  if (!req) return fail(req.error());
  // Keyed on the sale's client id: a retry after an uncertain failure gets the
  // first answer; the same id with a changed cart is refused, not recorded.
  return idempotent(c.s, "pos_sales:" + c.company_id, req->id, c.body, [&] { return record_sale(c, *req); });
}

// The sale recorded under a client id, answered as its creation was: how a
// till told that its id is taken learns which sale that id recorded.
Result get_sale(Ctx& c) {
  // The scope has to be spelled exactly as in create_sale. Batch receipts are kept under another
  // scope, so their ids answer 404 here. Parameter 2 is the id, since the company is the first
  // group of the route.
  auto prior = c.s.db->row("SELECT body FROM idempotency_keys WHERE scope = ? AND key = ?",
                           {"pos_sales:" + c.company_id, canonical_id(c.param(2))});
  if (!prior) return fail(not_found());
  // The stored answer is returned as it was, so a refund made since then does not show in it.
  return ok(Json::parse((*prior)["body"].get<std::string>()));
}

// --- batch receipts ---------------------------------------------------------

struct BatchRequest {
  // Names neither session nor customer: record_batch_sale finds the session itself and books the
  // sale to the cash customer.
  std::string id, issue_date, method_text;
  struct Item {
    std::string product_id;
    double quantity = 0, discount = 0;
    std::optional<double> unit_price;  // the shelf price as the screen shows it, when changed
  };
  std::vector<Item> items;
};

// Checks the shape: ten characters, dashes at positions 4 and 7, digits elsewhere. The fixed width
// is what lets read_batch compare dates as plain strings.
bool is_date(const std::string& d) {
  if (d.size() != 10 || d[4] != '-' || d[7] != '-') return false;
  for (std::size_t i = 0; i < d.size(); ++i)
    if (i != 4 && i != 7 && (d[i] < '0' || d[i] > '9')) return false;
  return true;
}

// Works like read_sale, gathering all errors before it answers, but takes a date instead of a
// session and an optional price per item.
std::expected<BatchRequest, Problem> read_batch(const Json& body) {
  BatchRequest b;
  BodyReader r(body);
  auto id = r.text("id", true, 36);
  auto date = r.text("issue_date", true, 10);
  auto method = r.text("payment_method", true, 10);
  const Json* items = r.array("items", true);
  if (id && !is_uuid(*id)) r.error("id", kInvalidAr);
  // Today means the date in Amman, not UTC, so around midnight a receipt is judged by the local
  // day. The comparison runs only on a well-formed date.
  if (date && !is_date(*date)) r.error("issue_date", "تاريخ غير صالح");
  else if (date && *date > amman_date(now_seconds())) r.error("issue_date", "لا يقبل تاريخاً في المستقبل");
  // A batch receipt is paid in one way, so "mixed" is not accepted.
  if (method && *method != "cash" && *method != "card" && *method != "cliq") r.error("payment_method", kInvalidAr);
  if (items) {
    if (items->empty()) r.error("items", "الإيصال بلا بنود");
    if (items->size() > 500) r.error("items", "عدد البنود أكبر من المسموح (500)");
    for (std::size_t i = 0; i < items->size() && i < 500; ++i) {
      const std::string path = "items[" + std::to_string(i) + "]";
      if (!(*items)[i].is_object()) {
        r.error(path, kInvalidAr);
        continue;
      }
      BodyReader ir((*items)[i], path);
      BatchRequest::Item item;
      auto product = ir.text("product_id", true, 36);
      auto qty = ir.number("quantity", true);
      // Stays unset when not sent, which keeps the catalogue price; a zero that was sent is a real
      // price and replaces it.
      item.unit_price = ir.number("unit_price", false);
      item.discount = ir.number("discount", false).value_or(0);
      if (product && !is_uuid(*product)) ir.error(path + ".product_id", kInvalidAr);
      if (qty && (*qty <= 0 || *qty > 1e6)) ir.error(path + ".quantity", "الكمية يجب أن تكون أكبر من صفر");
      if (item.unit_price && (*item.unit_price < 0 || *item.unit_price > 1e9))
        ir.error(path + ".unit_price", "لا يمكن إدخال قيمة سالبة");
      if (item.discount < 0) ir.error(path + ".discount", "الخصم لا يكون سالباً");
      for (auto& e : ir.take_errors()) r.error(e["path"], e["message"]);
      item.product_id = product.value_or("");
      item.quantity = round3(qty.value_or(0));
      b.items.push_back(std::move(item));
    }
  }
  if (auto bad = r.finish()) return std::unexpected(*bad);
  b.id = *id;
  b.issue_date = *date;
  b.method_text = *method;
  return b;
}

// A receipt entered after the fact on its own date: no drawer is involved, so
// it belongs to the company's batch session and posts its own entry at once.
// A refused entry (a locked period) refuses the receipt: nothing is recorded.
Result record_batch_sale(Ctx& c, const BatchRequest& req) {
  const PricingMode mode = pricing_of(c.s, c.company_id);
  Problem bad = invalid_body(Json::array());
  std::vector<SaleLineOut> outs;
  std::vector<Json> products;
  for (std::size_t i = 0; i < req.items.size(); ++i) {
    const auto& item = req.items[i];
    const std::string path = "items[" + std::to_string(i) + "]";
    auto p = c.s.db->row(std::string("SELECT ") + kProductColumns + " FROM products WHERE company_id = ? AND id = ?",
                         {c.company_id, item.product_id});
    if (!p) {
      bad.field(path + ".product_id", "المنتج غير موجود");
      continue;
    }
    SaleLineIn in;
    in.price = (*p)["price"].get<double>();
    if ((*p)["price_gross"].is_number()) in.price_gross = (*p)["price_gross"].get<double>();
    in.tax_rate = (*p)["tax_rate"].get<double>();
    // Tells which price the screen shows. Only a registered company with gross pricing, for a
    // product that has a gross price, shows the price with tax; a changed price then replaces
    // price_gross, and in every other case the net price.
    const bool gross = mode.registered && mode.gross_pricing && in.price_gross;
    if (item.unit_price) {
      if (gross) in.price_gross = *item.unit_price;
      else in.price = *item.unit_price;
    }
    in.quantity = item.quantity;
    in.discount = item.discount;
    in.discount_includes_tax = gross;  // the discount is in the terms of the price shown
    auto out = compute_line(in, mode);
    if (!out) {
      bad.field(path + ".discount", "الخصم أكبر من البند");
      continue;
    }
    if ((*p)["track_stock"] == 1) {
      // As in record_sale, repeated items of one product are added up before the comparison with
      // the stock.
      double wanted = 0;
      for (const auto& other : req.items)
        if (other.product_id == item.product_id) wanted += other.quantity;
      if (wanted > (*p)["stock_qty"].get<double>()) bad.field(path + ".quantity", "الكمية المتوفرة لا تكفي");
    }
    outs.push_back(*out);
    products.push_back(*p);
  }
  if (!bad.fields.empty()) return fail(bad);
  const SaleTotals totals = sum_lines(outs);
  // A receipt worth nothing is refused, even if each item was valid alone, for example when
  // discounts use up every price.
  if (totals.total <= 0) return fail(invalid_body(Json::array({Json{{"path", "items"}, {"message", "مجموع الإيصال صفر"}}})));
  if (c.s.db->row("SELECT 1 FROM pos_transactions WHERE id = ?", {req.id})) return fail(id_in_use());

  const std::int64_t now = now_seconds();
  // Asked for only once the receipt has passed its checks, so a refused one does not reach the
  // session at all.
  const std::string session_id = pos::batch_session_of(c.s, c.company_id, c.me().user_id, now);
  const std::int64_t seq =
      c.s.db->scalar_int("SELECT COALESCE(MAX(seq), 0) + 1 FROM pos_transactions WHERE company_id = ?", {c.company_id})
          .value_or(1);
  const std::string receipt = receipt_number_of(seq);
  // The whole total goes to the one method used: 3500 fils by CliQ gives cash 0, card 0 and cliq
  // 3500. Cash received equals the total, which is why the change is a fixed 0 in the insert.
  const std::int64_t cash = req.method_text == "cash" ? totals.total : 0;
  const std::int64_t card = req.method_text == "card" ? totals.total : 0;
  const std::int64_t cliq = req.method_text == "cliq" ? totals.total : 0;
  // business_date is the date on the receipt, while created_at records when it was typed in; the
  // two can be far apart.
  c.s.db->run(
      "INSERT INTO pos_transactions (id, company_id, session_id, seq, receipt_number, transaction_type, customer_id, "
      "customer_name, customer_tax_no, payment_method, subtotal_fils, discount_fils, tax_fils, total_fils, "
      "cash_received_fils, change_fils, card_fils, cliq_fils, notes, created_by, created_at, business_date) "
      "VALUES (?, ?, ?, ?, ?, 'sale', NULL, ?, '', ?, ?, ?, ?, ?, ?, 0, ?, ?, 'دفعة مجمّعة', ?, ?, ?)",
      {req.id, c.company_id, session_id, seq, receipt, std::string(kCashCustomerAr), req.method_text, totals.subtotal,
       totals.discount, totals.tax, totals.total, cash, card, cliq, c.me().user_id, iso_now(), req.issue_date});
  // The index is shared by items, outs and products, as any skipped item has already ended the
  // call above.
  for (std::size_t i = 0; i < outs.size(); ++i) {
    const Json& p = products[i];
    const SaleLineOut& o = outs[i];
    c.s.db->run("INSERT INTO pos_items (id, transaction_id, position, product_id, product_name, product_code, quantity, "
                "unit_price, unit_price_gross, discount_fils, tax_rate, tax_fils, line_total_fils) "
                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                {uuid_v4(), req.id, std::int64_t(i), p["id"].get<std::string>(),
                 p["name_ar"].get<std::string>().empty() ? p["name"].get<std::string>() : p["name_ar"].get<std::string>(),
                 p["code"].get<std::string>(), req.items[i].quantity, o.unit_price,
                 o.unit_price_gross ? DbValue(*o.unit_price_gross) : DbValue(nullptr), o.discount, o.tax_rate, o.tax,
                 o.line_total});
    if (p["track_stock"] == 1)
      c.s.db->run("UPDATE products SET stock_qty = stock_qty - ? WHERE id = ?", {req.items[i].quantity, p["id"].get<std::string>()});
  }
  // A value here means the ledger refused the entry. The receipt, its lines and the stock are
  // already written by now, so this must be returned as a failure and not ignored.
  if (auto refused = pos::on_transaction_recorded(*c.s.db, c.company_id, req.id, c.me().user_id))
    return fail(ledger_problem(*refused));  // rolls the receipt back with it
  return created(Json{{"id", req.id},
                      {"receipt_number", receipt},
                      {"issue_date", req.issue_date},
                      {"total", dinars(totals.total)},
                      {"tax_amount", dinars(totals.tax)},
                      {"jofotara", kNoEInvoicing}});
}

Result create_batch_sale(Ctx& c) {
  // Receipts entered without a till need the create permission, as any new sale document.
  if (!manages(*c.member, "pos.create")) return fail(forbidden());
  // As with sales, a body that cannot be read is refused before its id is taken. The scope differs
  // from that of till sales, so the two kinds of answer never mix.
  auto req = read_batch(c.body);
  if (!req) return fail(req.error());
  // A resend after an uncertain failure reuses its id and gets the first
  // answer; a changed body under a used id is refused, never a second receipt.
  return idempotent(c.s, "pos_batch_sales:" + c.company_id, req->id, c.body,
                    [&] { return record_batch_sale(c, *req); });
}

}  // namespace

// Binds the paths to the handlers above. Each handler gets the company from the first group of the
// path and, where there is one, the sale id from the second.
void register_pos_routes(App& app) {
  const std::string company = R"(/v1/companies/([^/]+))";
  // Accepts either case of hex digits, which is why get_sale brings the id into its canonical form
  // before the lookup.
  const std::string id = R"(([0-9A-Fa-f-]{36}))";
  // The least permission for all these routes. Handlers that need more, for changing settings or
  // entering batch receipts, test it themselves.
  const Route pos{Access::Company, "pos.view"};
  app.get(company + "/screens/pos-bootstrap", pos, bootstrap);
  app.get(company + "/pos/settings", pos, get_settings);
  app.put(company + "/pos/settings", pos, put_settings);
  app.patch(company + "/pos/settings", pos, patch_settings);
  app.post(company + "/pos/sales", pos, create_sale);
  app.get(company + "/pos/sales/" + id, pos, get_sale);
  app.post(company + "/pos/batch-sales", pos, create_batch_sale);
  // Sessions, transactions and refunds live in their own files.
  register_pos_session_routes(app);
  register_pos_transaction_routes(app);
}

}  // namespace kestrim::server

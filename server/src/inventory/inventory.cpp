/*
 * Keeps a company's stock per warehouse and edits its products. products.stock_qty is the
 * company-wide total, warehouse_stock has rows for warehouses other than the default, and the
 * default holds the total less those rows. Documents and counts therefore change the total, the
 * warehouse row and the movement log together, while a transfer leaves the total alone. Counts,
 * transfers and creates check the body first and then write inside idempotent(), so a problem
 * found midway undoes the rows already written. A count also posts the value of its differences to
 * the ledger.
 */
#include "inventory/inventory.h"

#include <cmath>
#include <map>
#include <set>
#include <vector>

#include "accounting/ledger_problem.h"
#include "catalog/catalog.h"
#include "core/clock.h"
#include "core/crypto.h"
#include "core/money.h"
#include "http/body.h"
#include "http/http_app.h"
#include "ledger/ledger.h"
#include "sales/invoices.h"
#include "sales/subscriptions.h"

namespace kestrim::server {

namespace {

constexpr const char* kDefaultWarehouseAr = "المستودع الرئيسي";
constexpr std::size_t kMaxLines = 5000;

// Quantities are kept to three decimals. Sums and differences pass through here so that a binary
// residue does not look like a change: 0.3 - 0.1 - 0.2 is not exactly 0 in doubles, but it is
// after rounding, and the tests for 0 below rely on that.
double q3(double x) { return std::round(x * 1000.0) / 1000.0; }

// With `field` given, the same text appears twice: as the general detail and beside the input at
// that path, such as lines[2].product_id.
Problem unprocessable(const std::string& code, const std::string& detail, const std::string& field = "") {
  Problem p = make_problem(422, code, "Unprocessable", detail);
  if (!field.empty()) p.field(field, detail);
  return p;
}

// The company is part of the lookup, so another company's warehouse gives nothing, just like an
// unknown id. Inactive warehouses are returned too; a caller that needs an active one tests
// is_active itself.
std::optional<Json> warehouse_row(Services& s, const std::string& company_id, const std::string& id) {
  return s.db->row("SELECT id, name, is_active, is_default FROM warehouses WHERE company_id = ? AND id = ?", {company_id, id});
}

Json warehouse_json(const Json& r) {
  return Json{{"id", r["id"]}, {"name", r["name"]}, {"is_active", r["is_active"] == 1}, {"is_default", r["is_default"] == 1}};
}

// What the stock code needs of a product. Stock moves only when `tracked` is set and `service` is
// not, and `cost` is the cost price at the time of reading.
struct Product {
  std::string id;
  std::string name;
  bool tracked = false;
  bool service = false;
  double cost = 0;
};

std::optional<Product> product_of(Services& s, const std::string& company_id, const std::string& id) {
  auto r = s.db->row("SELECT id, name, name_ar, track_stock, type, cost_price FROM products WHERE company_id = ? AND id = ?",
                     {company_id, id});
  if (!r) return std::nullopt;
  Product p;
  p.id = (*r)["id"];
  // The name goes into Arabic messages, so the Arabic one is preferred and the plain one stands in
  // when it is empty.
  p.name = (*r)["name_ar"].get<std::string>().empty() ? (*r)["name"].get<std::string>() : (*r)["name_ar"].get<std::string>();
  p.tracked = (*r)["track_stock"] == 1;
  p.service = (*r)["type"] == "service";
  p.cost = (*r)["cost_price"].get<double>();
  return p;
}

// Moves a warehouse's own row (the default warehouse has none: it is the rest).
void move_row(Services& s, const std::string& company_id, const std::string& warehouse_id, bool is_default,
              const std::string& product_id, double delta) {
  // A row for the default would be subtracted from the total with all the others: adding 5 to both
  // the total and the row would leave its computed quantity where it was.
  if (is_default) return;
  // The first change of a product in a warehouse creates the row with the delta, and later ones
  // add to it. The result may go below zero, so a caller that sets a limit has to check it
  // beforehand.
  s.db->run("INSERT INTO warehouse_stock (company_id, warehouse_id, product_id, quantity) VALUES (?, ?, ?, ?) "
            "ON CONFLICT (warehouse_id, product_id) DO UPDATE SET quantity = quantity + excluded.quantity",
            {company_id, warehouse_id, product_id, delta});
}

// Appends to the log that undo_document_stock sums, so a stock change made without its movement
// could not be undone. `quantity` is signed: positive into the warehouse, negative out of it.
void record_movement(Services& s, const std::string& company_id, const std::string& product_id,
                     const std::string& warehouse_id, double quantity, const std::string& kind, const std::string& source,
                     const std::string& at) {
  // Numbers run 1, 2, 3 and so on within a company. The number is read first and inserted after,
  // so both statements belong in one transaction; otherwise two writers could pick the same one.
  const std::int64_t seq =
      s.db->scalar_int("SELECT COALESCE(MAX(seq), 0) + 1 FROM stock_movements WHERE company_id = ?", {company_id}).value_or(1);
  s.db->run("INSERT INTO stock_movements (id, company_id, seq, product_id, warehouse_id, quantity, kind, source_id, created_at) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
            {uuid_v4(), company_id, seq, product_id, warehouse_id, quantity, kind, source, at});
}

struct LineIn {
  std::string product_id;
  double quantity = 0;
  // The quantity the client says was on record. Empty means that the server looks it up, which
  // differs from a book quantity of 0.
  std::optional<double> book;
};

// Reads `lines`: a product id and a number per line (`counted` or `quantity`), no product twice.
std::vector<LineIn> read_lines(BodyReader& r, const Json& body, const char* number, bool with_book) {
  std::vector<LineIn> out;
  const Json* lines = r.array("lines", true);
  if (!lines) return out;
  if (lines->empty()) r.error("lines", "أضف منتجاً");
  // Checked before the loop, so an oversized request costs one error and no line of it is read.
  if (lines->size() > kMaxLines) {
    r.error("lines", "عدد البنود أكبر من المسموح");
    return out;
  }
  std::set<std::string> seen;
  for (std::size_t i = 0; i < lines->size(); ++i) {
    const std::string path = "lines[" + std::to_string(i) + "]";
    const Json& j = (*lines)[i];
    if (!j.is_object()) {
      r.error(path, kInvalidAr);
      continue;
    }
    // Each line gets a reader of its own that knows its path, so errors name the place, as in
    // lines[0].quantity. They are copied to `r` below, because the caller asks only `r` for
    // problems.
    BodyReader lr(j, path);
    LineIn l;
    l.product_id = lr.text("product_id", true, 36).value_or("");
    auto q = lr.number(number, true);
    if (with_book) l.book = lr.number("book_qty", false);
    if (!l.product_id.empty() && !is_uuid(l.product_id)) lr.error(path + ".product_id", kInvalidAr);
    // Zero passes, since a count may find nothing on the shelf; post_stock_transfer refuses it
    // separately.
    if (q && (!std::isfinite(*q) || *q < 0 || *q > 1e12)) lr.error(path + "." + number, kInvalidAr);
    // Unlike a counted quantity, the book may be negative, because recorded stock can fall below
    // zero.
    if (l.book && (!std::isfinite(*l.book) || std::fabs(*l.book) > 1e12)) lr.error(path + ".book_qty", kInvalidAr);
    if (!l.product_id.empty() && !seen.insert(l.product_id).second)
      lr.error(path + ".product_id", "منتج مكرر — اجمع كميته في سطر واحد");
    for (auto& e : lr.take_errors()) r.error(e["path"], e["message"]);
    // A line with errors is still kept, with 0 for a missing number, so that one pass can report
    // the faults of all lines. The caller must not use the result before finish() has found no
    // problem.
    l.quantity = q3(q.value_or(0));
    if (l.book) l.book = q3(*l.book);
    out.push_back(std::move(l));
  }
  (void)body;
  return out;
}

std::string notes_of(BodyReader& r) {
  auto n = r.text("notes", false, 1000);
  return n.value_or("");
}

std::string text_of(const Json& j, const char* key) {
  return j.contains(key) && j[key].is_string() ? j[key].get<std::string>() : "";
}

}  // namespace

// Digits are weighted 3, 1, 3, 1 from the right, and the result lifts the sum to the next multiple
// of ten. For 200000000001 the sum is 1*3 + 2*1 = 5, so the check digit is 5; a sum of 30 gives 0
// through the outer remainder. The text must hold digits only and not yet include the check digit.
int ean_check_digit(const std::string& digits) {
  int sum = 0;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    const std::size_t from_right = digits.size() - i;
    sum += (digits[i] - '0') * (from_right % 2 == 1 ? 3 : 1);
  }
  return (10 - sum % 10) % 10;
}

// Creates the warehouse on first need, so callers get a usable id even for a company that has
// never dealt with stock.
std::string default_warehouse(Services& s, const std::string& company_id) {
  if (auto r = s.db->row("SELECT id FROM warehouses WHERE company_id = ? AND is_default = 1", {company_id}))
    return (*r)["id"];
  return s.db->transaction([&]() -> std::string {
    // Looks again inside the transaction, because another request may have created the default
    // since the first look, and inserting without this would make a second one.
    if (auto r = s.db->row("SELECT id FROM warehouses WHERE company_id = ? AND is_default = 1", {company_id}))
      return (*r)["id"];
    const std::string id = uuid_v4();
    s.db->run("INSERT INTO warehouses (id, company_id, name, is_active, is_default, created_at) VALUES (?, ?, ?, 1, 1, ?)",
              {id, company_id, std::string(kDefaultWarehouseAr), iso_now()});
    return id;
  });
}

// For the default warehouse the quantity is computed: a total of 10 with 4 in other warehouses
// leaves 6. Inactive warehouses are subtracted too, as their stock is still in the total. An
// unknown warehouse or product gives 0, so a caller that has to tell that from empty stock looks
// the warehouse up itself.
double warehouse_quantity(Services& s, const std::string& company_id, const std::string& warehouse_id,
                          const std::string& product_id) {
  auto w = warehouse_row(s, company_id, warehouse_id);
  if (!w) return 0;
  if ((*w)["is_default"] == 1) {
    auto r = s.db->row(
        "SELECT p.stock_qty - COALESCE((SELECT SUM(ws.quantity) FROM warehouse_stock ws WHERE ws.product_id = p.id), 0) AS q "
        "FROM products p WHERE p.company_id = ? AND p.id = ?",
        {company_id, product_id});
    return r ? q3((*r)["q"].get<double>()) : 0;
  }
  auto r = s.db->row("SELECT quantity FROM warehouse_stock WHERE warehouse_id = ? AND product_id = ?", {warehouse_id, product_id});
  return r ? q3((*r)["quantity"].get<double>()) : 0;
}

Result warehouse_stock_levels(Services& s, const std::string& company_id, const std::optional<std::string>& warehouse_id) {
  const std::string def = default_warehouse(s, company_id);
  const std::string wid = warehouse_id && !warehouse_id->empty() ? *warehouse_id : def;
  auto w = warehouse_row(s, company_id, wid);
  if (!w) return fail(not_found());
  const bool is_default = (*w)["is_default"] == 1;
  Json rows = Json::array();
  // The two queries follow the two cases of warehouse_quantity and have to change along with it.
  // The LEFT JOIN keeps products without a row in the chosen warehouse, which then show 0.
  const std::string sql =
      is_default ? "SELECT p.id, p.name, p.name_ar, p.code, p.stock_qty - COALESCE((SELECT SUM(ws.quantity) FROM warehouse_stock ws "
                   "WHERE ws.product_id = p.id), 0) AS q FROM products p WHERE p.company_id = ? AND p.track_stock = 1 "
                   "AND p.type <> 'service' ORDER BY p.name_ar, p.id"
                 : "SELECT p.id, p.name, p.name_ar, p.code, COALESCE(ws.quantity, 0) AS q FROM products p "
                   "LEFT JOIN warehouse_stock ws ON ws.product_id = p.id AND ws.warehouse_id = ? "
                   "WHERE p.company_id = ? AND p.track_stock = 1 AND p.type <> 'service' ORDER BY p.name_ar, p.id";
  // Values follow the order of the question marks: in the second query the warehouse of the join
  // comes before the company.
  const auto found = is_default ? s.db->rows(sql, {company_id}) : s.db->rows(sql, {wid, company_id});
  for (const Json& r : found)
    rows.push_back(Json{{"product_id", r["id"]}, {"product_name", r["name"]}, {"product_name_ar", r["name_ar"]},
                        {"product_code", r["code"]}, {"quantity", q3(r["q"].get<double>())}, {"warehouse_id", wid}});
  return ok(Json{{"data", rows}});
}

// False for an unknown id and for another company's warehouse, as well as for an inactive one.
bool active_warehouse(Services& s, const std::string& company_id, const std::string& warehouse_id) {
  auto w = warehouse_row(s, company_id, warehouse_id);
  return w && (*w)["is_active"] == 1;
}

// Does not create the default warehouse, so the list can be empty where list_warehouses would give
// one row.
Json active_warehouses(Services& s, const std::string& company_id) {
  Json rows = Json::array();
  for (const Json& r : s.db->rows("SELECT id, name, is_active, is_default FROM warehouses WHERE company_id = ? AND is_active = 1 "
                                  "ORDER BY is_default DESC, created_at, id",
                                  {company_id}))
    rows.push_back(warehouse_json(r));
  return rows;
}

// Applies a document's lines to one warehouse; a negative `sign` takes stock out and a positive
// one puts it in. Services and untracked products are passed over without an error, and
// availability is not checked here. Three tables are written per product and no transaction is
// opened for them, so the caller should hold one.
void move_document_stock(Services& s, const std::string& company_id, const std::optional<std::string>& warehouse_id,
                         const std::vector<StockLine>& lines, int sign, const std::string& kind, const std::string& source_id) {
  const std::string wid = warehouse_id && !warehouse_id->empty() ? *warehouse_id : default_warehouse(s, company_id);
  auto w = warehouse_row(s, company_id, wid);
  if (!w) return;
  const bool is_default = (*w)["is_default"] == 1;
  // One movement per product: two lines of one product move it once by their sum.
  std::map<std::string, double> per;
  // The map sorts by product id; this list keeps the order of first appearance, so movement
  // numbers follow the document's lines.
  std::vector<std::string> order;
  for (const auto& l : lines) {
    if (!per.contains(l.product_id)) order.push_back(l.product_id);
    per[l.product_id] += l.quantity;
  }
  const std::string at = iso_now();
  for (const auto& id : order) {
    auto p = product_of(s, company_id, id);
    // Rounded after summing: lines of 1.5 and 2 with a sign of -1 make a single movement of -3.5,
    // and lines that cancel each other out make none.
    const double delta = q3(sign * per[id]);
    if (!p || !p->tracked || p->service || delta == 0) continue;
    s.db->run("UPDATE products SET stock_qty = stock_qty + ? WHERE id = ?", {delta, p->id});
    move_row(s, company_id, wid, is_default, p->id, delta);
    record_movement(s, company_id, p->id, wid, delta, kind, source_id, at);
  }
}

// Reverses what the log says the document moved instead of reading its lines again, so a product
// that is no longer tracked gets its stock back too. `kind` labels the new movements and does not
// filter the old ones. Earlier undo movements are part of the sum, which makes a repeat harmless:
// -3 and +3 add up to 0 and nothing is written.
void undo_document_stock(Services& s, const std::string& company_id, const std::string& source_id, const std::string& kind) {
  const std::string at = iso_now();
  for (const Json& m : s.db->rows("SELECT m.product_id, m.warehouse_id, SUM(m.quantity) AS q, w.is_default FROM stock_movements m "
                                  "JOIN warehouses w ON w.id = m.warehouse_id WHERE m.company_id = ? AND m.source_id = ? "
                                  "GROUP BY m.product_id, m.warehouse_id, w.is_default ORDER BY MIN(m.seq)",
                                  {company_id, source_id})) {
    const double delta = q3(-m["q"].get<double>());
    if (delta == 0) continue;
    const std::string product = m["product_id"], wid = m["warehouse_id"];
    s.db->run("UPDATE products SET stock_qty = stock_qty + ? WHERE id = ?", {delta, product});
    move_row(s, company_id, wid, m["is_default"] == 1, product, delta);
    record_movement(s, company_id, product, wid, delta, kind, source_id, at);
  }
}

Result list_warehouses(Services& s, const std::string& company_id) {
  default_warehouse(s, company_id);
  Json rows = Json::array();
  for (const Json& r : s.db->rows("SELECT id, name, is_active, is_default FROM warehouses WHERE company_id = ? "
                                  "ORDER BY is_default DESC, created_at, id",
                                  {company_id}))
    rows.push_back(warehouse_json(r));
  return ok(Json{{"data", rows}});
}

Result create_warehouse(Services& s, const std::string& company_id, const InventoryActor&, const Json& body) {
  BodyReader r(body);
  auto id = r.text("id", true, 36);
  auto name = r.text("name", true, 120);
  auto active = r.boolean("is_active", false);
  if (id && !is_uuid(*id)) r.error("id", kInvalidAr);
  if (name && name->find_first_not_of(" \t") == std::string::npos) r.error("name", kRequiredAr);
  if (auto bad = r.finish()) return fail(*bad);
  // The default is made before any other warehouse, and the insert below writes is_default as 0,
  // so a warehouse created here does not compete with it.
  default_warehouse(s, company_id);
  return idempotent(s, "warehouses:" + company_id, *id, body, [&]() -> Result {
    // The lookup leaves the company out, so an id used by any company is refused. A true repeat of
    // the same request does not get this far, as idempotent() answers it from the stored result.
    if (s.db->row("SELECT 1 FROM warehouses WHERE id = ?", {*id})) return fail(id_in_use());
    s.db->run("INSERT INTO warehouses (id, company_id, name, is_active, is_default, created_at) VALUES (?, ?, ?, ?, 0, ?)",
              {*id, company_id, *name, db_bool(active.value_or(true)), iso_now()});
    return created(warehouse_json(*warehouse_row(s, company_id, *id)));
  });
}

// Records a count and applies its differences. Stock is moved by counted minus book and not
// overwritten: with a book of 10 and a count of 8 it changes by -2, so if a sale of 1 had
// meanwhile left 9, the result is 7.
Result post_stock_count(Services& s, const std::string& company_id, const InventoryActor& who, const Json& body) {
  BodyReader r(body);
  auto id = r.text("id", true, 36);
  auto wid = r.text("warehouse_id", false, 36);
  const std::string notes = notes_of(r);
  auto lines = read_lines(r, body, "counted", true);
  if (id && !is_uuid(*id)) r.error("id", kInvalidAr);
  if (auto bad = r.finish()) return fail(*bad);
  const std::string warehouse = wid && !wid->empty() ? *wid : default_warehouse(s, company_id);
  return idempotent(s, "stock_counts:" + company_id, *id, body, [&]() -> Result {
    if (s.db->row("SELECT 1 FROM stock_counts WHERE id = ?", {*id})) return fail(id_in_use());
    auto w = warehouse_row(s, company_id, warehouse);
    if (!w || (*w)["is_active"] != 1) return fail(unprocessable("warehouse_not_found", "المستودع غير موجود", "warehouse_id"));
    const bool is_default = (*w)["is_default"] == 1;
    const std::string at = iso_now();
    // The header goes in first with zero totals and no entry, and the UPDATE at the end fills them
    // in. A problem returned from any later step makes idempotent() drop the header together with
    // its lines.
    s.db->run("INSERT INTO stock_counts (id, company_id, warehouse_id, notes, adjusted_lines, value_fils, entry_id, created_by, created_at) "
              "VALUES (?, ?, ?, ?, 0, 0, NULL, ?, ?)",
              {*id, company_id, warehouse, notes, who.user_id, at});
    int adjusted = 0;
    std::int64_t shortage = 0, surplus = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const auto& l = lines[i];
      auto p = product_of(s, company_id, l.product_id);
      const std::string path = "lines[" + std::to_string(i) + "].product_id";
      if (!p) return fail(unprocessable("product_not_found", "المنتج غير موجود", path));
      if (!p->tracked || p->service) return fail(unprocessable("not_tracked", "المنتج «" + p->name + "» لا يُتتبَّع مخزونه", path));
      const double book = l.book.value_or(warehouse_quantity(s, company_id, warehouse, p->id));
      const double diff = q3(l.quantity - book);
      s.db->run("INSERT INTO stock_count_lines (count_id, product_id, book_qty, counted, difference, unit_cost) VALUES (?, ?, ?, ?, ?, ?)",
                {*id, p->id, book, l.quantity, diff, p->cost});
      // A line that matches the book stays on record in stock_count_lines but moves nothing and is
      // not counted as adjusted.
      if (diff == 0) continue;
      ++adjusted;
      s.db->run("UPDATE products SET stock_qty = stock_qty + ? WHERE id = ?", {diff, p->id});
      move_row(s, company_id, warehouse, is_default, p->id, diff);
      record_movement(s, company_id, p->id, warehouse, diff, "count", *id, at);
      // Each line is turned into whole fils before it is added, which keeps floating-point drift
      // out of the totals. Both totals are positive: a difference of -2 at a cost of 1.5 adds 3
      // dinars to the shortage.
      const std::int64_t value = fils(std::fabs(diff) * p->cost);
      (diff < 0 ? shortage : surplus) += value;
    }
    std::optional<std::string> entry_id;
    // A count without differences, or one whose adjusted products all cost nothing, posts no entry
    // and answers entry_id as null.
    if (shortage > 0 || surplus > 0) {
      ledger::EntryDraft e;
      e.company_id = company_id;
      e.entry_date = at.substr(0, 10);
      e.description = "جرد " + (*w)["name"].get<std::string>();
      e.source_type = "inventory_adjustment";
      e.source_id = *id;
      e.source_ref = "CNT-" + id->substr(0, 8);
      e.created_by = who.user_id;
      // Shortage and surplus each get their own balanced pair and are not netted. Short by 3
      // dinars and over by 1 posts four lines, while the value stored with the count is -2.
      if (shortage > 0) {
        e.lines.push_back(ledger::debit_code(ledger::codes::kStockDifferences, shortage).with_description("عجز جرد"));
        e.lines.push_back(ledger::credit_code(ledger::codes::kInventory, shortage).with_description("عجز جرد"));
      }
      if (surplus > 0) {
        e.lines.push_back(ledger::debit_code(ledger::codes::kInventory, surplus).with_description("زيادة جرد"));
        e.lines.push_back(ledger::credit_code(ledger::codes::kStockDifferences, surplus).with_description("زيادة جرد"));
      }
      auto posted = ledger::post_entry(*s.db, e);
      // A refusal by the ledger also takes back the stock changes above, so stock and accounts
      // cannot drift apart.
      if (!posted) return fail(ledger_problem(posted.error()));
      entry_id = posted->id;
    }
    s.db->run("UPDATE stock_counts SET adjusted_lines = ?, value_fils = ?, entry_id = ? WHERE id = ?",
              {std::int64_t{adjusted}, surplus - shortage, db_opt(entry_id), *id});
    return created(Json{{"id", *id}, {"warehouse_id", warehouse}, {"adjusted_lines", adjusted},
                        {"value", dinars(surplus - shortage)}, {"entry_id", entry_id ? Json(*entry_id) : Json(nullptr)}});
  });
}

// Moves stock between two warehouses of one company. The company's total and the value of its
// stock stay the same, so neither products.stock_qty nor the ledger is touched.
Result post_stock_transfer(Services& s, const std::string& company_id, const InventoryActor& who, const Json& body) {
  BodyReader r(body);
  auto id = r.text("id", true, 36);
  auto from = r.text("from_warehouse_id", true, 36);
  auto to = r.text("to_warehouse_id", true, 36);
  const std::string notes = notes_of(r);
  auto lines = read_lines(r, body, "quantity", false);
  if (id && !is_uuid(*id)) r.error("id", kInvalidAr);
  if (from && to && *from == *to) r.error("to_warehouse_id", "اختر مستودعاً مختلفاً");
  // Tests the quantity after rounding, so 0.0004, which read_lines has turned into 0, is refused
  // as well.
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i].quantity <= 0) r.error("lines[" + std::to_string(i) + "].quantity", "أدخل الكميات");
  if (auto bad = r.finish()) return fail(*bad);
  default_warehouse(s, company_id);
  const bool negative_ok = tax_settings_of(s, company_id).value("allow_negative_stock", false);
  return idempotent(s, "stock_transfers:" + company_id, *id, body, [&]() -> Result {
    if (s.db->row("SELECT 1 FROM stock_transfers WHERE id = ?", {*id})) return fail(id_in_use());
    auto a = warehouse_row(s, company_id, *from);
    auto b = warehouse_row(s, company_id, *to);
    if (!a || (*a)["is_active"] != 1) return fail(unprocessable("warehouse_not_found", "المستودع غير موجود", "from_warehouse_id"));
    if (!b || (*b)["is_active"] != 1) return fail(unprocessable("warehouse_not_found", "المستودع غير موجود", "to_warehouse_id"));
    const std::string at = iso_now();
    s.db->run("INSERT INTO stock_transfers (id, company_id, from_warehouse_id, to_warehouse_id, notes, created_by, created_at) "
              "VALUES (?, ?, ?, ?, ?, ?, ?)",
              {*id, company_id, *from, *to, notes, who.user_id, at});
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const auto& l = lines[i];
      const std::string path = "lines[" + std::to_string(i) + "]";
      auto p = product_of(s, company_id, l.product_id);
      if (!p) return fail(unprocessable("product_not_found", "المنتج غير موجود", path + ".product_id"));
      if (!p->tracked || p->service) return fail(unprocessable("not_tracked", "المنتج «" + p->name + "» لا يُتتبَّع مخزونه", path + ".product_id"));
      // Read inside the transaction, right before the move, so the check sees the stock as this
      // transfer finds it.
      const double available = warehouse_quantity(s, company_id, *from, p->id);
      // Half of the smallest step of 0.001 is tolerated, so a rounding residue cannot block moving
      // out everything: with 2.5 available, 2.5 passes and 2.501 does not.
      if (!negative_ok && l.quantity > available + 0.0005)
        return fail(unprocessable("insufficient_stock", "الكمية من «" + p->name + "» أكبر من المتوفر في المستودع المصدر", path + ".quantity"));
      s.db->run("INSERT INTO stock_transfer_lines (transfer_id, product_id, quantity) VALUES (?, ?, ?)", {*id, p->id, l.quantity});
      // The default side writes no row, since its share follows from the others. With a total of
      // 10 and 4 in the target, sending 2 from the default raises the target's row to 6 and leaves
      // the default with 4.
      move_row(s, company_id, *from, (*a)["is_default"] == 1, p->id, -l.quantity);
      move_row(s, company_id, *to, (*b)["is_default"] == 1, p->id, l.quantity);
      // The pair adds up to zero and shares the transfer's id as its source, one movement for each
      // warehouse.
      record_movement(s, company_id, p->id, *from, -l.quantity, "transfer", *id, at);
      record_movement(s, company_id, p->id, *to, l.quantity, "transfer", *id, at);
    }
    return created(Json{{"id", *id}, {"from_warehouse_id", *from}, {"to_warehouse_id", *to}, {"lines", lines.size()}});
  });
}

// Newest first by the company's own movement number, which also orders movements written at the
// same instant. `limit` goes to the query as given, so its bounds are the caller's to set.
Result list_stock_movements(Services& s, const std::string& company_id, int limit) {
  Json rows = Json::array();
  for (const Json& r : s.db->rows(
           "SELECT m.seq, m.product_id, m.warehouse_id, m.quantity, m.kind, m.source_id, m.created_at, p.name, p.name_ar, p.code, "
           "w.name AS warehouse_name FROM stock_movements m JOIN products p ON p.id = m.product_id "
           "JOIN warehouses w ON w.id = m.warehouse_id WHERE m.company_id = ? ORDER BY m.seq DESC LIMIT ?",
           {company_id, std::int64_t{limit}}))
    rows.push_back(Json{{"product_id", r["product_id"]}, {"product_name", r["name"]}, {"product_name_ar", r["name_ar"]},
                        {"product_code", r["code"]}, {"warehouse_id", r["warehouse_id"]}, {"warehouse_name", r["warehouse_name"]},
                        {"quantity", r["quantity"]}, {"kind", r["kind"]}, {"source_id", r["source_id"]}, {"created_at", r["created_at"]}});
  return ok(Json{{"data", rows}});
}

// Works on the list from warehouse_stock_levels, so it covers the same products and passes on the
// 404 for an unknown warehouse. Values become whole fils before they are added, which makes the
// total equal the sum of the rows shown. A negative quantity has a negative value and lowers the
// total.
Result inventory_valuation(Services& s, const std::string& company_id, const std::optional<std::string>& warehouse_id) {
  auto levels = warehouse_stock_levels(s, company_id, warehouse_id);
  if (!levels) return levels;
  Json rows = Json::array();
  std::int64_t total = 0;
  for (const Json& l : levels->body["data"]) {
    auto p = s.db->row("SELECT cost_price FROM products WHERE id = ?", {l["product_id"].get<std::string>()});
    const double cost = p ? (*p)["cost_price"].get<double>() : 0;
    const std::int64_t value = fils(l["quantity"].get<double>() * cost);
    total += value;
    rows.push_back(Json{{"product", {{"id", l["product_id"]}, {"name", l["product_name"]}, {"name_ar", l["product_name_ar"]},
                                     {"code", l["product_code"]}, {"cost", cost}}},
                        {"quantity", l["quantity"]}, {"value", dinars(value)}});
  }
  return ok(Json{{"rows", rows}, {"total_value", dinars(total)}});
}

// ---------------------------------------------------------------------------
// Products

namespace {

// An empty optional means the field was not sent: create_product then uses a default, and
// update_product leaves the column alone.
struct ProductIn {
  std::optional<std::string> name, name_ar, code, barcode, category, unit, type;
  std::optional<double> price, price_gross, tax_rate, cost_price, stock_qty;
  std::optional<bool> track_stock, is_active;
  // Sets an explicit null apart from an absent field, because on update null clears the gross
  // price while absence keeps it.
  bool price_gross_null = false;
};

// Serves both create and update; `create` makes name and price required. Faults are collected in
// `r`, so the result counts only after the caller's finish() has passed.
ProductIn read_product_body(BodyReader& r, const Json& body, bool create) {
  ProductIn p;
  p.name = r.text("name", create, 200);
  p.name_ar = r.text("name_ar", false, 200);
  p.code = r.text("code", false, 60);
  p.barcode = r.text("barcode", false, 60);
  p.category = r.text("category", false, 120);
  p.unit = r.text("unit", false, 30);
  p.type = r.text("type", false, 20);
  p.price = r.number("price", create);
  if (body.contains("price_gross") && body["price_gross"].is_null()) {
    r.ignore("price_gross");
    p.price_gross_null = true;
  } else p.price_gross = r.number("price_gross", false);
  p.tax_rate = r.number("tax_rate", false);
  p.cost_price = r.number("cost_price", false);
  // Opening stock is read at creation only. Later changes have to come through documents and
  // counts, which leave a movement behind.
  p.stock_qty = create ? r.number("stock_qty", false) : std::nullopt;
  p.track_stock = r.boolean("track_stock", false);
  p.is_active = r.boolean("is_active", false);
  // Checked whole by check_service_choices.
  r.ignore("service_periods");
  r.ignore("options");
  if (p.name && p.name->find_first_not_of(" \t") == std::string::npos) r.error("name", kRequiredAr);
  if (p.type && *p.type != "product" && *p.type != "service") r.error("type", kInvalidAr);
  for (auto [key, v] : {std::pair{"price", p.price}, {"price_gross", p.price_gross}, {"cost_price", p.cost_price}})
    if (v && (!std::isfinite(*v) || *v < 0 || *v > 1e9)) r.error(key, kInvalidAr);
  if (p.tax_rate && (*p.tax_rate < 0 || *p.tax_rate > 100)) r.error("tax_rate", kInvalidAr);
  if (p.stock_qty && (!std::isfinite(*p.stock_qty) || std::fabs(*p.stock_qty) > 1e12)) r.error("stock_qty", kInvalidAr);
  // Blanks around a scanned or typed code are cut off, so " 123 " is stored and compared as 123. A
  // code of blanks alone becomes empty, which on update removes the barcode.
  if (p.barcode) {
    const auto first = p.barcode->find_first_not_of(" \t");
    p.barcode = first == std::string::npos ? "" : p.barcode->substr(first, p.barcode->find_last_not_of(" \t") - first + 1);
  }
  return p;
}

// An empty barcode is never taken, so many products can go without one. `except_id` leaves out the
// product being saved, which could otherwise not be sent back with its own barcode.
std::optional<Problem> barcode_taken(Services& s, const std::string& company_id, const std::string& barcode,
                                     const std::string& except_id) {
  if (barcode.empty()) return std::nullopt;
  if (s.db->row("SELECT 1 FROM products WHERE company_id = ? AND barcode = ? AND id <> ?", {company_id, barcode, except_id}))
    return unprocessable("barcode_taken", "الباركود مستخدم لمنتج آخر", "barcode");
  return std::nullopt;
}

// Selects by id alone and uses the row without testing it, so callers first make sure that the
// product exists and belongs to the company.
Json product_answer(Services& s, const std::string& id) {
  auto row = s.db->row(std::string("SELECT ") + kProductColumns + ", cost_price, type, is_active, company_id FROM products WHERE id = ?", {id});
  Json out = product_json(*row);
  out["cost_price"] = (*row)["cost_price"];
  out["unit"] = (*row)["unit"];
  out["type"] = (*row)["type"];
  out["is_active"] = (*row)["is_active"] == 1;
  out.erase("company_id");
  // attach_service_choices works on a list, so the one product is wrapped in an array and taken
  // out again.
  Json one = Json::array({out});
  attach_service_choices(s, (*row)["company_id"].get<std::string>(), one);
  return one[0];
}

}  // namespace

Result read_product(Services& s, const std::string& company_id, const std::string& id) {
  if (!s.db->row("SELECT 1 FROM products WHERE company_id = ? AND id = ?", {company_id, id})) return fail(not_found());
  return ok(product_answer(s, id));
}

Result create_product(Services& s, const std::string& company_id, const InventoryActor&, const Json& body) {
  BodyReader r(body);
  auto id = r.text("id", true, 36);
  if (id && !is_uuid(*id)) r.error("id", kInvalidAr);
  ProductIn p = read_product_body(r, body, true);
  if (auto bad = r.finish()) return fail(*bad);
  if (auto bad = check_service_choices(body)) return fail(*bad);
  return idempotent(s, "products:" + company_id, *id, body, [&]() -> Result {
    if (s.db->row("SELECT 1 FROM products WHERE id = ?", {*id})) return fail(id_in_use());
    if (auto bad = barcode_taken(s, company_id, p.barcode.value_or(""), *id)) return fail(*bad);
    // A service is not tracked whatever track_stock says; a product is tracked unless the body
    // says otherwise.
    const bool service = p.type.value_or("product") == "service";
    const bool tracked = !service && p.track_stock.value_or(true);
    // An untracked item starts at 0 even when stock_qty was sent. No warehouse row is written, so
    // opening stock belongs to the default warehouse by the subtraction rule. A missing tax rate
    // becomes 16.
    s.db->run("INSERT INTO products (id, company_id, name, name_ar, code, barcode, category, price, price_gross, tax_rate, "
              "track_stock, stock_qty, created_at, cost_price, unit, type, is_active) "
              "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
              {*id, company_id, *p.name, p.name_ar.value_or(""), p.code.value_or(""), p.barcode.value_or(""),
               p.category.value_or(""), round3(*p.price), p.price_gross ? DbValue(round3(*p.price_gross)) : DbValue(nullptr),
               p.tax_rate.value_or(16), db_bool(tracked), tracked ? q3(p.stock_qty.value_or(0)) : 0.0, iso_now(),
               p.cost_price.value_or(0), p.unit.value_or(""), std::string(service ? "service" : "product"),
               db_bool(p.is_active.value_or(true))});
    replace_service_choices(s, company_id, *id, body);
    return created(product_answer(s, *id));
  });
}

Result update_product(Services& s, const std::string& company_id, const InventoryActor&, const std::string& id, const Json& body) {
  BodyReader r(body);
  ProductIn p = read_product_body(r, body, false);
  if (auto bad = r.finish()) return fail(*bad);
  if (auto bad = check_service_choices(body)) return fail(*bad);
  return s.db->transaction([&]() -> Result {
    // The updates below select by id alone, so this company check protects them all and has to
    // stay in front.
    if (!s.db->row("SELECT 1 FROM products WHERE company_id = ? AND id = ?", {company_id, id})) return fail(not_found());
    if (p.barcode)
      if (auto bad = barcode_taken(s, company_id, *p.barcode, id)) return fail(*bad);
    // `col` is joined into the SQL text, so it must be a literal column name; the value itself
    // goes in as a parameter.
    auto set_text = [&](const char* col, const std::optional<std::string>& v) {
      if (v) s.db->run(std::string("UPDATE products SET ") + col + " = ? WHERE id = ?", {*v, id});
    };
    auto set_num = [&](const char* col, const std::optional<double>& v) {
      if (v) s.db->run(std::string("UPDATE products SET ") + col + " = ? WHERE id = ?", {*v, id});
    };
    set_text("name", p.name);
    set_text("name_ar", p.name_ar);
    set_text("code", p.code);
    set_text("barcode", p.barcode);
    set_text("category", p.category);
    set_text("unit", p.unit);
    set_text("type", p.type);
    set_num("price", p.price ? std::optional(round3(*p.price)) : std::nullopt);
    set_num("price_gross", p.price_gross ? std::optional(round3(*p.price_gross)) : std::nullopt);
    if (p.price_gross_null) s.db->run("UPDATE products SET price_gross = NULL WHERE id = ?", {id});
    set_num("tax_rate", p.tax_rate);
    set_num("cost_price", p.cost_price);
    if (p.track_stock) s.db->run("UPDATE products SET track_stock = ? WHERE id = ?", {db_bool(*p.track_stock), id});
    if (p.is_active) s.db->run("UPDATE products SET is_active = ? WHERE id = ?", {db_bool(*p.is_active), id});
    // Runs after type and track_stock are written, so that it sees the final type: a product
    // turned into a service loses tracking even if the same body asked for it. Turning it back
    // into a product does not switch tracking on again.
    s.db->run("UPDATE products SET track_stock = 0 WHERE id = ? AND type = 'service'", {id});
    replace_service_choices(s, company_id, id, body);
    return ok(product_answer(s, id));
  });
}

// Gives a product a 13-digit barcode from a counter kept per company: 20, the number padded to ten
// digits, and the check digit. Number 1 becomes 200000000001, whose check digit is 5, so the
// barcode is 2000000000015.
Result make_product_barcode(Services& s, const std::string& company_id, const InventoryActor&, const std::string& id) {
  return s.db->transaction([&]() -> Result {
    auto row = s.db->row("SELECT barcode FROM products WHERE company_id = ? AND id = ?", {company_id, id});
    if (!row) return fail(not_found());
    // A product that has one already keeps it: a repeated press answers the same code.
    if (!text_of(*row, "barcode").empty()) return ok(product_answer(s, id));
    for (int attempt = 0; attempt < 1000; ++attempt) {
      // Starts the company's counter at 1 or raises it by 1. Reading it back in the same
      // transaction keeps two requests from getting the same number.
      s.db->run("INSERT INTO product_barcode_counters (company_id, last_number) VALUES (?, 1) "
                "ON CONFLICT (company_id) DO UPDATE SET last_number = last_number + 1",
                {company_id});
      const std::int64_t n =
          s.db->scalar_int("SELECT last_number FROM product_barcode_counters WHERE company_id = ?", {company_id}).value();
      std::string digits = std::to_string(n);
      digits = "20" + std::string(10 - std::min<std::size_t>(10, digits.size()), '0') + digits;
      digits += static_cast<char>('0' + ean_check_digit(digits));
      // The code may already have been entered by hand on another product; the next round then
      // tries the following number.
      if (s.db->row("SELECT 1 FROM products WHERE company_id = ? AND barcode = ?", {company_id, digits})) continue;
      s.db->run("UPDATE products SET barcode = ? WHERE id = ?", {digits, id});
      return ok(product_answer(s, id));
    }
    // Reached only when 1000 numbers in a row were already in use.
    return fail(internal_error());
  });
}

}  // namespace kestrim::server

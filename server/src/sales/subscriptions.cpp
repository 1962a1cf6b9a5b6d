/*
 * Keeps the periods and options a service product is sold with, and the subscriptions customers
 * hold to such services. For the choices, check_service_choices has to pass before
 * replace_service_choices, which reads the body without testing it again; attach_service_choices
 * adds the stored ones to product lists. Subscriptions come from the lines of a sales invoice,
 * starting inactive, or directly for a customer, starting active. Both ways take the end date from
 * add_months, unless the direct one is sent its own, and write to service_subscriptions in a
 * transaction after the body and the permission have been checked.
 */
#include "sales/subscriptions.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <set>

#include "core/clock.h"
#include "core/crypto.h"
#include "core/money.h"
#include "core/text.h"
#include "http/body.h"
#include "http/http_app.h"
#include "http/list_query.h"
#include "ledger/posting.h"

namespace kestrim::server {

namespace {

// Builds a problem with a single field error and repeats its message as the Arabic detail, so a
// client that shows only the detail still names the cause.
Problem field_problem(const std::string& path, const std::string& message) {
  Problem p = invalid_body(Json::array());
  p.field(path, message);
  p.detail_ar = message;
  return p;
}

bool three_decimals(double v) {
  const double scaled = std::fabs(v) * 1000.0;
  return std::fabs(scaled - std::round(scaled)) <= 1e-6 * std::max(1.0, scaled);
}

// A missing key, null, another type and a text of blanks all give an empty text, so callers test
// required names with empty() alone.
std::string text_of(const Json& j, const char* key) {
  return j.contains(key) && j[key].is_string() ? trim(j[key].get<std::string>()) : "";
}

// Keeps a valid id sent by the client, in canonical form, so saving a list that was read earlier
// preserves its ids. A missing or malformed id is not an error: the entry gets a new one.
std::string id_or_new(const Json& j) {
  const std::string id = text_of(j, "id");
  return is_uuid(id) ? canonical_id(id) : uuid_v4();
}

}  // namespace

// Counts in whole months since year 0, then cuts the day to the length of the month reached.
// 2024-01-31 plus 1 gives 2024 * 12 + 0 + 1 = 24289, which is year 2024, month 2, and day 31
// becomes 29. The lost days do not return: one more month gives 2024-03-29. The date must already
// be yyyy-mm-dd, as substr and stoi throw on text that is too short or has no digits.
std::string add_months(const std::string& date, int months) {
  int y = std::stoi(date.substr(0, 4)), m = std::stoi(date.substr(5, 2)), d = std::stoi(date.substr(8, 2));
  const int total = y * 12 + (m - 1) + months;
  y = total / 12;
  m = total % 12 + 1;
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Century years are leap only when divisible by 400: February has 29 days in 2000 and 28 in
  // 2100.
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  d = std::min(d, kDays[m - 1] + (m == 2 && leap ? 1 : 0));
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
  return buf;
}

// Reads the choices of the whole company with two queries and groups them by product, instead of
// asking once per product. Periods that were stopped are left out. A product without choices gets
// no service_periods or options key at all, not an empty list.
void attach_service_choices(Services& s, const std::string& company_id, Json& products) {
  if (!products.is_array() || products.empty()) return;
  std::map<std::string, Json> periods, options;
  for (const Json& r : s.db->rows("SELECT id, product_id, name, duration_months, price FROM product_service_periods "
                                  "WHERE company_id = ? AND is_active = 1 ORDER BY product_id, position",
                                  {company_id})) {
    Json& list = periods[r["product_id"].get<std::string>()];
    if (list.is_null()) list = Json::array();
    list.push_back(Json{{"id", r["id"]}, {"name", r["name"]}, {"duration_months", r["duration_months"]}, {"price", r["price"]}});
  }
  for (const Json& r : s.db->rows("SELECT o.id, o.product_id, o.name, v.id AS value_id, v.value, v.price_adjustment "
                                  "FROM product_options o LEFT JOIN product_option_values v ON v.option_id = o.id "
                                  "WHERE o.company_id = ? ORDER BY o.product_id, o.position, v.position",
                                  {company_id})) {
    Json& list = options[r["product_id"].get<std::string>()];
    if (list.is_null()) list = Json::array();
    // Rows of one option arrive next to each other because of the ORDER BY, so comparing with the
    // last entry is enough to see where a new option begins.
    if (list.empty() || list.back()["id"] != r["id"])
      list.push_back(Json{{"id", r["id"]}, {"name", r["name"]}, {"values", Json::array()}});
    // The LEFT JOIN gives an option without values one row with a null value_id; the option then
    // stays in the list with empty values.
    if (r["value_id"].is_string())
      list.back()["values"].push_back(Json{{"id", r["value_id"]}, {"value", r["value"]}, {"price_adjustment", r["price_adjustment"]}});
  }
  if (periods.empty() && options.empty()) return;
  for (Json& p : products) {
    if (!p.is_object() || !p.contains("id") || !p["id"].is_string()) continue;
    const std::string id = p["id"];
    if (auto it = periods.find(id); it != periods.end()) p["service_periods"] = it->second;
    if (auto it = options.find(id); it != options.end()) p["options"] = it->second;
  }
}

// Returns the first fault found, or none when replace_service_choices may run. A member that is
// absent is not checked, as it will not be replaced either. Paths name the exact entry, for
// example options[0].values[2].value.
std::optional<Problem> check_service_choices(const Json& body) {
  if (body.contains("service_periods")) {
    const Json& list = body["service_periods"];
    if (!list.is_array()) return field_problem("service_periods", kInvalidAr);
    for (std::size_t i = 0; i < list.size(); ++i) {
      const std::string path = "service_periods[" + std::to_string(i) + "]";
      const Json& p = list[i];
      if (!p.is_object() || text_of(p, "name").empty()) return field_problem(path + ".name", "اكتب اسم الفترة");
      // The null default makes a missing duration fail the integer test below. 0 months is allowed
      // and leads to a subscription that ends on the day it starts.
      const Json months = p.value("duration_months", Json(nullptr));
      if (!months.is_number_integer() || months.get<std::int64_t>() < 0 || months.get<std::int64_t>() > 120)
        return field_problem(path + ".duration_months", "عدد الأشهر بين 0 و120");
      const Json price = p.value("price", Json(nullptr));
      if (!price.is_number() || price.get<double>() < 0 || price.get<double>() > 1e9 || !three_decimals(price.get<double>()))
        return field_problem(path + ".price", "السعر بثلاث منازل عشرية على الأكثر");
    }
  }
  if (body.contains("options")) {
    const Json& list = body["options"];
    if (!list.is_array()) return field_problem("options", kInvalidAr);
    for (std::size_t i = 0; i < list.size(); ++i) {
      const std::string path = "options[" + std::to_string(i) + "]";
      const Json& o = list[i];
      if (!o.is_object() || text_of(o, "name").empty()) return field_problem(path + ".name", "اكتب اسم الخيار");
      if (!o.contains("values") || !o["values"].is_array()) return field_problem(path + ".values", kInvalidAr);
      for (std::size_t k = 0; k < o["values"].size(); ++k) {
        const Json& v = o["values"][k];
        const std::string vpath = path + ".values[" + std::to_string(k) + "]";
        if (!v.is_object() || text_of(v, "value").empty()) return field_problem(vpath + ".value", "اكتب القيمة");
        // Unlike a period's price, an adjustment may be negative, and a missing one counts as 0.
        // An explicit null is refused, because the default only stands in for an absent key.
        const Json adj = v.value("price_adjustment", Json(0));
        if (!adj.is_number() || std::fabs(adj.get<double>()) > 1e9 || !three_decimals(adj.get<double>()))
          return field_problem(vpath + ".price_adjustment", "السعر بثلاث منازل عشرية على الأكثر");
      }
    }
  }
  return std::nullopt;
}

// Each list that is sent replaces the stored one as a whole; a list that is absent stays
// untouched. The body must have passed check_service_choices, since durations and prices are read
// here without a test. No transaction is opened here, so the statements succeed or fail together
// only if the caller holds one.
void replace_service_choices(Services& s, const std::string& company_id, const std::string& product_id, const Json& body) {
  if (body.contains("service_periods")) {
    // Periods keep their ids (subscriptions name them): those left out are stopped, not deleted.
    std::set<std::string> kept;
    const Json& list = body["service_periods"];
    for (std::size_t i = 0; i < list.size(); ++i) {
      const Json& p = list[i];
      const std::string id = id_or_new(p);
      kept.insert(id);
      // The WHERE of the upsert limits the update to rows of this product: an id that already
      // belongs to another product's period leaves that period unchanged.
      s.db->run("INSERT INTO product_service_periods (id, company_id, product_id, position, name, duration_months, price, is_active) "
                "VALUES (?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (id) DO UPDATE SET position = excluded.position, "
                "name = excluded.name, duration_months = excluded.duration_months, price = excluded.price, "
                "is_active = excluded.is_active WHERE product_service_periods.product_id = excluded.product_id",
                {id, company_id, product_id, std::int64_t(i), text_of(p, "name"), p["duration_months"].get<std::int64_t>(),
                 round3(p["price"].get<double>()), db_bool(p.value("is_active", true))});
    }
    // With A, B and C stored and only A and C sent, B is set inactive and attach_service_choices
    // no longer shows it. An empty list stops every period of the product.
    for (const Json& r : s.db->rows("SELECT id FROM product_service_periods WHERE company_id = ? AND product_id = ?",
                                    {company_id, product_id}))
      if (!kept.contains(r["id"].get<std::string>()))
        s.db->run("UPDATE product_service_periods SET is_active = 0 WHERE id = ?", {r["id"].get<std::string>()});
  }
  if (body.contains("options")) {
    // The values go first, because the subquery finds them through the option rows that the next
    // statement deletes.
    s.db->run("DELETE FROM product_option_values WHERE option_id IN (SELECT id FROM product_options WHERE company_id = ? "
              "AND product_id = ?)",
              {company_id, product_id});
    s.db->run("DELETE FROM product_options WHERE company_id = ? AND product_id = ?", {company_id, product_id});
    const Json& list = body["options"];
    for (std::size_t i = 0; i < list.size(); ++i) {
      // Options are deleted and inserted anew, yet an id sent by the client is used again, so an
      // edited option keeps its identity. The place in the list becomes the position.
      const std::string oid = id_or_new(list[i]);
      s.db->run("INSERT INTO product_options (id, company_id, product_id, position, name) VALUES (?, ?, ?, ?, ?)",
                {oid, company_id, product_id, std::int64_t(i), text_of(list[i], "name")});
      const Json& values = list[i]["values"];
      for (std::size_t k = 0; k < values.size(); ++k)
        s.db->run("INSERT INTO product_option_values (id, option_id, position, value, price_adjustment) VALUES (?, ?, ?, ?, ?)",
                  {id_or_new(values[k]), oid, std::int64_t(k), text_of(values[k], "value"),
                   round3(values[k].value("price_adjustment", 0.0))});
    }
  }
}

// Turns invoice lines into subscriptions, one per invoice and product. The body is judged before
// the permission, and the invoice is read inside the transaction that writes. The call can be
// repeated: products already subscribed on this invoice are passed over.
Result create_service_subscriptions(Services& s, const std::string& company_id, const SalesActor& who,
                                    const std::string& invoice_id, const Json& body) {
  BodyReader r(body);
  const Json* lines = r.array("lines", true);
  // Any line that does not reach this list has left an error in r, so once finish() passes,
  // wanted[i] is lines[i] and the index can be used again in error paths.
  std::vector<std::pair<std::string, std::string>> wanted;  // product, period
  if (lines) {
    if (lines->size() > 500) r.error("lines", "عدد البنود أكبر من المسموح (500)");
    for (std::size_t i = 0; i < lines->size() && i < 500; ++i) {
      const std::string path = "lines[" + std::to_string(i) + "]";
      const Json& l = (*lines)[i];
      if (!l.is_object()) {
        r.error(path, kInvalidAr);
        continue;
      }
      BodyReader lr(l, path);
      auto product = lr.text("product_id", true, 36);
      auto period = lr.text("period_id", true, 36);
      if (product && !is_uuid(*product)) lr.error(path + ".product_id", kInvalidAr);
      if (period && !is_uuid(*period)) lr.error(path + ".period_id", kInvalidAr);
      // Moves the errors of the line's own reader into the outer one, so faults of several lines
      // are answered together.
      for (auto& e : lr.take_errors()) r.error(e["path"], e["message"]);
      if (product && period) wanted.emplace_back(canonical_id(*product), canonical_id(*period));
    }
  }
  if (auto bad = r.finish()) return fail(*bad);
  if (!has_permission(who.member, sales_perm::kCreate)) return fail(forbidden());
  return s.db->transaction([&]() -> Result {
    auto inv = s.db->row("SELECT id, type, status, issue_date, customer_id FROM invoices WHERE company_id = ? AND id = ?",
                         {company_id, invoice_id});
    if (!inv) return fail(not_found());
    // Only the cancelled status is ruled out here; an invoice in any other status can get
    // subscriptions.
    if ((*inv)["type"] != "standard" || (*inv)["status"] == "cancelled")
      return fail(make_problem(409, "not_subscribable", "Conflict", "الاشتراكات لفواتير البيع غير الملغاة فقط."));
    // Every line is checked before anything is written: all or nothing.
    struct Row {
      std::string product, period;
      int months;
      double price;
    };
    std::vector<Row> rows_in;
    std::set<std::string> seen;
    for (std::size_t i = 0; i < wanted.size(); ++i) {
      const auto& [product, period] = wanted[i];
      if (!seen.insert(product).second) continue;  // the first line of a product wins
      const std::string path = "lines[" + std::to_string(i) + "]";
      if (!s.db->row("SELECT 1 FROM invoice_lines WHERE invoice_id = ? AND product_id = ?", {invoice_id, product}))
        return fail(field_problem(path + ".product_id", "المنتج ليس من بنود الفاتورة"));
      // The product is part of the lookup, so a period of a different service is refused. Duration
      // and price are copied into the subscription, and later changes to the period do not reach
      // it.
      auto p = s.db->row("SELECT duration_months, price FROM product_service_periods WHERE company_id = ? AND id = ? AND product_id = ?",
                         {company_id, period, product});
      if (!p) return fail(field_problem(path + ".period_id", "الفترة غير موجودة لهذه الخدمة"));
      rows_in.push_back(Row{product, period, static_cast<int>((*p)["duration_months"].get<std::int64_t>()),
                            (*p)["price"].get<double>()});
    }
    const std::string start = (*inv)["issue_date"];
    // An invoice may have no customer record; the subscription then stores NULL and is shown
    // without a customer.
    const DbValue customer = (*inv)["customer_id"].is_string() ? DbValue((*inv)["customer_id"].get<std::string>()) : DbValue(nullptr);
    // The end date follows from the invoice's issue date: 2025-01-31 with a period of 1 month ends
    // on 2025-02-28. On a conflict the earlier row stays as it is, with its old period and price.
    for (const auto& row : rows_in)
      s.db->run("INSERT INTO service_subscriptions (id, company_id, invoice_id, product_id, period_id, customer_id, status, "
                "duration_months, price, start_date, end_date, created_at) VALUES (?, ?, ?, ?, ?, ?, 'inactive', ?, ?, ?, ?, ?) "
                "ON CONFLICT (invoice_id, product_id) DO NOTHING",
                {uuid_v4(), company_id, invoice_id, row.product, row.period, customer, std::int64_t(row.months), row.price,
                 start, add_months(start, row.months), iso_now()});
    // Read back by invoice instead of built from rows_in, so the answer also holds subscriptions
    // made by earlier calls.
    Json rows = Json::array();
    for (const Json& row : s.db->rows("SELECT id, product_id, period_id, customer_id, start_date, end_date FROM service_subscriptions "
                                      "WHERE invoice_id = ? ORDER BY created_at, product_id",
                                      {invoice_id}))
      rows.push_back(row);
    return created(Json{{"data", rows}});
  });
}

namespace {

// Shared start of the reading queries; callers append their WHERE, which is why the text ends in a
// space. Customers are joined with LEFT JOIN so that subscriptions without one are still found.
constexpr const char* kSubscriptionColumns =
    "SELECT s.id, s.customer_id, c.name AS customer_name, s.product_id, p.name, p.name_ar, s.status, s.billing_cycle, "
    "s.duration_months, s.price, s.notes, s.start_date, s.end_date, s.invoice_id "
    "FROM service_subscriptions s JOIN products p ON p.id = s.product_id "
    "LEFT JOIN customers c ON c.id = s.customer_id AND c.company_id = s.company_id ";

// The Arabic product name is preferred, and the other name serves when it is null or empty.
Json subscription_json(const Json& r) {
  const std::string name_ar = r["name_ar"].is_string() ? r["name_ar"].get<std::string>() : "";
  return Json{{"id", r["id"]},
              {"customer", r["customer_id"].is_string() ? Json{{"id", r["customer_id"]}, {"name", r["customer_name"]}} : Json(nullptr)},
              {"product_id", r["product_id"]},
              {"name", name_ar.empty() ? r["name"] : Json(name_ar)},
              {"status", r["status"]},
              {"billing_cycle", r["billing_cycle"]},
              {"duration_months", r["duration_months"]},
              {"price", r["price"]},
              {"notes", r["notes"]},
              {"start_date", r["start_date"]},
              {"end_date", r["end_date"]},
              {"invoice_id", r["invoice_id"]}};
}

// Looks the id up within the company, so another company's subscription reads as absent. The
// writing functions answer with it to show what was stored.
std::optional<Json> read_subscription(Services& s, const std::string& company_id, const std::string& id) {
  auto r = s.db->row(std::string(kSubscriptionColumns) + "WHERE s.company_id = ? AND s.id = ?", {company_id, id});
  if (!r) return std::nullopt;
  return subscription_json(*r);
}

// Gives 0 for an unknown cycle, and create_customer_subscription relies on that to refuse it. A
// cycle added here is accepted there at once.
int cycle_months(const std::string& cycle) {
  if (cycle == "monthly") return 1;
  if (cycle == "quarterly") return 3;
  if (cycle == "yearly") return 12;
  return 0;
}

constexpr const char* kEndBeforeStartAr = "تاريخ الانتهاء قبل تاريخ البدء";

// A date member: absent, or a valid yyyy-mm-dd (else a field error).
std::optional<std::string> date_member(BodyReader& r, const char* name, bool required) {
  auto d = r.text(name, required, 10);
  if (d && !ledger::valid_date(*d)) {
    r.error(name, "تاريخ غير صالح");
    return std::nullopt;
  }
  return d;
}

}  // namespace

// Returns at most 500 rows, earliest end date first, while total counts every match: with 620
// matches, data has 500 entries and total says 620.
Result list_customer_subscriptions(Services& s, const std::string& company_id, const SubscriptionQuery& q) {
  static const std::set<std::string> kStatuses = {"", "active", "inactive", "expired", "cancelled"};
  if (!kStatuses.contains(q.status)) return fail(field_problem("status", kInvalidAr));
  // The limit is inclusive despite the name: 2025-06-30 also finds subscriptions that end on that
  // day.
  if (!q.ends_before.empty() && !ledger::valid_date(q.ends_before)) return fail(field_problem("ends_before", "تاريخ غير صالح"));
  // Empty filters are let through by their own clause: one statement for every view.
  const std::string where =
      "WHERE s.company_id = ?1 AND (?2 = '' OR s.status = ?2) AND (?3 = '' OR s.end_date <= ?3) "
      "AND (?4 = '%%' OR p.name LIKE ?4 ESCAPE '\\' OR p.name_ar LIKE ?4 ESCAPE '\\' OR c.name LIKE ?4 ESCAPE '\\') ";
  // The clause above recognises an empty search by the pattern '%%', so like_pattern and that
  // clause have to change together.
  const std::string pattern = like_pattern(q.q.substr(0, 200));
  Json data = Json::array();
  for (const Json& r : s.db->rows(std::string(kSubscriptionColumns) + where + "ORDER BY s.end_date, s.id LIMIT 500",
                                  {company_id, q.status, q.ends_before, pattern}))
    data.push_back(subscription_json(r));
  // Needs the same joins as the row query, because the shared condition names the aliases p and c.
  const auto total = s.db->scalar_int(
      "SELECT COUNT(*) FROM service_subscriptions s JOIN products p ON p.id = s.product_id "
      "LEFT JOIN customers c ON c.id = s.customer_id AND c.company_id = s.company_id " + where,
      {company_id, q.status, q.ends_before, pattern});
  return ok(Json{{"data", data}, {"total", total.value_or(0)}});
}

// The client chooses the id, which makes a retry harmless: the second call finds the row and
// answers it without inserting. Here the permission is tested before the body is read.
Result create_customer_subscription(Services& s, const std::string& company_id, const SalesActor& who, const Json& body) {
  if (!has_permission(who.member, subscription_perm::kCreate)) return fail(forbidden());
  BodyReader r(body);
  auto id = r.text("id", true, 36);
  if (id && !is_uuid(*id)) r.error("id", kInvalidAr);
  auto customer = r.text("customer_id", true, 36);
  if (customer && !is_uuid(*customer)) r.error("customer_id", kInvalidAr);
  auto product = r.text("product_id", true, 36);
  if (product && !is_uuid(*product)) r.error("product_id", kInvalidAr);
  auto cycle = r.text("billing_cycle", true, 16);
  if (cycle && cycle_months(*cycle) == 0) r.error("billing_cycle", kInvalidAr);
  auto start = date_member(r, "start_date", true);
  auto end = date_member(r, "end_date", false);
  auto price = r.number("price", true);
  if (price && (*price <= 0 || *price > 1e9 || !three_decimals(*price)))
    r.error("price", "السعر أكبر من صفر وبثلاث منازل عشرية على الأكثر");
  auto notes = r.text("notes", false, 1000);
  // Dates in yyyy-mm-dd order correctly as plain text. Ending on the start day is allowed.
  if (start && end && *end < *start) r.error("end_date", kEndBeforeStartAr);
  if (auto bad = r.finish()) return fail(*bad);
  // The required optionals can be dereferenced from here on, as a missing one has already ended
  // the call at finish().
  const std::string sid = canonical_id(*id);
  return s.db->transaction([&]() -> Result {
    // A repeat of the same id answers what the first call stored.
    if (auto again = s.db->row("SELECT company_id FROM service_subscriptions WHERE id = ?", {sid})) {
      // The id was looked up across all companies; one held by another company answers a conflict
      // and shows nothing of that record.
      if ((*again)["company_id"] != company_id) return fail(make_problem(409, "id_taken", "Conflict", kInvalidAr));
      return ok(*read_subscription(s, company_id, sid));
    }
    const std::string cid = canonical_id(*customer), pid = canonical_id(*product);
    if (!s.db->row("SELECT 1 FROM customers WHERE company_id = ? AND id = ?", {company_id, cid}))
      return fail(field_problem("customer_id", "لم نجد هذا العميل"));
    if (!s.db->row("SELECT 1 FROM products WHERE company_id = ? AND id = ?", {company_id, pid}))
      return fail(field_problem("product_id", "لم نجد هذه الخدمة"));
    const int months = cycle_months(*cycle);
    // An end date that was sent wins over the cycle, though duration_months still stores the
    // cycle's length. Without one, quarterly from 2025-11-30 runs until 2026-02-28.
    const std::string until = end ? *end : add_months(*start, months);
    const std::string note = notes ? *notes : "";
    s.db->run("INSERT INTO service_subscriptions (id, company_id, product_id, customer_id, status, billing_cycle, "
              "duration_months, price, notes, start_date, end_date, created_at) VALUES (?, ?, ?, ?, 'active', ?, ?, ?, ?, ?, ?, ?)",
              {sid, company_id, pid, cid, *cycle, std::int64_t(months), round3(*price),
               note.empty() ? DbValue(nullptr) : DbValue(note), *start, until, iso_now()});
    return created(*read_subscription(s, company_id, sid));
  });
}

// Makes one of two kinds of change: the status alone, or the dates and notes. Either the edit or
// the create permission is enough.
Result update_customer_subscription(Services& s, const std::string& company_id, const SalesActor& who,
                                    const std::string& id, const Json& body) {
  if (!has_permission(who.member, subscription_perm::kEdit) && !has_permission(who.member, subscription_perm::kCreate))
    return fail(forbidden());
  BodyReader r(body);
  auto status = r.text("status", false, 16);
  // inactive, the state that subscriptions from invoices start in, cannot be set through here.
  if (status && *status != "active" && *status != "expired" && *status != "cancelled") r.error("status", kInvalidAr);
  auto start = date_member(r, "start_date", false);
  auto end = date_member(r, "end_date", false);
  // notes: a text, or null to clear it.
  const bool notes_sent = body.is_object() && body.contains("notes");
  auto notes = r.text("notes", false, 1000);
  // The status branch below returns before dates and notes are handled, so sending them together
  // is refused instead of dropping them.
  if (status && (start || end || notes_sent)) r.error("status", "غيّر الحالة وحدها");
  if (auto bad = r.finish()) return fail(*bad);
  const std::string sid = canonical_id(id);
  return s.db->transaction([&]() -> Result {
    // This read ties the id to the company; the updates that follow rely on it and filter by id
    // alone.
    auto row = s.db->row("SELECT start_date, end_date FROM service_subscriptions WHERE company_id = ? AND id = ?",
                         {company_id, sid});
    if (!row) return fail(not_found());
    if (status) {
      s.db->run("UPDATE service_subscriptions SET status = ? WHERE id = ?", {*status, sid});
      return ok(*read_subscription(s, company_id, sid));
    }
    // A date that was not sent comes from the stored row, so the order is checked on the resulting
    // pair. With 2025-01-01 to 2025-12-31 stored, sending only the start 2026-02-01 is refused.
    const std::string from = start ? *start : (*row)["start_date"].get<std::string>();
    const std::string until = end ? *end : (*row)["end_date"].get<std::string>();
    if (until < from) return fail(field_problem("end_date", kEndBeforeStartAr));
    const std::string note = notes ? *notes : "";
    s.db->run("UPDATE service_subscriptions SET start_date = ?, end_date = ? WHERE id = ?", {from, until, sid});
    if (notes_sent)
      s.db->run("UPDATE service_subscriptions SET notes = ? WHERE id = ?", {note.empty() ? DbValue(nullptr) : DbValue(note), sid});
    return ok(*read_subscription(s, company_id, sid));
  });
}

}  // namespace kestrim::server

/*
 * Carries a sales quote from draft through sending and the customer's answer to a draft invoice,
 * and serves its reads. read_body checks and prices what the editor sends; the row keeps the lines
 * as JSON and the totals in fils, and quote_json turns a row back into the answer. Expiry is
 * derived from the date by shown_status, and both quote_next_state and the list filter work on
 * that shown status. Edits, actions and conversion raise version, which update_quote compares to
 * catch a stale editor.
 */
#include "sales/quotes.h"

#include <cmath>
#include <cstdio>
#include <map>

#include "core/clock.h"
#include "core/crypto.h"
#include "core/money.h"
#include "http/body.h"
#include "http/http_app.h"
#include "ledger/ledger.h"
#include "sales/pricing.h"

namespace kestrim::server {

namespace {

std::string str(const Json& v) { return v.is_string() ? v.get<std::string>() : std::string(); }
std::int64_t i64(const Json& v) { return v.is_number() ? v.get<std::int64_t>() : 0; }
Problem conflict(const std::string& code, const std::string& detail) { return make_problem(409, code, "Conflict", detail); }
Problem field_problem(const std::string& path, const std::string& message) {
  Problem p = invalid_body(Json::array());
  p.field(path, message);
  p.detail_ar = message;
  return p;
}

// Accepts only ten characters shaped like 2026-03-09. That zero-padded shape is what lets the rest
// of the code order dates by comparing strings. The digits are checked before std::stoi, which
// would throw on other text.
bool date_text(const std::string& d) {
  if (d.size() != 10 || d[4] != '-' || d[7] != '-') return false;
  for (int i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (d[i] < '0' || d[i] > '9') return false;
  const int m = std::stoi(d.substr(5, 2)), day = std::stoi(d.substr(8, 2));
  return m >= 1 && m <= 12 && day >= 1 && day <= 31;
}

// The tolerance absorbs binary rounding: 1.234 × 1000 may miss 1234 by a tiny amount and still
// passes, while 1.2345 gives 1234.5 and fails.
bool three_decimals(double v) { return std::abs(v * 1000 - std::round(v * 1000)) < 1e-6; }

// A missing, malformed, zero or negative discount means no discount rather than an error. Any type
// other than "amount" is taken as a percentage.
std::optional<Discount> discount_of(const Json& d) {
  if (!d.is_object() || !d.contains("type") || !d.contains("value") || !d["value"].is_number()) return std::nullopt;
  const double v = d["value"].get<double>();
  if (!(v > 0)) return std::nullopt;
  return Discount{str(d["type"]) == "amount" ? DiscountKind::Amount : DiscountKind::Percent, v};
}

// A checked body ready to store: lines holds the JSON written to lines_json, and priced the totals
// computed from the same lines. discount_json stays null unless discount is set, so the two
// discount columns are filled or null together.
struct QuoteDraft {
  std::string customer_id, issue_date, expiry_date;
  std::optional<std::string> notes, terms;
  Json lines = Json::array();
  std::optional<Discount> discount;
  Json discount_json = nullptr;
  PricedDocument priced;
};

// Reads and prices a quote body; the messages are the editor's.
std::expected<QuoteDraft, Problem> read_body(const Json& body, bool with_id) {
  // Checks go on after an error is recorded, so one answer can cover several fields. Only create
  // reads an id from the body.
  BodyReader r(body);
  if (with_id) r.text("id", true, 36);
  auto customer = r.text("customer_id", true, 36);
  auto issue = r.text("issue_date", true, 10);
  auto expiry = r.text("expiry_date", true, 10);
  auto notes = r.text("notes", false, 2000);
  auto terms = r.text("terms_conditions", false, 2000);
  const Json* lines = r.array("lines", true);
  const Json* disc = r.object("invoice_discount", false);
  if (with_id && body.contains("id") && body["id"].is_string() && !is_uuid(body["id"].get<std::string>())) r.error("id", kInvalidAr);
  if (!customer) r.error("customer_id", "اختر العميل");
  if (issue && !date_text(*issue)) r.error("issue_date", "التاريخ غير صالح");
  if (expiry && !date_text(*expiry)) r.error("expiry_date", "التاريخ غير صالح");
  if (issue && expiry && *expiry < *issue) r.error("expiry_date", "تاريخ الانتهاء قبل تاريخ العرض");
  QuoteDraft d;
  std::vector<PriceLineIn> in;
  if (lines) {
    if (lines->empty()) r.error("lines", "أضف بنداً واحداً على الأقل");
    for (std::size_t i = 0; i < lines->size() && i < 500; ++i) {
      const Json& l = (*lines)[i];
      const std::string path = "lines[" + std::to_string(i) + "]";
      if (!l.is_object()) {
        r.error(path, kInvalidAr);
        continue;
      }
      const std::string desc = l.contains("description") ? str(l["description"]) : "";
      const bool qn = l.contains("quantity") && l["quantity"].is_number(), pn = l.contains("unit_price") && l["unit_price"].is_number(),
                 tn = l.contains("tax_rate") && l["tax_rate"].is_number();
      if (desc.find_first_not_of(" ") == std::string::npos) r.error(path + ".description", "اكتب وصف البند");
      if (!qn || !(l["quantity"].get<double>() > 0) || !three_decimals(l["quantity"].get<double>()))
        r.error(path + ".quantity", "الكمية يجب أن تكون أكبر من صفر");
      if (!pn || l["unit_price"].get<double>() < 0 || !three_decimals(l["unit_price"].get<double>()))
        r.error(path + ".unit_price", "أدخل السعر");
      if (!tn || l["tax_rate"].get<double>() < 0 || l["tax_rate"].get<double>() > 100) r.error(path + ".tax_rate", kInvalidAr);
      // Only wrong types skip the line; an out-of-range number is still collected, but finish then
      // rejects the whole body.
      if (!qn || !pn || !tn) continue;
      // Copies a fixed set of keys, so others sent by the client are not stored. Missing optional
      // keys become null, which is why convert_quote tests their type before passing them on.
      Json kept{{"description", desc}, {"quantity", l["quantity"]}, {"unit_price", l["unit_price"]}, {"tax_rate", l["tax_rate"]},
                {"product_id", l.contains("product_id") ? l["product_id"] : Json(nullptr)},
                {"discount", l.contains("discount") ? l["discount"] : Json(nullptr)},
                {"unit", l.contains("unit") ? l["unit"] : Json(nullptr)},
                {"tax_category", l.contains("tax_category") ? l["tax_category"] : Json(nullptr)}};
      d.lines.push_back(kept);
      in.push_back(PriceLineIn{l["quantity"].get<double>(), l["unit_price"].get<double>(), l["tax_rate"].get<double>(),
                               l.contains("discount") ? discount_of(l["discount"]) : std::nullopt});
    }
  }
  // Must come before the dereferences below: a missing customer or date is recorded as an error,
  // and returning here keeps empty optionals from being read.
  if (auto bad = r.finish()) return std::unexpected(*bad);
  if (disc) {
    d.discount = discount_of(*disc);
    if (d.discount) d.discount_json = *disc;
  }
  if (auto problem = discount_problem(in, d.discount)) return std::unexpected(field_problem(problem->first, problem->second));
  d.customer_id = *customer;
  d.issue_date = *issue;
  d.expiry_date = *expiry;
  d.notes = notes;
  d.terms = terms;
  d.priced = price_document(in, d.discount);
  return d;
}

// The expiry day itself still counts: a quote expiring 2026-03-10 shows its stored status on the
// 10th and "expired" from the 11th. list_quotes repeats this rule in SQL, so the two must change
// together.
std::string shown_status(const Json& q, const std::string& today) {
  const std::string status = str(q["status"]);
  if ((status == "sent" || status == "draft") && str(q["expiry_date"]) < today) return "expired";
  return status;
}

// Parses with exceptions off, so unreadable lines_json gives an empty list instead of failing the
// read. Totals go out in dinars: 2500 fils become 2.5.
Json quote_json(const Json& q, const std::string& today) {
  const Json lines = Json::parse(str(q["lines_json"]), nullptr, false);
  return Json{{"id", q["id"]},
              {"quote_number", q["quote_number"]},
              {"quote_reference", q["quote_reference"]},
              {"status", shown_status(q, today)},
              {"customer_id", q["customer_id"]},
              {"customer_name", q["customer_name"]},
              {"customer", Json{{"id", q["customer_id"]}, {"name", q["customer_name"]}}},
              {"issue_date", q["issue_date"]},
              {"expiry_date", q["expiry_date"]},
              {"notes", q["notes"]},
              {"terms_conditions", q["terms_conditions"]},
              {"discount_type", q["discount_type"]},
              {"discount_value", q["discount_value"]},
              {"lines", lines.is_array() ? lines : Json::array()},
              {"subtotal", dinars(i64(q["subtotal_fils"]))},
              {"tax_amount", dinars(i64(q["tax_fils"]))},
              {"total", dinars(i64(q["total_fils"]))},
              {"invoice_id", q["invoice_id"]},
              {"version", q["version"]}};
}

// The company condition makes another company's quote look absent. The UPDATE and DELETE
// statements below filter by id alone, so they depend on this lookup having succeeded first.
std::optional<Json> quote_row(Services& s, const std::string& company_id, const std::string& id) {
  return s.db->row("SELECT * FROM quotes WHERE company_id = ? AND id = ?", {company_id, id});
}

// The name found is copied into the quote row, and quote_json answers with that copy.
std::optional<std::string> customer_name(Services& s, const std::string& company_id, const std::string& id) {
  auto c = s.db->row("SELECT name FROM customers WHERE company_id = ? AND id = ?", {company_id, id});
  if (!c) return std::nullopt;
  return str((*c)["name"]);
}

}  // namespace

// Takes the shown status, which is why "expired" appears as a state. The only action on an expired
// quote is reject; reopening it then gives a draft that still shows as expired until its expiry
// date is moved.
std::optional<std::string> quote_next_state(const std::string& shown, const std::string& action) {
  static const std::map<std::pair<std::string, std::string>, std::string> table = {
      {{"draft", "send"}, "sent"},       {{"sent", "accept"}, "accepted"},   {{"sent", "reject"}, "rejected"},
      {{"expired", "reject"}, "rejected"}, {{"rejected", "reopen"}, "draft"}, {{"accepted", "convert"}, "converted"},
  };
  auto it = table.find({shown, action});
  if (it == table.end()) return std::nullopt;
  return it->second;
}

Result create_quote(Services& s, const std::string& company_id, const SalesActor& who, const Json& body) {
  if (!has_permission(who.member, quote_perm::kCreate)) return fail(forbidden());
  auto d = read_body(body, true);
  if (!d) return fail(d.error());
  const std::string id = str(body["id"]);
  // Keys the request on the client's own quote id within the company, so a resend of the same
  // create can be recognised.
  return idempotent(s, "quote_create:" + company_id, id, body, [&]() -> Result {
    return in_transaction(s, [&]() -> Result {
      auto name = customer_name(s, company_id, d->customer_id);
      if (!name) return fail(field_problem("customer_id", "اختر العميل"));
      // Numbers run per company and start at 1. Because the next one is the maximum plus one,
      // deleting the highest-numbered draft frees its number: with quote 7 deleted, the next takes
      // 7 again.
      const std::int64_t number =
          s.db->scalar_int("SELECT COALESCE(MAX(quote_number), 0) + 1 FROM quotes WHERE company_id = ?", {company_id}).value_or(1);
      char ref[32];
      std::snprintf(ref, sizeof ref, "QT-%06lld", static_cast<long long>(number));
      const std::string now = iso_now();
      s.db->run("INSERT INTO quotes (id, company_id, quote_number, quote_reference, status, customer_id, customer_name, issue_date, "
                "expiry_date, notes, terms_conditions, discount_type, discount_value, lines_json, subtotal_fils, tax_fils, total_fils, "
                "created_at, updated_at) VALUES (?, ?, ?, ?, 'draft', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                {id, company_id, number, std::string(ref), d->customer_id, *name, d->issue_date, d->expiry_date, db_opt(d->notes),
                 db_opt(d->terms), d->discount_json.is_object() ? DbValue(str(d->discount_json["type"])) : DbValue(nullptr),
                 d->discount_json.is_object() ? DbValue(d->discount_json["value"].get<double>()) : DbValue(nullptr), d->lines.dump(),
                 d->priced.subtotal, d->priced.tax, d->priced.total, now, now});
      // The row is read again because the INSERT leaves version to the table, and the answer must
      // carry it for later edits.
      return created(quote_json(*quote_row(s, company_id, id), ledger::today()));
    });
  });
}

Result update_quote(Services& s, const std::string& company_id, const SalesActor& who, const std::string& id, const Json& body) {
  if (!has_permission(who.member, quote_perm::kCreate)) return fail(forbidden());
  Json without = body;
  std::optional<std::int64_t> version;
  if (without.contains("version") && without["version"].is_number()) version = without["version"].get<std::int64_t>();
  without.erase("version");
  auto d = read_body(without, false);
  if (!d) return fail(d.error());
  return in_transaction(s, [&]() -> Result {
    auto q = quote_row(s, company_id, id);
    if (!q) return fail(not_found());
    // A converted quote already has its invoice, so its content is frozen; quotes in the other
    // states can be edited.
    if (str((*q)["status"]) == "converted") return fail(conflict("quote_converted", "العرض محوّل إلى فاتورة"));
    // If two windows opened version 3, the first save makes it 4 and the second, still sending 3,
    // is refused. A body without a numeric version skips the comparison.
    if (version && *version != i64((*q)["version"]))
      return fail(conflict("edit_conflict", "عدّل أحدٌ هذا المستند بعد أن فتحته — حدّث الصفحة ثم أعد التعديل."));
    auto name = customer_name(s, company_id, d->customer_id);
    if (!name) return fail(field_problem("customer_id", "اختر العميل"));
    // status is left as it is, so moving the expiry date of a lapsed sent quote forward makes it
    // show as sent again.
    s.db->run("UPDATE quotes SET customer_id = ?, customer_name = ?, issue_date = ?, expiry_date = ?, notes = ?, terms_conditions = ?, "
              "discount_type = ?, discount_value = ?, lines_json = ?, subtotal_fils = ?, tax_fils = ?, total_fils = ?, "
              "version = version + 1, updated_at = ? WHERE id = ?",
              {d->customer_id, *name, d->issue_date, d->expiry_date, db_opt(d->notes), db_opt(d->terms),
               d->discount_json.is_object() ? DbValue(str(d->discount_json["type"])) : DbValue(nullptr),
               d->discount_json.is_object() ? DbValue(d->discount_json["value"].get<double>()) : DbValue(nullptr), d->lines.dump(),
               d->priced.subtotal, d->priced.tax, d->priced.total, iso_now(), id});
    return ok(quote_json(*quote_row(s, company_id, id), ledger::today()));
  });
}

Result quote_action(Services& s, const std::string& company_id, const SalesActor& who, const std::string& id,
                    const std::string& action) {
  if (!has_permission(who.member, quote_perm::kCreate)) return fail(forbidden());
  return in_transaction(s, [&]() -> Result {
    auto q = quote_row(s, company_id, id);
    if (!q) return fail(not_found());
    // Judged on the shown status, so a sent quote past its expiry date cannot be accepted even
    // though its row still says sent.
    auto next = quote_next_state(shown_status(*q, ledger::today()), action);
    // The table allows convert, but that step must also create an invoice, so it is refused here
    // and left to convert_quote.
    if (!next || *next == "converted") return fail(conflict("invalid_quote_state", "لا يُتاح هذا الإجراء للعرض في حالته الحالية — حدّث الصفحة."));
    s.db->run("UPDATE quotes SET status = ?, version = version + 1, updated_at = ? WHERE id = ?", {*next, iso_now(), id});
    return ok(quote_json(*quote_row(s, company_id, id), ledger::today()));
  });
}

Result convert_quote(Services& s, const std::string& company_id, const SalesActor& who, const std::string& id) {
  // Conversion writes an invoice, so it asks for the invoice permission rather than the quote one.
  if (!has_permission(who.member, sales_perm::kCreate)) return fail(forbidden());
  auto q = quote_row(s, company_id, id);
  if (!q) return fail(not_found());
  // Inside the transaction a converted quote answers its invoice, so a repeated press (or two windows) lands on one invoice.
  const std::string invoice_id = str((*q)["invoice_id"]).empty() ? uuid_v4() : str((*q)["invoice_id"]);
  return in_transaction(s, [&]() -> Result {
    // Read again because another request may have converted or changed the quote since the lookup
    // above; the decisions below use this copy.
    auto now = quote_row(s, company_id, id);
    if (str((*now)["status"]) == "converted")
      return ok(Json{{"quote", quote_json(*now, ledger::today())}, {"invoice_id", (*now)["invoice_id"]}});
    if (!quote_next_state(shown_status(*now, ledger::today()), "convert"))
      return fail(conflict("quote_not_accepted", "حوّل العرض بعد أن يقبله العميل"));
    const Json lines = Json::parse(str((*now)["lines_json"]), nullptr, false);
    // The invoice is a draft on credit, dated today rather than on the quote's issue date. It gets
    // the quote's lines and discount, not its stored totals, so create_invoice works out the
    // amounts.
    Json body{{"id", invoice_id}, {"type", "standard"}, {"customer_id", (*now)["customer_id"]}, {"payment_type", "credit"},
              {"invoice_locale", "local"}, {"issue_date", ledger::today()}, {"is_draft", true},
              {"due_date", nullptr}, {"lines", Json::array()}, {"invoice_discount", nullptr}};
    if (str((*now)["discount_type"]) == "percent" || str((*now)["discount_type"]) == "amount")
      body["invoice_discount"] = Json{{"type", (*now)["discount_type"]}, {"value", (*now)["discount_value"]}};
    for (const Json& l : lines) {
      Json line{{"description", l["description"]}, {"quantity", l["quantity"]}, {"unit_price", l["unit_price"]}, {"tax_rate", l["tax_rate"]}};
      if (l.contains("product_id") && l["product_id"].is_string()) line["product_id"] = l["product_id"];
      if (l.contains("discount") && l["discount"].is_object()) line["discount"] = l["discount"];
      if (l.contains("tax_category") && l["tax_category"].is_string()) line["tax_category"] = l["tax_category"];
      body["lines"].push_back(line);
    }
    {
      // 30 days of terms, as a new invoice for a customer without its own.
      const std::int64_t t = now_seconds() + 30 * 86400;
      body["due_date"] = amman_date(t);
    }
    // The quote is marked converted only once the invoice is made; an error returned here leaves
    // it accepted and open to another try.
    auto made = create_invoice(s, company_id, who, body);
    if (!made) return fail(made.error());
    s.db->run("UPDATE quotes SET status = 'converted', invoice_id = ?, version = version + 1, updated_at = ? WHERE id = ?",
              {invoice_id, iso_now(), id});
    return ok(Json{{"quote", quote_json(*quote_row(s, company_id, id), ledger::today())}, {"invoice_id", invoice_id},
                   {"invoice_reference", made->body.value("invoice_reference", Json(nullptr))}});
  });
}

Result read_quote(Services& s, const std::string& company_id, const std::string& id) {
  auto q = quote_row(s, company_id, id);
  if (!q) return fail(not_found());
  return ok(quote_json(*q, ledger::today()));
}

// The same filter text serves the rows, the total and the tab counts, so they agree on what a
// status means. A draft that expired yesterday is listed under expired and not under draft.
Result list_quotes(Services& s, const std::string& company_id, const std::string& status, int page, int page_size) {
  const std::string today = ledger::today();
  // `expired` is shown, not stored: a draft or sent quote past its expiry date.
  const std::string where =
      " FROM quotes WHERE company_id = ?1 AND (?2 = '' OR "
      "(?2 = 'expired' AND status IN ('draft', 'sent') AND expiry_date < ?3) OR "
      "(?2 IN ('draft', 'sent') AND status = ?2 AND expiry_date >= ?3) OR "
      "(?2 NOT IN ('draft', 'sent', 'expired') AND status = ?2))";
  Json rows = Json::array();
  // quote_number settles the order of quotes with the same date, which keeps paging steady. Pages
  // count from 1: page 3 of 20 rows starts at offset 40.
  for (const Json& q : s.db->rows("SELECT *" + where + " ORDER BY issue_date DESC, quote_number DESC LIMIT ?4 OFFSET ?5",
                                  {company_id, status, today, std::int64_t{page_size}, std::int64_t{(page - 1) * page_size}}))
    rows.push_back(quote_json(q, today));
  const std::int64_t total = s.db->scalar_int("SELECT COUNT(*)" + where, {company_id, status, today}).value_or(0);
  Json counts = Json::object();
  counts["all"] = s.db->scalar_int("SELECT COUNT(*) FROM quotes WHERE company_id = ?", {company_id}).value_or(0);
  // These counts ignore the chosen status, so switching tabs does not change them.
  for (const char* st : {"draft", "sent", "accepted", "expired", "converted", "rejected"})
    counts[st] = s.db->scalar_int("SELECT COUNT(*)" + where, {company_id, std::string(st), today}).value_or(0);
  Json out = page_answer(rows, total, PageArgs{page, page_size});
  out["data"] = out["rows"];
  out["tab_counts"] = counts;
  return ok(std::move(out));
}

Result delete_quote(Services& s, const std::string& company_id, const SalesActor& who, const std::string& id) {
  // Either permission is enough, so whoever may create quotes may also delete drafts.
  if (!has_permission(who.member, "quotes.delete") && !has_permission(who.member, quote_perm::kCreate)) return fail(forbidden());
  return in_transaction(s, [&]() -> Result {
    auto q = quote_row(s, company_id, id);
    if (!q) return fail(not_found());
    // Tests the stored status, so an expired draft can still be deleted while an expired sent
    // quote cannot.
    if (str((*q)["status"]) != "draft") return fail(conflict("quote_not_draft", "تُحذف المسودات فقط؛ العرض المرسل يُعلَّم مرفوضاً."));
    s.db->run("DELETE FROM quotes WHERE id = ?", {id});
    return no_content();
  });
}

}  // namespace kestrim::server

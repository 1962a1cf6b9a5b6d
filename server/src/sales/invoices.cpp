/*
 * Turns requests for invoices, debit notes and credit notes into stored documents, journal
 * entries, stock movements and submissions to the national e-invoicing system. A request is read
 * and checked, written as a draft, and on issue gets its number, entry, status and stock movement
 * within one transaction. For a linked company the number is committed first, the document is sent
 * with no transaction open, and an accepted one is posted in a second transaction. Issued amounts
 * are corrected by reversing the entry. The steps share the invoice row, above all its status,
 * version, paid_fils, credited_fils and stock_applied.
 */
#include "sales/invoices.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>

#include "core/clock.h"
#include "core/crypto.h"
#include "core/money.h"
#include "core/text.h"
#include "einvoicing/einvoicing.h"
#include "http/body.h"
#include "http/http_app.h"
#include "inventory/inventory.h"
#include "ledger/ledger.h"
#include "sales/pricing.h"

namespace kestrim::server {

namespace {

// One problem for one form field. The message is set as the general detail too, so a client that
// does not map field paths still shows it.
Problem field_problem(const std::string& path, const std::string& message) {
  Problem p = invalid_body(Json::array());
  p.field(path, message);
  p.detail_ar = message;
  return p;
}

Problem conflict(const std::string& code, const std::string& detail) {
  return make_problem(409, code, "Conflict", detail);
}

// Translates a ledger refusal into an API problem. A locked period is attached to `date_field`,
// which the caller can change when its form has no issue date, as cancel_invoice does with
// "reason".
Problem posting_problem(const ledger::LedgerError& e, const std::string& date_field = "issue_date") {
  if (e.code == ledger::errors::kPeriodLocked) {
    Problem p = make_problem(422, "period_locked", "Period locked", e.message_ar);
    p.field(date_field, e.message_ar);
    if (e.closed_through) p.with("closed_through", *e.closed_through);
    return p;
  }
  std::string code = e.code;
  // The ledger's code goes out in lower case. The unsigned char parameter matters because
  // std::tolower is undefined for negative values.
  std::transform(code.begin(), code.end(), code.begin(), [](unsigned char ch) { return std::tolower(ch); });
  Problem p = make_problem(422, code, "Posting refused", e.message_ar.empty() ? "تعذّر ترحيل القيد" : e.message_ar);
  if (!e.field.empty()) p.field(e.field, p.detail_ar);
  return p;
}

bool one_of(const std::string& v, std::initializer_list<const char*> list) {
  return std::any_of(list.begin(), list.end(), [&](const char* x) { return v == x; });
}

// Accepts exactly YYYY-MM-DD for a day that exists, from the year 1900 on. Other code relies on
// this shape: dates are compared as plain text and year_of takes the first four characters.
bool valid_date(const std::string& d) {
  if (d.size() != 10 || d[4] != '-' || d[7] != '-') return false;
  // The digits are checked before std::stoi runs, so the conversions below cannot throw.
  for (std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u})
    if (d[i] < '0' || d[i] > '9') return false;
  const int y = std::stoi(d.substr(0, 4)), m = std::stoi(d.substr(5, 2)), day = std::stoi(d.substr(8, 2));
  if (y < 1900 || m < 1 || m > 12 || day < 1) return false;
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  // 2024 is divisible by 4 and not by 100, so February gets 28 + 1 and 2024-02-29 passes;
  // 2023-02-29 fails because 29 is more than 28.
  return day <= kDays[m - 1] + (m == 2 && leap ? 1 : 0);
}

// A money or quantity value: a JSON number, or a text of ASCII digits with an
// optional sign and decimal point (what the API accepts as a numeric string).
std::optional<double> numeric(const Json& v) {
  if (v.is_number()) {
    const double d = v.get<double>();
    return std::isfinite(d) ? std::optional(d) : std::nullopt;
  }
  if (!v.is_string()) return std::nullopt;
  const std::string& t = v.get_ref<const std::string&>();
  if (t.empty() || t.size() > 30) return std::nullopt;
  // The accepted text is narrower than what strtod reads: "-5", ".5" and "5." pass, while "+5",
  // "1e3", "0x10" and texts with spaces are refused before strtod sees them.
  std::size_t i = t[0] == '-' ? 1 : 0;
  bool digit = false, dot = false;
  for (; i < t.size(); ++i) {
    if (t[i] >= '0' && t[i] <= '9') digit = true;
    else if (t[i] == '.' && !dot) dot = true;
    else return std::nullopt;
  }
  // A text such as "-" or "." passes the loop without a digit and is refused here.
  if (!digit) return std::nullopt;
  return std::strtod(t.c_str(), nullptr);
}

// Scales to thousandths and looks for a remainder. 1.2345 becomes 1234.5 and leaves 0.5, so it is
// refused. The small tolerance is needed because decimals are not exact in binary: 1.005 times
// 1000 comes out just below 1005 and must still pass.
bool more_than_three_decimals(double v) {
  const double scaled = std::fabs(v) * 1000.0;
  return std::fabs(scaled - std::round(scaled)) > 1e-6 * std::max(1.0, scaled);
}


// Counts characters, not bytes, by skipping UTF-8 continuation bytes, whose top bits are 10. An
// Arabic letter takes two bytes, so a limit on size() would cut Arabic text at half the length.
std::size_t utf8_chars(const std::string& t) {
  return static_cast<std::size_t>(std::count_if(t.begin(), t.end(), [](char ch) { return (ch & 0xC0) != 0x80; }));
}

// The name written into the event log: the full name, the email when that is empty, or an empty
// text when the user row is gone.
std::string user_name_of(Services& s, const std::string& user_id) {
  auto row = s.db->row("SELECT full_name, email FROM users WHERE id = ?", {user_id});
  if (!row) return "";
  const std::string name = (*row)["full_name"];
  return name.empty() ? (*row)["email"].get<std::string>() : name;
}

// --- requests ----------------------------------------------------------------

struct LineReq {
  // The product is optional; a line can be free text. apply_stock moves goods for lines with a
  // product and skips the rest.
  std::optional<std::string> product_id;
  std::string description;
  double quantity = 0, unit_price = 0, tax_rate = 0;
  // Allowed only with a tax rate of 0, where it says why no tax is charged. check_references
  // refuses it next to a positive rate.
  std::optional<std::string> tax_category;
  std::optional<Discount> discount;
  std::optional<std::string> unit;
  // The line of the original invoice that a credit note line gives back. read_lines demands it for
  // notes created on an invoice, and room_of adds up credits through it.
  std::optional<std::string> original_item_id;
};

// A document as requested, before pricing. It serves creation, edits and both kinds of credit
// note, so some members are filled by a single path: `version` by an edit, `restock` by a note on
// an invoice.
struct DocReq {
  std::string id;
  std::string type = "standard";
  std::optional<std::string> customer_id;
  std::string payment_type = "credit";
  std::optional<std::string> cash_account_id;
  std::string locale = "local";
  std::string issue_date;
  std::optional<std::string> due_date;
  std::string notes;
  std::optional<std::string> warehouse_id;
  std::optional<Discount> invoice_discount;
  std::vector<LineReq> lines;
  // False asks for issue at once. The row is inserted as a draft either way, and issuing is a
  // separate step after it.
  bool is_draft = true;
  // The version the client last read. When it is absent, update_invoice skips the check for edits
  // made in the meantime.
  std::optional<std::int64_t> version;
  bool restock = false;
};

// A discount member: {type, value} with an empty value meaning none, or null.
std::optional<Discount> read_discount(const Json* v, const std::string& path, const std::string& label,
                                      BodyReader& r) {
  if (!v || v->is_null()) return std::nullopt;
  if (!v->is_object()) {
    r.error(path, label + "قيمة الخصم غير مفهومة");
    return std::nullopt;
  }
  const Json value = v->value("value", Json(nullptr));
  // An empty or blank value means the discount box was left empty, which is no discount and no
  // error.
  if (value.is_null() || (value.is_string() && trim(value.get<std::string>()).empty())) return std::nullopt;
  auto amount = numeric(value);
  if (!amount) {
    r.error(path, label + "قيمة الخصم ليست رقماً صحيحاً");
    return std::nullopt;
  }
  if (*amount < 0) {
    r.error(path, label + "الخصم لا يكون سالباً");
    return std::nullopt;
  }
  const std::string type = v->value("type", std::string("percent"));
  if (type != "percent" && type != "amount") {
    r.error(path, label + "نوع الخصم يجب أن يكون نسبة أو مبلغاً");
    return std::nullopt;
  }
  // A discount of 0 is dropped after the type check, so a wrong type is still reported even when
  // the value has no effect.
  if (*amount == 0) return std::nullopt;
  return Discount{type == "percent" ? DiscountKind::Percent : DiscountKind::Amount, *amount};
}

// Reads the lines and reports problems under paths such as lines[0].quantity. A faulty line is
// still appended, with 0 in place of unreadable numbers, so that problems of later lines are found
// in the same pass. The caller must therefore call finish() before using `out`.
void read_lines(const Json* lines, BodyReader& r, std::vector<LineReq>& out, bool credit_note) {
  if (!lines) return;
  if (lines->empty()) r.error("lines", "أضف بنداً واحداً على الأقل");
  // Checked before the loop, so an oversized request is refused without reading its lines.
  if (lines->size() > 500) {
    r.error("lines", "عدد البنود أكبر من المسموح (500)");
    return;
  }
  for (std::size_t i = 0; i < lines->size(); ++i) {
    const std::string path = "lines[" + std::to_string(i) + "]";
    const std::string n = std::to_string(i + 1);
    const Json& j = (*lines)[i];
    if (!j.is_object()) {
      r.error(path, kInvalidAr);
      continue;
    }
    BodyReader lr(j, path);
    LineReq line;
    line.product_id = lr.text("product_id", false, 36);
    line.description = trim(lr.text("description", false, 500).value_or(""));
    line.tax_category = lr.text("tax_category", false, 20);
    auto unit = lr.text("unit", false, 200);
    line.original_item_id = lr.text("original_item_id", false, 36);
    // These four are read below through numeric and read_discount, because they may arrive as a
    // number or as text.
    lr.ignore("quantity");
    lr.ignore("unit_price");
    lr.ignore("tax_rate");
    lr.ignore("discount");
    if (line.product_id && !is_uuid(*line.product_id)) lr.error(path + ".product_id", kInvalidAr);
    if (line.description.empty()) lr.error(path + ".description", "اكتب وصف البند");
    const auto q = numeric(j.value("quantity", Json(nullptr)));
    // A value that is present but unreadable gets a different message from one that is missing or
    // null.
    if (!q) lr.error(path + ".quantity", j.contains("quantity") && !j["quantity"].is_null() ? "أدخل أرقاماً فقط — الأحرف غير مقبولة" : "الكمية يجب أن تكون أكبر من صفر");
    else if (*q <= 0) lr.error(path + ".quantity", "الكمية يجب أن تكون أكبر من صفر");
    else if (*q > 1'000'000) lr.error(path + ".quantity", "الحد الأقصى 1,000,000");
    else if (more_than_three_decimals(*q)) lr.error(path + ".quantity", "الكمية بثلاث منازل عشرية على الأكثر");
    const auto u = numeric(j.value("unit_price", Json(nullptr)));
    if (!u) lr.error(path + ".unit_price", j.contains("unit_price") && !j["unit_price"].is_null() ? "أدخل أرقاماً فقط — الأحرف غير مقبولة" : "أدخل السعر");
    else if (*u < 0) lr.error(path + ".unit_price", "لا يمكن إدخال قيمة سالبة");
    else if (*u > 1'000'000'000) lr.error(path + ".unit_price", "الحد الأقصى 1,000,000,000");
    else if (more_than_three_decimals(*u)) lr.error(path + ".unit_price", "السعر بثلاث منازل عشرية على الأكثر");
    // A missing rate counts as 0, but an explicit null is not a number and is refused.
    const auto t = numeric(j.value("tax_rate", Json(0)));
    if (!t || *t < 0 || *t > 100) lr.error(path + ".tax_rate", "نسبة الضريبة بين 0 و100");
    if (line.tax_category && !one_of(*line.tax_category, {"zero_rated", "exempt"}))
      lr.error(path + ".tax_category", kInvalidAr);
    if (unit) {
      const std::string tu = trim(*unit);
      if (utf8_chars(tu) > 30) lr.error(path + ".unit", "الوحدة 30 حرفاً على الأكثر");
      if (!tu.empty()) line.unit = tu;
    }
    if (line.original_item_id && !is_uuid(*line.original_item_id)) lr.error(path + ".original_item_id", kInvalidAr);
    // With this check passed, create_credit_note can dereference original_item_id without testing
    // it again.
    if (credit_note && !line.original_item_id) lr.error(path + ".original_item_id", "البند ليس من الفاتورة الأصلية");
    line.discount = read_discount(j.contains("discount") ? &j["discount"] : nullptr, path + ".discount",
                                  "البند " + n + ": ", lr);
    // The line's own reader collects its errors separately; they are moved to the document's
    // reader so that one finish() reports them together.
    for (auto& e : lr.take_errors()) r.error(e["path"], e["message"]);
    line.quantity = q.value_or(0);
    line.unit_price = u.value_or(0);
    line.tax_rate = t.value_or(0);
    out.push_back(std::move(line));
  }
}

// The members of a create (with `id`, `type`, `is_draft`) or of an update.
std::expected<DocReq, Problem> read_document(const Json& body, bool create) {
  DocReq d;
  BodyReader r(body);
  if (create) {
    auto id = r.text("id", true, 36);
    if (id && !is_uuid(*id)) r.error("id", kInvalidAr);
    d.id = id.value_or("");
    d.type = r.text("type", false, 20).value_or("standard");
    if (!one_of(d.type, {"standard", "debit_note"})) r.error("type", kInvalidAr);
    d.is_draft = r.boolean("is_draft", false).value_or(true);
  } else {
    // An edit takes no id, type or draft flag from the body; update_invoice fills the first two
    // from the stored row.
    if (auto v = r.number("version", false)) d.version = static_cast<std::int64_t>(*v);
  }
  d.customer_id = r.text("customer_id", false, 36);
  if (d.customer_id && !is_uuid(*d.customer_id)) r.error("customer_id", kInvalidAr);
  d.payment_type = r.text("payment_type", false, 10).value_or("credit");
  if (!one_of(d.payment_type, {"credit", "cash", "bank"})) r.error("payment_type", kInvalidAr);
  d.cash_account_id = r.text("cash_account_id", false, 36);
  d.locale = r.text("invoice_locale", false, 10).value_or("local");
  if (!one_of(d.locale, {"local", "export"})) r.error("invoice_locale", kInvalidAr);
  auto issue = r.text("issue_date", true, 10);
  if (issue && !valid_date(*issue)) r.error("issue_date", "تاريخ غير صالح");
  d.issue_date = issue.value_or("");
  d.due_date = r.text("due_date", false, 10);
  if (d.due_date && !valid_date(*d.due_date)) r.error("due_date", "تاريخ غير صالح");
  d.notes = r.text("notes", false, 5000).value_or("");
  d.warehouse_id = r.text("warehouse_id", false, 36);
  d.invoice_discount = read_discount(r.object("invoice_discount", false), "invoice_discount", "خصم الفاتورة: ", r);
  read_lines(r.array("lines", true), r, d.lines, false);
  // Nothing read above may be trusted before this point, since optional values stand in for the
  // ones that failed.
  if (auto bad = r.finish()) return std::unexpected(*bad);
  // A due date belongs to a sale on account, and a cash account to one paid at once. The member
  // that does not fit the payment type is dropped silently, so switching the type in the form
  // leaves no stale value behind.
  if (d.payment_type != "credit") d.due_date.reset();
  if (d.payment_type == "credit") d.cash_account_id.reset();
  // Both texts passed valid_date, so comparing them as text compares the days. The same day is
  // allowed.
  if (d.due_date && *d.due_date < d.issue_date)
    return std::unexpected(field_problem("due_date", "تاريخ الاستحقاق لا يكون قبل تاريخ الفاتورة"));
  return d;
}

// Keeps the order of the lines, which write_lines_and_totals relies on when it pairs priced line i
// with requested line i.
std::vector<PriceLineIn> price_inputs(const std::vector<LineReq>& lines) {
  std::vector<PriceLineIn> in;
  in.reserve(lines.size());
  for (const auto& l : lines) in.push_back(PriceLineIn{l.quantity, l.unit_price, l.tax_rate, l.discount});
  return in;
}

bool registered(Services& s, const std::string& company_id) {
  auto row = s.db->row("SELECT is_sales_tax_registered FROM companies WHERE id = ?", {company_id});
  return row && (*row)["is_sales_tax_registered"] == 1;
}

// Checks that need the database; the first problem found.
std::optional<Problem> check_references(Services& s, const std::string& company_id, const DocReq& d) {
  Problem bad = invalid_body(Json::array());
  const bool reg = registered(s, company_id);
  for (std::size_t i = 0; i < d.lines.size(); ++i) {
    const auto& l = d.lines[i];
    const std::string path = "lines[" + std::to_string(i) + "]";
    if (l.product_id && !s.db->row("SELECT 1 FROM products WHERE company_id = ? AND id = ?", {company_id, *l.product_id}))
      bad.field(path + ".product_id", "المنتج غير موجود");
    // A company outside sales tax may not charge it, so any rate but 0 is refused on its lines.
    if (!reg && l.tax_rate != 0) bad.field(path + ".tax_rate", "الشركة غير مسجّلة بضريبة المبيعات — لا ضريبة على البنود.");
    if (l.tax_category && l.tax_rate != 0) bad.field(path + ".tax_category", kInvalidAr);
  }
  if (d.customer_id && !s.db->row("SELECT 1 FROM customers WHERE company_id = ? AND id = ?", {company_id, *d.customer_id}))
    bad.field("customer_id", "العميل غير موجود");
  // The warehouse must be active, not merely present; products and customers need only exist in
  // this company.
  if (d.warehouse_id && !active_warehouse(s, company_id, *d.warehouse_id)) bad.field("warehouse_id", "المستودع غير موجود");
  if (d.payment_type == "credit" && !d.customer_id && d.type != "credit_note")
    bad.field("customer_id", "اختر العميل — البيع الآجل يحتاج حساب عميل");
  if (d.payment_type != "credit" && d.type != "credit_note") {
    if (!d.cash_account_id) {
      bad.field("cash_account_id", "اختر الصندوق أو الحساب البنكي");
    } else {
      auto account = ledger::account_by_id(*s.db, company_id, *d.cash_account_id);
      // Money can be received into an active account that takes postings itself, not a header, and
      // whose code begins with 111 or 112.
      const bool treasury = account && account->is_active && !account->is_header &&
                            (account->code.starts_with("111") || account->code.starts_with("112"));
      if (!treasury) bad.field("cash_account_id", "اختر الصندوق أو الحساب البنكي");
    }
  }
  if (!bad.fields.empty()) {
    bad.detail_ar = bad.fields[0]["message"];
    return bad;
  }
  // Pricing rules and the period are examined only once the references hold, so a discount problem
  // appears after missing products are corrected.
  if (auto problem = discount_problem(price_inputs(d.lines), d.invoice_discount))
    return field_problem(problem->first, problem->second);
  if (auto open = ledger::check_period_open(*s.db, company_id, d.issue_date, "issue_date"); !open)
    return posting_problem(open.error());
  return std::nullopt;
}

// --- writing -----------------------------------------------------------------

void add_event(Services& s, const std::string& invoice_id, const std::string& action, const SalesActor& who,
               const std::string& detail = "") {
  s.db->run("INSERT INTO invoice_events (id, invoice_id, action, user_id, user_name, detail, created_at) "
            "VALUES (?, ?, ?, ?, ?, ?, ?)",
            {uuid_v4(), invoice_id, action, who.user_id, user_name_of(s, who.user_id),
             detail.empty() ? DbValue(nullptr) : DbValue(detail), iso_now()});
}

// No discount is stored as NULL in both the type and the value column; record_json looks at the
// type alone to decide whether a line has one.
DbValue opt_real(const std::optional<Discount>& d) { return d ? DbValue(d->value) : DbValue(nullptr); }
DbValue opt_kind(const std::optional<Discount>& d) {
  return d ? DbValue(std::string(d->kind == DiscountKind::Percent ? "percent" : "amount")) : DbValue(nullptr);
}

// Writes the lines and the priced amounts of a document (replacing earlier lines).
void write_lines_and_totals(Services& s, const std::string& invoice_id, const DocReq& d) {
  // The amounts are priced again here from the quantities and rates, so figures sent by a client
  // have no influence on what is stored.
  const PricedDocument priced = price_document(price_inputs(d.lines), d.invoice_discount);
  // Lines are replaced, not updated, and get new ids on each save. Credit notes point at line ids
  // through original_item_id, which is one reason can_edit_row refuses an issued invoice with
  // credited amounts.
  s.db->run("DELETE FROM invoice_lines WHERE invoice_id = ?", {invoice_id});
  for (std::size_t i = 0; i < d.lines.size(); ++i) {
    const auto& l = d.lines[i];
    const auto& p = priced.lines[i];
    // A line taxed at 0 always stores a category: the one given, else zero_rated for an export
    // document and exempt for a local one. A taxed line stores NULL. The stored discount is the
    // line's own plus its share of the invoice discount.
    s.db->run("INSERT INTO invoice_lines (id, invoice_id, position, product_id, description, quantity, unit_price, "
              "tax_rate, tax_category, discount_type, discount_value, unit, original_item_id, gross_fils, discount_fils, "
              "line_total_fils, tax_fils) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
              {uuid_v4(), invoice_id, std::int64_t(i), db_opt(l.product_id), l.description, l.quantity, l.unit_price,
               l.tax_rate, l.tax_rate == 0 ? DbValue(l.tax_category.value_or(d.locale == "export" ? "zero_rated" : "exempt")) : DbValue(nullptr),
               opt_kind(l.discount), opt_real(l.discount), db_opt(l.unit), db_opt(l.original_item_id), p.gross,
               p.own + p.share, p.net, p.tax});
  }
  s.db->run("UPDATE invoices SET gross_fils = ?, discount_fils = ?, subtotal_fils = ?, tax_fils = ?, total_fils = ? "
            "WHERE id = ?",
            {priced.gross, priced.discount(), priced.subtotal, priced.tax, priced.total, invoice_id});
}

// The name is copied onto the document, so renaming the customer later does not change documents
// already written.
std::string customer_name_of(Services& s, const std::string& company_id, const std::optional<std::string>& customer_id) {
  if (!customer_id) return "";
  auto row = s.db->row("SELECT name FROM customers WHERE company_id = ? AND id = ?", {company_id, *customer_id});
  return row ? (*row)["name"].get<std::string>() : "";
}

// Writes a document as a draft without a number, whatever the request asked for; the issue steps
// set the rest. The row goes in before its lines because the lines refer to it and the totals are
// then written onto it.
void insert_document(Services& s, const std::string& company_id, const SalesActor& who, const DocReq& d,
                     const std::optional<std::string>& original_id) {
  const std::string now = iso_now();
  s.db->run("INSERT INTO invoices (id, company_id, uuid, type, status, issue_date, due_date, payment_type, cash_account_id, "
            "invoice_locale, customer_id, customer_name, original_invoice_id, warehouse_id, restock_items, discount_type, "
            "discount_value, notes, created_by, created_at, updated_at) "
            "VALUES (?, ?, ?, ?, 'draft', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            {d.id, company_id, uuid_v4(), d.type, d.issue_date, db_opt(d.due_date), d.payment_type,
             db_opt(d.cash_account_id), d.locale, db_opt(d.customer_id), customer_name_of(s, company_id, d.customer_id),
             db_opt(original_id), db_opt(d.warehouse_id), db_bool(d.restock), opt_kind(d.invoice_discount),
             opt_real(d.invoice_discount), d.notes, who.user_id, now, now});
  write_lines_and_totals(s, d.id, d);
}

std::optional<Json> invoice_row(Services& s, const std::string& company_id, const std::string& id) {
  return s.db->row("SELECT * FROM invoices WHERE company_id = ? AND id = ?", {company_id, id});
}

// These readers turn NULL columns into 0, an empty text or an empty optional. The column must
// still be in the row, which is why einvoicing_json tests for some of them first.
std::int64_t i64(const Json& v) { return v.is_number() ? v.get<std::int64_t>() : 0; }
std::string str(const Json& v) { return v.is_string() ? v.get<std::string>() : ""; }
std::optional<std::string> opt_str(const Json& v) {
  return v.is_string() ? std::optional(v.get<std::string>()) : std::nullopt;
}

// Tells whether a document has passed issue. Drafts and cancelled documents do not count, and a
// fully credited one still does.
bool is_posted_status(const std::string& status) {
  return one_of(status, {"issued", "sent", "partially_paid", "paid", "overdue", "credited"});
}

// Room of a credit note on its original: per line, what is left after issued notes.
struct LineRoom {
  Json line;
  // Kept at three decimals and not below 0.
  double quantity_left = 0;
  std::int64_t amount_left = 0;  // net + tax
};

std::vector<LineRoom> room_of(Services& s, const std::string& original_id) {
  // Sums what notes have taken from each line, leaving out drafts and cancelled notes: a draft
  // reserves nothing, and cancelling a note gives its share back. A line of 10 pieces with an
  // issued note for 3 has 7 left.
  std::vector<LineRoom> out;
  for (const Json& l : s.db->rows(
           "SELECT l.*, COALESCE((SELECT SUM(c.quantity) FROM invoice_lines c JOIN invoices n ON n.id = c.invoice_id "
           "  WHERE c.original_item_id = l.id AND n.status NOT IN ('draft', 'cancelled')), 0) AS credited_qty, "
           "COALESCE((SELECT SUM(c.line_total_fils + c.tax_fils) FROM invoice_lines c JOIN invoices n ON n.id = c.invoice_id "
           "  WHERE c.original_item_id = l.id AND n.status NOT IN ('draft', 'cancelled')), 0) AS credited_fils "
           "FROM invoice_lines l WHERE l.invoice_id = ? ORDER BY l.position",
           {original_id})) {
    LineRoom r;
    r.line = l;
    r.quantity_left = std::max(0.0, round3(l["quantity"].get<double>() - l["credited_qty"].get<double>()));
    r.amount_left = std::max<std::int64_t>(0, i64(l["line_total_fils"]) + i64(l["tax_fils"]) - i64(l["credited_fils"]));
    out.push_back(std::move(r));
  }
  return out;
}

// What may still be credited on the whole document. Payments do not reduce it, so a paid invoice
// can be credited.
std::int64_t open_room(const Json& original) {
  return std::max<std::int64_t>(0, i64(original["total_fils"]) - i64(original["credited_fils"]));
}

// Checks a credit note's lines against what is left of its original.
std::optional<Problem> check_credit_room(Services& s, const Json& original, const std::string& note_id) {
  const auto room = room_of(s, str(original["id"]));
  std::map<std::string, const LineRoom*> by_id;
  // These pointers lead into `room`, which stays unchanged until the function returns.
  for (const auto& r : room) by_id[str(r.line["id"])] = &r;
  std::map<std::string, double> qty;
  std::map<std::string, std::int64_t> amount;
  std::int64_t total = 0;
  const auto lines = s.db->rows("SELECT original_item_id, quantity, line_total_fils, tax_fils FROM invoice_lines "
                                "WHERE invoice_id = ? ORDER BY position", {note_id});
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string orig = str(lines[i]["original_item_id"]);
    if (!by_id.count(orig)) return field_problem("lines[" + std::to_string(i) + "].original_item_id", "البند ليس من الفاتورة الأصلية");
    // Added up per original line before comparing, so that splitting a return does not get round
    // the limit: with 5 left, two note lines of 3 make 6 and are refused, although each alone
    // would fit.
    qty[orig] += lines[i]["quantity"].get<double>();
    amount[orig] += i64(lines[i]["line_total_fils"]) + i64(lines[i]["tax_fils"]);
    total += i64(lines[i]["line_total_fils"]) + i64(lines[i]["tax_fils"]);
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string orig = str(lines[i]["original_item_id"]);
    const LineRoom& r = *by_id[orig];
    const std::string path = "lines[" + std::to_string(i) + "]";
    // The margin of 0.0005 is half the smallest quantity step of 0.001; it absorbs floating point
    // error without letting a further thousandth through. Amounts are whole fils and are compared
    // exactly.
    if (round3(qty[orig]) > r.quantity_left + 0.0005) {
      char buf[64];
      std::snprintf(buf, sizeof buf, "%g", r.quantity_left);
      return field_problem(path + ".quantity", std::string("الكمية أكبر من المتبقي على البند (") + buf + ")");
    }
    if (amount[orig] > r.amount_left) return field_problem(path + ".unit_price", "قيمة البند أكبر من المتبقي عليه في الفاتورة الأصلية");
  }
  const std::int64_t left = open_room(original);
  // The document limit is checked besides the line limits, because credited_fils on the original
  // is kept separately from the sums over lines.
  if (total > left) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.3f", dinars(left));
    return field_problem("lines", std::string("قيمة الإشعار أكبر من المتاح (") + buf + ")");
  }
  return std::nullopt;
}

// --- stock ---------------------------------------------------------------------

bool uses_warehouses(Services& s, const std::string& company_id) {
  const Json tax = tax_settings_of(s, company_id);
  return tax.contains("use_warehouse_in_sales") && tax["use_warehouse_in_sales"].is_boolean() &&
         tax["use_warehouse_in_sales"].get<bool>();
}

// Lists the product lines in document order. Two lines of the same product stay two entries.
std::vector<StockLine> goods_of(Services& s, const std::string& invoice_id) {
  std::vector<StockLine> out;
  for (const Json& l : s.db->rows("SELECT product_id, quantity FROM invoice_lines WHERE invoice_id = ? AND product_id IS NOT NULL "
                                  "ORDER BY position",
                                  {invoice_id}))
    out.push_back(StockLine{l["product_id"], l["quantity"].get<double>()});
  return out;
}

// The stock of an issued document, inside the caller's transaction: a sale of a
// company that uses warehouses in sales takes its goods out of its warehouse; a
// credit note that restocks puts them back into its original's warehouse, and
// only when the original took them out.
void apply_stock(Services& s, const std::string& company_id, const Json& inv, const std::optional<Json>& original) {
  const std::string id = str(inv["id"]);
  bool applied = false;
  if (str(inv["type"]) == "credit_note") {
    // All three must hold: the note has an original, that original took goods out, and the note
    // asks for restocking. Otherwise goods would come back that never left.
    if (original && i64((*original)["stock_applied"]) != 0 && i64(inv["restock_items"]) != 0) {
      move_document_stock(s, company_id, opt_str((*original)["warehouse_id"]), goods_of(s, id), +1, "credit_note", id);
      applied = true;
    }
  } else if (uses_warehouses(s, company_id)) {
    move_document_stock(s, company_id, opt_str(inv["warehouse_id"]), goods_of(s, id), -1, "invoice", id);
    applied = true;
  }
  // Written in both cases. The flag tells a later edit, cancellation or credit note whether there
  // is a movement to undo, independent of how the company's setting stands by then.
  s.db->run("UPDATE invoices SET stock_applied = ? WHERE id = ?", {db_bool(applied), id});
}

// The journal entry of an issued document.
ledger::EntryDraft entry_of(const Json& inv, const std::optional<Json>& original, const std::string& who) {
  // Builds the entry without saving it. A sale of 100.000 with 16.000 tax debits the party 116.000
  // and credits sales 100.000 and output tax 16.000; a credit note swaps the sides. The entry
  // balances because total is subtotal plus tax, so these stored amounts must be written together.
  ledger::EntryDraft e;
  e.company_id = str(inv["company_id"]);
  e.entry_date = str(inv["issue_date"]);
  e.source_type = "invoice";
  e.source_id = str(inv["id"]);
  e.source_ref = str(inv["invoice_reference"]);
  e.created_by = who;
  const std::int64_t total = i64(inv["total_fils"]), net = i64(inv["subtotal_fils"]), tax = i64(inv["tax_fils"]);
  const std::string type = str(inv["type"]);
  // The party side: the customer's receivable, or the cash or bank account paid into.
  auto party_line = [&](bool debit, const Json& doc) {
    const auto customer = opt_str(doc["customer_id"]);
    // A credit note with a customer goes to the customer's receivable even when the sale was paid
    // in cash; without a customer it goes out of the cash or bank account that received the money.
    const bool on_account = str(doc["payment_type"]) == "credit" || (type == "credit_note" && customer);
    ledger::LineDraft l = on_account ? (debit ? ledger::debit_code(ledger::codes::kReceivables, total)
                                              : ledger::credit_code(ledger::codes::kReceivables, total))
                                     : (debit ? ledger::debit_account(str(doc["cash_account_id"]), total)
                                              : ledger::credit_account(str(doc["cash_account_id"]), total));
    if (on_account && customer) l.with_customer(*customer);
    return l;
  };
  if (type == "credit_note") {
    // A note on an invoice issued outside the books names that invoice and takes its own party.
    const std::string original_ref = original ? str((*original)["invoice_reference"])
                                              : (inv.contains("outside_original_ref") ? str(inv["outside_original_ref"]) : "");
    e.description = "إشعار دائن " + e.source_ref + " على الفاتورة " + original_ref;
    e.lines.push_back(ledger::debit_code(ledger::codes::kSales, net));
    // Without tax there is no tax line, rather than one of 0.
    if (tax > 0) e.lines.push_back(ledger::debit_code(ledger::codes::kOutputVat, tax));
    // The party is taken from the original when there is one, so the note lands on the same
    // customer or account as the sale.
    e.lines.push_back(party_line(false, original ? *original : inv));
  } else {
    e.description = (type == "debit_note" ? "إشعار مدين " : "فاتورة مبيعات ") + e.source_ref;
    e.lines.push_back(party_line(true, inv));
    e.lines.push_back(ledger::credit_code(ledger::codes::kSales, net));
    if (tax > 0) e.lines.push_back(ledger::credit_code(ledger::codes::kOutputVat, tax));
  }
  return e;
}

std::string year_of(const std::string& date) { return date.substr(0, 4); }

// Takes the next number of one company, type and year. The first statement makes the counter when
// it is missing, the second raises it, the third reads it back. Run it inside a transaction: then
// no other writer comes between, and a refused issue gives its number back.
std::int64_t next_number(Services& s, const std::string& company_id, const std::string& type, std::int64_t year) {
  s.db->run("INSERT INTO invoice_sequences (company_id, type, year, last_number) VALUES (?, ?, ?, 0) "
            "ON CONFLICT (company_id, type, year) DO NOTHING",
            {company_id, type, year});
  s.db->run("UPDATE invoice_sequences SET last_number = last_number + 1 WHERE company_id = ? AND type = ? AND year = ?",
            {company_id, type, year});
  return s.db->scalar_int("SELECT last_number FROM invoice_sequences WHERE company_id = ? AND type = ? AND year = ?",
                          {company_id, type, year})
      .value_or(1);
}

// Checks a draft for issue and gives it its number, inside the caller's transaction.
std::optional<Problem> prepare_issue(Services& s, const std::string& company_id, const SalesActor& who,
                                     const std::string& id) {
  auto inv = invoice_row(s, company_id, id);
  if (!inv) return not_found();
  (void)who;
  // Also stops a second issue of the same document, which would otherwise post its entry twice.
  if (str((*inv)["status"]) != "draft")
    return conflict("invoice_not_draft", "المستند صادر بالفعل أو ملغى — لا يُصدر مرة أخرى.");
  const std::string type = str((*inv)["type"]);
  std::optional<Json> original;
  if (type == "credit_note") {
    original = invoice_row(s, company_id, str((*inv)["original_invoice_id"]));
    if (!original || !is_posted_status(str((*original)["status"])) || str((*original)["status"]) == "credited")
      return conflict("original_not_open", "الإشعار الدائن يُصدر على فاتورة صادرة فقط");
    // Repeated here although creation checked it, because other notes may have been issued on the
    // same invoice since this draft was saved.
    if (auto bad = check_credit_room(s, *original, id)) return bad;
  } else {
    if (str((*inv)["payment_type"]) == "credit" && !(*inv)["customer_id"].is_string())
      return field_problem("customer_id", "اختر العميل — البيع الآجل يحتاج حساب عميل");
  }
  if (!s.db->row("SELECT 1 FROM invoice_lines WHERE invoice_id = ?", {id}))
    return field_problem("lines", "أضف بنداً واحداً على الأقل");
  // An entry needs an amount, so a document priced at 0 cannot be issued.
  if (i64((*inv)["total_fils"]) <= 0) return field_problem("lines", "مجموع المستند صفر — لا يُصدر");
  if (auto open = ledger::check_period_open(*s.db, company_id, str((*inv)["issue_date"]), "issue_date"); !open)
    return posting_problem(open.error());

  // Numbering is the last step, after the checks, so a refused document uses no number. A numbered
  // draft being sent again keeps the number it has.
  if (!(*inv)["invoice_number"].is_number()) {
    // The year comes from the issue date, not from today: a document dated 2024-12-31 and issued
    // in January takes a 2024 number.
    const std::int64_t year = std::stoll(year_of(str((*inv)["issue_date"])));
    const std::int64_t number = next_number(s, company_id, type, year);
    s.db->run("UPDATE invoices SET invoice_number = ?, number_year = ?, invoice_reference = ? WHERE id = ?",
              {number, year, invoice_reference_of(type, year, number), id});
  }
  return std::nullopt;
}

// Posts a numbered document and makes it issued, inside the caller's transaction.
std::optional<Problem> post_issue(Services& s, const std::string& company_id, const SalesActor& who,
                                  const std::string& id, const std::string& jofotara_status) {
  // Read again because prepare_issue has just written the number and reference that the entry and
  // the event use.
  auto inv = invoice_row(s, company_id, id);
  if (!inv) return not_found();
  const std::string type = str((*inv)["type"]);
  std::optional<Json> original;
  if (type == "credit_note" && (*inv)["original_invoice_id"].is_string())
    original = invoice_row(s, company_id, str((*inv)["original_invoice_id"]));
  // Posted before the status changes, since the row stores the entry's id, and a ledger refusal
  // should leave the document as it was.
  auto posted = ledger::post_entry(*s.db, entry_of(*inv, original, who.user_id));
  if (!posted) return posting_problem(posted.error());
  // A cash or bank sale is settled by its own entry, so it becomes paid at once with paid_fils
  // equal to the total. Credit notes and sales on account start with nothing paid.
  const bool paid_now = type != "credit_note" && str((*inv)["payment_type"]) != "credit";
  s.db->run("UPDATE invoices SET status = ?, is_numbered_draft = 0, jofotara_status = ?, journal_entry_id = ?, "
            "paid_fils = ?, issued_at = ?, updated_at = ?, version = version + 1 WHERE id = ?",
            {std::string(paid_now ? "paid" : "issued"), jofotara_status, posted->id,
             paid_now ? i64((*inv)["total_fils"]) : std::int64_t{0}, iso_now(), iso_now(), id});
  add_event(s, id, "issued", who, str((*inv)["invoice_reference"]));
  apply_stock(s, company_id, *inv, original);
  if (original) {
    // With a total of 116000, 58000 already credited and a note of 58000, the sum reaches the
    // total and the invoice becomes credited. A smaller note leaves its status alone.
    const std::int64_t credited = i64((*original)["credited_fils"]) + i64((*inv)["total_fils"]);
    const bool full = credited >= i64((*original)["total_fils"]);
    s.db->run("UPDATE invoices SET credited_fils = ?, status = CASE WHEN ? = 1 THEN 'credited' ELSE status END, "
              "updated_at = ?, version = version + 1 WHERE id = ?",
              {credited, db_bool(full), iso_now(), str((*original)["id"])});
    add_event(s, str((*original)["id"]), "credit_note", who, str((*inv)["invoice_reference"]));
  }
  return std::nullopt;
}

// Issues a draft inside the caller's transaction: number, entry, status.
std::optional<Problem> issue_in_transaction(Services& s, const std::string& company_id, const SalesActor& who,
                                            const std::string& id) {
  if (auto bad = prepare_issue(s, company_id, who, id)) return bad;
  return post_issue(s, company_id, who, id, "not_submitted");
}

// --- reading -----------------------------------------------------------------

std::string today_amman() { return amman_date(now_seconds()); }

// The status a reader sees: an open invoice past its due date is overdue.
std::string shown_status(const Json& r, const std::string& today) {
  const std::string status = str(r["status"]);
  if (one_of(status, {"issued", "sent", "partially_paid"}) && r["due_date"].is_string() && str(r["due_date"]) < today &&
      i64(r["total_fils"]) - i64(r["credited_fils"]) - i64(r["paid_fils"]) > 0 && str(r["type"]) != "credit_note")
    return "overdue";
  return status;
}

// Drafts, cancelled documents and credit notes give 0 here, whereas list_row answers null for
// them.
std::int64_t remaining_of(const Json& r) {
  if (!is_posted_status(str(r["status"])) || str(r["type"]) == "credit_note") return 0;
  return std::max<std::int64_t>(0, i64(r["total_fils"]) - i64(r["credited_fils"]) - i64(r["paid_fils"]));
}

// Columns that a row may lack are tested first, because reading a missing member of a const JSON
// object is undefined.
Json einvoicing_json(const Json& r) {
  return Json{{"status", r["jofotara_status"]},
              {"error", r.contains("jofotara_error") ? r["jofotara_error"] : Json(nullptr)},
              {"unknown", r.contains("jofotara_unknown") && i64(r["jofotara_unknown"]) != 0},
              {"unknown_at", r.contains("jofotara_unknown_at") ? r["jofotara_unknown_at"] : Json(nullptr)},
              {"qr_code", r.contains("jofotara_qr") ? r["jofotara_qr"] : Json(nullptr)}};
}

// The summary member set of a row, as lists and the record share it.
Json row_json(const Json& r, const std::string& today) {
  const std::string status = shown_status(r, today);
  Json customer = nullptr;
  if (r["customer_id"].is_string()) customer = Json{{"id", r["customer_id"]}, {"name", r["customer_name"]}};
  return Json{{"id", r["id"]},
              {"uuid", r["uuid"]},
              {"type", r["type"]},
              {"status", status},
              {"invoice_number", r["invoice_number"]},
              {"invoice_reference", r["invoice_reference"]},
              {"is_numbered_draft", r["is_numbered_draft"] == 1},
              {"issue_date", r["issue_date"]},
              {"due_date", r["due_date"]},
              {"payment_type", r["payment_type"]},
              {"cash_account_id", r["cash_account_id"]},
              {"invoice_locale", r["invoice_locale"]},
              {"customer_id", r["customer_id"]},
              {"customer", customer},
              {"customer_name", r["customer_name"]},
              {"original_invoice_id", r["original_invoice_id"]},
              {"subtotal", dinars(i64(r["subtotal_fils"]))},
              {"discount_amount", dinars(i64(r["discount_fils"]))},
              {"tax_amount", dinars(i64(r["tax_fils"]))},
              {"total", dinars(i64(r["total_fils"]))},
              {"paid_amount", dinars(i64(r["paid_fils"]))},
              {"credited_amount", dinars(i64(r["credited_fils"]))},
              {"pending_cheque_amount", dinars(i64(r["pending_cheque_fils"]))},
              {"paid_by_cheque", i64(r["pending_cheque_fils"]) > 0},
              {"remaining", dinars(remaining_of(r))},
              {"jofotara", einvoicing_json(r)},
              {"jofotara_status", r["jofotara_status"]},
              {"version", r["version"]},
              {"created_at", r["created_at"]},
              {"updated_at", r["updated_at"]}};
}

const char* event_label(const std::string& action) {
  // Built once, on the first call. An action without a label gives an empty text instead of a null
  // pointer, because record_json makes a std::string of the result.
  static const std::map<std::string, const char*> labels = {
      {"created", "أُنشئت المسودة"}, {"updated", "عُدّلت"}, {"issued", "صدرت"},
      {"sent", "أُرسلت للعميل"}, {"cancelled", "أُلغيت"}, {"credit_note", "صدر عليها إشعار دائن"},
      {"reposted", "عُدّلت وأُعيد ترحيل قيدها"}, {"einvoice_rejected", "رفضتها الفوترة الوطنية"},
      {"einvoice_unknown", "لم يصل رد الفوترة الوطنية"}};
  auto it = labels.find(action);
  return it == labels.end() ? "" : it->second;
}

bool can_cancel_row(const Json& r, const Membership& m) {
  const std::string status = str(r["status"]);
  // A draft has no entry to undo, so the right to delete is enough as well as the right to cancel.
  if (status == "draft") return has_permission(m, sales_perm::kCancel) || has_permission(m, sales_perm::kDelete);
  if (!one_of(status, {"issued", "sent"})) return false;
  // An issued document can be cancelled while nothing was paid or credited on it and the national
  // system has not approved it. The last condition excludes sales paid at once, whose money has
  // already moved.
  return has_permission(m, sales_perm::kCancel) && i64(r["paid_fils"]) == 0 && i64(r["credited_fils"]) == 0 &&
         str(r["jofotara_status"]) != "approved" && !(str(r["type"]) != "credit_note" && str(r["payment_type"]) != "credit");
}

bool can_edit_row(const Json& r, const Membership& m) {
  if (i64(r["jofotara_unknown"]) != 0) return false;  // it may already be at the national system
  const std::string status = str(r["status"]);
  if (status == "draft") return has_permission(m, sales_perm::kCreate);
  // Further limits for an issued document: payments show as partially_paid or paid, which the
  // status test already refuses; credited amounts, approval and sales paid at once also rule an
  // edit out.
  return one_of(status, {"issued", "sent"}) && str(r["type"]) != "credit_note" && has_permission(m, sales_perm::kEdit) &&
         i64(r["credited_fils"]) == 0 && str(r["jofotara_status"]) != "approved" && str(r["payment_type"]) == "credit";
}

// Lists the entries of the document oldest first, reversals included, so an edited invoice shows
// its first entry, the reversal and the new one.
Json journal_of(Services& s, const std::string& company_id, const std::string& id) {
  Json out = Json::array();
  for (const Json& e : s.db->rows("SELECT id, entry_number, entry_date, description, status, reversal_of FROM journal_entries "
                                  "WHERE company_id = ? AND source_type = 'invoice' AND source_id = ? "
                                  "ORDER BY created_at, entry_number",
                                  {company_id, id})) {
    Json lines = Json::array();
    for (const Json& l : s.db->rows("SELECT l.debit_fils, l.credit_fils, l.description, a.code, a.name_ar FROM journal_lines l "
                                    "JOIN accounts a ON a.company_id = l.company_id AND a.id = l.account_id "
                                    "WHERE l.entry_id = ? ORDER BY l.position",
                                    {str(e["id"])}))
      lines.push_back(Json{{"account_code", l["code"]}, {"account_name", l["name_ar"]},
                           {"debit", dinars(i64(l["debit_fils"]))}, {"credit", dinars(i64(l["credit_fils"]))},
                           {"description", l["description"]}});
    out.push_back(Json{{"id", e["id"]}, {"entry_number", e["entry_number"]}, {"entry_date", e["entry_date"]},
                       {"description", e["description"]}, {"status", e["status"]}, {"reversal_of", e["reversal_of"]},
                       {"lines", lines}});
  }
  return out;
}

// Builds the full record on top of row_json: lines, rights of this user, and the optional parts
// the caller asked for. The optional parts cost extra queries and are left out of the answers to
// writes.
Json record_json(Services& s, const Json& r, const SalesActor& who, const InvoiceIncludes& inc) {
  const std::string today = today_amman();
  Json out = row_json(r, today);
  const std::string id = str(r["id"]);
  const std::string company_id = str(r["company_id"]);
  Json lines = Json::array();
  std::map<std::string, std::int64_t> positions;
  if (r["original_invoice_id"].is_string())
    for (const Json& l : s.db->rows("SELECT id, position, unit_price FROM invoice_lines WHERE invoice_id = ?",
                                    {str(r["original_invoice_id"])}))
      positions[str(l["id"])] = i64(l["position"]) + 1;
  std::map<std::string, double> original_price;
  if (r["original_invoice_id"].is_string())
    for (const Json& l : s.db->rows("SELECT id, unit_price FROM invoice_lines WHERE invoice_id = ?", {str(r["original_invoice_id"])}))
      original_price[str(l["id"])] = l["unit_price"].get<double>();
  for (const Json& l : s.db->rows("SELECT * FROM invoice_lines WHERE invoice_id = ? ORDER BY position", {id})) {
    Json line{{"id", l["id"]},
              {"position", l["position"]},
              {"product_id", l["product_id"]},
              {"description", l["description"]},
              {"quantity", l["quantity"]},
              {"unit_price", l["unit_price"]},
              {"tax_rate", l["tax_rate"]},
              {"tax_category", l["tax_category"]},
              {"discount", l["discount_type"].is_string() ? Json{{"type", l["discount_type"]}, {"value", l["discount_value"]}} : Json(nullptr)},
              {"gross_amount", dinars(i64(l["gross_fils"]))},
              {"discount_amount", dinars(i64(l["discount_fils"]))},
              {"line_total", dinars(i64(l["line_total_fils"]))},
              {"tax_amount", dinars(i64(l["tax_fils"]))},
              {"unit", l["unit"]},
              {"unit_display", l["unit"]},
              {"original_item_id", l["original_item_id"]},
              {"original_line_no", nullptr},
              {"original_unit_price", nullptr}};
    if (l["original_item_id"].is_string()) {
      const std::string orig = str(l["original_item_id"]);
      // A note line whose original line no longer exists keeps null in both members.
      if (positions.count(orig)) line["original_line_no"] = positions[orig];
      if (original_price.count(orig)) line["original_unit_price"] = original_price[orig];
    }
    lines.push_back(std::move(line));
  }
  out["lines"] = std::move(lines);
  out["discount_type"] = r["discount_type"];
  out["discount_value"] = r["discount_value"];
  out["notes"] = r["notes"];
  out["cancel_reason"] = r["cancel_reason"];
  out["warehouse_id"] = r["warehouse_id"];
  out["can_edit"] = can_edit_row(r, who.member);
  out["can_cancel"] = can_cancel_row(r, who.member);
  const std::string status = str(r["status"]);
  // The button appears only while some of the total is uncredited; create_credit_note tests the
  // status and the room again.
  out["can_credit_note"] = str(r["type"]) != "credit_note" && one_of(status, {"issued", "sent", "partially_paid", "paid"}) &&
                           open_room(r) > 0 && has_permission(who.member, sales_perm::kCreate);
  out["unlinked_credit_note"] = false;
  out["not_posted_reason"] = nullptr;
  out["from_quote"] = nullptr;
  if (inc.company) {
    auto c = s.db->row("SELECT name, name_ar, tax_number, address, address_ar, phone, email FROM companies WHERE id = ?", {company_id});
    // The Arabic name is preferred, and the other name is used when it is empty.
    out["company"] = Json{{"name", (*c)["name_ar"].get<std::string>().empty() ? (*c)["name"] : (*c)["name_ar"]},
                          {"name_en", (*c)["name"]}, {"tax_number", (*c)["tax_number"]}, {"address", (*c)["address_ar"]},
                          {"phone", (*c)["phone"]}, {"email", (*c)["email"]}, {"country_code", "JO"}};
  }
  if (inc.events) {
    Json events = Json::array();
    // Newest first. Events written within the same timestamp keep their order through rowid, as
    // "created" and "issued" often come together.
    for (const Json& e : s.db->rows("SELECT id, action, user_name, detail, created_at FROM invoice_events WHERE invoice_id = ? "
                                    "ORDER BY created_at DESC, rowid DESC",
                                    {id})) {
      std::string label = event_label(str(e["action"]));
      if (e["detail"].is_string() && !str(e["detail"]).empty()) label += ": " + str(e["detail"]);
      events.push_back(Json{{"id", e["id"]}, {"action", e["action"]}, {"action_label", label},
                            {"user_name", e["user_name"]}, {"created_at", e["created_at"]}});
    }
    out["events"] = std::move(events);
  }
  if (inc.related) {
    Json related = Json::array();
    // The original is listed first, then the notes on this document, then the receipts.
    if (r["original_invoice_id"].is_string())
      if (auto o = invoice_row(s, company_id, str(r["original_invoice_id"])))
        related.push_back(Json{{"kind", "original"}, {"id", (*o)["id"]}, {"status", shown_status(*o, today)},
                               {"date", (*o)["issue_date"]}, {"reference", (*o)["invoice_reference"]},
                               {"amount", dinars(i64((*o)["total_fils"]))}});
    for (const Json& n : s.db->rows("SELECT * FROM invoices WHERE company_id = ? AND original_invoice_id = ? "
                                    "ORDER BY issue_date, created_at",
                                    {company_id, id}))
      related.push_back(Json{{"kind", "credit_note"}, {"id", n["id"]}, {"status", n["status"]}, {"date", n["issue_date"]},
                             {"reference", n["invoice_reference"]}, {"amount", dinars(i64(n["total_fils"]))}});
    // Receipt vouchers that paid it (treasury's table).
    for (const Json& p : s.db->rows("SELECT id, receipt_number, status, payment_date, amount_fils FROM receipts "
                                    "WHERE company_id = ? AND invoice_id = ? ORDER BY payment_date, receipt_number",
                                    {company_id, id}))
      related.push_back(Json{{"kind", "receipt"}, {"id", p["id"]}, {"status", p["status"]}, {"date", p["payment_date"]},
                             {"reference", "RV-" + std::to_string(i64(p["receipt_number"]))},
                             {"amount", dinars(i64(p["amount_fils"]))}});
    out["related"] = std::move(related);
  }
  if (inc.journal) out["journal"] = journal_of(s, company_id, id);
  if (inc.balance) {
    // Debits less credits on the receivable, so a positive figure is what the customer owes, and a
    // document without a customer gives 0.
    std::int64_t balance = 0;
    if (r["customer_id"].is_string())
      balance = s.db->scalar_int("SELECT COALESCE(SUM(debit_fils - credit_fils), 0) FROM journal_lines "
                                 "WHERE company_id = ? AND account_id = ? AND customer_id = ?",
                                 {company_id, std::string(ledger::codes::kReceivables), str(r["customer_id"])})
                    .value_or(0);
    out["customer_balance"] = dinars(balance);
  }
  return out;
}

Result answer_record(Services& s, const std::string& company_id, const SalesActor& who, const std::string& id, int status) {
  // Reads the row again after the writes, so the answer carries the new version number that the
  // client must send with its next edit.
  auto row = invoice_row(s, company_id, id);
  if (!row) return fail(not_found());
  return Answer{status, record_json(s, *row, who, InvoiceIncludes{})};
}

// Gives a reversal its date. It is today, unless the document is dated ahead: an invoice of 10
// March cancelled on 5 March is reversed on 10 March, so the reversal does not come before the
// entry.
std::string today_or_later(const std::string& date) {
  const std::string today = today_amman();
  return date > today ? date : today;
}

}  // namespace

// Gives other code the same entry that issuing would post, without posting it.
ledger::EntryDraft invoice_entry(const Json& invoice, const std::optional<Json>& original, const std::string& user_id) {
  return entry_of(invoice, original, user_id);
}

std::string invoice_reference_of(const std::string& type, std::int64_t year, std::int64_t number) {
  const char* prefix = type == "credit_note" ? "CN" : type == "debit_note" ? "DN" : "INV";
  char buf[48];
  // Pads the year to four digits and the number to six: standard, 2025 and 42 give
  // INV-2025-000042. The widths are minimums, so a longer number is written in full.
  std::snprintf(buf, sizeof buf, "%s-%04lld-%06lld", prefix, static_cast<long long>(year), static_cast<long long>(number));
  return buf;
}


// Declared here because the create and issue functions above its body hand over to it.
Result submit_linked(Services& s, const std::string& company_id, const SalesActor& who, const std::string& id,
                     const Json& body, bool resend);

Result create_invoice(Services& s, const std::string& company_id, const SalesActor& who, const Json& body) {
  auto d = read_document(body, true);
  if (!d) return fail(d.error());
  // A linked company's document is saved first and sent after, outside the
  // save's transaction; the document's id is the submission's request id.
  const bool send_after = !d->is_draft && einvoicing::is_linked(s, company_id);
  // Creates the document once per client id: a repeated request gets the first answer.
  // create_credit_note uses the same scope, so invoices and notes share one space of ids.
  Result made = idempotent(s, "invoices:" + company_id, d->id, body, [&]() -> Result {
    // Looks across companies, since the id alone identifies the row.
    if (s.db->row("SELECT 1 FROM invoices WHERE id = ?", {d->id})) return fail(id_in_use());
    if (auto bad = check_references(s, company_id, *d)) return fail(*bad);
    insert_document(s, company_id, who, *d, std::nullopt);
    add_event(s, d->id, "created", who);
    if (!d->is_draft && !send_after)
      if (auto bad = issue_in_transaction(s, company_id, who, d->id)) return fail(*bad);
    return answer_record(s, company_id, who, d->id, 201);
  });
  // When the save failed there is nothing to send. When a create is repeated, the saved answer
  // comes back above and the submission runs again with the same request id, which answers from
  // its stored result, or sends if nothing had arrived before.
  if (!made || !send_after) return made;
  return submit_linked(s, company_id, who, d->id, Json{{"request_id", d->id}}, false);
}

Result update_invoice(Services& s, const std::string& company_id, const SalesActor& who, const std::string& id,
                      const Json& body) {
  auto d = read_document(body, false);
  if (!d) return fail(d.error());
  return in_transaction(s, [&]() -> Result {
    auto row = invoice_row(s, company_id, id);
    if (!row) return fail(not_found());
    // Protects against two people editing at once: if the client read version 3 and the row is at
    // 4, the edit is refused instead of overwriting the other one.
    if (d->version && *d->version != i64((*row)["version"]))
      return fail(conflict("edit_conflict", "عدّل أحدٌ هذا المستند بعد أن فتحته — حدّث الصفحة ثم أعد التعديل."));
    const std::string status = str((*row)["status"]);
    if (str((*row)["type"]) == "credit_note") return fail(conflict("not_editable", "الإشعار الدائن يُلغى ولا يُعدَّل."));
    // The attempt may have reached the national system: an edit now could make the
    // books differ from what it accepted once the guarded retry finds it there.
    if (i64((*row)["jofotara_unknown"]) != 0)
      return fail(conflict("not_editable",
                           "انتهت آخر محاولة إرسال لهذا المستند دون رد من الفوترة الوطنية — لا يُعدَّل قبل أن تتأكد من "
                           "وصوله بإعادة الإرسال المحمية.")
                      .with("reason", "jofotara_unknown"));
    if (!can_edit_row(*row, who.member)) {
      if (status == "draft" || one_of(status, {"issued", "sent"})) return fail(forbidden());
      return fail(conflict("not_editable", "ملغاة أو عليها إشعار دائن."));
    }
    // The body carries neither, and check_references and the pricing need the type of the stored
    // document.
    d->id = id;
    d->type = str((*row)["type"]);
    if (auto bad = check_references(s, company_id, *d)) return fail(*bad);
    const bool issued = status != "draft";
    if (issued) {
      // The payment type decides which account the entry debits and whether the document counts as
      // paid, so it is fixed at issue.
      if (d->payment_type != str((*row)["payment_type"]))
        return fail(field_problem("payment_type", "لا تتغيّر طريقة الدفع بعد الإصدار"));
    }
    s.db->run("UPDATE invoices SET customer_id = ?, customer_name = ?, payment_type = ?, cash_account_id = ?, "
              "invoice_locale = ?, issue_date = ?, due_date = ?, notes = ?, warehouse_id = ?, discount_type = ?, "
              "discount_value = ?, updated_at = ?, version = version + 1 WHERE id = ?",
              {db_opt(d->customer_id), customer_name_of(s, company_id, d->customer_id), d->payment_type,
               db_opt(d->cash_account_id), d->locale, d->issue_date, db_opt(d->due_date), d->notes, db_opt(d->warehouse_id),
               opt_kind(d->invoice_discount), opt_real(d->invoice_discount), iso_now(), id});
    write_lines_and_totals(s, id, *d);
    if (!issued) {
      add_event(s, id, "updated", who);
      return answer_record(s, company_id, who, id, 200);
    }
    // An issued invoice: the old entry is reversed and the new amounts posted.
    auto now = invoice_row(s, company_id, id);
    // The new totals are known only after the lines were written, so this refusal comes after the
    // writes and depends on the transaction being rolled back.
    if (i64((*now)["total_fils"]) < i64((*now)["paid_fils"]))
      return fail(field_problem("lines", "الإجمالي الجديد أقل من المقبوض على الفاتورة — أصدر إشعاراً دائناً بدلاً من ذلك."));
    if (i64((*now)["total_fils"]) <= 0) return fail(field_problem("lines", "مجموع المستند صفر — لا يُصدر"));
    ledger::ReverseOptions opts;
    // Uses the old issue date, since it is the old entry that is reversed; the new entry takes the
    // new date from the row.
    opts.entry_date = today_or_later(str((*row)["issue_date"]));
    opts.created_by = who.user_id;
    opts.description = "عكس قيد الفاتورة " + str((*row)["invoice_reference"]) + " قبل تعديلها";
    // Reversal first, then the new entry. The other order would leave two live entries for the
    // same source, and reversing by source could touch the new one.
    if (auto rev = ledger::reverse_source(*s.db, company_id, "invoice", id, opts); !rev)
      return fail(posting_problem(rev.error()));
    auto posted = ledger::post_entry(*s.db, entry_of(*now, std::nullopt, who.user_id));
    if (!posted) return fail(posting_problem(posted.error()));
    s.db->run("UPDATE invoices SET journal_entry_id = ? WHERE id = ?", {posted->id, id});
    // Its goods move again as the new lines and warehouse say.
    if (i64((*row)["stock_applied"]) != 0) {
      // The old movement is undone before the new lines are taken out, so changing 5 pieces to 3
      // ends at 3 out, not 8. An invoice that took no goods at issue takes none on an edit.
      undo_document_stock(s, company_id, id, "invoice_edit");
      apply_stock(s, company_id, *now, std::nullopt);
    }
    add_event(s, id, "reposted", who);
    return answer_record(s, company_id, who, id, 200);
  });
}

Result issue_invoice(Services& s, const std::string& company_id, const SalesActor& who, const std::string& id,
                     const Json& body) {
  BodyReader r(body);
  auto request_id = r.text("request_id", true, 36);
  // The two retry members concern a linked company, where submit_linked reads them from the body;
  // here they are read so that their types are checked.
  r.boolean("retry_unknown", false);
  r.text("retry_reason", false, 500);
  if (request_id && !is_uuid(*request_id)) r.error("request_id", kInvalidAr);
  if (auto bad = r.finish()) return fail(*bad);
  if (!has_permission(who.member, sales_perm::kCreate)) return fail(forbidden());
  // A linked company's document must not be posted before the national system has answered, so it
  // leaves the local path here.
  if (einvoicing::is_linked(s, company_id)) return submit_linked(s, company_id, who, id, body, false);
  Json keyed = body;
  keyed["invoice_id"] = id;  // the same request id on another document is a different request
  return idempotent(s, "invoice_issue:" + company_id, *request_id, keyed, [&]() -> Result {
    if (auto bad = issue_in_transaction(s, company_id, who, id)) return fail(*bad);
    return answer_record(s, company_id, who, id, 200);
  });
}

// --- e-invoicing of a linked company ---------------------------------------

namespace {

// Used as a printf format: it must keep exactly one %s, which prepare_submission fills with the
// original's reference.
const char* kOriginalNotAcceptedAr =
    "الفاتورة الأصلية %s لم تُقبل في نظام الفوترة الوطنية (JoFotara)، لذلك سيرفض النظام أي إشعار دائن إلكتروني عليها. "
    "الخيارات: (1) أرسل الفاتورة الأصلية للفوترة الوطنية أولاً من صفحتها، ثم أصدر الإشعار الدائن؛ (2) أو عالج الفرق بتسوية "
    "غير إلكترونية (قيد يدوي) بحسب توجيه محاسبك، دون إصدار إشعار دائن إلكتروني.";

// Frees the document's place at the gateway when the scope ends, whichever return is taken. Make
// it right after begin() succeeds, and not when it failed, or it would release a submission that
// belongs to another request.
struct InFlight {
  einvoicing::Gateway& g;
  std::string id;
  ~InFlight() { g.end(id); }
};

// Whether a document may go to the system now, and its number when it is a draft.
std::optional<Problem> prepare_submission(Services& s, const std::string& company_id, const SalesActor& who,
                                          const std::string& id, bool resend, const einvoicing::SubmitRequest& req) {
  auto inv = invoice_row(s, company_id, id);
  if (!inv) return not_found();
  const std::string status = str((*inv)["status"]);
  const std::string jstatus = str((*inv)["jofotara_status"]);
  if (jstatus == "approved") return conflict("invoice_not_draft", "قُبل المستند في الفوترة الوطنية — التصحيح بإشعار دائن.");
  if (status == "cancelled") return conflict("invoice_not_draft", "المستند ملغى — لا يُرسل.");
  // A resend is for documents that already hold a number, including a numbered draft whose earlier
  // sending failed; a plain draft has to go through issue.
  if (resend && status == "draft" && i64((*inv)["is_numbered_draft"]) == 0)
    return conflict("invoice_not_draft", "المسودة لا تُرسل قبل الإصدار.");
  if (!resend && status != "draft") return conflict("invoice_not_draft", "المستند صادر بالفعل أو ملغى — لا يُصدر مرة أخرى.");
  if (auto bad = einvoicing::check_retry_rules(*inv, req, now_seconds())) return bad;
  // Only an original the system accepted can carry a credit or debit note.
  if (str((*inv)["type"]) != "standard" && (*inv)["original_invoice_id"].is_string()) {
    auto original = invoice_row(s, company_id, str((*inv)["original_invoice_id"]));
    if (original && str((*original)["jofotara_status"]) != "approved") {
      char buf[2048];
      std::snprintf(buf, sizeof buf, kOriginalNotAcceptedAr, str((*original)["invoice_reference"]).c_str());
      Problem p = make_problem(422, "original_not_accepted", "The original invoice was not accepted", buf);
      return p;
    }
  }
  // A draft goes through the full issue checks and gets its number, or keeps the one it has. A
  // document already issued is sent as it stands.
  if (status == "draft") return prepare_issue(s, company_id, who, id);
  return std::nullopt;
}

}  // namespace

// Sends a document of a linked company and books it once accepted. It works in three stages:
// number and build in one transaction, send with none open, then record the result in another. The
// request id ties them together, so that pressing the button twice does not send twice.
Result submit_linked(Services& s, const std::string& company_id, const SalesActor& who, const std::string& id,
                     const Json& body, bool resend) {
  auto req = einvoicing::read_submit_request(body);
  if (!req) return fail(req.error());
  if (!has_permission(who.member, sales_perm::kCreate)) return fail(forbidden());
  const std::string scope = std::string(resend ? "invoice_resend:" : "invoice_issue:") + company_id;
  Json keyed = body;
  keyed["invoice_id"] = id;
  auto replay = [&]() -> Result {
    // The callback runs only if no stored answer is found for the key, and then says the document
    // is busy rather than sending.
    Result r = idempotent(s, scope, req->request_id, keyed, [&]() -> Result { return fail(einvoicing::busy()); });
    // Marks the successful repeats; a stored refusal is given back unchanged.
    if (r && r->body.is_object() && r->status < 300) r->body["replayed"] = true;
    return r;
  };
  // A request already answered is answered again: nothing is sent twice.
  if (s.db->row("SELECT 1 FROM idempotency_keys WHERE scope = ? AND key = ?", {scope, canonical_id(req->request_id)}))
    return replay();
  einvoicing::Gateway& g = einvoicing::gateway_of(s);
  // Taken after the replay test, so a repeated request gets its answer without waiting for the
  // gate, and before the transaction, so two different requests cannot send the same document at
  // the same time.
  if (!g.begin(id)) return fail(einvoicing::busy());
  InFlight hold{g, id};

  // Number it and fix its running counter; this commits before anything is sent,
  // so a failure on the way keeps a numbered draft with the same number.
  std::optional<einvoicing::UblDocument> doc;
  Result prepared = in_transaction(s, [&]() -> Result {
    if (auto bad = prepare_submission(s, company_id, who, id, resend, *req)) return fail(*bad);
    auto d = einvoicing::document_of(s, company_id, id);
    if (!d) return fail(d.error());
    doc = std::move(*d);
    auto inv = invoice_row(s, company_id, id);
    // Marks the draft as numbered. From here delete_invoice_draft refuses it, because the number
    // may already be known outside.
    if (str((*inv)["status"]) == "draft")
      s.db->run("UPDATE invoices SET is_numbered_draft = 1, updated_at = ?, version = version + 1 WHERE id = ?", {iso_now(), id});
    return ok(nullptr);
  });
  if (!prepared) return prepared;

  // No transaction is open during the call, so a slow answer does not hold up other writers.
  const einvoicing::SendResult sent = einvoicing::send(s, company_id, *doc, *req);
  const einvoicing::Outcome& o = sent.outcome;
  if (o.kind == einvoicing::OutcomeKind::NotSent) {
    // Nothing arrived: the request id stays free, so pressing again sends.
    s.db->transaction([&] { einvoicing::record_attempt(s, company_id, id, *req, who.user_id, o); });
    return fail(*einvoicing::problem_of(o));
  }
  // From here something may have reached the system, so whatever came back is stored under the
  // request id and repeated to a second press.
  return idempotent(s, scope, req->request_id, keyed, [&]() -> Result {
    einvoicing::record_attempt(s, company_id, id, *req, who.user_id, o);
    auto inv = invoice_row(s, company_id, id);
    if (!inv) return fail(not_found());
    // True for a document issued before this sending; then the result changes its e-invoicing
    // state alone, and no second entry is posted.
    const bool posted = str((*inv)["status"]) != "draft";
    std::string detail;
    for (const auto& r : o.reasons) detail += (detail.empty() ? "" : " | ") + r;
    switch (o.kind) {
      case einvoicing::OutcomeKind::Approved:
      case einvoicing::OutcomeKind::Submitted: {
        // Submitted counts as accepted for the books, and the two differ in the stored status:
        // approved also blocks later edits and cancellation.
        const std::string js = o.kind == einvoicing::OutcomeKind::Approved ? "approved" : "submitted";
        s.db->run("UPDATE invoices SET jofotara_status = ?, jofotara_error = NULL, jofotara_unknown = 0, "
                  "jofotara_unknown_at = NULL, jofotara_qr = ?, updated_at = ?, version = version + 1 WHERE id = ?",
                  {js, o.qr.empty() ? DbValue{nullptr} : DbValue{o.qr}, iso_now(), id});
        add_event(s, id, "einvoice_accepted", who, sent.asked_first ? "وُجد في النظام قبل إعادة الإرسال" : "");
        // Posts after the state was written, in the same transaction, so the entry and the
        // acceptance are saved together.
        if (!posted)
          if (auto bad = post_issue(s, company_id, who, id, js)) return fail(*bad);
        return answer_record(s, company_id, who, id, 200);
      }
      case einvoicing::OutcomeKind::Rejected:
        // A clear refusal ends any earlier uncertainty, so the unknown mark is removed and the
        // numbered draft can be corrected and sent again.
        s.db->run("UPDATE invoices SET jofotara_status = 'rejected', jofotara_error = ?, jofotara_unknown = 0, "
                  "jofotara_unknown_at = NULL, updated_at = ?, version = version + 1 WHERE id = ?",
                  {detail, iso_now(), id});
        add_event(s, id, "einvoice_rejected", who, detail);
        break;
      case einvoicing::OutcomeKind::Unknown:
        // The status stays as it was. The mark keeps can_edit_row closed until a later sending
        // brings a clear result.
        s.db->run("UPDATE invoices SET jofotara_unknown = 1, jofotara_unknown_at = ?, updated_at = ?, version = version + 1 "
                  "WHERE id = ?",
                  {iso_now(), iso_now(), id});
        add_event(s, id, "einvoice_unknown", who, req->retry_reason);
        break;
      default:
        add_event(s, id, "einvoice_failed", who, einvoicing::outcome_name(o.kind));
        break;
    }
    // The refusal is the answer to this request id, kept with the numbered draft.
    const Problem p = *einvoicing::problem_of(o);
    // Returned as an answer with the problem's status, not through fail, so that the state and the
    // event written above are kept together with it.
    return Answer{p.status, problem_body(p, "")};
  });
}

// A credit note on an invoice issued outside the books (an older system or a
// till receipt): sent with that invoice's number, UUID and total; the note's id
// is the form's request id, so a repeated send answers what the first did.
Result create_outside_credit_note(Services& s, const std::string& company_id, const SalesActor& who, const Json& body) {
  BodyReader r(body);
  auto request_id = r.text("client_request_id", true, 36);
  auto ref = r.text("original_invoice_reference", true, 100);
  auto uuid = r.text("original_invoice_uuid", true, 36);
  auto orig_total = r.number("original_invoice_total", false);
  const bool post = r.boolean("post_to_books", false).value_or(true);
  const std::string no_post_reason = trim(r.text("no_post_reason", false, 2000).value_or(""));
  auto note_ref = r.text("credit_note_reference", false, 100);
  const std::string note_type = r.text("credit_note_type", false, 10).value_or("invoice");
  const std::string mode = r.text("ref_mode", false, 10).value_or("auto");
  auto issue = r.text("issue_date", true, 10);
  auto customer_id = r.text("customer_id", false, 36);
  const std::string customer_name = trim(r.text("customer_name", false, 200).value_or(""));
  const std::string customer_tax = trim(r.text("customer_tax_number", false, 50).value_or(""));
  const Json* items = r.array("items", true);
  if (request_id && !is_uuid(*request_id)) r.error("client_request_id", kInvalidAr);
  const std::string reference = trim(ref.value_or(""));
  if (ref && (reference.empty() || reference.find_first_of(" \t\r\n") != std::string::npos))
    r.error("original_invoice_reference", "أدخل رقم الفاتورة الأصلية كما ظهر في الفوترة الوطنية تماماً (بدون مسافات).");
  std::string original_uuid = trim(uuid.value_or(""));
  // Brought to lower case before the check, so the same identifier is stored in one spelling.
  for (auto& ch : original_uuid) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  if (uuid && (!is_uuid(original_uuid) || original_uuid == "00000000-0000-0000-0000-000000000000"))
    r.error("original_invoice_uuid",
            "أدخل معرّف الفاتورة الأصلية (UUID) كما ظهر في الفوترة الوطنية — 36 خانة بالشكل xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx.");
  // A note for an invoice outside the books may be dated back but not ahead.
  if (issue && (!valid_date(*issue) || *issue > today_amman())) r.error("issue_date", "تاريخ غير صالح");
  if (note_type != "invoice" && note_type != "pos") r.error("credit_note_type", kInvalidAr);
  if (mode != "auto" && mode != "manual") r.error("ref_mode", kInvalidAr);
  if (mode == "manual" && trim(note_ref.value_or("")).empty()) r.error("credit_note_reference", "رقم الإشعار مطلوب");
  if (!customer_id && customer_name.empty()) r.error("customer_name", "العميل مطلوب");
  if (customer_id && !is_uuid(*customer_id)) r.error("customer_id", kInvalidAr);
  std::size_t reason_chars = 0;
  // Counts characters by leaving out UTF-8 continuation bytes, so five Arabic letters are enough.
  for (unsigned char c : no_post_reason)
    if ((c & 0xC0) != 0x80) ++reason_chars;
  if (!post && (reason_chars < 5 || reason_chars > 500)) r.error("no_post_reason", "اكتب السبب (5 أحرف على الأقل)");
  DocReq d;
  d.type = "credit_note";
  if (items) {
    for (std::size_t i = 0; i < items->size(); ++i) {
      const Json& it = (*items)[i];
      const std::string path = "items[" + std::to_string(i) + "]";
      LineReq l;
      l.description = it.is_object() ? trim(it.value("description", std::string())) : "";
      auto q = it.is_object() ? numeric(it.value("quantity", Json(nullptr))) : std::nullopt;
      // Faulty items are reported and still added with zeros, as in read_lines; finish() below
      // stops before they are used.
      auto p = it.is_object() ? numeric(it.value("unit_price", Json(nullptr))) : std::nullopt;
      auto t = it.is_object() ? numeric(it.value("tax_rate", Json(nullptr))) : std::nullopt;
      if (l.description.empty()) r.error(path + ".description", kRequiredAr);
      if (!q || *q <= 0) r.error(path + ".quantity", "الكمية يجب أن تكون أكبر من صفر");
      if (!p || *p < 0 || std::fabs(*p * 1000 - std::round(*p * 1000)) > 1e-6) r.error(path + ".unit_price", kInvalidAr);
      if (!t || *t < 0 || *t > 100) r.error(path + ".tax_rate", kInvalidAr);
      l.quantity = q.value_or(0);
      l.unit_price = p.value_or(0);
      l.tax_rate = t.value_or(0);
      d.lines.push_back(std::move(l));
    }
    if (items->empty()) r.error("items", "بند واحد على الأقل");
  }
  if (auto bad = r.finish()) return fail(*bad);
  if (!has_permission(who.member, sales_perm::kCreate)) return fail(forbidden());
  if (!einvoicing::is_linked(s, company_id))
    return fail(einvoicing::disabled("شركتك غير مربوطة بجوفوترة — المستندات تُسجَّل محلياً ولا تُرسل للفوترة الإلكترونية."));
  d.id = canonical_id(*request_id);
  d.issue_date = *issue;
  d.customer_id = customer_id;
  // With a customer the note reduces the receivable; without one it is paid out of cash.
  d.payment_type = customer_id ? "credit" : "cash";
  if (!customer_id) d.cash_account_id = std::string(ledger::codes::kCash);
  d.notes = std::string(note_type == "pos" ? "إيصال كاشير: " : "الفاتورة: ") + reference + " [UUID: " + original_uuid + "]";

  // Reads the note back, so the same function serves the first answer and the repeats.
  auto answer = [&](bool replayed) -> Result {
    auto row = invoice_row(s, company_id, d.id);
    if (!row) return fail(not_found());
    return ok(Json{{"id", d.id}, {"reference", (*row)["invoice_reference"]}, {"jofotara_status", (*row)["jofotara_status"]},
                   {"qr_code", (*row)["jofotara_qr"]}, {"replayed", replayed}});
  };
  // Posts once per form id: a note already made answers its state, nothing sent.
  if (invoice_row(s, company_id, d.id)) return answer(true);
  einvoicing::Gateway& g = einvoicing::gateway_of(s);
  if (!g.begin(d.id)) return fail(einvoicing::busy());
  InFlight hold{g, d.id};

  std::optional<einvoicing::UblDocument> doc;
  Result made = in_transaction(s, [&]() -> Result {
    if (customer_id && !s.db->row("SELECT 1 FROM customers WHERE id = ? AND company_id = ?", {*customer_id, company_id}))
      return fail(field_problem("customer_id", "العميل غير موجود"));
    // Checked before sending: after the national system accepts the note, a closed period would
    // leave it out of the books.
    if (post)
      if (auto open = ledger::check_period_open(*s.db, company_id, d.issue_date, "issue_date"); !open)
        return fail(posting_problem(open.error()));
    insert_document(s, company_id, who, d, std::nullopt);
    const auto row = invoice_row(s, company_id, d.id);
    // The total is stored in whole fils, so 12.345 becomes 12345. When the form leaves it out, the
    // note's own total stands in.
    const std::int64_t total_fils = orig_total ? static_cast<std::int64_t>(std::llround(*orig_total * 1000)) : i64((*row)["total_fils"]);
    // The typed name is used only without a customer id; otherwise the name that insert_document
    // copied stays. The note is marked as a numbered draft before sending, like a linked invoice.
    s.db->run("UPDATE invoices SET customer_name = CASE WHEN customer_id IS NULL THEN ? ELSE customer_name END, "
              "outside_original_ref = ?, outside_original_uuid = ?, outside_original_total_fils = ?, post_to_books = ?, "
              "outside_customer_tax_number = ?, is_numbered_draft = 1 WHERE id = ?",
              {customer_name, reference, original_uuid, total_fils, db_bool(post), customer_tax, d.id});
    const std::int64_t year = std::stoll(year_of(d.issue_date));
    if (mode == "manual") {
      // A manual reference takes nothing from the sequence and leaves invoice_number empty, so the
      // automatic numbers run on without a gap.
      s.db->run("UPDATE invoices SET invoice_reference = ?, number_year = ? WHERE id = ?", {trim(*note_ref), year, d.id});
    } else {
      const std::int64_t number = next_number(s, company_id, "credit_note", year);
      s.db->run("UPDATE invoices SET invoice_number = ?, number_year = ?, invoice_reference = ? WHERE id = ?",
                {number, year, invoice_reference_of("credit_note", year, number), d.id});
    }
    add_event(s, d.id, "created", who, post ? "" : "بلا قيد: " + no_post_reason);
    auto built = einvoicing::document_of(s, company_id, d.id);
    if (!built) return fail(built.error());
    doc = std::move(*built);
    return ok(nullptr);
  });
  if (!made) return made;

  einvoicing::SubmitRequest req;
  // The note's own id is the request id, so the sending and the stored note are tied by a single
  // value.
  req.request_id = d.id;
  const einvoicing::SendResult sent = einvoicing::send(s, company_id, *doc, req);
  const einvoicing::Outcome& o = sent.outcome;
  // Refusals also return ok here, so that the attempt and the new state are committed; the problem
  // is reported to the caller after the transaction.
  Result applied = in_transaction(s, [&]() -> Result {
    einvoicing::record_attempt(s, company_id, d.id, req, who.user_id, o);
    std::string detail;
    for (const auto& reason : o.reasons) detail += (detail.empty() ? "" : " | ") + reason;
    if (o.kind == einvoicing::OutcomeKind::Approved || o.kind == einvoicing::OutcomeKind::Submitted) {
      const std::string js = o.kind == einvoicing::OutcomeKind::Approved ? "approved" : "submitted";
      s.db->run("UPDATE invoices SET jofotara_status = ?, jofotara_qr = ?, updated_at = ? WHERE id = ?",
                {js, o.qr.empty() ? DbValue{nullptr} : DbValue{o.qr}, iso_now(), d.id});
      if (post) {
        // There is no original row, so post_issue credits nothing, and entry_of uses the party of
        // the note and the stored outside reference.
        if (auto bad = post_issue(s, company_id, who, d.id, js)) return fail(*bad);
      } else {
        // Kept out of the books at the user's request: the note is issued without an entry, and
        // the reason stands in its "created" event.
        s.db->run("UPDATE invoices SET status = 'issued', is_numbered_draft = 0, issued_at = ? WHERE id = ?", {iso_now(), d.id});
      }
      return ok(nullptr);
    }
    if (o.kind == einvoicing::OutcomeKind::Rejected)
      s.db->run("UPDATE invoices SET jofotara_status = 'rejected', jofotara_error = ? WHERE id = ?", {detail, d.id});
    if (o.kind == einvoicing::OutcomeKind::Unknown)
      s.db->run("UPDATE invoices SET jofotara_unknown = 1, jofotara_unknown_at = ? WHERE id = ?", {iso_now(), d.id});
    return ok(nullptr);
  });
  if (!applied) return applied;
  if (auto p = einvoicing::problem_of(o)) return fail(*p);
  return answer(false);
}

// Requires a linked company, then follows the submission with the resend rules, under a scope
// separate from the first issue.
Result resend_invoice(Services& s, const std::string& company_id, const SalesActor& who, const std::string& id,
                      const Json& body) {
  if (!einvoicing::is_linked(s, company_id))
    return fail(einvoicing::disabled("شركتك غير مربوطة بجوفوترة — المستندات تُسجَّل محلياً ولا تُرسل للفوترة الإلكترونية."));
  return submit_linked(s, company_id, who, id, body, true);
}

Result link_credit_note_original(Services& s, const std::string& company_id, const SalesActor& who,
                                 const std::string& id, const Json& body) {
  BodyReader r(body);
  auto original_id = r.text("original_invoice_id", true, 36);
  if (original_id && !is_uuid(*original_id)) r.error("original_invoice_id", kInvalidAr);
  if (auto bad = r.finish()) return fail(*bad);
  if (!has_permission(who.member, sales_perm::kCreate)) return fail(forbidden());
  return in_transaction(s, [&]() -> Result {
    auto note = invoice_row(s, company_id, id);
    if (!note) return fail(not_found());
    if (str((*note)["type"]) != "credit_note") return fail(conflict("not_credit_note", "الربط بفاتورة أصلية للإشعارات الدائنة فقط."));
    if (str((*note)["jofotara_status"]) == "approved")
      return fail(conflict("invoice_not_draft", "قُبل الإشعار في الفوترة الوطنية — لا يتغيّر ربطه."));
    auto original = invoice_row(s, company_id, *original_id);
    // A note can be linked only to an issued standard invoice of the same company, not to a debit
    // note or another credit note.
    if (!original || str((*original)["type"]) != "standard" || !is_posted_status(str((*original)["status"])))
      return fail(field_problem("original_invoice_id", "اختر فاتورة صادرة من فواتير هذه الشركة"));
    // The link changes neither the lines nor the journal.
    s.db->run("UPDATE invoices SET original_invoice_id = ?, updated_at = ?, version = version + 1 WHERE id = ?",
              {*original_id, iso_now(), id});
    add_event(s, id, "linked_original", who, str((*original)["invoice_reference"]));
    Result rec = answer_record(s, company_id, who, id, 200);
    // Added to this answer alone; the stored record has the original's id.
    if (rec && rec->body.is_object()) rec->body["original_ref"] = (*original)["invoice_reference"];
    return rec;
  });
}

Result mark_invoice_sent(Services& s, const std::string& company_id, const SalesActor& who, const std::string& id) {
  return in_transaction(s, [&]() -> Result {
    auto row = invoice_row(s, company_id, id);
    if (!row) return fail(not_found());
    const std::string status = str((*row)["status"]);
    // Repeating the call changes nothing: no second event, no new version.
    if (status == "sent") return answer_record(s, company_id, who, id, 200);
    if (status != "issued") return fail(conflict("invalid_status", "تُسجَّل «أُرسلت للعميل» لفاتورة صادرة فقط."));
    s.db->run("UPDATE invoices SET status = 'sent', sent_at = ?, updated_at = ?, version = version + 1 WHERE id = ?",
              {iso_now(), iso_now(), id});
    add_event(s, id, "sent", who);
    return answer_record(s, company_id, who, id, 200);
  });
}

Result cancel_invoice(Services& s, const std::string& company_id, const SalesActor& who, const std::string& id,
                      const Json& body) {
  BodyReader r(body);
  const std::string reason = trim(r.text("reason", false, 1000).value_or(""));
  if (reason.empty()) r.error("reason", "اكتب السبب");
  if (auto bad = r.finish()) return fail(*bad);
  return in_transaction(s, [&]() -> Result {
    auto row = invoice_row(s, company_id, id);
    if (!row) return fail(not_found());
    const std::string status = str((*row)["status"]);
    // A cancelled document answers as it is, so a repeated request does not reverse the entry
    // twice.
    if (status == "cancelled") return answer_record(s, company_id, who, id, 200);
    if (!can_cancel_row(*row, who.member)) {
      const bool allowed = has_permission(who.member, sales_perm::kCancel) || has_permission(who.member, sales_perm::kDelete);
      if (!allowed) return fail(forbidden());
      return fail(conflict("not_cancellable", "لا تُلغى هذه الفاتورة: عليها دفعات أو إشعارات دائنة، أو قبلتها الفوترة الإلكترونية."));
    }
    // A draft has no entry and no goods to take back, so it goes straight to the status change.
    if (status != "draft") {
      ledger::ReverseOptions opts;
      opts.entry_date = today_or_later(str((*row)["issue_date"]));
      opts.created_by = who.user_id;
      opts.description = "إلغاء " + str((*row)["invoice_reference"]) + ": " + reason;
      // The form for cancelling has no date, so a locked period is shown at the reason field.
      if (auto rev = ledger::reverse_source(*s.db, company_id, "invoice", id, opts); !rev)
        return fail(posting_problem(rev.error(), "reason"));
      // The flag is cleared with the movement, so the goods cannot be put back a second time.
      if (i64((*row)["stock_applied"]) != 0) {
        undo_document_stock(s, company_id, id, "invoice_cancel");
        s.db->run("UPDATE invoices SET stock_applied = 0 WHERE id = ?", {id});
      }
      // The note's total is returned to the original's open amount, and MAX keeps the credited
      // figure from falling below 0.
      if (str((*row)["type"]) == "credit_note" && (*row)["original_invoice_id"].is_string())
        s.db->run("UPDATE invoices SET credited_fils = MAX(credited_fils - ?, 0), "
                  "status = CASE WHEN status = 'credited' THEN 'issued' ELSE status END, updated_at = ?, "
                  "version = version + 1 WHERE id = ?",
                  {i64((*row)["total_fils"]), iso_now(), str((*row)["original_invoice_id"])});
    }
    s.db->run("UPDATE invoices SET status = 'cancelled', cancel_reason = ?, updated_at = ?, version = version + 1 WHERE id = ?",
              {reason, iso_now(), id});
    add_event(s, id, "cancelled", who, reason);
    return answer_record(s, company_id, who, id, 200);
  });
}

Result delete_invoice_draft(Services& s, const std::string& company_id, const SalesActor& who, const std::string& id) {
  if (!has_permission(who.member, sales_perm::kDelete)) return fail(forbidden());
  return in_transaction(s, [&]() -> Result {
    auto row = invoice_row(s, company_id, id);
    if (!row) return fail(not_found());
    // A number once taken must stay accounted for, so a numbered draft is cancelled and keeps its
    // row; deleting it would leave a gap in the sequence.
    if (str((*row)["status"]) != "draft" || (*row)["invoice_number"].is_number() || i64((*row)["paid_fils"]) > 0)
      return fail(conflict("not_deletable", "تُحذف المسودات غير المرقّمة فقط؛ الفواتير الصادرة والمسودات المرقّمة تُلغى."));
    s.db->run("DELETE FROM invoices WHERE id = ?", {id});
    return no_content();
  });
}

// Creates a note on an invoice of this company. The party, the tax rates and the tax categories
// come from the original, and the lines may give back part of it.
Result create_credit_note(Services& s, const std::string& company_id, const SalesActor& who,
                          const std::string& original_id, const Json& body) {
  DocReq d;
  BodyReader r(body);
  auto id = r.text("id", true, 36);
  if (id && !is_uuid(*id)) r.error("id", kInvalidAr);
  d.is_draft = r.boolean("is_draft", false).value_or(true);
  auto issue = r.text("issue_date", true, 10);
  if (issue && !valid_date(*issue)) r.error("issue_date", "تاريخ غير صالح");
  d.notes = r.text("notes", false, 5000).value_or("");
  d.restock = r.boolean("restock_items", false).value_or(false);
  // Discounts are accepted per line only, so a line's value can be compared with what is left of
  // its original line.
  if (const Json* disc = r.object("invoice_discount", false); disc && !disc->is_null())
    r.error("invoice_discount", "لا يُقبل خصم على مستوى الإشعار");
  read_lines(r.array("lines", true), r, d.lines, true);
  if (auto bad = r.finish()) return fail(*bad);
  d.id = *id;
  d.issue_date = *issue;
  d.type = "credit_note";
  const bool send_after = !d.is_draft && einvoicing::is_linked(s, company_id);
  Result made = idempotent(s, "invoices:" + company_id, d.id, body, [&]() -> Result {
    if (s.db->row("SELECT 1 FROM invoices WHERE id = ?", {d.id})) return fail(id_in_use());
    auto original = invoice_row(s, company_id, original_id);
    if (!original) return fail(not_found());
    if (str((*original)["type"]) == "credit_note") return fail(conflict("original_is_credit_note", "لا يُصدر إشعار دائن على إشعار دائن"));
    if (!is_posted_status(str((*original)["status"])))
      return fail(conflict("original_not_issued", "الإشعار الدائن يُصدر على فاتورة صادرة فقط"));
    if (open_room(*original) <= 0 || str((*original)["status"]) == "credited")
      return fail(conflict("no_room", "لا متاح للإشعار على هذه الفاتورة"));
    // The note takes the original's party and rates; prices and quantities are its own.
    std::map<std::string, Json> orig_lines;
    for (const Json& l : s.db->rows("SELECT * FROM invoice_lines WHERE invoice_id = ?", {original_id})) orig_lines[str(l["id"])] = l;
    for (std::size_t i = 0; i < d.lines.size(); ++i) {
      // The dereference holds because read_lines ran with credit_note set and finish() passed.
      auto it = orig_lines.find(*d.lines[i].original_item_id);
      if (it == orig_lines.end())
        return fail(field_problem("lines[" + std::to_string(i) + "].original_item_id", "البند ليس من الفاتورة الأصلية"));
      // Whatever rate the request carried is replaced, so a note gives back tax at the rate that
      // was charged.
      d.lines[i].tax_rate = it->second["tax_rate"].get<double>();
      d.lines[i].tax_category = opt_str(it->second["tax_category"]);
      // A line without a product takes the one of the original line; restocking needs it, because
      // goods_of skips lines without a product.
      if (!d.lines[i].product_id) d.lines[i].product_id = opt_str(it->second["product_id"]);
    }
    d.customer_id = opt_str((*original)["customer_id"]);
    d.payment_type = str((*original)["payment_type"]);
    d.cash_account_id = opt_str((*original)["cash_account_id"]);
    d.locale = str((*original)["invoice_locale"]);
    if (auto problem = discount_problem(price_inputs(d.lines), std::nullopt))
      return fail(field_problem(problem->first, problem->second));
    if (auto open = ledger::check_period_open(*s.db, company_id, d.issue_date, "issue_date"); !open)
      return fail(posting_problem(open.error()));
    insert_document(s, company_id, who, d, original_id);
    // After the insert, since the check reads the note's stored and priced lines. A refusal here
    // depends on the rollback to remove the note again.
    if (auto bad = check_credit_room(s, *original, d.id)) return fail(*bad);
    add_event(s, d.id, "created", who);
    if (!d.is_draft && !send_after)
      if (auto bad = issue_in_transaction(s, company_id, who, d.id)) return fail(*bad);
    return answer_record(s, company_id, who, d.id, 201);
  });
  // As with invoices, the saved draft is sent afterwards under its own id; there the original must
  // have been approved.
  if (!made || !send_after) return made;
  return submit_linked(s, company_id, who, d.id, Json{{"request_id", d.id}}, false);
}

// Answers what can still be credited, per line and in total, from the same room_of that the checks
// use, so the form offers what they accept. The lock keeps the document and its lines in step.
Result credit_note_room(Services& s, const std::string& company_id, const std::string& id) {
  auto lock = s.db->lock();
  auto row = invoice_row(s, company_id, id);
  if (!row) return fail(not_found());
  Json lines = Json::array();
  std::map<std::string, double> returnable;
  for (const auto& r : room_of(s, id)) {
    lines.push_back(Json{{"id", r.line["id"]},
                         {"original_line_no", i64(r.line["position"]) + 1},
                         {"product_id", r.line["product_id"]},
                         {"description", r.line["description"]},
                         {"quantity", r.line["quantity"]},
                         {"remaining_quantity", r.quantity_left},
                         {"unit_price", r.line["unit_price"]},
                         {"tax_rate", r.line["tax_rate"]},
                         {"line_total", dinars(i64(r.line["line_total_fils"]))},
                         {"tax_amount", dinars(i64(r.line["tax_fils"]))},
                         {"discount_amount", dinars(i64(r.line["discount_fils"]))},
                         {"remaining_amount", dinars(r.amount_left)}});
    // Added up by product, so two lines with 2 and 3 pieces left of the same product give 5.
    if (r.line["product_id"].is_string()) returnable[str(r.line["product_id"])] += r.quantity_left;
  }
  Json ret = Json::array();
  for (const auto& [product, qty] : returnable) ret.push_back(Json{{"product_id", product}, {"quantity", round3(qty)}});
  // A draft, a cancelled document or a credit note offers nothing to credit, whatever its total.
  const bool posted = is_posted_status(str((*row)["status"])) && str((*row)["type"]) != "credit_note";
  return ok(Json{{"invoice_id", id},
                 {"total", dinars(i64((*row)["total_fils"]))},
                 {"credited", dinars(i64((*row)["credited_fils"]))},
                 {"remaining", posted ? dinars(open_room(*row)) : 0.0},
                 {"lines", lines},
                 {"returnable", ret},
                 {"original_stock_applies", i64((*row)["stock_applied"]) != 0},
                 {"original_warehouse_id", i64((*row)["stock_applied"]) != 0 && !(*row)["warehouse_id"].is_string()
                                               ? Json(default_warehouse(s, company_id))
                                               : (*row)["warehouse_id"]}});
}

InvoiceIncludes parse_invoice_includes(const std::string& text) {
  InvoiceIncludes inc;
  std::size_t start = 0;
  // Splits at commas. The loop allows start to equal the length, so an empty text or a trailing
  // comma gives one empty part, which matches nothing. Unknown names are ignored, and so is a name
  // with spaces around it.
  while (start <= text.size()) {
    const auto comma = text.find(',', start);
    const std::string part = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (part == "related") inc.related = true;
    else if (part == "events") inc.events = true;
    else if (part == "journal") inc.journal = true;
    else if (part == "company") inc.company = true;
    else if (part == "balance") inc.balance = true;
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return inc;
}

Result read_invoice(Services& s, const std::string& company_id, const SalesActor& who, const std::string& id,
                    const InvoiceIncludes& inc) {
  // Held while the record is put together from several queries, so that the lines, events and
  // related documents belong to the same state.
  auto lock = s.db->lock();
  auto row = invoice_row(s, company_id, id);
  if (!row) return fail(make_problem(404, "not_found", "Not found", "لم نجد هذه الفاتورة"));
  return ok(record_json(s, *row, who, inc));
}

}  // namespace kestrim::server

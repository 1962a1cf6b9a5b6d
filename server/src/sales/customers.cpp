/*
 * Checks, stores and sums up a company's customers. A create or update body is read into a list of
 * checked column values, with errors gathered along the way, and nothing is written until that
 * list is free of errors. A create can also post an opening balance to the ledger, in the same
 * transaction as the new row. Amounts arrive as dinars, are stored and added as whole fils, and
 * leave as dinars again. The summary sets the ledger balance beside the open invoices and ages
 * what is owed by days past due.
 */
#include "sales/customers.h"

#include <cctype>
#include <chrono>
#include <cmath>
#include <utility>
#include <vector>

#include "catalog/catalog.h"
#include "core/clock.h"
#include "core/crypto.h"
#include "core/money.h"
#include "http/body.h"
#include "http/http_app.h"
#include "ledger/ledger.h"
#include "reports/reports.h"

namespace kestrim::server {

// Returns null for a good address, otherwise the message to show. The callers here pass trimmed,
// non-empty text, since an empty optional field is allowed but would fail this check.
const char* customer_email_problem(const std::string& e) {
  // Non-blank characters, "@", non-blank characters, a dot, non-blank characters.
  const auto at = e.find('@');
  const bool blank = e.find_first_of(" \t\n") != std::string::npos;
  const auto dot = at == std::string::npos ? std::string::npos : e.find('.', at + 2);
  if (blank || at == std::string::npos || at == 0 || dot == std::string::npos || dot + 1 >= e.size()) return "بريد غير صحيح";
  return nullptr;
}

// Only the digits 0 to 9 pass, so the byte length checked first is also the number of digits.
const char* customer_tax_number_problem(const std::string& t) {
  if (t.size() < 6 || t.size() > 15) return "الرقم الضريبي أرقام فقط (6–15 خانة)";
  for (char ch : t)
    if (ch < '0' || ch > '9') return "الرقم الضريبي أرقام فقط (6–15 خانة)";
  return nullptr;
}

// Only digits count towards the 7 to 15: "+962 79 123 4567" has 12 and passes. A plus is accepted
// at index 0 alone, so the text has to be trimmed before it comes here.
const char* customer_phone_problem(const std::string& p) {
  static const char* kMessage = "رقم الهاتف غير صحيح (7–15 رقماً، ويُسمح بـ + في البداية وبالمسافات والشرطات)";
  int digits = 0;
  for (std::size_t i = 0; i < p.size(); ++i) {
    const char ch = p[i];
    if (ch >= '0' && ch <= '9') ++digits;
    else if (ch == '+' && i == 0) continue;
    else if (ch != ' ' && ch != '-') return kMessage;
  }
  return digits >= 7 && digits <= 15 ? nullptr : kMessage;
}

namespace {

bool upper_letters(const std::string& t, std::size_t n) {
  if (t.size() != n) return false;
  for (char ch : t)
    if (ch < 'A' || ch > 'Z') return false;
  return true;
}

// This and the currency check look at the shape only, not at a list of real codes: "ZZ" passes as
// a country, "jo" does not.
const char* country_problem(const std::string& t) { return upper_letters(t, 2) ? nullptr : kInvalidAr; }
const char* currency_problem(const std::string& t) { return upper_letters(t, 3) ? nullptr : kInvalidAr; }

struct TextColumn {
  const char* name;
  std::size_t max;
  // Null when the column has no check beyond its length.
  const char* (*problem)(const std::string&);
  const char* empty;  // stored when sent empty or null
};

// One row here makes a field accepted by both create and update. The name serves as the body key
// and is also joined into the UPDATE text, so it has to be a fixed literal that matches a column
// of customers.
constexpr TextColumn kTextColumns[] = {
    {"phone", 40, customer_phone_problem, ""},
    {"tax_number", 40, customer_tax_number_problem, ""},
    {"email", 200, customer_email_problem, ""},
    {"national_id", 40, nullptr, ""},
    {"contact_person", 200, nullptr, ""},
    {"address", 500, nullptr, ""},
    {"city", 120, nullptr, ""},
    {"country_code", 2, country_problem, "JO"},
    {"currency", 3, currency_problem, "JOD"},
    {"notes", 2000, nullptr, ""},
    {"website", 300, nullptr, ""},
};

// Blank-only text comes out empty: the first erase finds no other character and removes
// everything, and the second then starts at npos + 1, which is 0.
std::string trim(std::string t) {
  t.erase(0, t.find_first_not_of(" \t\n"));
  t.erase(t.find_last_not_of(" \t\n") + 1);
  return t;
}

// The columns a body sets, checked: texts trimmed (empty or null: the column's empty value), amounts in fils.
std::vector<std::pair<std::string, DbValue>> customer_columns(BodyReader& r, const Json& body) {
  std::vector<std::pair<std::string, DbValue>> out;
  for (const auto& c : kTextColumns) {
    auto v = r.text(c.name, false, c.max);
    // An absent key leaves the column as it is, while an empty or null one resets it. Without this
    // test, an update that sends only a phone would reset the country to JO and the currency to
    // JOD.
    if (!body.contains(c.name)) continue;
    const std::string t = v ? trim(*v) : std::string();
    // The check sees the trimmed text that will be stored. A refused value still joins the list,
    // so callers must stop on the reader's errors before they use it.
    if (!t.empty() && c.problem)
      if (auto p = c.problem(t)) r.error(c.name, p);
    out.emplace_back(c.name, t.empty() ? std::string(c.empty) : t);
  }
  if (auto terms = r.number("payment_terms", false)) {
    // Comparing with the floor refuses part days such as 2.5, which the cast below would otherwise
    // cut to 2.
    if (*terms < 0 || *terms > 3650 || *terms != std::floor(*terms)) r.error("payment_terms", "أيام السداد عدد صحيح من 0 إلى 3650");
    out.emplace_back("payment_terms", static_cast<std::int64_t>(*terms));
  }
  if (auto limit = r.number("credit_limit", false)) {
    // At most three decimals, tested with a small tolerance because most decimals are not exact in
    // binary. 12.345 gives 12345 within rounding and passes; 12.3456 gives 12345.6, which is 0.4
    // from a whole number, and is refused. Zero is allowed.
    if (*limit < 0 || std::abs(*limit * 1000 - std::round(*limit * 1000)) > 1e-6)
      r.error("credit_limit", "سقف الائتمان مبلغ موجب بثلاث منازل عشرية على الأكثر");
    out.emplace_back("credit_limit_fils", fils(*limit));
  }
  // A sent list replaces the stored one whole, so an empty list clears the contacts and a caller
  // must send back those it wants to keep.
  if (const Json* list = r.array("contacts", false)) {
    Json kept = Json::array();
    if (list->size() > 20) r.error("contacts", "20 جهة اتصال على الأكثر");
    for (std::size_t i = 0; i < list->size() && i < 20; ++i) {
      const Json& item = (*list)[i];
      const std::string path = "contacts[" + std::to_string(i) + "]";
      if (!item.is_object()) {
        r.error(path, kInvalidAr);
        continue;
      }
      // Each contact has a reader of its own, so that its errors carry a path such as
      // contacts[2].phone. They are copied to the outer reader below; without that step a bad
      // contact would not stop the save.
      BodyReader c(item, path);
      Json contact = Json::object();
      bool filled = false;
      // Every kept contact has all four keys, with null for a blank one. Other keys in the item
      // are not stored.
      for (const char* k : {"name", "role", "phone", "email"}) {
        const std::string t = trim(c.text(k, false, 200).value_or(""));
        contact[k] = t.empty() ? Json(nullptr) : Json(t);
        filled = filled || !t.empty();
      }
      if (contact["phone"].is_string())
        if (auto p = customer_phone_problem(contact["phone"].get<std::string>())) c.error(path + ".phone", p);
      if (contact["email"].is_string())
        if (auto p = customer_email_problem(contact["email"].get<std::string>())) c.error(path + ".email", p);
      for (const auto& f : c.take_errors()) r.error(f.value("path", path), f.value("message", kInvalidAr));
      // A contact without any filled field is dropped.
      if (filled) kept.push_back(std::move(contact));
    }
    out.emplace_back("contacts", kept.dump());
  }
  return out;
}

}  // namespace

// Turns a database row into what the client reads: a 0 or 1 flag into a boolean, fils into dinars,
// and the contacts text into a list. The row must hold is_company; the limit and the contacts are
// converted only when they were selected.
Json customer_record_json(const Json& row) {
  Json c = row;
  c["is_company"] = row["is_company"] == 1;
  if (row.contains("credit_limit_fils")) {
    c["credit_limit"] = dinars(row["credit_limit_fils"].is_number() ? row["credit_limit_fils"].get<std::int64_t>() : 0);
    c.erase("credit_limit_fils");
  }
  if (row.contains("contacts")) {
    // Text that does not parse gives a discarded value instead of throwing, and the next line then
    // sends an empty list, so one damaged row cannot fail the request.
    Json list = row["contacts"].is_string() ? Json::parse(row["contacts"].get<std::string>(), nullptr, false) : Json::array();
    c["contacts"] = list.is_array() ? list : Json::array();
  }
  return c;
}

// The caller chooses the customer's id, which also serves as the key for repeated requests and as
// the source of the opening entry.
Result create_customer(Services& s, const std::string& company_id, const Json& body) {
  BodyReader r(body);
  auto id = r.text("id", true, 36);
  auto name = r.text("name", true, 200);
  auto is_company = r.boolean("is_company", false);
  if (id && !is_uuid(*id)) r.error("id", kInvalidAr);
  if (name && name->find_first_not_of(" \t") == std::string::npos) r.error("name", "اكتب اسم العميل");
  auto columns = customer_columns(r, body);
  auto opening = r.number("opening_balance", false);
  // The same three-decimal rule as the credit limit, but a negative amount is allowed: it means
  // the company owes the customer.
  if (opening && std::abs(*opening * 1000 - std::round(*opening * 1000)) > 1e-6)
    r.error("opening_balance", "المبلغ بثلاث منازل عشرية على الأكثر");
  // The id and name are required, so past this point both hold a value and can be dereferenced
  // below.
  if (auto bad = r.finish()) return fail(*bad);
  // Thrown from inside the transaction rather than returned, so that a refused opening entry does
  // not leave the customer saved without its balance.
  struct Refused {
    Problem problem;
  };
  return idempotent(s, "customers:" + company_id, *id, body, [&]() -> Result {
    // The search covers all companies, not just this one, as an id names one customer in the whole
    // table.
    if (s.db->row("SELECT 1 FROM customers WHERE id = ?", {*id})) return fail(id_in_use());
    try {
      s.db->transaction([&] {
        s.db->run("INSERT INTO customers (id, company_id, name, is_company, created_at) VALUES (?, ?, ?, ?, ?)",
                  {*id, company_id, trim(*name), db_bool(is_company.value_or(false)), iso_now()});
        // Column names come from the fixed list above, never from the request.
        for (const auto& [column, value] : columns) s.db->run("UPDATE customers SET " + column + " = ? WHERE id = ?", {value, *id});
        // What the customer owed (or was owed) before: receivables against opening balances (3200), today.
        const std::int64_t f = opening ? fils(*opening) : 0;
        if (f == 0) return;
        ledger::EntryDraft e;
        e.company_id = company_id;
        e.entry_date = ledger::today();
        e.source_type = "opening_balance";
        e.source_id = *id;
        e.source_ref = ledger::codes::kReceivables;
        e.source_label_ar = "رصيد افتتاحي";
        e.description = "رصيد افتتاحي — " + trim(*name);
        // The sign picks the sides and the amounts stay positive. An opening balance of 150 debits
        // receivables and credits opening balances with 150000 fils; -150 swaps the two sides with
        // the same amount.
        auto receivable = f > 0 ? ledger::debit_code(ledger::codes::kReceivables, f) : ledger::credit_code(ledger::codes::kReceivables, -f);
        // Only the receivables line names the customer. The summary looks for a customer's oldest
        // debit by that id in the journal lines.
        receivable.with_customer(*id);
        auto equity = f > 0 ? ledger::credit_code(ledger::codes::kOpeningBalances, f) : ledger::debit_code(ledger::codes::kOpeningBalances, -f);
        e.lines = {std::move(receivable), std::move(equity)};
        auto posted = ledger::post_entry(*s.db, e);
        if (!posted) {
          Problem p = make_problem(422, "posting_refused", "Posting refused", posted.error().message_ar);
          // The refusal is also tied to the field, so a form can show it beside the opening
          // balance.
          p.field("opening_balance", posted.error().message_ar);
          throw Refused{p};
        }
      });
    } catch (const Refused& refused) {
      return fail(refused.problem);
    }
    // Read back after the commit, so the answer shows the stored values, including those the
    // request did not send.
    auto row = s.db->row(std::string("SELECT ") + kCustomerColumns + " FROM customers WHERE id = ?", {*id});
    return created(customer_record_json(*row));
  });
}

// Changes only what the body holds, and either the edit or the create permission is enough.
Result update_customer(Services& s, const std::string& company_id, const SalesActor& who, const std::string& id, const Json& body) {
  if (!has_permission(who.member, "customers.edit") && !has_permission(who.member, "customers.create")) return fail(forbidden());
  BodyReader r(body);
  auto name = r.text("name", false, 200);
  auto is_company = r.boolean("is_company", false);
  // Leaving the name out keeps it, but sending it as null or blank is an error, because a customer
  // cannot lose its name.
  if (body.contains("name") && (!name || name->find_first_not_of(" \t") == std::string::npos)) r.error("name", "اكتب اسم العميل");
  auto columns = customer_columns(r, body);
  if (auto bad = r.finish()) return fail(*bad);
  // The updates below go by id alone, so this check is what keeps one company from changing
  // another's customer.
  if (!s.db->row("SELECT 1 FROM customers WHERE company_id = ? AND id = ?", {company_id, id})) return fail(not_found());
  s.db->transaction([&] {
    if (name) s.db->run("UPDATE customers SET name = ? WHERE id = ?", {trim(*name), id});
    for (const auto& [column, value] : columns) s.db->run("UPDATE customers SET " + column + " = ? WHERE id = ?", {value, id});
    if (is_company) s.db->run("UPDATE customers SET is_company = ? WHERE id = ?", {db_bool(*is_company), id});
    // Open documents carry the name as printed; drafts follow the new one.
    if (name) s.db->run("UPDATE invoices SET customer_name = ? WHERE customer_id = ? AND status = 'draft'", {trim(*name), id});
  });
  auto row = s.db->row(std::string("SELECT ") + kCustomerColumns + " FROM customers WHERE id = ?", {id});
  return ok(customer_record_json(*row));
}

namespace {

// Days since 1970-01-01, so two dates can be subtracted: 1970-01-02 gives 1. It reads YYYY-MM-DD
// by position, ignores anything after the tenth character, and throws on text that is too short or
// not numeric.
std::int64_t day_of(const std::string& ymd) {
  using namespace std::chrono;
  const year_month_day d{year{std::stoi(ymd.substr(0, 4))}, month{static_cast<unsigned>(std::stoi(ymd.substr(5, 2)))},
                         day{static_cast<unsigned>(std::stoi(ymd.substr(8, 2)))}};
  return sys_days{d}.time_since_epoch().count();
}

// A null column counts as 0.
std::int64_t int_of(const Json& v) { return v.is_number() ? v.get<std::int64_t>() : 0; }

struct AgingBucket {
  const char* key;
  const char* label_ar;
  std::int64_t up_to;  // days past due, inclusive
};

// Limits must rise from row to row. The last one has no upper end, which is what stops the bucket
// search in customer_summary.
constexpr AgingBucket kAging[] = {
    {"current", "غير مستحقة بعد", 0},     {"days30", "1–30 يوماً", 30},          {"days60", "31–60 يوماً", 60},
    {"days90", "61–90 يوماً", 90},        {"over90", "أكثر من 90 يوماً", INT64_MAX},
};

}  // namespace

Result customer_summary(Services& s, const std::string& company_id, const std::string& id, const std::string& today) {
  if (!s.db->row("SELECT 1 FROM customers WHERE company_id = ? AND id = ?", {company_id, id})) return fail(not_found());
  // The same receivable the statement closes on, so the card and the statement never differ.
  const std::int64_t balance = fils(reports::customer_statement(*s.db, company_id, id, "", "")["closing_balance"].get<double>());
  auto lock = s.db->lock();
  std::int64_t amounts[std::size(kAging)] = {}, counts[std::size(kAging)] = {}, overdue = 0, open_count = 0, on_invoices = 0;
  // Adds an amount to its bucket and returns the bucket's index. 30 days late stops at days30 and
  // 31 moves on to days60; an amount due today or later is current and not overdue. The invoice
  // loop uses the index to count, while the leftover balance further down ignores it, since it is
  // not an invoice.
  auto age = [&](const std::string& due, std::int64_t amount) {
    const std::int64_t late = day_of(today) - day_of(due);
    std::size_t b = 0;
    while (late > kAging[b].up_to) ++b;
    amounts[b] += amount;
    if (late > 0) overdue += amount;
    return b;
  };
  Json invoices = Json::array();
  for (const Json& r : s.db->rows(
           "SELECT id, invoice_reference, type, status, issue_date, due_date, total_fils, paid_fils, credited_fils, "
           "pending_cheque_fils FROM invoices WHERE company_id = ? AND customer_id = ? ORDER BY issue_date DESC, created_at DESC",
           {company_id, id})) {
    const std::string status = r["status"];
    // A 100000 fils invoice with 40000 paid and 10000 credited has 50000 open.
    const std::int64_t open = int_of(r["total_fils"]) - int_of(r["paid_fils"]) - int_of(r["credited_fils"]);
    // As the invoice list's unpaid view: a posted sale with something left (a cheque awaiting clearing has paid it).
    const bool owed = r["type"] != "credit_note" && open > 0 && (status == "issued" || status == "sent" || status == "partially_paid");
    // An invoice without a due date falls due on the day it was issued.
    const std::string due = r["due_date"].is_string() ? r["due_date"].get<std::string>() : r["issue_date"].get<std::string>();
    if (owed) {
      counts[age(due, open)] += 1;
      on_invoices += open;
      ++open_count;
    }
    // Only the list stops at 100; the amounts above take in every invoice. Dates compare as text
    // because year, month and day come in that order, and an invoice due today is not yet overdue.
    if (invoices.size() < 100)
      invoices.push_back(Json{{"id", r["id"]}, {"invoice_reference", r["invoice_reference"]}, {"type", r["type"]},
                              {"status", owed && due < today ? std::string("overdue") : status},
                              {"issue_date", r["issue_date"]}, {"due_date", r["due_date"]}, {"total", dinars(int_of(r["total_fils"]))},
                              {"remaining", owed ? dinars(open) : 0.0}, {"pending_cheque", dinars(int_of(r["pending_cheque_fils"]))}});
  }
  // Owed beyond the open invoices (an opening balance): aged from the customer's oldest debit, due when posted,
  // as the receivables aging reads lines without an invoice, so a debt never shows as "nothing open".
  if (balance > on_invoices)
    if (auto first = s.db->row("SELECT MIN(entry_date) AS d FROM journal_lines WHERE company_id = ? AND customer_id = ? AND debit_fils > 0",
                               {company_id, id});
        first && (*first)["d"].is_string())
      age((*first)["d"].get<std::string>(), balance - on_invoices);
  // Credit notes count against sales: invoices of 500000 fils and a credit note of 50000 give
  // 450000. Drafts and cancelled documents are left out.
  const std::int64_t sales =
      s.db->scalar_int("SELECT COALESCE(SUM(CASE WHEN type = 'credit_note' THEN -total_fils ELSE total_fils END), 0) FROM invoices "
                       "WHERE company_id = ? AND customer_id = ? AND status NOT IN ('draft', 'cancelled')",
                       {company_id, id})
          .value_or(0);
  // Active receipts plus incoming cheques, which count only once cleared.
  const std::int64_t received =
      s.db->scalar_int("SELECT COALESCE(SUM(amount_fils), 0) FROM receipts WHERE company_id = ? AND customer_id = ? AND status = 'active'",
                       {company_id, id})
          .value_or(0) +
      s.db->scalar_int("SELECT COALESCE(SUM(amount_fils), 0) FROM cheques WHERE company_id = ? AND customer_id = ? "
                       "AND direction = 'in' AND status = 'cleared'",
                       {company_id, id})
          .value_or(0);
  Json aging = Json::array();
  // All buckets are sent in order, empty ones too, so the screen can rely on a fixed set.
  for (std::size_t b = 0; b < std::size(kAging); ++b)
    aging.push_back(Json{{"key", kAging[b].key}, {"label_ar", kAging[b].label_ar}, {"amount", dinars(amounts[b])}, {"count", counts[b]}});
  Json receipts = Json::array();
  for (const Json& r : s.db->rows("SELECT id, receipt_number, invoice_id, amount_fils, payment_date, method, status FROM receipts "
                                  "WHERE company_id = ? AND customer_id = ? ORDER BY payment_date DESC, receipt_number DESC LIMIT 100",
                                  {company_id, id}))
    receipts.push_back(Json{{"id", r["id"]}, {"receipt_number", "RV-" + std::to_string(int_of(r["receipt_number"]))},
                            {"invoice_id", r["invoice_id"]}, {"amount", dinars(int_of(r["amount_fils"]))},
                            {"payment_date", r["payment_date"]}, {"method", r["method"]}, {"status", r["status"]}});
  Json quotes = Json::array();
  for (const Json& r : s.db->rows("SELECT id, quote_reference, status, issue_date, expiry_date, total_fils FROM quotes "
                                  "WHERE company_id = ? AND customer_id = ? ORDER BY issue_date DESC, quote_number DESC LIMIT 100",
                                  {company_id, id}))
    quotes.push_back(Json{{"id", r["id"]}, {"quote_reference", r["quote_reference"]}, {"status", r["status"]},
                          {"issue_date", r["issue_date"]}, {"expiry_date", r["expiry_date"]}, {"total", dinars(int_of(r["total_fils"]))}});
  // A subscription keeps its own status; an active one whose end has passed has run out.
  Json subscriptions = Json::array();
  for (const Json& r : s.db->rows("SELECT s.id, s.start_date, s.end_date, s.invoice_id, s.status, p.name, p.name_ar FROM service_subscriptions s "
                                  "JOIN products p ON p.id = s.product_id WHERE s.company_id = ? AND s.customer_id = ? "
                                  "ORDER BY s.end_date DESC, s.id LIMIT 100",
                                  {company_id, id})) {
    // The Arabic product name is preferred; the plain name stands in when it is null or empty.
    const std::string name_ar = r["name_ar"].is_string() ? r["name_ar"].get<std::string>() : "";
    subscriptions.push_back(Json{{"id", r["id"]}, {"name", name_ar.empty() ? r["name"] : Json(name_ar)}, {"invoice_id", r["invoice_id"]},
                                 {"start_date", r["start_date"]}, {"end_date", r["end_date"]},
                                 {"status", r["status"] == "active" && r["end_date"].get<std::string>() < today ? Json("expired") : r["status"]}});
  }
  // A negative balance is the customer's credit: -20000 fils goes out as a balance of -20 and an
  // unapplied credit of 20. Otherwise the credit is 0.
  return ok(Json{{"balance", dinars(balance)},
                 {"overdue_amount", dinars(overdue)},
                 {"unapplied_credit", dinars(balance < 0 ? -balance : 0)},
                 {"total_sales", dinars(sales)},
                 {"received", dinars(received)},
                 {"open_invoices_count", open_count},
                 {"aging", aging},
                 {"invoices", invoices},
                 {"receipts", receipts},
                 {"quotes", quotes},
                 {"subscriptions", subscriptions}});
}

}  // namespace kestrim::server

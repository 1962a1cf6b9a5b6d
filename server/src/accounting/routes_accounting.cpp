// The books over HTTP: chart of accounts, account ledger, journal entries,
// fiscal years, opening balances and the period lock. Each handler decodes
// the request, calls the ledger and encodes its answer.

#include <cmath>
#include <functional>

#include "accounting/ledger_problem.h"
#include "core/text.h"
#include "core/crypto.h"
#include "core/money.h"
#include "http/body.h"
#include "http/http_app.h"
#include "http/list_query.h"
#include "http/routes.h"
#include "ledger/accounts.h"
#include "ledger/chart.h"
#include "ledger/fiscal.h"
#include "ledger/journal.h"
#include "ledger/posting.h"

namespace kestrim::server {

namespace {

constexpr const char* kView = "accounting.view";
// The limit for one entry, applied by read_lines to creates and edits alike.
constexpr std::size_t kMaxManualLines = 500;

// Owners, admins and accountants keep the books; a tailored member needs an accounting write permission.
bool writes_books(const Membership& m) {
  // A member with a permission list is judged by that list alone: an admin whose list has neither
  // permission cannot write.
  if (m.permissions) return has_permission(m, "accounting.create") || has_permission(m, "accounting.edit");
  return is_owner_role(m.role) || m.role == "admin" || m.role == "accountant";
}
// Narrower than writes_books: only the role counts, and a permission list does not change the
// answer.
bool reopens_years(const Membership& m) { return is_owner_role(m.role); }

// me() is called only when the request carries a user; otherwise the author is passed on as empty.
std::optional<std::string> user_of(const Ctx& c) {
  return c.user ? std::optional<std::string>(c.me().user_id) : std::nullopt;
}

// Shapes a single refusal like the error list of a full body check, so clients read both in the
// same way.
Problem field_problem(const std::string& path, const std::string& message) {
  return invalid_body(Json::array({Json{{"path", path}, {"message", message}}}));
}

// Whole fils of an amount in dinars; nothing when it carries a fraction of a fil.
std::optional<std::int64_t> exact_fils(double x) {
  // One dinar is 1000 fils: 12.345 becomes 12345, while 1.2345 becomes 1234.5 and is refused. The
  // bound of 9e15 stays below 2^53, where a double still holds every whole number, and well within
  // int64.
  const double f = x * 1000.0;
  if (!std::isfinite(f) || std::fabs(f) > 9e15) return std::nullopt;
  const double r = std::round(f);
  // Most decimal fractions have no exact binary form, so the product may miss a whole number by a
  // hair. The allowance is 1e-6 fils up to a million fils and grows with the amount beyond that.
  if (std::fabs(f - r) > std::max(1e-6, std::fabs(f) * 1e-12)) return std::nullopt;
  return static_cast<std::int64_t>(r);
}

// Counts UTF-8 characters by skipping continuation bytes, those of the form 10xxxxxx. Arabic
// letters take two bytes each, so a three-letter word has 6 bytes and counts as 3. The length
// limits shown to users are checked with this.
std::size_t chars(const std::string& s) {
  std::size_t n = 0;
  for (unsigned char ch : s)
    if ((ch & 0xC0) != 0x80) ++n;
  return n;
}


// Comparing as text gives date order because the year comes first and the parts are padded:
// "1999-12-31" sorts before "2000-01-01" and is refused.
bool entry_date_ok(const std::string& d) { return ledger::valid_date(d) && d >= "2000-01-01"; }

// An empty string is treated as absent, so the ledger gets no blank customer, supplier, project or
// cost center.
std::optional<std::string> nullable_text(BodyReader& r, const std::string& name, std::size_t max = 200) {
  auto v = r.text(name, false, max);
  if (v && v->empty()) return std::nullopt;
  return v;
}

// Journal lines of a create or an edit, amounts in whole fils.
std::expected<std::vector<ledger::LineDraft>, Problem> read_lines(const Json& body, bool edit) {
  // A missing list or one that is too long is refused at once, before a single line is read. After
  // that, errors are gathered from all lines, and the drafts are returned only if there are none.
  auto it = body.find("lines");
  if (it == body.end() || !it->is_array()) return std::unexpected(field_problem("lines", kRequiredAr));
  if (it->size() > kMaxManualLines)
    return std::unexpected(field_problem("lines", "الحد الأقصى 500 سطر للقيد الواحد — قسّم القيد إلى أكثر من قيد"));
  std::vector<ledger::LineDraft> out;
  Json errors = Json::array();
  for (std::size_t i = 0; i < it->size(); ++i) {
    // The index becomes part of each error path, counted from 0: a bad debit on the third line is
    // reported as lines[2].debit.
    const std::string prefix = "lines[" + std::to_string(i) + "]";
    BodyReader r((*it)[i], prefix);
    ledger::LineDraft l;
    l.account_id = r.text("account_id", true, 64).value_or("");
    for (const char* side : {"debit", "credit"}) {
      // Either side may be missing, which leaves the draft's own value in place. Nothing here
      // compares the two sides or checks that the entry balances.
      if (auto v = r.number(side, false)) {
        auto f = exact_fils(*v);
        if (!f) r.error(prefix + "." + side, "المبلغ بثلاث خانات عشرية على الأكثر");
        else (std::string(side) == "debit" ? l.debit : l.credit) = *f;
      }
    }
    // Trimmed before the 500-character test, so blanks at the ends do not count against the limit.
    l.description = trim(r.text("description", false, 2000).value_or(""));
    if (chars(l.description) > 500) r.error(prefix + ".description", "البيان أطول من المسموح (500 حرف)");
    l.customer_id = nullable_text(r, "customer_id", 64);
    l.supplier_id = nullable_text(r, "supplier_id", 64);
    l.cost_center = nullable_text(r, "cost_center");
    l.project_id = nullable_text(r, "project_id", 64);
    // Only a create may carry account_code on its lines, and its value is not used: the account is
    // taken from account_id.
    if (!edit) r.ignore("account_code");
    // Each line has its own reader, so its errors are moved to the shared list before the reader
    // goes away.
    for (auto& e : r.take_errors()) errors.push_back(e);
    out.push_back(std::move(l));
  }
  if (!errors.empty()) return std::unexpected(invalid_body(errors));
  return out;
}

// ---- chart of accounts ----

Result list_accounts(Ctx& c) {
  return ok(ledger::list_accounts(*c.s.db, c.company_id, c.query("active").value_or("")));
}

Result get_account(Ctx& c) {
  // The company is the first captured part of the path, so parameter 2 is the record's id in this
  // and the other handlers that read it.
  auto a = ledger::account_record(*c.s.db, c.company_id, c.param(2));
  if (!a) return fail(make_problem(404, "not_found", "Account not found", "لم نجد هذا الحساب"));
  return ok(*a);
}

// Serves both create and update. On a create the id, code, name and type are required and id must
// point to a string; on an update nothing is required and id is not touched, so it may be null.
std::expected<ledger::AccountInput, Problem> read_account(const Json& body, bool create, std::string* id) {
  BodyReader r(body);
  ledger::AccountInput in;
  if (create) {
    auto v = r.text("id", true, 64);
    if (v && !is_uuid(*v)) r.error("id", kInvalidAr);
    if (v) *id = *v;
  }
  in.code = r.text("code", create, 200);
  if (in.code) in.code = trim(*in.code);
  in.name = r.text("name", create, 2000);
  if (in.name) in.name = trim(*in.name);
  in.name_en = r.text("name_en", false, 2000);
  in.description = r.text("description", false, 8000);
  in.account_type = r.text("account_type", create, 20);
  // Read by hand because null has a meaning here. Without the key the parent is left alone, null
  // is assigned as an empty optional, text is taken as the parent's id, and any other type is an
  // error. The ignore call tells the reader that the key is handled.
  if (body.is_object() && body.contains("parent_id")) {
    r.ignore("parent_id");
    const Json& p = body["parent_id"];
    if (p.is_null()) in.parent_id = std::optional<std::string>{};
    else if (p.is_string()) in.parent_id = p.get<std::string>();
    else r.error("parent_id", kInvalidAr);
  }
  in.is_header = r.boolean("is_header", false);
  in.is_active = r.boolean("is_active", false);
  if (auto bad = r.finish()) return std::unexpected(*bad);
  return in;
}

Result create_account(Ctx& c) {
  if (!writes_books(*c.member)) return fail(forbidden());
  std::string id;
  auto in = read_account(c.body, true, &id);
  if (!in) return fail(in.error());
  // The client's own id is the key for repeats. The scope joins the kind of record with the
  // company, so accounts, journal entries and other companies each have a separate scope.
  return idempotent(c.s, "accounts:" + c.company_id, id, c.body, [&]() -> Result {
    auto a = ledger::create_account(*c.s.db, c.company_id, id, *in);
    if (!a) return fail(ledger_problem(a.error()));
    return created(*a);
  });
}

Result update_account(Ctx& c) {
  if (!writes_books(*c.member)) return fail(forbidden());
  auto in = read_account(c.body, false, nullptr);
  if (!in) return fail(in.error());
  return in_transaction(c.s, [&]() -> Result {
    // The id comes from the path; the body is read without one.
    auto a = ledger::update_account(*c.s.db, c.company_id, c.param(2), *in);
    if (!a) return fail(ledger_problem(a.error()));
    return ok(*a);
  });
}

Result delete_account(Ctx& c) {
  if (!writes_books(*c.member)) return fail(forbidden());
  return in_transaction(c.s, [&]() -> Result {
    auto done = ledger::delete_account(*c.s.db, c.company_id, c.param(2));
    if (!done) return fail(ledger_problem(done.error()));
    return no_content();
  });
}

Result default_chart(Ctx& c) {
  if (!writes_books(*c.member)) return fail(forbidden());
  // Uses the database transaction directly because the ledger call gives a count, not a Result.
  // Adding nothing is a success here, reported as already_saved.
  const int added = c.s.db->transaction([&] { return ledger::insert_default_chart(*c.s.db, c.company_id); });
  return ok(Json{{"already_saved", added == 0}, {"added", added}});
}

Result account_ledger(Ctx& c) {
  const std::string today = ledger::today();
  std::string from = c.query("from").value_or(""), to = c.query("to").value_or("");
  // The default range starts on 1 January of the calendar year, whatever month the fiscal year
  // starts in: on 2026-03-10 it is 2026-01-01 to 2026-03-10.
  if (from.empty()) from = today.substr(0, 4) + "-01-01";
  if (to.empty()) to = today;
  if (!ledger::valid_date(from)) return fail(field_problem("from", kInvalidAr));
  if (!ledger::valid_date(to)) return fail(field_problem("to", kInvalidAr));
  auto answer = ledger::account_ledger(*c.s.db, c.company_id, c.param(2), from, to);
  if (!answer) return fail(make_problem(404, "not_found", "Account not found", "لم نجد هذا الحساب"));
  // The ledger's answer is already JSON text, so it is moved into the response as it is.
  return ok_json_text(std::move(*answer));
}

// ---- journal ----

Result list_journal(Ctx& c) {
  auto w = list_window(c, 200);
  if (!w) return fail(w.error());
  ledger::JournalFilter f;
  f.source_type = c.query("source_type").value_or("");
  // Any value other than true or false leaves the filter unset and is not refused.
  if (auto a = c.query("is_auto"); a && (*a == "true" || *a == "false")) f.is_auto = *a == "true";
  f.q = trim(c.query("q").value_or(""));
  f.from = c.query("from").value_or("");
  f.to = c.query("to").value_or("");
  if (!f.from.empty() && !ledger::valid_date(f.from)) return fail(field_problem("from", kInvalidAr));
  if (!f.to.empty() && !ledger::valid_date(f.to)) return fail(field_problem("to", kInvalidAr));
  // In cursor mode one row more than the limit is requested, which shows whether another page
  // follows: a limit of 50 asks for 51.
  auto page = ledger::list_entries(*c.s.db, c.company_id, f, w->offset, w->cursor_mode ? w->limit + 1 : w->limit);
  Json out = list_answer(page.rows, page.total, *w);
  // The same rows are sent under both names, so a client may read either.
  out["data"] = out["rows"];
  if (c.query("include").value_or("").find("summary") != std::string::npos) out["summary"] = page.summary;
  return ok(out);
}

Result get_entry(Ctx& c) {
  // The last argument passes on whether this member may write. reverse_entry passes true there,
  // having checked the right beforehand.
  auto e = ledger::entry_record(*c.s.db, c.company_id, c.param(2), writes_books(*c.member));
  if (!e) return fail(make_problem(404, "not_found", "Journal entry not found", "لم نجد هذا القيد"));
  return ok(*e);
}

Result entry_revisions(Ctx& c) {
  // This lookup serves only to answer 404 for an unknown entry, which would otherwise look like an
  // entry without revisions.
  if (!ledger::entry_record(*c.s.db, c.company_id, c.param(2), false))
    return fail(make_problem(404, "not_found", "Journal entry not found", "لم نجد هذا القيد"));
  return ok(Json{{"data", ledger::revisions_of(*c.s.db, c.company_id, c.param(2))}});
}

Result create_entry(Ctx& c) {
  if (!writes_books(*c.member)) return fail(forbidden());
  BodyReader r(c.body);
  auto id = r.text("id", true, 64);
  // A missing id is already an error from the reader, so the format is tested only when there is a
  // value.
  if (id && !is_uuid(*id)) r.error("id", kInvalidAr);
  auto date = r.text("entry_date", true, 20);
  if (date && !entry_date_ok(*date)) r.error("entry_date", "أدخل تاريخ القيد");
  std::string description = trim(r.text("description", false, 4000).value_or(""));
  if (description.empty()) r.error("description", "اكتب بيان القيد");
  else if (chars(description) > 500) r.error("description", "البيان أطول من المسموح (500 حرف)");
  // The lines are left to read_lines, which runs only once the other fields have passed; errors in
  // the two parts therefore come in separate answers.
  r.ignore("lines");
  if (auto bad = r.finish()) return fail(*bad);
  auto lines = read_lines(c.body, false);
  if (!lines) return fail(lines.error());
  // *id and *date rely on finish() having found no error, since both are required fields.
  return idempotent(c.s, "journal:" + c.company_id, *id, c.body, [&]() -> Result {
    ledger::EntryDraft d;
    d.company_id = c.company_id;
    d.id = *id;
    d.entry_date = *date;
    d.description = description;
    // Entries made here are always marked manual, whatever the client sends.
    d.source_type = "manual";
    d.is_auto = false;
    d.created_by = user_of(c);
    d.lines = *lines;
    auto posted = ledger::post_entry(*c.s.db, d);
    if (!posted) return fail(ledger_problem(posted.error()));
    return created(Json{{"entry_id", posted->id}, {"id", posted->id}, {"entry_number", posted->entry_number},
                        {"updated_at", posted->updated_at}});
  });
}

Result edit_entry(Ctx& c) {
  if (!writes_books(*c.member)) return fail(forbidden());
  BodyReader r(c.body);
  ledger::RevisionDraft d;
  auto date = r.text("entry_date", true, 20);
  if (date && !entry_date_ok(*date)) r.error("entry_date", "أدخل تاريخ القيد");
  d.entry_date = date.value_or("");
  d.description = trim(r.text("description", false, 4000).value_or(""));
  if (d.description.empty()) r.error("description", "الرجاء إدخال البيان");
  else if (chars(d.description) > 500) r.error("description", "البيان أطول من المسموح (500 حرف)");
  d.reason = trim(r.text("reason", false, 4000).value_or(""));
  // The reader treats the reason as optional, so a missing, blank or one-letter reason all end
  // here with the same message.
  if (chars(d.reason) < 2) r.error("reason", "اكتب سبب التعديل (حرفان على الأقل)");
  else if (chars(d.reason) > 500) r.error("reason", "سبب التعديل أطول من المسموح (500 حرف)");
  // The timestamp the client got when it loaded the entry. If the ledger refuses the edit as stale
  // without naming a field, ledger_problem reports it against this one.
  d.expected_updated_at = r.text("expected_updated_at", true, 64).value_or("");
  r.ignore("lines");
  if (auto bad = r.finish()) return fail(*bad);
  auto lines = read_lines(c.body, true);
  if (!lines) return fail(lines.error());
  d.lines = *lines;
  d.user_id = user_of(c);
  return in_transaction(c.s, [&]() -> Result {
    auto revised = ledger::revise_entry(*c.s.db, c.company_id, c.param(2), d);
    if (!revised) return fail(ledger_problem(revised.error()));
    return ok(Json{{"entry_id", revised->id}, {"entry_number", revised->entry_number},
                   {"revision_no", revised->revision_no}, {"updated_at", revised->updated_at}});
  });
}

Result reverse_entry(Ctx& c) {
  if (!writes_books(*c.member)) return fail(forbidden());
  BodyReader r(c.body);
  if (auto bad = r.finish()) return fail(*bad);
  return in_transaction(c.s, [&]() -> Result {
    // Read inside the transaction, so the status and can_reverse tests belong to the same unit of
    // work as the reversal.
    auto e = ledger::entry_record(*c.s.db, c.company_id, c.param(2), true);
    if (!e) return fail(make_problem(404, "not_found", "Journal entry not found", "لم نجد هذا القيد"));
    // Tested before can_reverse, so that an entry reversed earlier gets its own reason and not the
    // one for automatic entries.
    if ((*e)["status"] == "reversed")
      return fail(make_problem(409, "invalid_state", "Already reversed", "القيد معكوس من قبل")
                      .with("reason", ledger::errors::kAlreadyReversed));
    if (!(*e)["can_reverse"].get<bool>())
      return fail(make_problem(409, ledger::errors::kNotEditable, "Only manual entries",
                               "يُعكس القيد اليدوي المسجّل فقط — القيود الآلية تُصحَّح من مستندها")
                      .with("reason", ledger::errors::kNotEditable));
    ledger::ReverseOptions o;
    // The reversal is dated today, not on the date of the original entry.
    o.entry_date = ledger::today();
    o.created_by = user_of(c);
    auto rev = ledger::reverse_entry(*c.s.db, c.company_id, c.param(2), o);
    if (!rev) return fail(ledger_problem(rev.error()));
    return ok(Json{{"entry_id", rev->id}, {"entry_number", rev->entry_number}, {"reversed_entry_id", c.param(2)}});
  });
}

// ---- fiscal years ----

Result get_fiscal_years(Ctx& c) {
  return ok(ledger::fiscal_years(*c.s.db, c.company_id, writes_books(*c.member), reopens_years(*c.member)));
}

Result get_close_preview(Ctx& c) {
  // A missing start is passed on as empty text, which leaves the answer to the ledger.
  auto p = ledger::close_preview(*c.s.db, c.company_id, c.query("start").value_or(""));
  if (!p) return fail(ledger_problem(p.error()));
  return ok(*p);
}

Result close_year(Ctx& c) {
  if (!writes_books(*c.member)) return fail(forbidden());
  BodyReader r(c.body);
  ledger::CloseRequest req;
  req.start = r.text("start", true, 20).value_or("");
  // The caller must state the net result it expects. It arrives in dinars and goes to the ledger
  // as whole fils: 1250.5 becomes 1250500.
  auto net = r.number("expected_net", true);
  if (net) {
    if (auto f = exact_fils(*net)) req.expected_net_fils = *f;
    else r.error("expected_net", kInvalidAr);
  }
  // Optional, and checked here only as text of limited length.
  req.drawings_target = r.text("drawings_target", false, 40);
  if (auto bad = r.finish()) return fail(*bad);
  req.user_id = user_of(c);
  return in_transaction(c.s, [&]() -> Result {
    auto done = ledger::close_year(*c.s.db, c.company_id, req);
    if (!done) return fail(ledger_problem(done.error()));
    return ok(*done);
  });
}

Result reopen_year(Ctx& c) {
  if (!reopens_years(*c.member)) return fail(forbidden());
  BodyReader r(c.body);
  auto start = r.text("start", true, 20);
  std::string reason = trim(r.text("reason", true, 4000).value_or(""));
  // The length is taken after trimming, so spaces cannot make up the five characters.
  if (chars(reason) < 5) r.error("reason", "اكتب السبب (5 أحرف على الأقل)");
  else if (chars(reason) > 500) r.error("reason", "السبب حتى 500 حرف");
  if (auto bad = r.finish()) return fail(*bad);
  return in_transaction(c.s, [&]() -> Result {
    auto done = ledger::reopen_year(*c.s.db, c.company_id, *start, reason, user_of(c));
    if (!done) return fail(ledger_problem(done.error()));
    return ok(*done);
  });
}

Result put_start_month(Ctx& c) {
  if (!writes_books(*c.member)) return fail(forbidden());
  BodyReader r(c.body);
  auto month = r.number("month", true);
  // JSON numbers arrive as doubles, so 3.5 has to be turned away as well as 0 and 13. After this
  // test the casts to int below lose nothing.
  if (month && (*month != std::floor(*month) || *month < 1 || *month > 12)) r.error("month", "اختر شهراً");
  if (auto bad = r.finish()) return fail(*bad);
  return in_transaction(c.s, [&]() -> Result {
    auto done = ledger::set_start_month(*c.s.db, c.company_id, static_cast<int>(*month));
    if (!done) return fail(ledger_problem(done.error()));
    return ok(Json{{"start_month", static_cast<int>(*month)}});
  });
}

Result stock_adjustment(Ctx& c) {
  if (!writes_books(*c.member)) return fail(forbidden());
  BodyReader r(c.body);
  ledger::StockAdjustment a;
  a.id = r.text("id", true, 64).value_or("");
  // An empty id skips the format test, so a missing one is reported once, as required.
  if (!a.id.empty() && !is_uuid(a.id)) r.error("id", kInvalidAr);
  a.start = r.text("start", true, 20).value_or("");
  auto mode = r.text("mode", true, 20);
  // "total" is the one accepted mode. It is checked but not passed to the ledger, which gets only
  // the ending value.
  if (mode && *mode != "total") r.error("mode", kInvalidAr);
  auto value = r.number("ending_value", true);
  if (value) {
    if (auto f = exact_fils(*value)) a.ending_fils = *f;
    else r.error("ending_value", "المبلغ بثلاث خانات عشرية على الأكثر");
  }
  if (auto bad = r.finish()) return fail(*bad);
  a.user_id = user_of(c);
  return idempotent(c.s, "stock-adjustment:" + c.company_id, a.id, c.body, [&]() -> Result {
    auto done = ledger::inventory_adjustment(*c.s.db, c.company_id, a);
    if (!done) return fail(ledger_problem(done.error()));
    return ok(*done);
  });
}

// ---- opening balances ----

Result get_opening_balances(Ctx& c) {
  auto p = page_args(c);
  if (!p) return fail(p.error());
  // Pages count from 1 while the ledger takes an offset: page 3 of 50 rows skips 100.
  Json out = ledger::opening_balances(*c.s.db, c.company_id, (p->page - 1) * p->page_size, p->page_size);
  const std::int64_t total = out["total"];
  out["page"] = p->page;
  out["page_size"] = p->page_size;
  // Rounds up: 101 rows at 50 a page make 3 pages. An empty list still reports one page.
  out["total_pages"] = std::max<std::int64_t>(1, (total + p->page_size - 1) / p->page_size);
  return ok(out);
}

Result post_opening_balance(Ctx& c) {
  if (!writes_books(*c.member)) return fail(forbidden());
  BodyReader r(c.body);
  ledger::OpeningBalance b;
  b.id = r.text("id", true, 64).value_or("");
  if (!b.id.empty() && !is_uuid(b.id)) r.error("id", kInvalidAr);
  b.account_code = trim(r.text("account_code", true, 64).value_or(""));
  auto amount = r.number("amount", true);
  if (amount) {
    if (auto f = exact_fils(*amount)) b.amount_fils = *f;
    else r.error("amount", "المبلغ بثلاث خانات عشرية على الأكثر");
  }
  // Passed to the ledger as text; which values count as a side is not checked here.
  b.side = r.text("side", true, 10).value_or("");
  b.entry_date = r.text("entry_date", true, 20).value_or("");
  // An empty date has already been reported as required, so the second message is kept for dates
  // that are present but wrong.
  if (!b.entry_date.empty() && !entry_date_ok(b.entry_date)) r.error("entry_date", "أدخل التاريخ");
  b.description = trim(r.text("description", false, 4000).value_or(""));
  if (chars(b.description) > 500) r.error("description", "البيان أطول من المسموح (500 حرف)");
  if (auto bad = r.finish()) return fail(*bad);
  b.user_id = user_of(c);
  return idempotent(c.s, "opening:" + c.company_id, b.id, c.body, [&]() -> Result {
    auto posted = ledger::post_opening_balance(*c.s.db, c.company_id, b);
    if (!posted) return fail(ledger_problem(posted.error()));
    return created(Json{{"entry_id", posted->id}, {"entry_number", posted->entry_number}});
  });
}

Result cancel_opening_balance(Ctx& c) {
  if (!writes_books(*c.member)) return fail(forbidden());
  BodyReader r(c.body);
  std::string reason = trim(r.text("reason", true, 4000).value_or(""));
  if (chars(reason) < 5) r.error("reason", "اكتب السبب (5 أحرف على الأقل)");
  else if (chars(reason) > 300) r.error("reason", "السبب حتى 300 حرف");
  if (auto bad = r.finish()) return fail(*bad);
  return in_transaction(c.s, [&]() -> Result {
    auto rev = ledger::cancel_opening_balance(*c.s.db, c.company_id, c.param(2), reason, user_of(c));
    if (!rev) return fail(ledger_problem(rev.error()));
    // The answer describes the entry returned by the cancellation; its date is included because
    // the request did not set one.
    return ok(Json{{"entry_id", rev->id}, {"entry_number", rev->entry_number}, {"entry_date", rev->entry_date}});
  });
}

Result get_period_lock(Ctx& c) {
  std::vector<std::string> dates;
  const std::string all = c.query("dates").value_or("");
  std::size_t at = 0;
  // Splits on commas and drops blank pieces, which do not count towards the limit: "2026-01-05,
  // ,2026-02-01" gives two dates. After 100 dates the rest of the text is ignored.
  while (at <= all.size() && dates.size() < 100) {
    const auto comma = all.find(',', at);
    const std::string d = trim(all.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
    if (!d.empty()) dates.push_back(d);
    if (comma == std::string::npos) break;
    // After a trailing comma this equals the length of the text. The loop then runs once more,
    // gets an empty piece, drops it and stops.
    at = comma + 1;
  }
  // The dates are passed on as text, without a format check here.
  return ok(ledger::period_lock(*c.s.db, c.company_id, dates));
}

}  // namespace

// Ties each path to its handler. Every captured group stops at a slash and so holds one path
// segment, and the order of the groups fixes the numbers the handlers use to read them.
void register_accounting_routes(App& app) {
  const std::string company = R"(/v1/companies/([^/]+))";
  // Writing routes ask only for the view permission too. The right to change the books is tested
  // at the top of each writing handler, so a new one needs the same check.
  const Route view{Access::Company, kView};
  // Access to the company is enough here, with no accounting permission named.
  const Route member{Access::Company};
  app.get(company + "/accounts", view, list_accounts);
  app.post(company + "/accounts", view, create_account);
  app.post(company + "/accounts/default-chart", view, default_chart);
  app.get(company + R"(/accounts/([^/]+)/ledger)", view, account_ledger);
  app.get(company + R"(/accounts/([^/]+))", view, get_account);
  app.patch(company + R"(/accounts/([^/]+))", view, update_account);
  app.add("DELETE", company + R"(/accounts/([^/]+))", view, delete_account);

  app.get(company + "/journal-entries", view, list_journal);
  app.post(company + "/journal-entries", view, create_entry);
  app.get(company + R"(/journal-entries/([^/]+)/revisions)", view, entry_revisions);
  app.post(company + R"(/journal-entries/([^/]+)/reverse)", view, reverse_entry);
  app.get(company + R"(/journal-entries/([^/]+))", view, get_entry);
  app.patch(company + R"(/journal-entries/([^/]+))", view, edit_entry);

  app.get(company + "/fiscal-years", view, get_fiscal_years);
  app.get(company + "/fiscal-years/close-preview", view, get_close_preview);
  app.post(company + "/fiscal-years/close", view, close_year);
  app.post(company + "/fiscal-years/reopen", view, reopen_year);
  app.put(company + "/fiscal-years/start-month", view, put_start_month);
  app.post(company + "/fiscal-years/inventory-adjustment", view, stock_adjustment);

  app.get(company + "/opening-balances", view, get_opening_balances);
  app.post(company + "/opening-balances/entries", view, post_opening_balance);
  app.post(company + R"(/opening-balances/entries/([^/]+)/cancel)", view, cancel_opening_balance);

  // Every dated form asks, whatever the member's role.
  app.get(company + "/period-lock", member, get_period_lock);
}

}  // namespace kestrim::server

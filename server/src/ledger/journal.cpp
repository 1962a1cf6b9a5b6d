/*
 * Reads the journal for display, revises manual entries in place, and adds up journal lines into
 * account ledgers and trial balances. Entries travel as JSON rows: one column list feeds the
 * single record, the list and the revision, and one head builder shapes the first two. A revision
 * stores the old state as a snapshot before it replaces the lines, and the history is later
 * rebuilt from those snapshots. Amounts stay whole fils in the database and in the sums, and
 * become dinars only on output. Functions that answer with a full record, list, ledger or trial
 * balance take the database lock themselves, while the revision leaves locking and the transaction
 * to its caller.
 */
#include "ledger/journal.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <string_view>
#include <tuple>
#include <utility>

#include "core/money.h"
#include "ledger/posting.h"
#include "ledger/words.h"

namespace kestrim::server::ledger {

namespace {

// Searched from top to bottom by source_label; a type with no row here is shown as its raw key.
// The array size is written out, so it has to grow with each row added.
constexpr std::array<std::pair<std::string_view, std::string_view>, 25> kSourceLabels = {{
    {"invoice", "فاتورة"},
    {"receipt", "سند قبض"},
    {"expense", "مصروف"},
    {"purchase", "فاتورة شراء"},
    {"adjustment", "تسوية"},
    {"manual", "يدوي"},
    {"supplier_voucher", "سند صرف"},
    {"supplier_payment", "سداد مورد"},
    {"supplier_opening", "رصيد افتتاحي مورد"},
    {"invoice_cancellation", "إلغاء فاتورة"},
    {"treasury_transfer", "تحويل بين الحسابات"},
    {"treasury_transfer_reversal", "إلغاء تحويل"},
    {"pos", "نقطة بيع"},
    {"pos_refund", "مرتجع نقطة بيع"},
    {"pos_session", "ملخص فترة نقطة بيع"},
    {"cheque", "شيك"},
    {"payroll", "رواتب"},
    {"payroll_reversal", "إلغاء رواتب"},
    {"payroll_payment", "صرف رواتب"},
    {"payroll_payment_reversal", "إلغاء صرف رواتب"},
    {"payroll_remittance", "توريد اقتطاعات الرواتب"},
    {"payroll_remittance_reversal", "إلغاء توريد اقتطاعات"},
    {"inventory_adjustment", "تسوية مخزون"},
    {"closing", "إقفال سنة مالية"},
    {"opening_balance", "رصيد افتتاحي"},
}};

// Source types whose record has a page of its own, and the kind of that page.
constexpr std::array<std::pair<std::string_view, std::string_view>, 10> kLinkKinds = {{
    {"invoice", "invoice"},
    {"invoice_cancellation", "invoice"},
    {"receipt", "receipt"},
    {"expense", "expense"},
    {"purchase", "purchase"},
    {"pos", "pos"},
    {"pos_refund", "pos"},
    {"supplier_voucher", "supplier_voucher"},
    {"cheque", "cheque"},
    {"pos_session", "pos_session"},
}};

// Turns a database null into a JSON null and passes a string through unchanged, an empty one
// included.
Json opt_text(const Json& v) { return v.is_string() ? v : Json(nullptr); }

// Stops before the WHERE so that each caller adds its own condition. entry_head, editable and
// revise_entry read these columns by name, so dropping one here breaks them.
constexpr const char* kEntryColumns =
    "SELECT id, entry_number, number_year, entry_date, description, status, is_auto, source_type, source_id, "
    "source_ref, source_label_ar, currency, total_fils, reversal_of, reversed_by, revision_no, created_by, "
    "created_at, updated_at FROM journal_entries ";

// Filters by entry id alone, so callers first establish that the entry belongs to the company. The
// customer join is a LEFT JOIN because a line without a customer must still appear. The same
// output is stored in revision snapshots, so its keys are also what revisions_of hands back for
// old revisions.
Json lines_of(Db& db, const std::string& entry_id) {
  Json out = Json::array();
  for (const Json& l : db.rows(
           "SELECT l.id, l.account_id, a.code, a.name_ar, l.debit_fils, l.credit_fils, l.description, l.customer_id, "
           "l.supplier_id, l.cost_center, l.project_id, c.name AS customer_name FROM journal_lines l "
           "JOIN accounts a ON a.company_id = l.company_id AND a.id = l.account_id "
           "LEFT JOIN customers c ON c.id = l.customer_id AND c.company_id = l.company_id "
           "WHERE l.entry_id = ? ORDER BY l.position",
           {entry_id}))
    out.push_back(Json{{"id", l["id"]},
                       {"account_id", l["account_id"]},
                       {"account_code", l["code"]},
                       {"account_name", l["name_ar"]},
                       {"debit", dinars(l["debit_fils"])},
                       {"credit", dinars(l["credit_fils"])},
                       {"description", l["description"] == "" ? Json(nullptr) : l["description"]},
                       {"customer_id", opt_text(l["customer_id"])},
                       {"supplier_id", opt_text(l["supplier_id"])},
                       {"party_name", opt_text(l["customer_name"])},
                       {"cost_center", opt_text(l["cost_center"])},
                       {"project_id", opt_text(l["project_id"])}});
  return out;
}

// The one rule for what may be changed by hand: a posted manual entry that was not generated
// automatically and does not itself reverse another. entry_record uses it to set its flags and
// revise_entry to refuse, so both stay in agreement.
bool editable(const Json& e) {
  return e["is_auto"] == 0 && e["status"] == "posted" && !e["reversal_of"].is_string() &&
         e["source_type"] == "manual";
}

// The link stays null when the type has no page in kLinkKinds or the row has no source id. A label
// stored on the entry wins over the table's label. Both totals come from the single stored
// total_fils, which assumes a balanced entry; entry_record replaces them with sums taken from the
// lines.
Json entry_head(const Json& e) {
  const std::string source = e["source_type"];
  Json link = nullptr;
  for (const auto& [type, kind] : kLinkKinds)
    if (type == source && e["source_id"].is_string()) link = Json{{"kind", kind}, {"id", e["source_id"]}};
  const std::int64_t total = e["total_fils"];
  return Json{{"id", e["id"]},
              {"entry_number", e["entry_number"]},
              {"entry_date", e["entry_date"]},
              {"description", e["description"]},
              {"status", e["status"]},
              {"is_auto", e["is_auto"] == 1},
              {"source_type", source},
              {"source_label_ar", e["source_label_ar"].is_string() ? e["source_label_ar"] : Json(source_label(source))},
              {"source_ref", e["source_ref"]},
              {"source_id", opt_text(e["source_id"])},
              {"source_link", link},
              {"total_debit", dinars(total)},
              {"total_credit", dinars(total)},
              {"currency", e["currency"]},
              {"reversal_of", opt_text(e["reversal_of"])},
              {"reversed_by", opt_text(e["reversed_by"])},
              {"revision_no", e["revision_no"]},
              {"revision_count", e["revision_no"]},
              {"attachments_count", 0},
              {"created_at", e["created_at"]},
              {"updated_at", e["updated_at"]}};
}

// A line reduced to what the user can change, without its id, so that the lines before and after a
// revision can be compared with ==. A field added here takes part in the "nothing changed" test of
// revise_entry.
struct StoredLine {
  std::string account_id;
  std::int64_t debit, credit;
  std::string description;
  Json customer_id, supplier_id, cost_center, project_id;
  bool operator==(const StoredLine&) const = default;
};

// Reads in position order, because revise_entry compares the lists element by element.
std::vector<StoredLine> stored_lines(Db& db, const std::string& entry_id) {
  std::vector<StoredLine> out;
  for (const Json& l : db.rows(
           "SELECT account_id, debit_fils, credit_fils, description, customer_id, supplier_id, cost_center, project_id "
           "FROM journal_lines WHERE entry_id = ? ORDER BY position",
           {entry_id}))
    out.push_back(StoredLine{l["account_id"], l["debit_fils"], l["credit_fils"], l["description"],
                             opt_text(l["customer_id"]), opt_text(l["supplier_id"]), opt_text(l["cost_center"]),
                             opt_text(l["project_id"])});
  return out;
}

// Gives an absent value the same JSON null that opt_text gives a database null; otherwise an
// untouched line without a party would compare as changed.
Json opt_json(const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); }

LedgerError refuse(const char* code, std::string message, std::string field = "") {
  return LedgerError{code, std::move(message), std::move(field), std::nullopt};
}

}  // namespace

// An empty type counts as a manual entry.
std::string source_label(const std::string& source_type) {
  if (source_type.empty()) return "يدوي";
  for (const auto& [key, label] : kSourceLabels)
    if (key == source_type) return std::string(label);
  return source_type;
}

// Returns nullopt both for an unknown id and for an entry of another company, so the caller cannot
// tell the two apart.
std::optional<Json> entry_record(Db& db, const std::string& company_id, const std::string& id, bool can_write) {
  auto lock = db.lock();
  auto e = db.row(std::string(kEntryColumns) + "WHERE company_id = ? AND id = ?", {company_id, id});
  if (!e) return std::nullopt;
  Json out = entry_head(*e);
  out["lines"] = lines_of(db, id);
  // Both sides are summed separately from the lines, in whole fils, and overwrite the totals
  // entry_head took from the entry row. The amount in words follows this debit sum.
  std::int64_t debit = 0, credit = 0;
  for (const Json& l : db.rows("SELECT debit_fils, credit_fils FROM journal_lines WHERE entry_id = ?", {id})) {
    debit += l["debit_fils"].get<std::int64_t>();
    credit += l["credit_fils"].get<std::int64_t>();
  }
  out["total_debit"] = dinars(debit);
  out["total_credit"] = dinars(credit);
  out["amount_in_words"] = amount_in_words(debit, (*e)["currency"]);
  out["can_edit"] = can_write && editable(*e);
  out["can_reverse"] = can_write && editable(*e);
  return out;
}

// Returns one page of entry heads, the count of matches for paging, and a summary. An empty string
// in a filter, or an unset is_auto, means no restriction.
JournalPage list_entries(Db& db, const std::string& company_id, const JournalFilter& f, int offset, int limit) {
  auto lock = db.lock();
  std::string q = f.q;
  std::string number;
  {
    // Lets "#125" or "125" find entry number 125. Anything else, or 12 digits and more, leaves
    // number empty, which equals no entry number. The comparison is on text, so "0125" does not
    // match 125.
    std::string digits = q.starts_with("#") ? q.substr(1) : q;
    if (!digits.empty() && digits.size() < 12 &&
        digits.find_first_not_of("0123456789") == std::string::npos)
      number = digits;
  }
  // Escapes the LIKE wildcards and the escape character itself so they match literally: "50%"
  // becomes "%50\%%". The pattern is built from the full query, so "#125" is also looked for with
  // its "#" in descriptions and references.
  std::string like;
  if (!q.empty()) {
    like = "%";
    for (char ch : q) {
      if (ch == '%' || ch == '_' || ch == '\\') like.push_back('\\');
      like.push_back(ch);
    }
    like.push_back('%');
  }
  // -1 stands for "no filter", since 0 and 1 are both real values of is_auto.
  const std::int64_t auto_flag = f.is_auto ? (*f.is_auto ? 1 : 0) : -1;
  // Shared by the page query and the count so that both see the same set. The numbered parameters
  // ?1 to ?7 must keep their positions in both argument lists; the page query adds ?8 and ?9 for
  // limit and offset.
  const std::string where =
      "WHERE company_id = ?1 AND (?2 = '' OR source_type = ?2) AND (?3 = -1 OR is_auto = ?3) "
      "AND (?4 = '' OR entry_date >= ?4) AND (?5 = '' OR entry_date <= ?5) "
      "AND (?6 = '' OR description LIKE ?6 ESCAPE '\\' OR source_ref LIKE ?6 ESCAPE '\\' "
      "OR CAST(entry_number AS TEXT) = ?7) ";
  JournalPage page;
  for (const Json& e : db.rows(std::string(kEntryColumns) + where +
                                   "ORDER BY entry_date DESC, number_year DESC, entry_number DESC LIMIT ?8 OFFSET ?9",
                               {company_id, f.source_type, auto_flag, f.from, f.to, like, number,
                                std::int64_t{limit}, std::int64_t{offset}}))
    page.rows.push_back(entry_head(e));
  page.total = db.scalar_int("SELECT COUNT(*) FROM journal_entries " + where,
                             {company_id, f.source_type, auto_flag, f.from, f.to, like, number})
                   .value_or(0);
  // The summary follows only the company and the date range; source type, the automatic flag and
  // the search text do not narrow it. Its count can therefore be larger than page.total. COALESCE
  // keeps the sums at 0 when the range holds no entries.
  auto s = db.row(
      "SELECT COUNT(*) AS n, COALESCE(SUM(CASE WHEN is_auto = 1 THEN 1 ELSE 0 END), 0) AS auto_n, "
      "COALESCE(SUM(total_fils), 0) AS total FROM journal_entries "
      "WHERE company_id = ?1 AND (?2 = '' OR entry_date >= ?2) AND (?3 = '' OR entry_date <= ?3)",
      {company_id, f.from, f.to});
  const std::int64_t n = (*s)["n"], autos = (*s)["auto_n"];
  page.summary = Json{{"count", n}, {"auto", autos}, {"manual", n - autos}, {"total_debit", dinars((*s)["total"])}};
  return page;
}

// Checks everything first and writes only afterwards, so a refusal leaves the entry untouched. The
// writes are four steps (snapshot, entry row, delete, insert) and no transaction is opened here:
// the caller must hold one, or a failure midway could leave an entry without its lines. The entry
// keeps its id and number.
LedgerResult<Revised> revise_entry(Db& db, const std::string& company_id, const std::string& id,
                                   const RevisionDraft& d) {
  auto e = db.row(std::string(kEntryColumns) + "WHERE company_id = ? AND id = ?", {company_id, id});
  if (!e) return std::unexpected(refuse(errors::kEntryNotFound, "القيد غير موجود"));
  if (!editable(*e))
    return std::unexpected(refuse(errors::kNotEditable, "لا يمكن تعديل هذا القيد — يُعدَّل القيد اليدوي المسجّل فقط"));
  // The client sends back the updated_at it loaded. If someone saved in between, the stamps differ
  // and the edit is refused instead of overwriting their change.
  if ((*e)["updated_at"] != d.expected_updated_at)
    return std::unexpected(refuse(errors::kEditStale,
                                  "عدّل شخص آخر هذا القيد قبل قليل — أُعيد تحميل القيد بآخر نسخة محفوظة، راجعه وأعد "
                                  "تعديلك ثم احفظ.",
                                  "expected_updated_at"));
  // Both dates must be open: the old one because the entry is being taken out of that period, the
  // new one because it is being put into it.
  const std::string old_date = (*e)["entry_date"];
  if (auto open = check_period_open(db, company_id, old_date, "entry_date"); !open)
    return std::unexpected(open.error());
  if (auto open = check_period_open(db, company_id, d.entry_date, "entry_date"); !open)
    return std::unexpected(open.error());
  // The limit counts bytes, not characters; an Arabic letter takes two bytes in UTF-8.
  if (d.description.empty() || d.description.size() > 4000)
    return std::unexpected(refuse(errors::kInvalidField, "الرجاء إدخال البيان", "description"));

  const std::vector<StoredLine> before = stored_lines(db, id);
  // Lines kept as they were (same account and amounts) keep their account even
  // if it was deactivated since, and a legacy line without its party stays valid.
  LineRules rules;
  // Each stored line can vouch for one draft line only. If the entry had one line of 5000 fils on
  // an account without a party and the draft has two such lines, the first is exempt from the
  // party rule and the second is not.
  std::vector<bool> used(before.size(), false);
  for (std::size_t i = 0; i < d.lines.size(); ++i) {
    const LineDraft& l = d.lines[i];
    for (std::size_t j = 0; j < before.size(); ++j) {
      if (used[j] || before[j].account_id != l.account_id || before[j].debit != l.debit ||
          before[j].credit != l.credit)
        continue;
      used[j] = true;
      rules.kept_accounts.insert(l.account_id);
      // Exemptions are keyed by the line's index in the draft, so the draft must reach check_lines
      // in the same order.
      if (before[j].customer_id.is_null() && before[j].supplier_id.is_null()) rules.exempt_party.insert(i);
      break;
    }
  }
  auto lines = check_lines(db, company_id, d.lines, rules);
  if (!lines) return std::unexpected(lines.error());

  // Built from the checked lines, not from the raw draft, so the comparison uses what would really
  // be stored.
  std::vector<StoredLine> after;
  for (const auto& r : *lines)
    after.push_back(StoredLine{r.account.id, r.line.debit, r.line.credit, r.line.description,
                               opt_json(r.line.customer_id), opt_json(r.line.supplier_id),
                               opt_json(r.line.cost_center), opt_json(r.line.project_id)});
  // Line order counts, so moving a line is a change. The reason does not: a new reason alone is
  // refused.
  if (after == before && d.entry_date == old_date && d.description == (*e)["description"])
    return std::unexpected(refuse(errors::kEditNoChange, "لم يتغيّر شيء في القيد — لا حاجة للحفظ"));

  // The snapshot holds the state before the edit but is filed under the new number: going from
  // revision 1 to 2 stores the old contents in row 2. It has to be taken before the lines are
  // deleted below.
  const std::int64_t revision = (*e)["revision_no"].get<std::int64_t>() + 1;
  Json snapshot = {{"entry_date", old_date},
                   {"description", (*e)["description"]},
                   {"updated_at", (*e)["updated_at"]},
                   {"lines", lines_of(db, id)}};
  // One stamp serves the revision row, the entry and the result; the next edit must send it back
  // as expected_updated_at.
  const std::string now = fresh_timestamp((*e)["updated_at"].get<std::string>());
  db.run(
      "INSERT INTO journal_revisions (entry_id, revision_no, snapshot, reason, created_by, created_at) "
      "VALUES (?, ?, ?, ?, ?, ?)",
      {id, revision, snapshot.dump(), d.reason, db_opt(d.user_id), now});
  // Only debits are added, because this one figure is shown as the total of both sides.
  std::int64_t total = 0;
  for (const auto& r : *lines) total += r.line.debit;
  db.run(
      "UPDATE journal_entries SET entry_date = ?, description = ?, total_fils = ?, revision_no = ?, updated_at = ? "
      "WHERE id = ?",
      {d.entry_date, d.description, total, revision, now, id});
  db.run("DELETE FROM journal_lines WHERE entry_id = ?", {id});
  // The date is passed along because each line carries its own entry_date, and the ledger and
  // trial balance filter on that copy. Changing the date on the entry alone would leaves its lines
  // in the old period.
  insert_lines(db, company_id, id, d.entry_date, *lines);
  return Revised{id, (*e)["entry_number"].get<std::int64_t>(), revision, now};
}

// Newest first. The join to the entry ties the revisions to the company, and users are joined with
// LEFT JOIN so that a revision without a matching user is still listed.
Json revisions_of(Db& db, const std::string& company_id, const std::string& id) {
  Json out = Json::array();
  for (const Json& r : db.rows(
           "SELECT r.revision_no, r.snapshot, r.reason, r.created_by, r.created_at, u.full_name, u.email "
           "FROM journal_revisions r JOIN journal_entries e ON e.id = r.entry_id "
           "LEFT JOIN users u ON u.id = r.created_by WHERE e.company_id = ? AND r.entry_id = ? "
           "ORDER BY r.revision_no DESC",
           {company_id, id})) {
    // Parsing is set not to throw: an unreadable snapshot becomes an empty object, and that
    // revision is listed with null date and description and no lines.
    Json snap = Json::parse(r["snapshot"].get<std::string>(), nullptr, false);
    if (!snap.is_object()) snap = Json::object();
    // Falls back from the full name to the email, then to null.
    Json name = r["full_name"].is_string() && r["full_name"] != "" ? r["full_name"] : opt_text(r["email"]);
    out.push_back(Json{{"revision_no", r["revision_no"]},
                       {"reason", r["reason"]},
                       {"created_by", opt_text(r["created_by"])},
                       {"created_by_name", name},
                       {"created_at", r["created_at"]},
                       {"entry_date", snap.value("entry_date", Json(nullptr))},
                       {"description", snap.value("description", Json(nullptr))},
                       {"lines", snap.value("lines", Json::array())}});
  }
  return out;
}

namespace {

// One line of an account's ledger as read, before its running balance.
struct LedgerLine {
  // The year and position are not output; they only serve the sort in account_ledger.
  std::string entry_id, entry_date, description, entry_description, source_type;
  std::int64_t year = 0, number = 0, position = 0, debit = 0, credit = 0;
};

// Length of the well-formed UTF-8 sequence at `s[i]` (a byte of 0x80 or more), 0 when malformed.
std::size_t utf8_length(std::string_view s, std::size_t i) {
  // Reads past the end give 0, which is not a continuation byte, so a sequence cut off by the end
  // of the string counts as malformed without a separate length check.
  const auto at = [&](std::size_t k) { return k < s.size() ? static_cast<unsigned char>(s[k]) : 0u; };
  const unsigned c = at(i);
  const auto tail = [&](std::size_t k) { return (at(k) & 0xC0u) == 0x80u; };
  // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII.
  if (c >= 0xC2 && c <= 0xDF) return tail(i + 1) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    // The second byte has a narrower range after two lead bytes: 0xE0 needs at least 0xA0 to rule
    // out overlong forms, and 0xED at most 0x9F to rule out surrogates.
    const unsigned lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
    return at(i + 1) >= lo && at(i + 1) <= hi && tail(i + 2) ? 3 : 0;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    // The same idea for four bytes: 0xF0 needs at least 0x90 against overlong forms, and 0xF4 at
    // most 0x8F to stay within U+10FFFF.
    const unsigned lo = c == 0xF0 ? 0x90 : 0x80, hi = c == 0xF4 ? 0x8F : 0xBF;
    return at(i + 1) >= lo && at(i + 1) <= hi && tail(i + 2) && tail(i + 3) ? 4 : 0;
  }
  return 0;
}

// `s` as a JSON string, as the answer's serializer writes it; malformed UTF-8
// is left to that serializer, which replaces it. Runs of plain bytes are
// copied whole.
void append_json_string(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  // Remembered so that malformed input found midway can drop all that was written for this string,
  // opening quote included, and start over with the library's serializer.
  const std::size_t start = out.size();
  out += '"';
  // Start of the plain bytes not yet copied. For a"b the quote at index 1 first flushes "a", then
  // writes the escape and moves run to 2; the final append copies "b".
  std::size_t run = 0;
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) {
      const std::size_t n = utf8_length(s, i);
      if (n == 0) {
        out.resize(start);
        out += Json(std::string(s)).dump(-1, ' ', false, Json::error_handler_t::replace);
        return;
      }
      i += n;
      continue;
    }
    if (c >= 0x20 && c != '"' && c != '\\') {
      ++i;
      continue;
    }
    out.append(s.data() + run, i - run);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
    }
    run = ++i;
  }
  out.append(s.data() + run, s.size() - run);
  out += '"';
}

// Whole fils as the JSON number of dinars, exact (1234.5, -30.0, 0.001).
void append_dinars(std::string& out, std::int64_t fils) {
  // Very large amounts go through the library's number output. This also keeps the smallest 64-bit
  // value away from the negation below, which would overflow.
  if (fils <= -100'000'000'000'000 || fils >= 100'000'000'000'000) {
    out += Json(dinars(fils)).dump();
    return;
  }
  // The sign is written apart because the whole part may be 0: -500 fils has to come out as -0.5.
  if (fils < 0) out += '-';
  const std::uint64_t v = static_cast<std::uint64_t>(fils < 0 ? -fils : fils);
  out += std::to_string(v / 1000);
  std::uint64_t frac = v % 1000;
  out += '.';
  // Whole amounts keep one decimal, so 30000 fils is 30.0.
  if (frac == 0) {
    out += '0';
    return;
  }
  // Pads to three digits and then drops trailing zeros: 1050 fils has the fraction "050", of which
  // two digits are kept, giving 1.05.
  char digits[3] = {static_cast<char>('0' + frac / 100), static_cast<char>('0' + frac / 10 % 10),
                    static_cast<char>('0' + frac % 10)};
  out.append(digits, frac % 100 == 0 ? 1 : frac % 10 == 0 ? 2 : 3);
}

}  // namespace

// Returns finished JSON text, or nullopt when the company has no such account. Both dates are
// included and are used as given: an empty one is not treated as "no limit", unlike in
// list_entries.
std::optional<std::string> account_ledger(Db& db, const std::string& company_id, const std::string& account_id,
                                          const std::string& from, const std::string& to) {
  auto lock = db.lock();
  auto account = db.row(
      "SELECT id, code, name_ar, name_en, type, parent_id, is_header, is_active, is_system, party_kind, description "
      "FROM accounts WHERE company_id = ? AND id = ?",
      {company_id, account_id});
  if (!account) return std::nullopt;
  // Everything strictly before the first day, so no line is counted both here and in the period.
  // Balances are debit minus credit for every account type.
  const std::int64_t opening =
      db.scalar_int(
            "SELECT COALESCE(SUM(debit_fils - credit_fils), 0) FROM journal_lines "
            "WHERE company_id = ? AND account_id = ? AND entry_date < ?",
            {company_id, account_id, from})
          .value_or(0);
  // A busy cash box has tens of thousands of lines a year: they are read from
  // the two covering indexes into plain records, sorted here (milliseconds,
  // where the database's temporary tree took tens of them), and the answer is
  // written as text line by line rather than built as a tree of JSON values.
  std::vector<LedgerLine> read;
  std::int64_t debit = 0, credit = 0;
  db.each(
      "SELECT l.entry_id, l.entry_date, l.position, l.description, l.debit_fils, l.credit_fils, e.number_year, "
      "e.entry_number, e.description, e.source_type FROM journal_lines l "
      "JOIN journal_entries e ON e.company_id = l.company_id AND e.id = l.entry_id "
      "WHERE l.company_id = ? AND l.account_id = ? AND l.entry_date >= ? AND l.entry_date <= ?",
      {company_id, account_id, from, to}, [&](const Db::Row& r) {
        read.push_back(LedgerLine{.entry_id = std::string(r.text(0)),
                                  .entry_date = std::string(r.text(1)),
                                  .description = std::string(r.text(3)),
                                  .entry_description = std::string(r.text(8)),
                                  .source_type = std::string(r.text(9)),
                                  .year = r.int64(6),
                                  .number = r.int64(7),
                                  .position = r.int64(2),
                                  .debit = r.int64(4),
                                  .credit = r.int64(5)});
        debit += read.back().debit;
        credit += read.back().credit;
      });
  // Sorts pointers instead of moving the records with their strings. They point into read, which
  // must not grow from here on.
  std::vector<const LedgerLine*> order;
  order.reserve(read.size());
  for (const LedgerLine& l : read) order.push_back(&l);
  std::sort(order.begin(), order.end(), [](const LedgerLine* a, const LedgerLine* b) {
    if (const int c = a->entry_date.compare(b->entry_date); c != 0) return c < 0;
    // The running balance depends on this order: by date, then number within its year, then the
    // line's place in the entry.
    return std::tie(a->year, a->number, a->position) < std::tie(b->year, b->number, b->position);
  });
  // normal_balance tells the reader which side is usual; the balances themselves are not flipped,
  // so a credit account holding 30 dinars reads -30.0.
  Json a = {{"id", (*account)["id"]},
            {"code", (*account)["code"]},
            {"name", (*account)["name_ar"]},
            {"name_en", (*account)["name_en"]},
            {"account_type", (*account)["type"]},
            {"is_header", (*account)["is_header"] == 1},
            {"is_active", (*account)["is_active"] == 1},
            {"normal_balance", (*account)["type"] == "asset" || (*account)["type"] == "expense" ? "debit" : "credit"}};
  // With an opening of 10000 fils, debits of 2500 and credits of 4000, the closing balance is 8500
  // fils, shown as 8.5.
  const Json head = {{"account", a},
                     {"from", from},
                     {"to", to},
                     {"opening_balance", dinars(opening)},
                     {"total_debit", dinars(debit)},
                     {"total_credit", dinars(credit)},
                     {"closing_balance", dinars(opening + debit - credit)}};
  std::string out = head.dump(-1, ' ', false, Json::error_handler_t::replace);
  out.pop_back();  // the closing brace: the lines follow
  out.reserve(out.size() + read.size() * 256);
  out += ",\"lines\":[";
  // Starts at the opening and adds the same lines that made up the totals, so the last line's
  // running balance equals closing_balance.
  std::int64_t running = opening;
  bool first = true;
  for (const LedgerLine* p : order) {
    const LedgerLine& l = *p;
    running += l.debit - l.credit;
    if (!first) out += ',';
    first = false;
    out += "{\"entry_id\":";
    append_json_string(out, l.entry_id);
    out += ",\"entry_date\":";
    append_json_string(out, l.entry_date);
    out += ",\"entry_number\":";
    out += std::to_string(l.number);
    out += ",\"description\":";
    // An empty line description is sent as null, as lines_of does.
    if (l.description.empty()) out += "null";
    else append_json_string(out, l.description);
    out += ",\"entry_description\":";
    append_json_string(out, l.entry_description);
    out += ",\"source_type\":";
    append_json_string(out, l.source_type);
    out += ",\"debit\":";
    append_dinars(out, l.debit);
    out += ",\"credit\":";
    append_dinars(out, l.credit);
    out += ",\"running_balance\":";
    append_dinars(out, running);
    out += '}';
  }
  out += "]}";
  return out;
}

// An empty as_of means no end date. The entry table is joined only when closing entries are left
// out, since the source type is kept there and not on the line.
std::vector<TrialRow> trial_sums(Db& db, const std::string& company_id, const std::string& as_of,
                                 bool exclude_closing) {
  std::vector<TrialRow> out;
  const std::string sql =
      exclude_closing
          ? "SELECT l.account_id, SUM(l.debit_fils) AS d, SUM(l.credit_fils) AS c FROM journal_lines l "
            "JOIN journal_entries e ON e.id = l.entry_id WHERE l.company_id = ?1 AND (?2 = '' OR l.entry_date <= ?2) "
            "AND e.source_type <> 'closing' GROUP BY l.account_id"
          : "SELECT account_id, SUM(debit_fils) AS d, SUM(credit_fils) AS c FROM journal_lines "
            "WHERE company_id = ?1 AND (?2 = '' OR entry_date <= ?2) GROUP BY account_id";
  for (const Json& r : db.rows(sql, {company_id, as_of})) out.push_back(TrialRow{r["account_id"], r["d"], r["c"]});
  return out;
}

Json trial_balance(Db& db, const std::string& company_id, const std::string& as_of, bool exclude_closing) {
  auto lock = db.lock();
  std::map<std::string, std::int64_t> balance;
  for (const auto& r : trial_sums(db, company_id, as_of, exclude_closing)) balance[r.account_id] = r.debit - r.credit;
  Json rows = Json::array();
  std::int64_t total_debit = 0, total_credit = 0;
  for (const Json& a : db.rows("SELECT id, code, name_ar, type FROM accounts WHERE company_id = ? ORDER BY code",
                               {company_id})) {
    auto it = balance.find(a["id"]);
    // Accounts without lines, or whose debits and credits cancel out, are left out of the rows.
    if (it == balance.end() || it->second == 0) continue;
    const std::int64_t b = it->second;
    total_debit += b > 0 ? b : 0;
    total_credit += b < 0 ? -b : 0;
    rows.push_back(Json{{"id", a["id"]},
                        {"code", a["code"]},
                        {"name", a["name_ar"]},
                        {"account_type", a["type"]},
                        {"debit", dinars(b > 0 ? b : 0)},
                        {"credit", dinars(b < 0 ? -b : 0)}});
  }
  return Json{{"as_of", as_of.empty() ? Json(nullptr) : Json(as_of)},
              {"exclude_closing", exclude_closing},
              {"rows", rows},
              {"total_debit", dinars(total_debit)},
              {"total_credit", dinars(total_credit)}};
}

}  // namespace kestrim::server::ledger

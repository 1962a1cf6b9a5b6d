/*
 * Double-entry posting: turns drafts of debit and credit lines into numbered journal entries, and
 * undoes an entry by posting its mirror. New entries and reversals both pass through post_checked,
 * which checks the period, the description, the lines and the id before its first write, then
 * takes a number and stores the header and the lines. Amounts are whole fils, 1000 to a dinar, and
 * dates are YYYY-MM-DD text compared as strings. Refusals come back as LedgerError values, not
 * exceptions. Nothing here opens a transaction, so the counter, header, lines and reversal mark
 * stand or fall together only inside one held by the caller.
 */
#include "ledger/ledger.h"

#include <chrono>
#include <set>
#include <thread>

#include "core/clock.h"
#include "core/crypto.h"
#include "ledger/posting.h"

namespace kestrim::server::ledger {

namespace {

// Far above any real amount, far below int64 overflow when thousands of lines are summed.
constexpr std::int64_t kMaxLineFils = 1'000'000'000'000'000;  // one trillion dinars
constexpr std::size_t kMaxLines = 10'000;

// Leaves closed_through empty; check_period_open fills it in afterwards for a locked date.
LedgerError err(const char* code, std::string message, std::string field = "") {
  return LedgerError{code, std::move(message), std::move(field), std::nullopt};
}

std::string line_field(std::size_t i, const char* member) {
  return "lines[" + std::to_string(i) + "]." + member;
}

std::string line_no(std::size_t i) { return "السطر " + std::to_string(i + 1) + ": "; }

// Expects a row selected with kAccountColumns. Flags are stored as 0 or 1, and a null parent_id or
// party_kind leaves the optional empty.
Account account_from(const Json& r) {
  Account a;
  a.id = r["id"];
  a.code = r["code"];
  a.name_ar = r["name_ar"];
  a.name_en = r["name_en"];
  a.type = r["type"];
  if (r["parent_id"].is_string()) a.parent_id = r["parent_id"].get<std::string>();
  a.is_header = r["is_header"] == 1;
  a.is_active = r["is_active"] == 1;
  a.is_system = r["is_system"] == 1;
  if (r["party_kind"].is_string()) a.party_kind = r["party_kind"].get<std::string>();
  return a;
}

// Ends before the WHERE clause, which each lookup appends, so the trailing space matters. A column
// added here has to be read in account_from as well.
constexpr const char* kAccountColumns =
    "SELECT id, code, name_ar, name_en, type, parent_id, is_header, is_active, is_system, party_kind FROM accounts ";

}  // namespace

// Leaves account_id empty, which makes check_lines look the account up by its code.
LineDraft debit_code(std::string code, std::int64_t fils) {
  LineDraft l;
  l.account_code = std::move(code);
  l.debit = fils;
  return l;
}
LineDraft credit_code(std::string code, std::int64_t fils) {
  LineDraft l;
  l.account_code = std::move(code);
  l.credit = fils;
  return l;
}
// A line built with an id skips the code lookup in check_lines.
LineDraft debit_account(std::string account_id, std::int64_t fils) {
  LineDraft l;
  l.account_id = std::move(account_id);
  l.debit = fils;
  return l;
}
LineDraft credit_account(std::string account_id, std::int64_t fils) {
  LineDraft l;
  l.account_id = std::move(account_id);
  l.credit = fils;
  return l;
}

std::string today() { return amman_date(now_seconds()); }

// Accepts only real calendar days in the exact form YYYY-MM-DD. That fixed width is what lets
// check_period_open compare dates as text. "2023-02-29" has the right shape but fails, as that
// February has 28 days.
bool valid_date(const std::string& d) {
  if (d.size() != 10 || d[4] != '-' || d[7] != '-') return false;
  // Digits are checked before std::stoi, which would throw on letters and accept a sign or leading
  // blanks.
  for (std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u})
    if (d[i] < '0' || d[i] > '9') return false;
  const int y = std::stoi(d.substr(0, 4)), m = std::stoi(d.substr(5, 2)), day = std::stoi(d.substr(8, 2));
  // The month has to be in range before days_in_month uses it as an array index.
  if (y < 1900 || m < 1 || m > 12 || day < 1) return false;
  return day <= days_in_month(y, m);
}

// Needs m from 1 to 12, since it indexes the table without a check. Century years are leap only
// when divisible by 400: February has 28 days in 1900 and 29 in 2000.
int days_in_month(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return m == 2 && leap ? 29 : kDays[m - 1];
}

// "2024-03-05" becomes "05/03/2024". Only the length is checked; text of another length comes back
// unchanged.
std::string display_date(const std::string& d) {
  if (d.size() != 10) return d;
  return d.substr(8, 2) + "/" + d.substr(5, 2) + "/" + d.substr(0, 4);
}

std::string period_locked_message(const std::string& date, const std::string& through) {
  return "التاريخ " + display_date(date) + " داخل سنة مالية مقفلة (الدفاتر مقفلة حتى " + display_date(through) +
         "). اختر تاريخاً بعدها، أو اطلب من المالك إعادة فتح السنة.";
}

// No settings row and a null closed_through both mean that no period is closed.
std::optional<std::string> closed_through(Db& db, const std::string& company_id) {
  auto row = db.row("SELECT closed_through FROM fiscal_settings WHERE company_id = ?", {company_id});
  if (!row || !(*row)["closed_through"].is_string()) return std::nullopt;
  return (*row)["closed_through"].get<std::string>();
}

// The closing date itself is locked: with books closed through "2023-12-31", that day is refused
// and "2024-01-01" passes. The format is checked first because the comparison is plain text order.
LedgerResult<void> check_period_open(Db& db, const std::string& company_id, const std::string& date,
                                     const std::string& field) {
  if (!valid_date(date)) return std::unexpected(err(errors::kInvalidDate, "أدخل تاريخاً صحيحاً", field));
  if (auto through = closed_through(db, company_id); through && date <= *through) {
    LedgerError e = err(errors::kPeriodLocked, period_locked_message(date, *through), field);
    e.closed_through = *through;
    return std::unexpected(e);
  }
  return {};
}

// Another company's account counts as not found, here and in account_by_id.
std::optional<Account> account_by_code(Db& db, const std::string& company_id, const std::string& code) {
  auto row = db.row(std::string(kAccountColumns) + "WHERE company_id = ? AND code = ?", {company_id, code});
  if (!row) return std::nullopt;
  return account_from(*row);
}

std::optional<Account> account_by_id(Db& db, const std::string& company_id, const std::string& id) {
  auto row = db.row(std::string(kAccountColumns) + "WHERE company_id = ? AND id = ?", {company_id, id});
  if (!row) return std::nullopt;
  return account_from(*row);
}

// Decides from account codes alone and does not read the account's party_kind field. Payables must
// match exactly, while receivables also covers the accounts below it.
std::optional<std::string> party_kind_of(Db& db, const std::string& company_id, const Account& account) {
  if (account.code == codes::kPayables) return "supplier";
  // A customer account is 1130 or any account below it (at most 25 levels up).
  std::optional<Account> at = account;
  // Step 0 tests the account itself, and each further step costs one query. The limit also ends
  // the walk if parent links form a loop; a parent that is not found empties `at` and ends it too.
  for (int step = 0; at && step <= 25; ++step) {
    if (at->code == codes::kReceivables) return "customer";
    if (!at->parent_id) break;
    at = account_by_id(db, company_id, *at->parent_id);
  }
  return std::nullopt;
}

// Debits minus credits, so an account with 5000 debited and 7000 credited returns -2000. `through`
// is inclusive. Status is not filtered: a reversed entry and its mirror are both summed and cancel
// once both dates are in range. An account without lines gives 0.
std::int64_t account_balance(Db& db, const std::string& company_id, const std::string& account_id,
                             const std::optional<std::string>& through) {
  if (through)
    return db.scalar_int(
               "SELECT COALESCE(SUM(debit_fils - credit_fils), 0) FROM journal_lines "
               "WHERE company_id = ? AND account_id = ? AND entry_date <= ?",
               {company_id, account_id, *through})
        .value_or(0);
  return db.scalar_int(
             "SELECT COALESCE(SUM(debit_fils - credit_fils), 0) FROM journal_lines WHERE company_id = ? AND account_id = ?",
             {company_id, account_id})
      .value_or(0);
}

// Checks lines in order and stops at the first problem. On success the result has one resolved
// line per draft line, in the same order, with the account id filled in. rules.exempt_party refers
// to lines by their index in this vector.
LedgerResult<std::vector<ResolvedLine>> check_lines(Db& db, const std::string& company_id,
                                                    const std::vector<LineDraft>& lines, const LineRules& rules) {
  if (lines.size() < 2)
    return std::unexpected(err(errors::kTooFewLines, "سطران على الأقل بحساب ومبلغ", "lines"));
  // Refused before the loop, which runs at least one query per line.
  if (lines.size() > kMaxLines)
    return std::unexpected(err(errors::kTooManyLines, "عدد أسطر القيد أكبر من المسموح", "lines"));
  std::vector<ResolvedLine> out;
  out.reserve(lines.size());
  std::int64_t debit = 0, credit = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const LineDraft& l = lines[i];
    if (l.debit < 0 || l.credit < 0)
      return std::unexpected(err(errors::kNegativeAmount, line_no(i) + "المبلغ لا يكون سالباً",
                                 line_field(i, l.debit < 0 ? "debit" : "credit")));
    if (l.debit > kMaxLineFils || l.credit > kMaxLineFils)
      return std::unexpected(err(errors::kInvalidField, line_no(i) + "المبلغ أكبر من المسموح",
                                 line_field(i, l.debit > 0 ? "debit" : "credit")));
    // The two tests are equal when both sides are zero or both are positive, and either case is
    // refused. A line of 1500 and 0 gives true and false, and passes.
    if ((l.debit > 0) == (l.credit > 0))
      return std::unexpected(err(errors::kOneSide, line_no(i) + "أدخل مبلغاً في المدين أو في الدائن (أحدهما فقط)",
                                 line_field(i, "debit")));
    // An id takes precedence; the code is used only when the id is empty.
    std::optional<Account> account = l.account_id.empty() ? account_by_code(db, company_id, l.account_code)
                                                           : account_by_id(db, company_id, l.account_id);
    if (!account)
      return std::unexpected(err(errors::kAccountNotFound, line_no(i) + "الحساب غير موجود",
                                 line_field(i, "account_id")));
    // Being kept excuses an account from the inactive check only; a header account is refused
    // whatever the rules say.
    const bool kept = rules.kept_accounts.contains(account->id);
    if (account->is_header)
      return std::unexpected(err(errors::kHeaderAccount,
                                 line_no(i) + "حساب رئيسي (تجميعي) — لا يُقبل في القيد، اختر حساباً فرعياً لهذا السطر",
                                 line_field(i, "account_id")));
    if (!account->is_active && !kept && !rules.allow_inactive)
      return std::unexpected(err(errors::kInactiveAccount, line_no(i) + "الحساب موقوف — اختر حساباً نشطاً",
                                 line_field(i, "account_id")));
    ResolvedLine r{l, *account};
    r.line.account_id = account->id;
    const auto kind = party_kind_of(db, company_id, *account);
    // An account without a party kind matches neither branch, so party ids on its line are not
    // looked at here.
    if (kind == "customer") {
      // The exemption excuses a missing customer only. A customer that is named must exist in this
      // company, even on an exempt line.
      if (!l.customer_id || l.customer_id->empty()) {
        if (!rules.exempt_party.contains(i))
          return std::unexpected(err(errors::kPartyRequired,
                                     line_no(i) + "القيد على حساب الذمم المدينة يحتاج اختيار العميل",
                                     line_field(i, "customer_id")));
      } else if (!db.scalar_int("SELECT COUNT(*) FROM customers WHERE company_id = ? AND id = ?",
                                {company_id, *l.customer_id})
                      .value_or(0)) {
        return std::unexpected(err(errors::kPartyNotFound, line_no(i) + "العميل غير موجود",
                                   line_field(i, "customer_id")));
      }
    } else if (kind == "supplier") {
      if ((!l.supplier_id || l.supplier_id->empty()) && !rules.exempt_party.contains(i))
        return std::unexpected(err(errors::kPartyRequired,
                                   line_no(i) + "القيد على حساب الذمم الدائنة يحتاج اختيار المورد",
                                   line_field(i, "supplier_id")));
    }
    debit += l.debit;
    credit += l.credit;
    out.push_back(std::move(r));
  }
  if (debit != credit) {
    const std::int64_t diff = debit > credit ? debit - credit : credit - debit;
    char buf[48];
    // Fils are padded to three digits: debits of 10500 against credits of 10495 differ by 5 and
    // print as 0.005.
    std::snprintf(buf, sizeof buf, "%lld.%03lld", static_cast<long long>(diff / 1000),
                  static_cast<long long>(diff % 1000));
    return std::unexpected(err(errors::kUnbalanced, std::string("القيد غير متوازن (الفرق: ") + buf + ")", "lines"));
  }
  return out;
}

// Numbers run per company and year. When the update touches no row, this is the first entry of
// that year and the counter starts at 1. Increment and read are separate statements, so they
// belong in one transaction for the number read to be the one taken here.
std::int64_t next_entry_number(Db& db, const std::string& company_id, std::int64_t year) {
  if (db.run("UPDATE journal_counters SET last_number = last_number + 1 WHERE company_id = ? AND number_year = ?",
             {company_id, year}) == 0)
    db.run("INSERT INTO journal_counters (company_id, number_year, last_number) VALUES (?, ?, 1)", {company_id, year});
  return db.scalar_int("SELECT last_number FROM journal_counters WHERE company_id = ? AND number_year = ?",
                       {company_id, year})
      .value_or(0);
}

// Returns a stamp that sorts after `previous` as text, waiting in 1 ms steps while the clock has
// not moved past it. Without a previous stamp it returns at once.
std::string fresh_timestamp(const std::optional<std::string>& previous) {
  std::string now = iso_now();
  // updated_at guards edits: a new version must never carry the old stamp.
  while (previous && now <= *previous) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    now = iso_now();
  }
  return now;
}

// Expects lines that have passed check_lines and checks nothing itself. The entry date is copied
// to each line because account_balance filters on it there, so the two copies must stay equal.
// Positions start at 0 and keep the draft's order, which reverse_entry reads back.
void insert_lines(Db& db, const std::string& company_id, const std::string& entry_id, const std::string& date,
                  const std::vector<ResolvedLine>& lines) {
  int position = 0;
  for (const ResolvedLine& r : lines) {
    const LineDraft& l = r.line;
    db.run(
        "INSERT INTO journal_lines (id, entry_id, company_id, position, account_id, entry_date, debit_fils, "
        "credit_fils, description, customer_id, supplier_id, cost_center, project_id) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {uuid_v4(), entry_id, company_id, std::int64_t{position++}, r.account.id, date, l.debit, l.credit,
         l.description, db_opt(l.customer_id), db_opt(l.supplier_id), db_opt(l.cost_center),
         db_opt(l.project_id)});
  }
}

// The number is taken only after the checks have passed, so a refused draft leaves no gap in the
// sequence. `reversal_of` is the id of the entry being mirrored, and is empty for an ordinary
// posting.
LedgerResult<PostedEntry> post_checked(Db& db, const EntryDraft& d, const LineRules& rules,
                                       const std::optional<std::string>& reversal_of) {
  if (auto open = check_period_open(db, d.company_id, d.entry_date); !open) return std::unexpected(open.error());
  // The limit counts bytes, not letters; an Arabic letter takes two bytes in UTF-8, so roughly
  // 2000 of them fit.
  if (d.description.empty() || d.description.size() > 4000)
    return std::unexpected(err(errors::kInvalidField, "اكتب بيان القيد", "description"));
  auto lines = check_lines(db, d.company_id, d.lines, rules);
  if (!lines) return std::unexpected(lines.error());
  const std::string id = d.id.value_or(uuid_v4());
  // Looks across all companies, so an id used by another company is refused too.
  if (db.scalar_int("SELECT COUNT(*) FROM journal_entries WHERE id = ?", {id}).value_or(0))
    return std::unexpected(err(errors::kEntryIdInUse, "رقم القيد مستخدم من قبل", "id"));
  std::int64_t total = 0;
  // Debits alone give the entry total, because check_lines has shown the credits to be equal.
  for (const auto& l : d.lines) total += l.debit;
  PostedEntry p;
  p.id = id;
  p.entry_date = d.entry_date;
  // The sequence follows the entry date, not the day of posting: an entry dated 2023-12-30 takes a
  // 2023 number even when posted in January. The date has been validated, so the conversion cannot
  // throw.
  p.number_year = std::stoi(d.entry_date.substr(0, 4));
  p.entry_number = next_entry_number(db, d.company_id, p.number_year);
  p.total_fils = total;
  p.updated_at = fresh_timestamp(std::nullopt);
  db.run(
      "INSERT INTO journal_entries (id, company_id, number_year, entry_number, entry_date, description, status, "
      "is_auto, source_type, source_id, source_ref, source_label_ar, currency, total_fils, reversal_of, created_by, "
      "created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, 'posted', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      {id, d.company_id, p.number_year, p.entry_number, d.entry_date, d.description, db_bool(d.is_auto),
       d.source_type.empty() ? std::string("manual") : d.source_type, db_opt(d.source_id), d.source_ref,
       db_opt(d.source_label_ar), d.currency, total, db_opt(reversal_of), db_opt(d.created_by), p.updated_at,
       p.updated_at});
  // Uses the resolved lines, since draft lines may carry only an account code.
  insert_lines(db, d.company_id, id, d.entry_date, *lines);
  return p;
}

LedgerResult<PostedEntry> post_entry(Db& db, const EntryDraft& draft) {
  return post_checked(db, draft, LineRules{}, std::nullopt);
}

// The original keeps its lines and amounts; only its status, reversed_by and updated_at change. An
// entry can be reversed once, and a reversal cannot itself be reversed.
LedgerResult<PostedEntry> reverse_entry(Db& db, const std::string& company_id, const std::string& entry_id,
                                        const ReverseOptions& o) {
  auto entry = db.row(
      "SELECT id, entry_number, description, status, is_auto, source_type, source_id, source_ref, currency, "
      "reversal_of FROM journal_entries WHERE company_id = ? AND id = ?",
      {company_id, entry_id});
  if (!entry) return std::unexpected(err(errors::kEntryNotFound, "القيد غير موجود"));
  if ((*entry)["status"] == "reversed") return std::unexpected(err(errors::kAlreadyReversed, "القيد معكوس من قبل"));
  if ((*entry)["reversal_of"].is_string())
    return std::unexpected(err(errors::kIsReversal, "هذا قيد عكسي — لا يُعكس مرة أخرى"));
  EntryDraft d;
  d.company_id = company_id;
  // Only the reversal's own date meets the period check, so an entry from a closed year can still
  // be reversed with a date in an open one.
  d.entry_date = o.entry_date;
  d.description = o.description.value_or("عكس القيد #" + std::to_string((*entry)["entry_number"].get<std::int64_t>()) +
                                         " — " + (*entry)["description"].get<std::string>());
  // Unless overridden, the mirror carries the original's source; entries_of_source tells the two
  // apart by reversal_of.
  d.source_type = o.source_type.value_or((*entry)["source_type"].get<std::string>());
  if (o.source_id)
    d.source_id = o.source_id;
  else if ((*entry)["source_id"].is_string())
    d.source_id = (*entry)["source_id"].get<std::string>();
  d.source_ref = (*entry)["source_ref"];
  d.id = o.id;
  d.created_by = o.created_by;
  d.is_auto = (*entry)["is_auto"] == 1;
  d.currency = (*entry)["currency"];
  for (const Json& l : db.rows(
           "SELECT account_id, debit_fils, credit_fils, description, customer_id, supplier_id, cost_center, project_id "
           "FROM journal_lines WHERE entry_id = ? ORDER BY position",
           {entry_id})) {
    LineDraft line;
    line.account_id = l["account_id"];
    // The sides are swapped: a line debiting 5000 becomes one crediting 5000. The totals swap with
    // them, so a balanced entry gives a balanced mirror.
    line.debit = l["credit_fils"];
    line.credit = l["debit_fils"];
    line.description = l["description"];
    // A null column becomes an empty optional, so it is stored as absent again.
    auto opt = [&](const char* k) -> std::optional<std::string> {
      return l[k].is_string() ? std::optional<std::string>(l[k].get<std::string>()) : std::nullopt;
    };
    line.customer_id = opt("customer_id");
    line.supplier_id = opt("supplier_id");
    line.cost_center = opt("cost_center");
    line.project_id = opt("project_id");
    d.lines.push_back(std::move(line));
  }
  // The mirror of what was accepted once is accepted again, even where an
  // account has since been deactivated or a legacy line lacks its party.
  LineRules rules;
  rules.allow_inactive = true;
  // Exemptions go by line index, so each index is listed.
  for (std::size_t i = 0; i < d.lines.size(); ++i) rules.exempt_party.insert(i);
  auto posted = post_checked(db, d, rules, entry_id);
  if (!posted) return posted;
  // Reached only once the mirror is posted, as its id goes into reversed_by; a refused mirror
  // leaves the original untouched.
  db.run("UPDATE journal_entries SET status = 'reversed', reversed_by = ?, updated_at = ? WHERE id = ?",
         {posted->id, fresh_timestamp(std::nullopt), entry_id});
  return posted;
}

// Lists what still stands for a source document, in numbering order: reversed entries and the
// reversals themselves are left out.
std::vector<std::string> entries_of_source(Db& db, const std::string& company_id, const std::string& source_type,
                                           const std::string& source_id) {
  std::vector<std::string> ids;
  for (const Json& r : db.rows(
           "SELECT id FROM journal_entries WHERE company_id = ? AND source_type = ? AND source_id = ? "
           "AND status = 'posted' AND reversal_of IS NULL ORDER BY number_year, entry_number",
           {company_id, source_type, source_id}))
    ids.push_back(r["id"]);
  return ids;
}

// Reverses each standing entry of the source in turn. If one is refused, the error is returned at
// once and the mirrors already posted remain written, so undoing them is up to the caller's
// transaction.
LedgerResult<std::vector<PostedEntry>> reverse_source(Db& db, const std::string& company_id,
                                                      const std::string& source_type, const std::string& source_id,
                                                      const ReverseOptions& options) {
  const auto ids = entries_of_source(db, company_id, source_type, source_id);
  // A second call for the same source ends here, because the first one marked its entries
  // reversed.
  if (ids.empty()) return std::unexpected(err(errors::kNothingToReverse, "لا توجد قيود لهذا المستند"));
  std::vector<PostedEntry> out;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    ReverseOptions o = options;
    // One given id names the first reversal; the rest get their own.
    if (i > 0) o.id.reset();
    auto r = reverse_entry(db, company_id, ids[i], o);
    if (!r) return std::unexpected(r.error());
    out.push_back(*r);
  }
  return out;
}

}  // namespace kestrim::server::ledger

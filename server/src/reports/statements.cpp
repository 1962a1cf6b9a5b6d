// Financial statements from the journal lines: the period trial balance, the
// income statement, the balance sheet with the result not yet closed, the
// cash flow by the direct method with its cash book, monthly income, the
// comparative statements, party statements and the receivables aging.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <set>

#include "core/clock.h"
#include "core/money.h"
#include "ledger/accounts.h"
#include "ledger/fiscal.h"
#include "ledger/ledger.h"
#include "ledger/journal.h"
#include "ledger/posting.h"
#include "reports/reports.h"

namespace kestrim::server::reports {

namespace {

constexpr const char* kTypes[] = {"asset", "liability", "equity", "revenue", "expense"};
constexpr const char* kTypeLabels[] = {"أصول", "خصوم", "حقوق ملكية", "إيرادات", "مصروفات"};
constexpr const char* kMonths[] = {"كانون الثاني", "شباط",  "آذار",  "نيسان",        "أيار",         "حزيران",
                                   "تموز",         "آب",    "أيلول", "تشرين الأول", "تشرين الثاني", "كانون الأول"};

const char* kLow = "0000-01-01";
const char* kHigh = "9999-12-31";

Json money(std::int64_t f) { return dinars(f); }

bool debit_normal(const std::string& type) { return type == "asset" || type == "expense"; }

std::string opt_str(const Json& v) { return v.is_string() ? v.get<std::string>() : std::string(); }

// Customer accounts are 1130 and every account below it.
std::set<std::string> customer_accounts(const std::vector<AccountInfo>& accounts) {
  std::map<std::string, const AccountInfo*> by_id;
  for (const auto& a : accounts) by_id[a.id] = &a;
  std::set<std::string> out;
  for (const auto& a : accounts) {
    const AccountInfo* at = &a;
    for (int step = 0; at && step <= 25; ++step) {
      if (at->code == ledger::codes::kReceivables) {
        out.insert(a.id);
        break;
      }
      if (!at->parent_id) break;
      auto it = by_id.find(*at->parent_id);
      at = it == by_id.end() ? nullptr : it->second;
    }
  }
  return out;
}

// The cash boxes and bank accounts (1110, 1120 and their "-" sub-accounts), all or one by id.
constexpr const char* kCashJoin = "JOIN accounts a ON a.company_id = l.company_id AND a.id = l.account_id ";
constexpr const char* kCashCond =
    "(a.code IN ('1110', '1120') OR a.code LIKE '1110-%' OR a.code LIKE '1120-%') AND a.is_header = 0 "
    "AND (? = '' OR a.id = ?)";

Json side_pair(std::int64_t net, const char* debit_key, const char* credit_key) {
  return Json{{debit_key, money(net > 0 ? net : 0)}, {credit_key, money(net < 0 ? -net : 0)}};
}

}  // namespace

// ---- dates (civil calendar on whole days) ----

std::int64_t day_number(const std::string& ymd) {
  int y = std::stoi(ymd.substr(0, 4));
  const unsigned m = std::stoi(ymd.substr(5, 2)), d = std::stoi(ymd.substr(8, 2));
  y -= m <= 2;
  const int era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return static_cast<std::int64_t>(era) * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

std::string date_of_day(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04lld-%02u-%02u", static_cast<long long>(y + (m <= 2)), m, d);
  return buf;
}

std::string add_days(const std::string& ymd, std::int64_t days) { return date_of_day(day_number(ymd) + days); }

std::string month_end(const std::string& ymd) {
  const int y = std::stoi(ymd.substr(0, 4)), m = std::stoi(ymd.substr(5, 2));
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, ledger::days_in_month(y, m));
  return buf;
}

// ---- the books ----

std::vector<AccountInfo> chart(Db& db, const std::string& company_id) {
  std::vector<AccountInfo> out;
  for (const Json& r : db.rows("SELECT id, code, name_ar, type, parent_id, is_header FROM accounts WHERE company_id = ? "
                               "ORDER BY code",
                               {company_id})) {
    AccountInfo a{r["id"], r["code"], r["name_ar"], r["type"], std::nullopt, r["is_header"] == 1};
    if (r["parent_id"].is_string()) a.parent_id = r["parent_id"].get<std::string>();
    out.push_back(std::move(a));
  }
  return out;
}

std::map<std::string, Sums> sums(Db& db, const std::string& company_id, const std::string& from, const std::string& to,
                                 bool exclude_closing) {
  std::map<std::string, Sums> out;
  const std::string lo = from.empty() ? kLow : from, hi = to.empty() ? kHigh : to;
  for (const Json& r : db.rows("SELECT account_id, SUM(debit_fils) AS d, SUM(credit_fils) AS c FROM journal_lines "
                               "WHERE company_id = ? AND entry_date >= ? AND entry_date <= ? GROUP BY account_id",
                               {company_id, lo, hi}))
    out[r["account_id"]] = Sums{r["d"].get<std::int64_t>(), r["c"].get<std::int64_t>()};
  if (!exclude_closing) return out;
  // The few closing entries are taken back out, rather than joining every line to its entry.
  for (const Json& r : db.rows("SELECT l.account_id, SUM(l.debit_fils) AS d, SUM(l.credit_fils) AS c FROM journal_lines l "
                               "JOIN journal_entries e ON e.id = l.entry_id WHERE e.company_id = ? "
                               "AND e.source_type = 'closing' AND l.entry_date >= ? AND l.entry_date <= ? "
                               "GROUP BY l.account_id",
                               {company_id, lo, hi})) {
    Sums& s = out[r["account_id"]];
    s.debit -= r["d"].get<std::int64_t>();
    s.credit -= r["c"].get<std::int64_t>();
  }
  return out;
}

Json trial_balance_period(Db& db, const std::string& company_id, const std::string& from_in, const std::string& to_in,
                          bool exclude_closing, bool show_zero) {
  auto lock = db.lock();
  std::string from = from_in, to = to_in;
  if (from.empty() || to.empty()) {
    const auto fy = ledger::fiscal_year_of(ledger::start_month(db, company_id), ledger::today());
    if (from.empty()) from = fy.start;
    if (to.empty()) to = fy.end;
  }
  const auto opening = sums(db, company_id, "", add_days(from, -1), exclude_closing);
  const auto movement = sums(db, company_id, from, to, exclude_closing);
  struct Totals {
    std::int64_t od = 0, oc = 0, d = 0, c = 0, cd = 0, cc = 0;
    Json json() const {
      return Json{{"opening_debit", money(od)}, {"opening_credit", money(oc)}, {"debit", money(d)},
                  {"credit", money(c)},         {"closing_debit", money(cd)},  {"closing_credit", money(cc)}};
    }
    void add(const Totals& t) {
      od += t.od, oc += t.oc, d += t.d, c += t.c, cd += t.cd, cc += t.cc;
    }
  };
  const auto accounts = chart(db, company_id);
  Json groups = Json::array();
  Totals grand;
  int row_count = 0;
  for (int t = 0; t < 5; ++t) {
    Json rows = Json::array();
    Totals group;
    for (const auto& a : accounts) {
      if (a.type != kTypes[t] || a.is_header) continue;
      const auto o = opening.find(a.id);
      const auto m = movement.find(a.id);
      const std::int64_t open = o == opening.end() ? 0 : o->second.net();
      const Sums mov = m == movement.end() ? Sums{} : m->second;
      const std::int64_t close = open + mov.net();
      Totals r{std::max<std::int64_t>(open, 0), std::max<std::int64_t>(-open, 0), mov.debit, mov.credit,
               std::max<std::int64_t>(close, 0), std::max<std::int64_t>(-close, 0)};
      if (!show_zero && open == 0 && mov.debit == 0 && mov.credit == 0 && close == 0) continue;
      Json row = r.json();
      row["id"] = a.id;
      row["code"] = a.code;
      row["name"] = a.name;
      row["account_type"] = a.type;
      rows.push_back(std::move(row));
      group.add(r);
      ++row_count;
    }
    if (rows.empty()) continue;
    grand.add(group);
    groups.push_back(Json{{"type", kTypes[t]}, {"label", kTypeLabels[t]}, {"rows", rows}, {"totals", group.json()}});
  }
  const bool balanced = grand.od == grand.oc && grand.d == grand.c && grand.cd == grand.cc;
  return Json{{"from", from},
              {"to", to},
              {"exclude_closing", exclude_closing},
              {"row_count", row_count},
              {"balanced", balanced},
              {"difference", money(grand.cd - grand.cc)},
              {"groups", groups},
              {"grand", grand.json()}};
}

Json income_statement(Db& db, const std::string& company_id, const std::string& from, const std::string& to) {
  auto lock = db.lock();
  // The closing entry would zero the year it closes: a statement of results leaves it out.
  const auto s = sums(db, company_id, from, to, true);
  Json revenues = Json::array(), expenses = Json::array();
  std::int64_t revenue = 0, expense = 0;
  for (const auto& a : chart(db, company_id)) {
    if (a.is_header || (a.type != "revenue" && a.type != "expense")) continue;
    auto it = s.find(a.id);
    if (it == s.end() || it->second.net() == 0) continue;
    const std::int64_t b = it->second.net();
    Json row{{"id", a.id}, {"code", a.code}, {"name", a.name}, {"account_type", a.type}, {"balance", money(b)}};
    if (a.type == "revenue") {
      revenue -= b;
      revenues.push_back(std::move(row));
    } else {
      expense += b;
      expenses.push_back(std::move(row));
    }
  }
  return Json{{"from", from.empty() ? Json(nullptr) : Json(from)},
              {"to", to.empty() ? Json(nullptr) : Json(to)},
              {"revenues", revenues},
              {"expenses", expenses},
              {"total_revenue", money(revenue)},
              {"total_expenses", money(expense)},
              {"net_income", money(revenue - expense)}};
}

Json balance_sheet(Db& db, const std::string& company_id, const std::string& as_of) {
  auto lock = db.lock();
  const auto s = sums(db, company_id, "", as_of, false);
  Json sections[3] = {Json::array(), Json::array(), Json::array()};
  std::int64_t totals[3] = {0, 0, 0}, result = 0;
  for (const auto& a : chart(db, company_id)) {
    if (a.is_header) continue;
    auto it = s.find(a.id);
    const std::int64_t b = it == s.end() ? 0 : it->second.net();
    if (b == 0) continue;
    if (a.type == "revenue" || a.type == "expense") {
      result -= b;  // what the closings have not carried to equity yet
      continue;
    }
    const int k = a.type == "asset" ? 0 : a.type == "liability" ? 1 : 2;
    totals[k] += k == 0 ? b : -b;
    sections[k].push_back(Json{{"id", a.id}, {"code", a.code}, {"name", a.name}, {"account_type", a.type},
                               {"balance", money(b)}});
  }
  const std::int64_t right = totals[1] + totals[2] + result;
  return Json{{"as_of", as_of.empty() ? Json(nullptr) : Json(as_of)},
              {"assets", sections[0]},
              {"liabilities", sections[1]},
              {"equity", sections[2]},
              {"total_assets", money(totals[0])},
              {"total_liabilities", money(totals[1])},
              {"total_equity", money(totals[2])},
              {"current_profit", money(result)},
              {"liabilities_and_equity", money(right)},
              {"difference", money(totals[0] - right)},
              {"balanced", totals[0] == right}};
}

namespace {

struct FlowItem {
  const char* key;
  const char* label;
  const char* section;
};

// Where a cash movement came from or went to, by the account on the other side.
FlowItem classify(const AccountInfo& a, bool other_cash) {
  if (other_cash) return {"transfers", "تحويلات مع صناديق وبنوك أخرى", "operating"};
  const std::string& c = a.code;
  if (a.type == "revenue") return {"sales", "مقبوضات المبيعات والإيرادات", "operating"};
  if (c == ledger::codes::kPurchases) return {"purchases", "مدفوعات المشتريات", "operating"};
  if (a.type == "expense") return {"expenses", "مدفوعات المصاريف", "operating"};
  if (c.starts_with(ledger::codes::kReceivables)) return {"customers", "تحصيلات من العملاء", "operating"};
  if (c == ledger::codes::kPayables) return {"suppliers", "مدفوعات للموردين", "operating"};
  if (c == ledger::codes::kOutputVat || c == ledger::codes::kInputVat) return {"vat", "ضريبة المبيعات", "operating"};
  if (c == ledger::codes::kChequesUnderCollection || c == ledger::codes::kIssuedChequesPayable)
    return {"cheques", "شيكات", "operating"};
  if (c == ledger::codes::kInventory) return {"inventory", "المخزون", "operating"};
  if (a.type == "equity") return {"equity", "رأس المال والمسحوبات", "financing"};
  if (a.type == "liability") return {"liabilities", "قروض والتزامات أخرى", "financing"};
  return {"assets", "أصول واستثمارات", "investing"};
}

}  // namespace

Json cash_flow(Db& db, const std::string& company_id, const std::string& from, const std::string& to,
               const std::string& account_id) {
  auto lock = db.lock();
  const auto accounts = chart(db, company_id);
  std::map<std::string, const AccountInfo*> by_id;
  for (const auto& a : accounts) by_id[a.id] = &a;
  Json cash_accounts = Json::array();
  std::set<std::string> cash, selected;
  for (const auto& a : accounts) {
    if (a.is_header || !ledger::is_treasury_code(a.code)) continue;
    cash.insert(a.id);
    cash_accounts.push_back(Json{{"id", a.id}, {"code", a.code}, {"name", a.name}});
    if (account_id.empty() || account_id == a.id) selected.insert(a.id);
  }
  const std::string lo = from.empty() ? kLow : from, hi = to.empty() ? kHigh : to;
  std::int64_t opening = 0;
  if (!selected.empty())
    opening = db.scalar_int(std::string("SELECT COALESCE(SUM(l.debit_fils - l.credit_fils), 0) FROM journal_lines l ") +
                                kCashJoin + "WHERE l.company_id = ? AND l.entry_date < ? AND " + kCashCond,
                            {company_id, lo, account_id, account_id})
                  .value_or(0);
  // Every line of the entries that move the chosen accounts in the period.
  std::vector<Json> lines;
  if (!selected.empty())
    lines = db.rows(
        std::string("SELECT l.id, l.entry_id, l.account_id, l.entry_date, l.debit_fils, l.credit_fils, l.description, "
                    "e.entry_number, e.description AS entry_description FROM journal_lines l "
                    "JOIN journal_entries e ON e.id = l.entry_id WHERE l.company_id = ? AND l.entry_date >= ? "
                    "AND l.entry_date <= ? AND l.entry_id IN (SELECT l.entry_id FROM journal_lines l ") +
            kCashJoin + "WHERE l.company_id = ? AND l.entry_date >= ? AND l.entry_date <= ? AND " + kCashCond +
            ") ORDER BY l.entry_date, e.number_year, e.entry_number, l.position",
        {company_id, lo, hi, company_id, lo, hi, account_id, account_id});
  struct ItemSum {
    FlowItem item;
    std::int64_t in = 0, out = 0;
  };
  std::vector<ItemSum> items;
  auto item_of = [&](const FlowItem& f) -> ItemSum& {
    for (auto& i : items)
      if (std::string(i.item.key) == f.key) return i;
    items.push_back(ItemSum{f});
    return items.back();
  };
  Json book_rows = Json::array();
  std::int64_t running = opening, book_debit = 0, book_credit = 0, inflow = 0, outflow = 0, entries = 0;
  for (std::size_t i = 0; i < lines.size();) {
    std::size_t j = i;
    while (j < lines.size() && lines[j]["entry_id"] == lines[i]["entry_id"]) ++j;
    // The other side of the cash lines, per account: credit positive is money in.
    std::vector<std::pair<const AccountInfo*, std::int64_t>> others;
    std::vector<std::string> counter_names;
    std::int64_t cash_net = 0;
    for (std::size_t k = i; k < j; ++k) {
      const Json& l = lines[k];
      const std::int64_t net = l["debit_fils"].get<std::int64_t>() - l["credit_fils"].get<std::int64_t>();
      if (selected.contains(l["account_id"])) {
        cash_net += net;
        continue;
      }
      auto it = by_id.find(l["account_id"]);
      if (it == by_id.end()) continue;
      others.emplace_back(it->second, -net);
      if (std::find(counter_names.begin(), counter_names.end(), it->second->name) == counter_names.end())
        counter_names.push_back(it->second->name);
    }
    std::string counter;
    for (const auto& n : counter_names) counter += (counter.empty() ? "" : "، ") + n;
    for (std::size_t k = i; k < j; ++k) {
      const Json& l = lines[k];
      if (!selected.contains(l["account_id"])) continue;
      const std::int64_t dr = l["debit_fils"], cr = l["credit_fils"];
      running += dr - cr;
      book_debit += dr;
      book_credit += cr;
      const std::string desc = opt_str(l["description"]).empty() ? opt_str(l["entry_description"]) : opt_str(l["description"]);
      book_rows.push_back(Json{{"lineId", l["id"]},
                               {"entryId", l["entry_id"]},
                               {"date", l["entry_date"]},
                               {"description", desc},
                               {"ref", "#" + std::to_string(l["entry_number"].get<std::int64_t>())},
                               {"counter", counter},
                               {"debit", money(dr)},
                               {"credit", money(cr)},
                               {"balance", money(running)}});
    }
    if (cash_net != 0) {
      ++entries;
      for (const auto& [a, amount] : others) {
        if (amount == 0) continue;
        ItemSum& s = item_of(classify(*a, cash.contains(a->id)));
        if (amount > 0) {
          s.in += amount;
          inflow += amount;
        } else {
          s.out -= amount;
          outflow -= amount;
        }
      }
    }
    i = j;
  }
  // The books' own closing, to check the flow against.
  std::int64_t closing = opening;
  if (!selected.empty())
    closing = db.scalar_int(std::string("SELECT COALESCE(SUM(l.debit_fils - l.credit_fils), 0) FROM journal_lines l ") +
                                kCashJoin + "WHERE l.company_id = ? AND l.entry_date <= ? AND " + kCashCond,
                            {company_id, hi, account_id, account_id})
                  .value_or(0);
  Json out_items = Json::array();
  std::map<std::string, std::int64_t> section_net{{"operating", 0}, {"investing", 0}, {"financing", 0}};
  for (const auto& s : items) {
    out_items.push_back(Json{{"key", s.item.key}, {"label", s.item.label}, {"section", s.item.section},
                             {"inflow", money(s.in)}, {"outflow", money(s.out)}});
    section_net[s.item.section] += s.in - s.out;
  }
  Json sections = Json::object();
  for (const auto& [k, v] : section_net) sections[k] = Json{{"net", money(v)}};
  const std::int64_t net_change = inflow - outflow;
  return Json{{"from", from.empty() ? Json(nullptr) : Json(from)},
              {"to", to.empty() ? Json(nullptr) : Json(to)},
              {"account_id", account_id.empty() ? Json(nullptr) : Json(account_id)},
              {"cash_accounts", cash_accounts},
              {"flow", Json{{"opening", money(opening)},
                            {"closing", money(closing)},
                            {"entries", entries},
                            {"inflow", money(inflow)},
                            {"outflow", money(outflow)},
                            {"netChange", money(net_change)},
                            {"check", money(closing - opening - net_change)},
                            {"items", out_items},
                            {"sections", sections}}},
              {"book", Json{{"opening", money(opening)},
                            {"closing", money(running)},
                            {"totalDebit", money(book_debit)},
                            {"totalCredit", money(book_credit)},
                            {"rows", book_rows}}}};
}

std::optional<Json> monthly_income(Db& db, const std::string& company_id, const std::string& from_month,
                                   const std::string& to_month) {
  auto valid = [](const std::string& m) {
    return m.size() == 7 && m[4] == '-' && ledger::valid_date(m + "-01");
  };
  if (!valid(from_month) || !valid(to_month) || from_month > to_month) return std::nullopt;
  const int months = (std::stoi(to_month.substr(0, 4)) - std::stoi(from_month.substr(0, 4))) * 12 +
                     std::stoi(to_month.substr(5, 2)) - std::stoi(from_month.substr(5, 2)) + 1;
  if (months > 12) return std::nullopt;
  auto lock = db.lock();
  std::vector<std::string> keys;
  Json month_list = Json::array();
  for (int i = 0; i < months; ++i) {
    int y = std::stoi(from_month.substr(0, 4)), m = std::stoi(from_month.substr(5, 2)) + i;
    y += (m - 1) / 12;
    m = (m - 1) % 12 + 1;
    char key[8];
    std::snprintf(key, sizeof key, "%04d-%02d", y, m);
    keys.push_back(key);
    month_list.push_back(Json{{"key", key}, {"label", std::string(kMonths[m - 1]) + " " + std::to_string(y)}});
  }
  const std::string from = from_month + "-01", to = month_end(to_month + "-01");
  // Per account and day, then into months here: no date functions in the SQL.
  std::map<std::string, std::vector<std::int64_t>> per;
  for (const Json& r : db.rows(
           "SELECT l.account_id, l.entry_date, SUM(l.debit_fils - l.credit_fils) AS net FROM journal_lines l "
           "JOIN journal_entries e ON e.id = l.entry_id JOIN accounts a ON a.company_id = l.company_id "
           "AND a.id = l.account_id WHERE l.company_id = ? AND l.entry_date >= ? AND l.entry_date <= ? "
           "AND e.source_type <> 'closing' AND a.type IN ('revenue', 'expense') GROUP BY l.account_id, l.entry_date",
           {company_id, from, to})) {
    const std::string key = r["entry_date"].get<std::string>().substr(0, 7);
    const auto at = std::find(keys.begin(), keys.end(), key);
    if (at == keys.end()) continue;
    auto& v = per[r["account_id"]];
    v.resize(keys.size());
    v[at - keys.begin()] += r["net"].get<std::int64_t>();
  }
  std::vector<std::int64_t> rev_total(keys.size()), exp_total(keys.size());
  Json revenues = Json::array(), expenses = Json::array();
  for (const auto& a : chart(db, company_id)) {
    auto it = per.find(a.id);
    if (it == per.end()) continue;
    const bool revenue = a.type == "revenue";
    Json cells = Json::array();
    std::int64_t total = 0;
    for (std::size_t i = 0; i < keys.size(); ++i) {
      const std::int64_t v = revenue ? -it->second[i] : it->second[i];
      cells.push_back(money(v));
      total += v;
      (revenue ? rev_total : exp_total)[i] += v;
    }
    (revenue ? revenues : expenses)
        .push_back(Json{{"accountId", a.id}, {"code", a.code}, {"name", a.name}, {"months", cells}, {"total", money(total)}});
  }
  Json rt = Json::array(), et = Json::array(), net = Json::array();
  std::int64_t rg = 0, eg = 0;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    rt.push_back(money(rev_total[i]));
    et.push_back(money(exp_total[i]));
    net.push_back(money(rev_total[i] - exp_total[i]));
    rg += rev_total[i];
    eg += exp_total[i];
  }
  return Json{{"from_month", from_month}, {"to_month", to_month}, {"months", month_list},
              {"revenues", revenues},     {"expenses", expenses},  {"revenueTotal", rt},
              {"expenseTotal", et},       {"revenueGrand", money(rg)}, {"expenseGrand", money(eg)},
              {"net", net},               {"netGrand", money(rg - eg)}};
}

Json comparative(Db& db, const std::string& company_id, const ComparativeDates& d) {
  auto lock = db.lock();
  const auto now = sums(db, company_id, "", d.bs_date, false);
  const auto before = sums(db, company_id, "", d.bs_compare, false);
  auto net_of = [](const std::map<std::string, Sums>& s, const std::string& id) {
    auto it = s.find(id);
    return it == s.end() ? std::int64_t{0} : it->second.net();
  };
  auto pct = [](std::int64_t cur, std::int64_t cmp) -> Json {
    if (cmp == 0) return nullptr;
    return std::round(static_cast<double>(cur - cmp) * 1000.0 / static_cast<double>(cmp < 0 ? -cmp : cmp)) / 10.0;
  };
  const char* titles[] = {"الأصول", "الخصوم", "حقوق الملكية"};
  Json sections = Json::array();
  std::int64_t cur_tot[3] = {}, cmp_tot[3] = {}, cur_result = 0, cmp_result = 0;
  std::int64_t cur_ca = 0, cmp_ca = 0, cur_cl = 0, cmp_cl = 0;
  Json rows[3] = {Json::array(), Json::array(), Json::array()};
  for (const auto& a : chart(db, company_id)) {
    if (a.is_header) continue;
    std::int64_t cur = net_of(now, a.id), cmp = net_of(before, a.id);
    if (a.type == "revenue" || a.type == "expense") {
      cur_result -= cur;
      cmp_result -= cmp;
      continue;
    }
    if (cur == 0 && cmp == 0) continue;
    const int k = a.type == "asset" ? 0 : a.type == "liability" ? 1 : 2;
    if (k > 0) cur = -cur, cmp = -cmp;  // shown on their normal side
    cur_tot[k] += cur;
    cmp_tot[k] += cmp;
    if (k == 0 && a.code.starts_with("11")) cur_ca += cur, cmp_ca += cmp;
    if (k == 1 && a.code.starts_with("21")) cur_cl += cur, cmp_cl += cmp;
    rows[k].push_back(Json{{"id", a.id}, {"code", a.code}, {"name", a.name}, {"current", money(cur)},
                           {"compare", money(cmp)}, {"change", money(cur - cmp)}, {"percent", pct(cur, cmp)}});
  }
  rows[2].push_back(Json{{"id", nullptr}, {"code", ""}, {"name", "ربح الفترة غير المُقفَل"}, {"current", money(cur_result)},
                         {"compare", money(cmp_result)}, {"change", money(cur_result - cmp_result)},
                         {"percent", pct(cur_result, cmp_result)}});
  cur_tot[2] += cur_result;
  cmp_tot[2] += cmp_result;
  for (int k = 0; k < 3; ++k)
    sections.push_back(Json{{"title", titles[k]},
                            {"rows", rows[k]},
                            {"total", Json{{"current", money(cur_tot[k])}, {"compare", money(cmp_tot[k])}}}});
  auto ratio = [](std::int64_t a, std::int64_t b) -> Json {
    if (b == 0) return nullptr;
    return std::round(static_cast<double>(a) * 100.0 / static_cast<double>(b)) / 100.0;
  };
  Json bs{{"date", d.bs_date},
          {"compare_date", d.bs_compare},
          {"sections", sections},
          {"totalAssets", Json{{"current", money(cur_tot[0])}, {"compare", money(cmp_tot[0])}}},
          {"ratios", Json{{"currentRatio", Json{{"current", ratio(cur_ca, cur_cl)}, {"compare", ratio(cmp_ca, cmp_cl)}}},
                          {"workingCapital", Json{{"current", money(cur_ca - cur_cl)}, {"compare", money(cmp_ca - cmp_cl)}}}}},
          {"diff", Json{{"current", money(cur_tot[0] - cur_tot[1] - cur_tot[2])},
                        {"compare", money(cmp_tot[0] - cmp_tot[1] - cmp_tot[2])}}}};
  // Income of the two periods.
  auto income = [&](const std::string& from, const std::string& to) {
    const auto s = sums(db, company_id, from, to, true);
    std::int64_t revenue = 0, expense = 0, purchases = 0;
    for (const auto& a : chart(db, company_id)) {
      const std::int64_t n = net_of(s, a.id);
      if (a.type == "revenue") revenue -= n;
      if (a.type == "expense") expense += n;
      if (a.code == ledger::codes::kPurchases) purchases += n;
    }
    return std::array<std::int64_t, 3>{revenue, expense, purchases};
  };
  const auto cur = income(d.is_from, d.is_to), cmp = income(d.cmp_from, d.cmp_to);
  auto margin = [](std::int64_t part, std::int64_t revenue) -> Json {
    if (revenue == 0) return nullptr;
    return std::round(static_cast<double>(part) * 1000.0 / static_cast<double>(revenue)) / 10.0;
  };
  Json is{{"from", d.is_from},
          {"to", d.is_to},
          {"compare_from", d.cmp_from},
          {"compare_to", d.cmp_to},
          {"net", Json{{"current", money(cur[0] - cur[1])}, {"compare", money(cmp[0] - cmp[1])}}},
          {"revenue", Json{{"current", money(cur[0])}, {"compare", money(cmp[0])}, {"changePct", pct(cur[0], cmp[0])}}},
          {"expenses", Json{{"current", money(cur[1])}, {"compare", money(cmp[1])}}},
          {"margins", Json{{"gross", Json{{"current", margin(cur[0] - cur[2], cur[0])}, {"compare", margin(cmp[0] - cmp[2], cmp[0])}}},
                           {"net", Json{{"current", margin(cur[0] - cur[1], cur[0])}, {"compare", margin(cmp[0] - cmp[1], cmp[0])}}}}}};
  return Json{{"balance_sheet", bs}, {"income", is}};
}

namespace {

struct PartyLine {
  std::string entry_id, date, source_type, source_id, source_ref, description;
  std::int64_t entry_number = 0, debit = 0, credit = 0;
  std::optional<std::string> due_date;
  std::string invoice_type;
};

std::vector<PartyLine> party_lines(Db& db, const std::string& company_id, const std::string& column,
                                   const std::string& party, const std::set<std::string>& accounts,
                                   const std::string& to) {
  std::vector<PartyLine> out;
  for (const Json& r : db.rows(
           "SELECT l.account_id, l.entry_id, l.entry_date, l.debit_fils, l.credit_fils, l.description, e.entry_number, "
           "e.source_type, e.source_id, e.source_ref, e.description AS entry_description, i.type AS invoice_type, "
           "i.due_date FROM journal_lines l JOIN journal_entries e ON e.id = l.entry_id "
           "LEFT JOIN invoices i ON e.source_type = 'invoice' AND i.id = e.source_id "
           "WHERE l.company_id = ? AND l." + column + " = ? AND l.entry_date <= ? "
           "ORDER BY l.entry_date, e.number_year, e.entry_number, l.position",
           {company_id, party, to.empty() ? std::string(kHigh) : to})) {
    if (!accounts.contains(r["account_id"])) continue;
    PartyLine p;
    p.entry_id = r["entry_id"];
    p.date = r["entry_date"];
    p.debit = r["debit_fils"];
    p.credit = r["credit_fils"];
    p.entry_number = r["entry_number"];
    p.source_type = r["source_type"];
    p.source_id = opt_str(r["source_id"]);
    p.source_ref = r["source_ref"];
    p.description = opt_str(r["description"]).empty() ? opt_str(r["entry_description"]) : opt_str(r["description"]);
    p.invoice_type = opt_str(r["invoice_type"]);
    if (r["due_date"].is_string()) p.due_date = r["due_date"].get<std::string>();
    out.push_back(std::move(p));
  }
  return out;
}

std::string customer_kind(const PartyLine& l) {
  if (l.source_type == "invoice") return l.invoice_type == "credit_note" ? "credit_note" : "invoice";
  if (l.source_type == "receipt") return "receipt";
  if (l.source_type == "manual") return "manual_journal";
  if (l.source_type == "opening_balance" || l.source_type == "customer_opening") return "opening_balance";
  return l.source_type;
}

std::set<std::string> accounts_with_code(const std::vector<AccountInfo>& accounts, const char* code) {
  std::set<std::string> out;
  for (const auto& a : accounts)
    if (a.code == code) out.insert(a.id);
  return out;
}

}  // namespace

Json customer_statement(Db& db, const std::string& company_id, const std::string& customer_id, const std::string& from,
                        const std::string& to) {
  auto lock = db.lock();
  const auto lines = party_lines(db, company_id, "customer_id", customer_id, customer_accounts(chart(db, company_id)), to);
  auto c = db.row("SELECT id, name, phone, tax_number FROM customers WHERE company_id = ? AND id = ?", {company_id, customer_id});
  std::int64_t opening = 0, running = 0, debit = 0, credit = 0;
  Json entries = Json::array();
  for (const auto& l : lines) {
    if (!from.empty() && l.date < from) {
      opening += l.debit - l.credit;
      running = opening;
      continue;
    }
    running += l.debit - l.credit;
    debit += l.debit;
    credit += l.credit;
    entries.push_back(Json{{"date", l.date},
                           {"type", customer_kind(l)},
                           {"ref", l.source_ref.empty() ? "-" : l.source_ref},
                           {"document_id", l.source_id.empty() ? Json(nullptr) : Json(l.source_id)},
                           {"entry_id", l.entry_id},
                           {"entry_number", l.entry_number},
                           {"description", l.description},
                           {"debit", money(l.debit)},
                           {"credit", money(l.credit)},
                           {"running_balance", money(running)}});
  }
  return Json{{"customer", c ? *c : Json{{"id", customer_id}, {"name", nullptr}}},
              {"from", from.empty() ? Json(nullptr) : Json(from)},
              {"to", to.empty() ? Json(nullptr) : Json(to)},
              {"currency", "JOD"},
              {"opening_balance", money(opening)},
              {"total_debit", money(debit)},
              {"total_credit", money(credit)},
              {"closing_balance", money(opening + debit - credit)},
              {"entries", entries}};
}

Json supplier_statement(Db& db, const std::string& company_id, const std::string& supplier_id, const std::string& from,
                        const std::string& to) {
  auto lock = db.lock();
  const auto lines =
      party_lines(db, company_id, "supplier_id", supplier_id, accounts_with_code(chart(db, company_id), ledger::codes::kPayables), to);
  // Debit positive, as the server answers everywhere; the page turns it to the supplier's side.
  std::int64_t opening = 0, running = 0, debit = 0, credit = 0;
  Json rows = Json::array();
  for (const auto& l : lines) {
    if (!from.empty() && l.date < from) {
      opening += l.debit - l.credit;
      running = opening;
      continue;
    }
    running += l.debit - l.credit;
    debit += l.debit;
    credit += l.credit;
    std::string kind = l.source_type;
    if (kind == "manual") kind = "manual_journal";
    if (kind == "supplier_opening" || kind == "opening_balance") kind = "opening";
    if (kind == "supplier_voucher") kind = "supplier_pay";
    if (kind == "supplier_payment") kind = "payment";
    rows.push_back(Json{{"date", l.date},
                        {"type", kind},
                        {"ref", l.source_ref},
                        {"document_id", l.source_id.empty() ? Json(nullptr) : Json(l.source_id)},
                        {"entry_id", l.entry_id},
                        {"description_plain", l.description},
                        {"debit", money(l.debit)},
                        {"credit", money(l.credit)},
                        {"running_balance", money(running)}});
  }
  return Json{{"supplier", Json{{"id", supplier_id}}},
              {"from", from.empty() ? Json(nullptr) : Json(from)},
              {"to", to.empty() ? Json(nullptr) : Json(to)},
              {"opening_balance", money(opening)},
              {"rows", rows},
              {"entries", rows},
              {"summary", Json{{"total_debit", money(debit)},
                               {"total_credit", money(credit)},
                               {"closing_balance", money(opening + debit - credit)}}}};
}

Json receivables_aging(Db& db, const std::string& company_id, const std::string& as_of_in) {
  auto lock = db.lock();
  const std::string as_of = as_of_in.empty() ? ledger::today() : as_of_in;
  const auto accounts = customer_accounts(chart(db, company_id));
  std::vector<std::string> customers;
  for (const Json& r : db.rows("SELECT DISTINCT customer_id FROM journal_lines WHERE company_id = ? AND entry_date <= ? "
                               "AND customer_id IS NOT NULL",
                               {company_id, as_of}))
    customers.push_back(r["customer_id"]);
  const char* keys[] = {"current", "days30", "days60", "days90", "over90"};
  std::int64_t totals[5] = {}, total_balance = 0;
  Json rows = Json::array();
  const std::int64_t today = day_number(as_of);
  for (const auto& id : customers) {
    const auto lines = party_lines(db, company_id, "customer_id", id, accounts, as_of);
    struct Open {
      std::string due;
      std::int64_t left;
    };
    std::vector<Open> open;
    std::int64_t credits = 0, balance = 0;
    for (const auto& l : lines) {
      balance += l.debit - l.credit;
      if (l.debit > 0) open.push_back(Open{l.due_date.value_or(l.date), l.debit});
      credits += l.credit;
    }
    if (balance == 0) continue;
    // Oldest first.
    std::stable_sort(open.begin(), open.end(), [](const Open& a, const Open& b) { return a.due < b.due; });
    std::int64_t buckets[5] = {};
    for (auto& o : open) {
      const std::int64_t used = std::min(o.left, credits);
      o.left -= used;
      credits -= used;
      if (o.left == 0) continue;
      const std::int64_t late = today - day_number(o.due);
      const int b = late <= 0 ? 0 : late <= 30 ? 1 : late <= 60 ? 2 : late <= 90 ? 3 : 4;
      buckets[b] += o.left;
    }
    if (credits > 0) buckets[0] -= credits;  // an advance from the customer
    Json aging = Json::object();
    for (int b = 0; b < 5; ++b) {
      aging[keys[b]] = money(buckets[b]);
      totals[b] += buckets[b];
    }
    total_balance += balance;
    auto c = db.row("SELECT id, name, phone FROM customers WHERE company_id = ? AND id = ?", {company_id, id});
    rows.push_back(Json{{"customer", c ? *c : Json{{"id", id}, {"name", nullptr}, {"phone", nullptr}}},
                        {"aging", aging},
                        {"balance", money(balance)},
                        {"balance_fils", balance}});
  }
  std::sort(rows.begin(), rows.end(),
            [](const Json& a, const Json& b) { return a["balance_fils"].get<std::int64_t>() > b["balance_fils"].get<std::int64_t>(); });
  for (auto& r : rows) r.erase("balance_fils");
  Json t = Json::object();
  for (int b = 0; b < 5; ++b) t[keys[b]] = money(totals[b]);
  return Json{{"as_of", as_of}, {"total_balance", money(total_balance)}, {"totals", t}, {"rows", rows}, {"data", rows}};
}

Json payables_aging(Db& db, const std::string& company_id, const std::string& as_of_in) {
  auto lock = db.lock();
  const std::string as_of = as_of_in.empty() ? ledger::today() : as_of_in;
  // Purchases are not kept yet: the aging is empty and the tie-out shows what 2110 holds.
  const auto s = sums(db, company_id, "", as_of, false);
  std::int64_t ledger_balance = 0;
  for (const auto& id : accounts_with_code(chart(db, company_id), ledger::codes::kPayables))
    if (auto it = s.find(id); it != s.end()) ledger_balance -= it->second.net();
  Json buckets{{"notDue", 0}, {"d1_30", 0}, {"d31_60", 0}, {"d61_90", 0}, {"d90plus", 0}};
  return Json{{"as_of", as_of},
              {"totals", Json{{"balance", 0}, {"buckets", buckets}}},
              {"ledger_balance", money(ledger_balance)},
              {"rows", Json::array()}};
}

}  // namespace kestrim::server::reports

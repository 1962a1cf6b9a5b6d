/*
 * Serves one company's account tree and guards edits to it. Reads sum balances from journal_lines
 * and work out the party kind again from the tree, replacing the stored one in the reply. Create
 * and update run their own guards, then the shared field and parent checks, then write the row and
 * read it back through account_record, so the reply has the same shape as a lookup. Refusals come
 * back as LedgerError values naming the input at fault, before anything is written. System and
 * treasury accounts keep their place in the tree, and an account with children or journal lines
 * cannot be deleted.
 */
#include "ledger/accounts.h"

#include <map>

#include "companies/company_store.h"
#include "core/clock.h"
#include "core/money.h"
#include "ledger/posting.h"

namespace kestrim::server::ledger {

namespace {

// account_json reads these columns by name, so the two must change together. The trailing space
// lets callers append their WHERE clause directly.
constexpr const char* kColumns =
    "SELECT id, code, name_ar, name_en, type, parent_id, is_header, is_active, is_system, party_kind, description "
    "FROM accounts ";

// Shown both when a system account would move and when it would be switched off.
constexpr const char* kSystemAr =
    "حساب نظام: تعتمد عليه القيود الآلية، فيتغيّر اسمه ووصفه فقط؛ رمزه ونوعه ومكانه في الشجرة ثابتة.";
constexpr const char* kParentWithChildrenAr =
    "حساب رئيسي عليه حسابات فرعية: رمزه ونوعه ومكانه وصفته ثابتة حتى تُنقل حساباته الفرعية.";
constexpr const char* kTreasuryAr = "حساب صندوق أو بنك: يُدار من صفحة الصناديق والبنوك.";
// One text for three causes of a refused delete; accounts with children get their own message with
// the number of children.
constexpr const char* kDeleteRefusedAr =
    "يُحذف الحساب نهائياً. لا يُحذف حساب نظام ولا حساب صندوق أو بنك ولا حساب عليه قيود — الحساب الذي عليه حركة "
    "يبقى في الدفاتر.";

// An empty field means the refusal concerns the whole account rather than one input, as when the
// account is not found.
LedgerError field_error(const char* code, std::string field, std::string message) {
  return LedgerError{code, std::move(message), std::move(field), std::nullopt};
}

// normal_side treats whatever is not asset or expense as a credit type, so a type added here needs
// a decision there too.
bool valid_type(const std::string& t) {
  return t == "asset" || t == "liability" || t == "equity" || t == "revenue" || t == "expense";
}

// Works on bytes: the space, the ASCII range from tab to carriage return, and the pair C2 A0,
// which is the no-break space in UTF-8.
bool has_space(const std::string& s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Unsigned, because where char is signed the byte 0xC2 is negative and the comparison below
    // would not match.
    const unsigned char c = s[i];
    if (c == ' ' || (c >= '\t' && c <= '\r')) return true;
    if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0xA0) return true;
  }
  return false;
}

// A label for the reader; it does not flip the sign of the balance. Sales with 5 dinars on the
// credit side is sent as current_balance -5 with normal_balance "credit".
std::string normal_side(const std::string& type) {
  return type == "asset" || type == "expense" ? "debit" : "credit";
}

// A missing result counts as 0, which lets callers use the count directly as a condition.
std::int64_t count(Db& db, const std::string& sql, std::initializer_list<DbValue> params) {
  return db.scalar_int(sql, params).value_or(0);
}

// Checks the members a create or change sets; `current` is the stored row on a change.
LedgerResult<void> check_input(Db& db, const std::string& company_id, const std::string& id, const AccountInput& in,
                               const std::optional<Json>& current) {
  // Members the caller left out are skipped, so required ones have to be tested before this
  // function is called.
  if (in.code) {
    if (in.code->empty()) return std::unexpected(field_error(errors::kInvalidField, "code", "الرمز مطلوب"));
    // Length goes through utf8_length rather than size(), since an Arabic letter takes two bytes
    // in UTF-8.
    if (has_space(*in.code) || utf8_length(*in.code) > 20)
      return std::unexpected(field_error(errors::kInvalidField, "code", "بلا فراغات وحتى 20 خانة"));
    // The account's own row is left out, so sending its present code again is not a clash.
    if (count(db, "SELECT COUNT(*) FROM accounts WHERE company_id = ? AND code = ? AND id <> ?",
              {company_id, *in.code, id}))
      return std::unexpected(field_error(errors::kAccountCodeTaken, "code", "الرمز مستخدم لحساب آخر"));
  }
  if (in.name) {
    if (in.name->empty()) return std::unexpected(field_error(errors::kInvalidField, "name", "الاسم مطلوب"));
    if (utf8_length(*in.name) > 200) return std::unexpected(field_error(errors::kInvalidField, "name", "حتى 200 حرف"));
  }
  if (in.name_en && utf8_length(*in.name_en) > 200)
    return std::unexpected(field_error(errors::kInvalidField, "name_en", "حتى 200 حرف"));
  if (in.description && utf8_length(*in.description) > 1000)
    return std::unexpected(field_error(errors::kInvalidField, "description", "حتى 1000 حرف"));
  if (in.account_type && !valid_type(*in.account_type))
    return std::unexpected(field_error(errors::kInvalidField, "account_type", "اختر نوع الحساب"));
  // The type the account will have after the write. A create has already insisted on account_type,
  // so the empty fallback is not reached from there.
  const std::string type = in.account_type.value_or(current ? (*current)["type"].get<std::string>() : "");
  std::optional<std::string> parent;
  // The outer optional says whether the caller named a parent, the inner one whether there is a
  // parent: set but null makes a top account and ends the lookup with no parent.
  if (in.parent_id)
    parent = *in.parent_id;
  else if (current && (*current)["parent_id"].is_string())
    parent = (*current)["parent_id"].get<std::string>();
  // A plain rename skips this. Changing the type alone still tests the stored parent: an asset
  // account under an asset heading cannot become an expense unless the same request moves it.
  if (parent && (in.parent_id || in.account_type)) {
    auto p = db.row("SELECT id, type, is_header FROM accounts WHERE company_id = ? AND id = ?", {company_id, *parent});
    if (!p || (*p)["is_header"] != 1 || (*p)["type"] != type)
      return std::unexpected(field_error(errors::kInvalidField, "parent_id", "اختر حساباً رئيسياً من النوع نفسه"));
    // The new parent may not be the account itself or one of its descendants.
    std::optional<std::string> at = parent;
    // Climbs from the new parent to the root: with B below A, placing A under B visits B, then A,
    // and is refused. The step limit ends the climb if stored parents already form a loop.
    // update_account refuses to move accounts that have children, so from there this catches an
    // account named as its own parent.
    for (int step = 0; at && step < 1000; ++step) {
      if (*at == id)
        return std::unexpected(
            field_error(errors::kInvalidField, "parent_id", "لا يكون الحساب فرعياً لنفسه أو لأحد حساباته الفرعية"));
      auto up = db.row("SELECT parent_id FROM accounts WHERE company_id = ? AND id = ?", {company_id, *at});
      at = up && (*up)["parent_id"].is_string() ? std::optional<std::string>((*up)["parent_id"].get<std::string>())
                                                : std::nullopt;
    }
  }
  return {};
}

// Party kind of an account placed under `parent_id` with `code`.
std::optional<std::string> kind_for(Db& db, const std::string& company_id, const std::string& code,
                                    const std::optional<std::string>& parent_id) {
  // party_kind_of takes an Account, but the row may not be written yet, so a bare one carries the
  // code and parent it is about to get.
  Account a;
  a.code = code;
  a.parent_id = parent_id;
  return party_kind_of(db, company_id, a);
}

}  // namespace

// The dash matters: "1110-2" is a cash sub-account, while "11105" is an ordinary code.
bool is_treasury_code(const std::string& code) {
  for (const std::string prefix : {codes::kCash, codes::kBanks})
    if (code == prefix || code.starts_with(prefix + "-")) return true;
  return false;
}

// The balance is passed in with debit positive. party_kind here is the stored value, which
// list_accounts and account_record then overwrite.
Json account_json(const Json& row, std::int64_t balance_fils) {
  const std::string type = row["type"];
  return Json{{"id", row["id"]},
              {"code", row["code"]},
              {"name", row["name_ar"]},
              {"name_ar", row["name_ar"]},
              {"name_en", row["name_en"]},
              {"account_type", type},
              {"parent_id", row["parent_id"]},
              {"is_header", row["is_header"] == 1},
              {"is_active", row["is_active"] == 1},
              {"is_system", row["is_system"] == 1},
              {"description", row["description"]},
              {"party_kind", row["party_kind"]},
              {"normal_balance", normal_side(type)},
              {"current_balance", dinars(balance_fils)}};
}

// Balances and tree are loaded once and looked up in memory, so the number of queries does not
// grow with the chart. The lock spans the three queries, so that they describe one state.
Json list_accounts(Db& db, const std::string& company_id, const std::string& active) {
  auto lock = db.lock();
  std::map<std::string, std::int64_t> balances;
  for (const Json& b : db.rows(
           "SELECT account_id, SUM(debit_fils - credit_fils) AS balance FROM journal_lines WHERE company_id = ? "
           "GROUP BY account_id",
           {company_id}))
    balances[b["account_id"]] = b["balance"];
  std::string where = "WHERE company_id = ? ";
  if (active == "false")
    where += "AND is_active = 0 ";
  else if (active != "all")
    where += "AND is_active = 1 ";
  const std::vector<Json> rows = db.rows(std::string(kColumns) + where + "ORDER BY code", {company_id});
  // Party kinds follow the tree: 1130 and everything below it are customer accounts.
  std::map<std::string, std::pair<std::string, std::optional<std::string>>> tree;
  // Loaded without the active filter, because a listed account may hang under a parent that the
  // filter leaves out.
  for (const Json& r : db.rows("SELECT id, code, parent_id FROM accounts WHERE company_id = ?", {company_id}))
    tree[r["id"]] = {r["code"], r["parent_id"].is_string() ? std::optional<std::string>(r["parent_id"]) : std::nullopt};
  // Payables is matched on the account itself, receivables also on its ancestors. The climb looks
  // at no more than 26 accounts and ends early at a top account or an unknown parent id.
  auto kind = [&](const std::string& id) -> Json {
    auto it = tree.find(id);
    if (it != tree.end() && it->second.first == codes::kPayables) return "supplier";
    for (int step = 0; it != tree.end() && step <= 25; ++step) {
      if (it->second.first == codes::kReceivables) return "customer";
      if (!it->second.second) break;
      it = tree.find(*it->second.second);
    }
    return nullptr;
  };
  Json data = Json::array();
  for (const Json& r : rows) {
    // An account without journal lines has no entry in the map and shows 0.
    Json a = account_json(r, balances.contains(r["id"]) ? balances[r["id"]] : 0);
    a["party_kind"] = kind(r["id"]);
    data.push_back(std::move(a));
  }
  return Json{{"data", data}};
}

// Does for one account what list_accounts does for many, with the kind taken from the current code
// and parent rather than from the stored column.
std::optional<Json> account_record(Db& db, const std::string& company_id, const std::string& id) {
  auto row = db.row(std::string(kColumns) + "WHERE company_id = ? AND id = ?", {company_id, id});
  if (!row) return std::nullopt;
  Json a = account_json(*row, account_balance(db, company_id, id));
  Account acc;
  acc.code = (*row)["code"];
  if ((*row)["parent_id"].is_string()) acc.parent_id = (*row)["parent_id"].get<std::string>();
  const auto kind = party_kind_of(db, company_id, acc);
  a["party_kind"] = kind ? Json(*kind) : Json(nullptr);
  return a;
}

LedgerResult<Json> create_account(Db& db, const std::string& company_id, const std::string& id,
                                  const AccountInput& in) {
  // check_input passes over absent members, so the three required ones are tested here first.
  if (!in.code) return std::unexpected(field_error(errors::kInvalidField, "code", "الرمز مطلوب"));
  if (!in.name) return std::unexpected(field_error(errors::kInvalidField, "name", "الاسم مطلوب"));
  if (!in.account_type) return std::unexpected(field_error(errors::kInvalidField, "account_type", "اختر نوع الحساب"));
  // Ids come from the caller and are unique within the company; repeating a create with the same
  // id is refused, not answered with the earlier account.
  if (count(db, "SELECT COUNT(*) FROM accounts WHERE company_id = ? AND id = ?", {company_id, id}))
    return std::unexpected(field_error(errors::kEntryIdInUse, "id", "المعرّف مستخدم لحساب آخر"));
  AccountInput checked = in;
  // An absent parent becomes a present null, meaning a top account; without this the dereference
  // of checked.parent_id below would have no value to read.
  if (!checked.parent_id) checked.parent_id = std::optional<std::string>{};
  if (auto ok = check_input(db, company_id, id, checked, std::nullopt); !ok) return std::unexpected(ok.error());
  const std::optional<std::string> parent = *checked.parent_id;
  const auto kind = kind_for(db, company_id, *in.code, parent);
  const std::string now = iso_now();
  // is_system is written as 0, so accounts made here stay open to renumbering and deletion under
  // the ordinary rules.
  db.run(
      "INSERT INTO accounts (company_id, id, code, name_ar, name_en, type, parent_id, is_header, is_active, is_system, "
      "party_kind, description, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?, ?, ?, ?)",
      {company_id, id, *in.code, *in.name, in.name_en.value_or(""), *in.account_type, db_opt(parent),
       db_bool(in.is_header.value_or(false)), db_bool(in.is_active.value_or(true)), db_opt(kind),
       in.description.value_or(""), now, now});
  return *account_record(db, company_id, id);
}

LedgerResult<Json> update_account(Db& db, const std::string& company_id, const std::string& id,
                                  const AccountInput& in) {
  auto current = db.row(std::string(kColumns) + "WHERE company_id = ? AND id = ?", {company_id, id});
  if (!current) return std::unexpected(field_error(errors::kAccountNotFound, "", "لم نجد هذا الحساب"));
  const Json& cur = *current;
  // Compares values, not presence, so a form that sends back unchanged members is no move:
  // renaming system account 4100 while resending its code "4100" passes.
  const bool moves = (in.code && *in.code != cur["code"]) || (in.account_type && *in.account_type != cur["type"]) ||
                     (in.parent_id && Json(in.parent_id->has_value() ? Json(**in.parent_id) : Json(nullptr)) !=
                                          cur["parent_id"]) ||
                     (in.is_header && *in.is_header != (cur["is_header"] == 1));
  const char* moved_field = in.code ? "code" : in.account_type ? "account_type" : in.parent_id ? "parent_id" : "is_header";
  if (moves && cur["is_system"] == 1) return std::unexpected(field_error(errors::kAccountLocked, moved_field, kSystemAr));
  if (moves && is_treasury_code(cur["code"]))
    return std::unexpected(field_error(errors::kAccountLocked, moved_field, kTreasuryAr));
  // The other direction of the guard above: an ordinary account, say 5400, cannot be renumbered to
  // "1110-3" and become a treasury account.
  if (in.code && is_treasury_code(*in.code) && *in.code != cur["code"])
    return std::unexpected(field_error(errors::kAccountLocked, "code", kTreasuryAr));
  const std::int64_t children =
      count(db, "SELECT COUNT(*) FROM accounts WHERE company_id = ? AND parent_id = ?", {company_id, id});
  // Children were accepted for this account's type and heading flag; changing those underneath
  // them would break the rule check_input enforced.
  if (moves && children > 0)
    return std::unexpected(field_error(errors::kAccountLocked, moved_field, kParentWithChildrenAr));
  // Lines are counted, not summed, so entries that cancel out to zero still block the change.
  if (in.is_header && *in.is_header && cur["is_header"] != 1 &&
      count(db, "SELECT COUNT(*) FROM journal_lines WHERE company_id = ? AND account_id = ?", {company_id, id}))
    return std::unexpected(
        field_error(errors::kAccountLocked, "is_header", "حساب عليه قيود لا يصير حساباً رئيسياً (تجميعياً)"));
  if (in.is_active && !*in.is_active && cur["is_system"] == 1)
    return std::unexpected(field_error(errors::kAccountLocked, "is_active", kSystemAr));
  // The stored row goes along so that a type or parent the request leaves out is judged by its
  // present value.
  if (auto ok = check_input(db, company_id, id, in, cur); !ok) return std::unexpected(ok.error());
  const std::string code = in.code.value_or(cur["code"].get<std::string>());
  std::optional<std::string> parent = cur["parent_id"].is_string()
                                          ? std::optional<std::string>(cur["parent_id"].get<std::string>())
                                          : std::nullopt;
  if (in.parent_id) parent = *in.parent_id;
  // Worked out from the resulting code and parent, since moving an account under receivables makes
  // it a customer account.
  const auto kind = kind_for(db, company_id, code, parent);
  db.run(
      "UPDATE accounts SET code = ?, name_ar = ?, name_en = ?, description = ?, type = ?, parent_id = ?, "
      "is_header = ?, is_active = ?, party_kind = ?, updated_at = ? WHERE company_id = ? AND id = ?",
      {code, in.name.value_or(cur["name_ar"].get<std::string>()), in.name_en.value_or(cur["name_en"].get<std::string>()),
       in.description.value_or(cur["description"].get<std::string>()),
       in.account_type.value_or(cur["type"].get<std::string>()), db_opt(parent),
       db_bool(in.is_header.value_or(cur["is_header"] == 1)), db_bool(in.is_active.value_or(cur["is_active"] == 1)),
       db_opt(kind), iso_now(), company_id, id});
  return *account_record(db, company_id, id);
}

LedgerResult<void> delete_account(Db& db, const std::string& company_id, const std::string& id) {
  auto cur = db.row("SELECT code, is_system FROM accounts WHERE company_id = ? AND id = ?", {company_id, id});
  if (!cur) return std::unexpected(field_error(errors::kAccountNotFound, "", "لم نجد هذا الحساب"));
  const std::int64_t children =
      count(db, "SELECT COUNT(*) FROM accounts WHERE company_id = ? AND parent_id = ?", {company_id, id});
  // Tested before the other causes because this one tells the user what to do next.
  if (children > 0)
    return std::unexpected(field_error(errors::kAccountInUse, "",
                                       "لا يمكن حذف هذا الحساب لأن عليه " + std::to_string(children) +
                                           (children == 1 ? " حساباً فرعياً" : " حسابات فرعية") +
                                           ". انقل الحسابات الفرعية أو احذفها أولاً."));
  if ((*cur)["is_system"] == 1 || is_treasury_code((*cur)["code"]) ||
      count(db, "SELECT COUNT(*) FROM journal_lines WHERE company_id = ? AND account_id = ?", {company_id, id}))
    return std::unexpected(field_error(errors::kAccountInUse, "", kDeleteRefusedAr));
  // Reached with no child accounts and no journal lines, so neither is left pointing at a missing
  // account.
  db.run("DELETE FROM accounts WHERE company_id = ? AND id = ?", {company_id, id});
  return {};
}

}  // namespace kestrim::server::ledger

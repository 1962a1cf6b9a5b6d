/*
 * Keeps a company's cashier settings as one JSON record laid over built-in defaults. Reading
 * starts from the defaults and takes over the stored members whose type fits. A change starts from
 * the defaults or from the current record, checks the body member by member, gathers the errors
 * and hands back a complete record. Nothing here writes to the database, so the caller must store
 * what it gets back.
 */
#include "pos/pos_settings.h"

#include <algorithm>

#include "http/body.h"

namespace kestrim::server {

namespace {

constexpr const char* kFlags[] = {"auto_print", "payment_cash", "payment_card", "payment_cliq", "payment_mixed"};
constexpr const char* kTexts[] = {"receipt_header", "receipt_footer"};
constexpr double kTaxRates[] = {0, 1, 4, 5, 8, 10, 16};
// Compared with size(), so it counts UTF-8 bytes, not letters: Arabic letters take two bytes each.
constexpr std::size_t kTextMax = 500;

// Ties a settings member to the kind of account it may name; the kind strings must match those in
// kTreasury, since they are compared as text.
struct AccountSetting {
  const char* name;
  const char* kind;
};
constexpr AccountSetting kAccounts[] = {{"cash_account_id", "cash"}, {"bank_account_id", "bank"}};

// The one cash box and one bank account of the chart (1110, 1120).
struct Treasury {
  const char* code;
  const char* kind;
};
constexpr Treasury kTreasury[] = {{"1110", "cash"}, {"1120", "bank"}};

}  // namespace

Json default_pos_settings() {
  return Json{{"auto_print", false},      {"payment_cash", true},   {"payment_card", true},
              {"payment_cliq", true},     {"payment_mixed", true},  {"default_tax_rate", 16},
              {"receipt_header", ""},     {"receipt_footer", ""},   {"cash_account_id", nullptr},
              {"bank_account_id", nullptr}};
}

Json pos_settings_of(Services& s, const std::string& company_id) {
  Json out = default_pos_settings();
  auto row = s.db->row("SELECT settings FROM pos_settings WHERE company_id = ?", {company_id});
  if (!row) return out;
  // Parsing without exceptions turns damaged text into a discarded value, which is not an object,
  // so the defaults are answered instead of an error.
  const Json stored = Json::parse((*row)["settings"].get<std::string>(), nullptr, false);
  if (!stored.is_object()) return out;
  for (auto& [key, value] : out.items()) {
    auto it = stored.find(key);
    if (it == stored.end()) continue;
    // A member of the wrong type (written by hand or by an older server) keeps its default.
    const bool fits = value.is_null() ? (it->is_string() || it->is_null())
                                      : (it->type() == value.type() || (value.is_number() && it->is_number()));
    // Null defaults mark the account members, which may hold a string or null. Numbers are matched
    // loosely because a parsed 16 is unsigned while the default 16 is signed, so comparing types
    // alone would lose the stored rate.
    if (fits) value = *it;
  }
  return out;
}

Json treasury_accounts_of(Services& s, const std::string& company_id) {
  Json rows = Json::array();
  for (const auto& t : kTreasury) {
    auto a = s.db->row("SELECT code, name_ar FROM accounts WHERE company_id = ? AND code = ?", {company_id, t.code});
    // An account absent from the chart is left out, so the result can be empty, and then only null
    // is accepted for the account settings.
    if (!a) continue;
    rows.push_back(Json{{"id", (*a)["code"]}, {"account_id", (*a)["code"]}, {"code", (*a)["code"]},
                        {"kind", t.kind}, {"name", (*a)["name_ar"]}, {"bank_name", nullptr}, {"branch", nullptr},
                        {"account_number", nullptr}, {"iban", nullptr}, {"is_default", true}, {"is_active", true}});
  }
  return rows;
}

std::expected<Json, Problem> apply_pos_settings(Services& s, const std::string& company_id, const Json& current,
                                                const Json& body, bool replace) {
  BodyReader r(body);
  // A replacement ignores `current` and fills up from the defaults; a patch keeps whatever the
  // body leaves out.
  Json next = replace ? default_pos_settings() : current;
  for (const char* flag : kFlags)
    if (auto v = r.boolean(flag, replace)) next[flag] = *v;
  if (auto rate = r.number("default_tax_rate", replace)) {
    if (std::find(std::begin(kTaxRates), std::end(kTaxRates), *rate) == std::end(kTaxRates))
      r.error("default_tax_rate", kInvalidAr);
    else
      next["default_tax_rate"] = static_cast<int>(*rate);
  }
  // A null header or footer means none; a null account means no account chosen.
  for (const char* text : kTexts) {
    // These members may be null, so they are read by hand below; ignore() tells the strict reader
    // that the name is expected.
    r.ignore(text);
    auto it = body.is_object() ? body.find(text) : body.end();
    if (it == body.end()) {
      if (replace) r.error(text, kRequiredAr);
    } else if (it->is_null()) {
      next[text] = "";
    } else if (!it->is_string() || it->get_ref<const std::string&>().size() > kTextMax) {
      r.error(text, kInvalidAr);
    } else {
      next[text] = *it;
    }
  }
  const Json accounts = treasury_accounts_of(s, company_id);
  for (const auto& a : kAccounts) {
    r.ignore(a.name);
    auto it = body.is_object() ? body.find(a.name) : body.end();
    if (it == body.end()) {
      if (replace) r.error(a.name, kRequiredAr);
    } else if (it->is_null()) {
      next[a.name] = nullptr;
    } else if (!it->is_string()) {
      r.error(a.name, kInvalidAr);
    } else if (std::none_of(accounts.begin(), accounts.end(), [&](const Json& t) {
                 return t["account_id"] == *it && t["kind"] == a.kind;
               })) {
      r.error(a.name, std::string(a.kind) == "cash" ? "اختر صندوقاً من صناديق الشركة" : "اختر حساباً بنكياً من حسابات الشركة");
    } else {
      next[a.name] = *it;
    }
  }
  if (auto bad = r.finish()) return std::unexpected(*bad);
  // Tested on the merged record, so a patch that turns off cash is refused when card and CliQ were
  // already off. Mixed does not count as a method of its own here.
  if (!next["payment_cash"].get<bool>() && !next["payment_card"].get<bool>() && !next["payment_cliq"].get<bool>())
    return std::unexpected(invalid_body(Json::array({Json{{"path", "payment_cash"}, {"message", "فعّل طريقة دفع واحدة على الأقل."}}})));
  return next;
}

}  // namespace kestrim::server

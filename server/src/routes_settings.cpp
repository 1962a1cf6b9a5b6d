// Company settings documents the screens read: print templates and the print
// context, the treasury accounts, the till's posting mode, and the dashboard.

#include <algorithm>

#include "body.h"
#include "clock.h"
#include "http_app.h"
#include "money.h"
#include "pos_settings.h"
#include "routes.h"

namespace kestrim::server {

namespace {

// Falls back to an empty object when no row is stored, and also when the stored text is broken:
// parsing with exceptions off yields a discarded value, which is not an object. Callers can
// therefore index the result without checking it.
Json settings_document(Services& s, const std::string& company_id, const std::string& key) {
  auto row = s.db->row("SELECT value FROM company_settings WHERE company_id = ? AND key = ?", {company_id, key});
  Json doc = row ? Json::parse((*row)["value"].get<std::string>(), nullptr, false) : Json::object();
  return doc.is_object() ? doc : Json::object();
}

Result get_print(Ctx& c) { return ok(settings_document(c.s, c.company_id, "print")); }

// PATCH {kind: {setting: value, ...}, ...}: each kind's members are merged;
// a null removes one.
Result patch_print(Ctx& c) {
  if (!manages(*c.member, "settings.edit")) return fail(forbidden());
  static const std::vector<std::string> kinds = {"pos_receipt", "z_report", "invoice", "quote", "receipt",
                                                 "credit_note", "statement", "report"};
  // Every bad kind and setting is gathered before anything is written, so one answer names them
  // all and a partly valid patch changes nothing.
  Problem bad = invalid_body(Json::array());
  for (const auto& [kind, values] : c.body.items()) {
    // A setting must be a plain value: nested objects and arrays are refused. The 2000 limit on
    // texts counts bytes, not letters, so Arabic text reaches it at about 1000 letters.
    if (std::find(kinds.begin(), kinds.end(), kind) == kinds.end()) bad.field(kind, kUnknownAr);
    else if (!values.is_object()) bad.field(kind, kInvalidAr);
    else
      for (const auto& [k, v] : values.items())
        if (v.is_object() || v.is_array() || (v.is_string() && v.get_ref<const std::string&>().size() > 2000))
          bad.field(kind + "." + k, kInvalidAr);
  }
  if (!bad.fields.empty()) return fail(bad);
  // The stored document is read in the same transaction that replaces it. The write below covers
  // the whole value, so a document read earlier could undo a patch saved in between.
  return c.s.db->transaction([&]() -> Result {
    Json doc = settings_document(c.s, c.company_id, "print");
    for (const auto& [kind, values] : c.body.items()) {
      // Indexing adds a missing kind as null, which the next line turns into an object so that its
      // members can be set.
      Json& target = doc[kind];
      if (!target.is_object()) target = Json::object();
      for (const auto& [k, v] : values.items()) {
        // Stored {"a": 1, "b": 2} patched with {"a": null, "c": 3} becomes {"b": 2, "c": 3}.
        // Removing a setting that is not there does nothing.
        if (v.is_null()) target.erase(k);
        else target[k] = v;
      }
    }
    // The upsert needs a unique key on (company_id, key), which also keeps one print document per
    // company.
    c.s.db->run("INSERT INTO company_settings (company_id, key, value) VALUES (?, 'print', ?) "
                "ON CONFLICT (company_id, key) DO UPDATE SET value = excluded.value",
                {c.company_id, doc.dump()});
    return ok(doc);
  });
}

Result print_context(Ctx& c) {
  auto row = c.s.db->row("SELECT name, name_ar, name_en, tax_number, logo_url, city FROM companies WHERE id = ?",
                         {c.company_id});
  Json company = *row;
  // The currency is not read from the company row; every company gets JOD.
  company["currency"] = "JOD";
  return ok(Json{{"company", company}, {"print_settings", settings_document(c.s, c.company_id, "print")}});
}

Result treasury_accounts(Ctx& c) {
  Json rows = treasury_accounts_of(c.s, c.company_id);
  // The same list goes out under both names, so a change to its shape reaches readers of either.
  return ok(Json{{"rows", rows}, {"data", rows}});
}

// New sessions post one summary entry per day. This server keeps no books, so
// every receipt of a session-mode session waits as pending and none is blocked.
Result session_posting(Ctx& c) {
  const std::int64_t open =
      c.s.db->scalar_int("SELECT COUNT(*) FROM pos_sessions WHERE company_id = ? AND status = 'open'", {c.company_id})
          .value_or(0);
  // The posting mode belongs to the session, hence the join. Receipts of open and closed sessions
  // both count.
  const std::int64_t pending =
      c.s.db->scalar_int("SELECT COUNT(*) FROM pos_transactions t JOIN pos_sessions s ON s.id = t.session_id "
                         "WHERE t.company_id = ? AND s.posting_mode = 'session'",
                         {c.company_id})
          .value_or(0);
  return ok(Json{{"new_sessions_mode", "session"},
                 {"posting_from", nullptr},
                 {"reason", "session"},
                 {"installed", true},
                 {"open_sessions", open},
                 {"blocked_sessions", 0},
                 {"pending_receipts", pending}});
}

Result dashboard(Ctx& c) {
  const std::string today = amman_date(now_seconds());
  // Cash is what card and CliQ did not cover: a 10000 fils sale with 4000 by card and 1000 by CliQ
  // adds 5000. COALESCE turns the null sum of no rows into 0.
  const std::int64_t cash =
      c.s.db->scalar_int("SELECT COALESCE(SUM(total_fils - card_fils - cliq_fils), 0) FROM pos_transactions WHERE company_id = ?",
                         {c.company_id}).value_or(0);
  Json low = Json::array();
  // Lowest stock first, ten at most. The 5 in the query and the min_qty sent with each item are
  // the same threshold and have to change together.
  for (const Json& p : c.s.db->rows("SELECT id, name, name_ar, stock_qty FROM products WHERE company_id = ? AND track_stock = 1 "
                                    "AND stock_qty <= 5 ORDER BY stock_qty, name_ar LIMIT 10",
                                    {c.company_id}))
    low.push_back(Json{{"id", p["id"]}, {"name", p["name"]}, {"name_ar", p["name_ar"]}, {"stock_qty", p["stock_qty"]},
                       {"min_qty", 5}});
  // Apart from the dates, only cash and low_stock are computed; the other sections are fixed zeros
  // and empty lists that keep their keys present.
  const Json data = {
      {"period", Json{{"from", today}, {"to", today}}},
      {"cash", Json{{"total", dinars(cash)}}},
      {"receivables", Json{{"total", 0}, {"overdue", 0}}},
      {"aging", Json{{"current", 0}, {"days30", 0}, {"days60", 0}, {"days90", 0}, {"over90", 0}}},
      {"top_debtors", Json::array()},
      {"low_stock", Json{{"count", low.size()}, {"items", low}}},
      {"einvoicing", Json{{"approved", 0}, {"submitted", 0}, {"rejected", 0}, {"not_submitted", 0}}},
  };
  return ok(Json{{"range", c.query("range").value_or("14days")}, {"from", today}, {"data", data}});
}

}  // namespace

// The pattern captures one path segment as the company id. The print PATCH asks only for company
// access here, because patch_print checks settings.edit itself, while session posting has its
// permission on the route.
void register_settings_routes(App& app) {
  const std::string company = R"(/v1/companies/([^/]+))";
  const Route member{Access::Company};
  app.get(company + "/settings/print", member, get_print);
  app.patch(company + "/settings/print", member, patch_print);
  app.get(company + "/settings/print-context", member, print_context);
  app.get(company + "/treasury-accounts", member, treasury_accounts);
  app.get(company + "/pos/session-posting", Route{Access::Company, "pos.view"}, session_posting);
  app.get(company + "/screens/dashboard", member, dashboard);
}

}  // namespace kestrim::server

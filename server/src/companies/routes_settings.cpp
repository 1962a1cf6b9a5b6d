// Company settings documents the screens read: print templates and the print
// context, the treasury accounts and the till's posting mode.

#include <algorithm>
#include <string>
#include <vector>

#include "http/body.h"
#include "core/clock.h"
#include "http/http_app.h"
#include "core/money.h"
#include "pos/pos_settings.h"
#include "http/routes.h"
#include "ledger/fiscal.h"

namespace kestrim::server {

namespace {

// Always gives an object. Parsing runs with exceptions off, so broken text yields a discarded
// value; that, a missing row and any JSON that is not an object all become {}.
Json settings_document(Services& s, const std::string& company_id, const std::string& key) {
  auto row = s.db->row("SELECT value FROM company_settings WHERE company_id = ? AND key = ?", {company_id, key});
  Json doc = row ? Json::parse((*row)["value"].get<std::string>(), nullptr, false) : Json::object();
  return doc.is_object() ? doc : Json::object();
}

Result get_print(Ctx& c) { return ok(settings_document(c.s, c.company_id, "print")); }

// The template fields each document kind saves, with their types.
enum class Field { Flag, Text, Colour, Font, Number };
// One saveable setting. An empty choices list means free text, and min and max are read only for
// numbers, with both ends included.
struct TemplateField {
  const char* name;
  Field type;
  std::vector<std::string> choices = {};  // a text from this list
  double min = 0, max = 0;                 // a number in this range
};

// Built on the first call and shared afterwards; fields_of copies the list before adding to it.
const std::vector<TemplateField>& common_fields() {
  static const std::vector<TemplateField> f = {
      {"layout", Field::Text, {"classic", "modern", "minimal"}},
      {"primary_color", Field::Colour},
      {"secondary_color", Field::Colour},
      {"header_style", Field::Text, {"dark", "light"}},
      {"show_logo", Field::Flag},
      {"show_tax_number", Field::Flag},
      {"footer_note", Field::Text},
      {"language", Field::Text, {"ar", "en"}},
      {"font_family", Field::Font},
      {"show_signatures", Field::Flag},
      {"thermal_show_tax_word", Field::Flag},
      {"thermal_show_customer", Field::Flag},
      {"thermal_table_borders", Field::Flag},
  };
  return f;
}

const std::vector<TemplateField> kPaper = {{"paper_size", Field::Text, {"a4", "thermal80"}}};
const std::vector<TemplateField> kLetterhead = {{"letterhead", Field::Flag},
                                                {"letterhead_top_mm", Field::Number, {}, 0, 120},
                                                {"letterhead_bottom_mm", Field::Number, {}, 0, 120}};
const std::vector<TemplateField> kSalesDocument = {{"show_tax_breakdown", Field::Flag}, {"show_unit", Field::Flag}};
const std::vector<TemplateField> kReceiptVoucher = {{"show_check_number", Field::Flag}};
// The paper widths are texts: "80" is accepted, the number 80 is not.
const std::vector<TemplateField> kTillReceipt = {{"receipt_paper", Field::Text, {"80", "58", "custom"}},
                                                 {"receipt_width_mm", Field::Number, {}, 30, 110},
                                                 {"receipt_offset_mm", Field::Number, {}, -5, 5},
                                                 {"receipt_font_scale", Field::Number, {}, 0.9, 1.3},
                                                 {"receipt_auto_close", Field::Flag}};

// The fields a kind may save; empty: not a kind.
std::vector<TemplateField> fields_of(const std::string& kind) {
  // z_report and report add no parts and end with the common fields alone. An unknown kind must
  // return before those are added, or the empty result could no longer mark it.
  std::vector<std::vector<TemplateField>> parts;
  if (kind == "invoice" || kind == "quote" || kind == "credit_note") parts = {kPaper, kSalesDocument, kLetterhead};
  else if (kind == "receipt") parts = {kPaper, kReceiptVoucher, kLetterhead};
  else if (kind == "statement") parts = {kLetterhead};
  else if (kind == "pos_receipt") parts = {kTillReceipt};
  else if (kind != "z_report" && kind != "report") return {};
  std::vector<TemplateField> all = common_fields();
  // For "receipt" this gives 13 common fields, 1 for paper, 1 for the voucher and 3 for the
  // letterhead: 18 in all.
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// Checks one value against its field. Null never arrives here, because patch_print takes it as a
// removal first.
bool valid_value(const TemplateField& f, const Json& v) {
  switch (f.type) {
    case Field::Flag: return v.is_boolean();
    // Both ends are allowed: a receipt_font_scale of 1.3 passes and 1.31 is refused.
    case Field::Number: return v.is_number() && v.get<double>() >= f.min && v.get<double>() <= f.max;
    case Field::Colour: return v.is_string() && v.get_ref<const std::string&>().size() <= 60;
    case Field::Font: return v.is_string() && v.get_ref<const std::string&>().size() <= 40;
    case Field::Text:
      if (!v.is_string()) return false;
      // size() counts bytes, not letters: 1000 Arabic letters of two bytes each already fill the
      // limit.
      if (f.choices.empty()) return v.get_ref<const std::string&>().size() <= 2000;
      return std::find(f.choices.begin(), f.choices.end(), v.get<std::string>()) != f.choices.end();
  }
  return false;
}

// PATCH {kind: {setting: value, ...}, ...}: each kind's members are merged;
// a null removes one. Unknown kinds and fields, and values of the wrong type
// or outside their choices, are refused.
Result patch_print(Ctx& c) {
  if (!manages(*c.member, "settings.edit")) return fail(forbidden());
  // Collects every error before answering. This first pass only checks and the second one writes,
  // so a single bad value means nothing is saved.
  Problem bad = invalid_body(Json::array());
  for (const auto& [kind, values] : c.body.items()) {
    // The one switch beside the kinds: whether the modern layouts are in use.
    if (kind == "modern_enabled") {
      // Null is accepted because the second pass reads it as removing the switch.
      if (!values.is_boolean() && !values.is_null()) bad.field(kind, kInvalidAr);
      continue;
    }
    const std::vector<TemplateField> fields = fields_of(kind);
    if (fields.empty()) bad.field(kind, kUnknownAr);
    else if (!values.is_object()) bad.field(kind, kInvalidAr);
    else
      for (const auto& [k, v] : values.items()) {
        auto f = std::find_if(fields.begin(), fields.end(), [&](const TemplateField& t) { return k == t.name; });
        // Errors inside a kind are reported under a joined name, such as "invoice.layout", so the
        // client can tell which setting was refused.
        if (f == fields.end()) bad.field(kind + "." + k, kUnknownAr);
        else if (!v.is_null() && !valid_value(*f, v)) bad.field(kind + "." + k, kInvalidAr);
      }
  }
  if (!bad.fields.empty()) return fail(bad);
  return c.s.db->transaction([&]() -> Result {
    // The stored document is read inside the transaction that writes it back, since the whole text
    // is replaced and a change saved between the two would be lost.
    Json doc = settings_document(c.s, c.company_id, "print");
    for (const auto& [kind, values] : c.body.items()) {
      if (kind == "modern_enabled") {
        if (values.is_null()) doc.erase(kind);
        else doc[kind] = values;
        continue;
      }
      // Indexing creates a null member for a kind not stored yet, and the next line makes it an
      // object. A kind sent as {} is therefore stored as an empty object.
      Json& target = doc[kind];
      if (!target.is_object()) target = Json::object();
      for (const auto& [k, v] : values.items()) {
        // With {"layout": "classic", "show_logo": true} stored, sending {"layout": null,
        // "language": "ar"} leaves {"show_logo": true, "language": "ar"}. Removing a setting that
        // is not there changes nothing.
        if (v.is_null()) target.erase(k);
        else target[k] = v;
      }
    }
    // The first save inserts the row and later ones overwrite its value, which relies on
    // company_id and key being unique together.
    c.s.db->run("INSERT INTO company_settings (company_id, key, value) VALUES (?, 'print', ?) "
                "ON CONFLICT (company_id, key) DO UPDATE SET value = excluded.value",
                {c.company_id, doc.dump()});
    return ok(doc);
  });
}

Result print_context(Ctx& c) {
  auto row = c.s.db->row("SELECT name, name_ar, name_en, address, address_ar, phone, email, tax_number, logo_url, city "
                         "FROM companies WHERE id = ?",
                         {c.company_id});
  // Copied so that the currency can be added; it is a constant here, not a column of the company.
  Json company = *row;
  company["currency"] = "JOD";
  return ok(Json{{"company", company}, {"print_settings", settings_document(c.s, c.company_id, "print")}});
}

Result treasury_accounts(Ctx& c) {
  Json rows = treasury_accounts_of(c.s, c.company_id);
  // Till sales of open or blocked sessions that will reach each account once posted.
  for (Json& r : rows)
    if (r.contains("code") && r["code"].is_string())
      r["unposted_open_sessions"] = dinars(ledger::unposted_till_fils(*c.s.db, c.company_id, r["code"]));
  // The same list is given under both names, so the two must stay equal.
  return ok(Json{{"rows", rows}, {"data", rows}});
}

// New sessions post one summary entry per day. This server keeps no books, so
// every receipt of a session-mode session waits as pending and none is blocked.
Result session_posting(Ctx& c) {
  const std::int64_t open =
      c.s.db->scalar_int("SELECT COUNT(*) FROM pos_sessions WHERE company_id = ? AND status = 'open'", {c.company_id})
          .value_or(0);
  // The sessions are not filtered by status, so receipts of closed sessions count as well as those
  // of open ones.
  const std::int64_t pending =
      c.s.db->scalar_int("SELECT COUNT(*) FROM pos_transactions t JOIN pos_sessions s ON s.id = t.session_id "
                         "WHERE t.company_id = ? AND s.posting_mode = 'session'",
                         {c.company_id})
          .value_or(0);
  // Only open_sessions and pending_receipts are counted from the tables; the other members are
  // constants.
  return ok(Json{{"new_sessions_mode", "session"},
                 {"posting_from", nullptr},
                 {"reason", "session"},
                 {"installed", true},
                 {"open_sessions", open},
                 {"blocked_sessions", 0},
                 {"pending_receipts", pending}});
}

}  // namespace

void register_settings_routes(App& app) {
  const std::string company = R"(/v1/companies/([^/]+))";
  // These routes ask for no named permission; patch_print makes its own settings.edit check, so
  // reading stays open to members who may not edit.
  const Route member{Access::Company};
  app.get(company + "/settings/print", member, get_print);
  app.patch(company + "/settings/print", member, patch_print);
  app.get(company + "/settings/print-context", member, print_context);
  app.get(company + "/treasury-accounts", member, treasury_accounts);
  app.get(company + "/pos/session-posting", Route{Access::Company, "pos.view"}, session_posting);
}

}  // namespace kestrim::server

/*
 * Stores a new company with what it starts out with, and builds the list of companies a user
 * belongs to. insert_company writes the company row first, then the chart, settings and owner
 * membership that refer to its id. It opens no transaction itself, so a caller that needs all or
 * nothing must wrap it. companies_of joins memberships to companies and shapes each row through
 * company_entry. The remaining functions tidy and check company names.
 */
#include "companies/company_store.h"

#include "core/clock.h"
#include "ledger/chart.h"
#include "pos/pos_settings.h"

namespace kestrim::server {

void insert_company(Services& s, const NewCompany& c, const std::string& owner_id) {
  // Three states: an absent choice is stored as NULL, not as 0, and company_entry then answers v2
  // as null.
  DbValue v2 = nullptr;
  if (c.v2_enabled) v2 = db_bool(*c.v2_enabled);
  const std::string name = c.name_en.empty() ? c.name_ar : c.name_en;
  s.db->run(
      "INSERT INTO companies (id, name, name_ar, name_en, city, v2_enabled, v2_can_switch, v2_enabled_via, "
      "created_by, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      {c.id, name, c.name_ar, c.name_en, c.city, v2, db_bool(c.can_switch),
       c.v2_enabled.value_or(false) ? DbValue(c.v2_enabled_via) : DbValue(nullptr), owner_id, iso_now()});
  ledger::insert_default_chart(*s.db, c.id);
  s.db->run("INSERT INTO pos_settings (company_id, settings) VALUES (?, ?)", {c.id, default_pos_settings().dump()});
  insert_membership(s, c.id, owner_id, "owner");
}

// Without permissions the column is NULL and company_entry leaves the key out. An empty list is
// stored as "[]" and does appear.
void insert_membership(Services& s, const std::string& company_id, const std::string& user_id,
                       const std::string& role, const std::optional<Json>& permissions) {
  s.db->run("INSERT INTO memberships (company_id, user_id, role, permissions, created_at) VALUES (?, ?, ?, ?, ?)",
            {company_id, user_id, role, permissions ? DbValue(permissions->dump()) : DbValue(nullptr), iso_now()});
}

Json company_entry(const Json& row) {
  Json v2 = nullptr;
  if (!row["v2_enabled"].is_null())
    v2 = Json{{"enabled", row["v2_enabled"] == 1},
              {"can_switch", row["v2_can_switch"] == 1},
              {"enabled_via", row["v2_enabled_via"]}};
  Json modules = nullptr;
  // Unreadable text gives a discarded value instead of an exception, and the next line turns it
  // into null, so one bad row does not break the whole list.
  if (row["modules"].is_string()) modules = Json::parse(row["modules"].get<std::string>(), nullptr, false);
  if (modules.is_discarded()) modules = nullptr;
  Json entry = {{"id", row["id"]},     {"name", row["name"]},         {"name_ar", row["name_ar"]},
                {"name_en", row["name_en"]}, {"role", row["role"]},   {"modules", modules},
                {"logo_url", row["logo_url"]}, {"city", row["city"]}, {"v2", v2}};
  if (row["permissions"].is_string()) {
    Json perms = Json::parse(row["permissions"].get<std::string>(), nullptr, false);
    if (perms.is_array()) entry["permissions"] = perms;
  }
  return entry;
}

Json companies_of(Services& s, const std::string& user_id) {
  Json out = Json::array();
  for (const Json& row : s.db->rows(
           "SELECT c.id, c.name, c.name_ar, c.name_en, c.modules, c.logo_url, c.city, c.v2_enabled, "
           "c.v2_can_switch, c.v2_enabled_via, m.role, m.permissions FROM memberships m "
           "JOIN companies c ON c.id = m.company_id WHERE m.user_id = ? ORDER BY m.created_at, c.id",
           {user_id}))
    out.push_back(company_entry(row));
  return out;
}

std::string collapse_spaces(const std::string& text) {
  std::string out;
  bool space = false;
  for (char ch : text) {
    if (ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\f' || ch == '\v') {
      // A gap is only remembered here and written before the next visible character, so leading
      // and trailing blanks vanish: "  a \t b " becomes "a b".
      space = !out.empty();
      continue;
    }
    if (space) out.push_back(' ');
    space = false;
    out.push_back(ch);
  }
  return out;
}

std::size_t utf8_length(const std::string& text) {
  std::size_t n = 0;
  // Continuation bytes have the form 10xxxxxx and are skipped, so each character counts once:
  // "شركتي" is 10 bytes but 5 characters.
  for (unsigned char ch : text)
    if ((ch & 0xC0) != 0x80) ++n;
  return n;
}

// The two refused names are compared exactly, so spaces should be collapsed beforehand.
bool valid_company_name(const std::string& name) {
  const std::size_t len = utf8_length(name);
  return len >= 2 && len <= 120 && name != "شركتي" && name != "My Company";
}

}  // namespace kestrim::server

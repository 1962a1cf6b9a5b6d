#include "sales/customers.h"

#include <cctype>

#include "catalog/catalog.h"
#include "http/body.h"

namespace kestrim::server {

const char* customer_email_problem(const std::string& e) {
  // Non-blank characters, "@", non-blank characters, a dot, non-blank characters.
  const auto at = e.find('@');
  const bool blank = e.find_first_of(" \t\n") != std::string::npos;
  const auto dot = at == std::string::npos ? std::string::npos : e.find('.', at + 2);
  if (blank || at == std::string::npos || at == 0 || dot == std::string::npos || dot + 1 >= e.size()) return "بريد غير صحيح";
  return nullptr;
}

const char* customer_tax_number_problem(const std::string& t) {
  if (t.size() < 6 || t.size() > 15) return "الرقم الضريبي أرقام فقط (6–15 خانة)";
  for (char ch : t)
    if (ch < '0' || ch > '9') return "الرقم الضريبي أرقام فقط (6–15 خانة)";
  return nullptr;
}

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

Result update_customer(Services& s, const std::string& company_id, const SalesActor& who, const std::string& id, const Json& body) {
  if (!has_permission(who.member, "customers.edit") && !has_permission(who.member, "customers.create")) return fail(forbidden());
  BodyReader r(body);
  auto name = r.text("name", false, 200);
  auto phone = r.text("phone", false, 40);
  auto tax = r.text("tax_number", false, 40);
  auto is_company = r.boolean("is_company", false);
  if (body.contains("name") && (!name || name->find_first_not_of(" \t") == std::string::npos)) r.error("name", "اكتب اسم العميل");
  if (phone && !phone->empty())
    if (auto p = customer_phone_problem(*phone)) r.error("phone", p);
  if (tax && !tax->empty())
    if (auto p = customer_tax_number_problem(*tax)) r.error("tax_number", p);
  if (auto bad = r.finish()) return fail(*bad);
  if (!s.db->row("SELECT 1 FROM customers WHERE company_id = ? AND id = ?", {company_id, id})) return fail(not_found());
  s.db->transaction([&] {
    if (name) s.db->run("UPDATE customers SET name = ? WHERE id = ?", {*name, id});
    if (body.contains("phone")) s.db->run("UPDATE customers SET phone = ? WHERE id = ?", {phone.value_or(""), id});
    if (body.contains("tax_number")) s.db->run("UPDATE customers SET tax_number = ? WHERE id = ?", {tax.value_or(""), id});
    if (is_company) s.db->run("UPDATE customers SET is_company = ? WHERE id = ?", {db_bool(*is_company), id});
    // Open documents carry the name as printed; drafts follow the new one.
    if (name) s.db->run("UPDATE invoices SET customer_name = ? WHERE customer_id = ? AND status = 'draft'", {*name, id});
  });
  auto row = s.db->row(std::string("SELECT ") + kCustomerColumns + " FROM customers WHERE id = ?", {id});
  return ok(customer_json(*row));
}

}  // namespace kestrim::server

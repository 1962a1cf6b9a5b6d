#include "ledger/chart.h"

#include "core/clock.h"

namespace kestrim::server::ledger {

namespace {

struct AccountSeed {
  const char* code;
  const char* name_ar;
  const char* name_en;
  const char* type;
  const char* parent;  // code of the parent, or nullptr
  bool header;
  const char* party_kind;
};

// The fixed codes postings rely on, the till's over/short accounts, bank
// charges, the closing's capital and retained earnings, and their group
// headings. Ids are the codes, so an id stays readable in stored settings (the till's "1110").
constexpr AccountSeed kChart[] = {
    {"1000", "الأصول", "Assets", "asset", nullptr, true, nullptr},
    {"1110", "الصندوق", "Cash", "asset", "1000", false, nullptr},
    {"1120", "البنوك", "Banks", "asset", "1000", false, nullptr},
    {"1130", "ذمم العملاء", "Customer receivables", "asset", "1000", false, "customer"},
    {"1140", "المخزون", "Inventory", "asset", "1000", false, nullptr},
    {"1160", "ضريبة المدخلات", "Input VAT", "asset", "1000", false, nullptr},
    {"1170", "شيكات برسم التحصيل", "Cheques under collection", "asset", "1000", false, nullptr},
    {"2000", "الخصوم", "Liabilities", "liability", nullptr, true, nullptr},
    {"2110", "ذمم الموردين", "Supplier payables", "liability", "2000", false, "supplier"},
    {"2120", "ضريبة المخرجات", "Output VAT", "liability", "2000", false, nullptr},
    {"2130", "شيكات صادرة مستحقة الدفع", "Issued cheques payable", "liability", "2000", false, nullptr},
    {"3000", "حقوق الملكية", "Equity", "equity", nullptr, true, nullptr},
    {"3100", "رأس المال", "Capital", "equity", "3000", false, nullptr},
    {"3200", "الأرصدة الافتتاحية", "Opening balances", "equity", "3000", false, nullptr},
    {"3300", "المسحوبات", "Drawings", "equity", "3000", false, nullptr},
    {"3400", "الأرباح المحتجزة", "Retained earnings", "equity", "3000", false, nullptr},
    {"4000", "الإيرادات", "Revenue", "revenue", nullptr, true, nullptr},
    {"4100", "المبيعات", "Sales", "revenue", "4000", false, nullptr},
    {"4300", "زيادة الصندوق", "Cash overage", "revenue", "4000", false, nullptr},
    {"5000", "المصاريف", "Expenses", "expense", nullptr, true, nullptr},
    {"5100", "المشتريات", "Purchases", "expense", "5000", false, nullptr},
    {"5200", "فروقات المخزون", "Stock differences", "expense", "5000", false, nullptr},
    {"5300", "عجز الصندوق", "Cash shortage", "expense", "5000", false, nullptr},
    {"5500", "عمولات ومصاريف بنكية", "Bank charges", "expense", "5000", false, nullptr},
};

}  // namespace

int insert_default_chart(Db& db, const std::string& company_id) {
  int added = 0;
  const std::string now = iso_now();
  for (const auto& a : kChart) {
    if (db.scalar_int("SELECT COUNT(*) FROM accounts WHERE company_id = ? AND code = ?", {company_id, a.code})
            .value_or(0))
      continue;
    // The parent by code, in case an older chart gave it another id.
    DbValue parent = nullptr;
    if (a.parent)
      if (auto p = db.row("SELECT id FROM accounts WHERE company_id = ? AND code = ?", {company_id, a.parent}))
        parent = (*p)["id"].get<std::string>();
    // An id already taken (a renumbered account kept its old code as id) gets the code with a suffix.
    std::string id = a.code;
    while (db.scalar_int("SELECT COUNT(*) FROM accounts WHERE company_id = ? AND id = ?", {company_id, id}).value_or(0))
      id += "-sys";
    db.run(
        "INSERT INTO accounts (company_id, id, code, name_ar, name_en, type, parent_id, is_header, is_active, "
        "is_system, party_kind, description, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 1, 1, ?, '', ?, ?)",
        {company_id, id, a.code, a.name_ar, a.name_en, a.type, parent, db_bool(a.header),
         a.party_kind ? DbValue(std::string(a.party_kind)) : DbValue(nullptr), now, now});
    ++added;
  }
  return added;
}

}  // namespace kestrim::server::ledger

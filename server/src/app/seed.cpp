/*
 * Fills the database with a demo company and, when the fixture setting is "e2e", adds the
 * accounts, companies and products of the end-to-end tests on top. seed() checks the password,
 * then runs each of the two steps only if its marker account is not there yet. Both steps create
 * their user accounts first, because the rows they then write in one transaction carry the new
 * user ids. The second step builds on the first: it looks up the demo owner and attaches members,
 * products and an invitation to the demo company.
 */
#include "app/seed.h"

#include <stdexcept>
#include <vector>

#include "auth/auth_service.h"
#include "core/clock.h"
#include "companies/company_store.h"
#include "core/crypto.h"
#include "core/money.h"
#include "ledger/ledger.h"
#include "pos/pos_settings.h"

namespace kestrim::server {

namespace {

// Fixed ids, so that the tests and the documentation can name them.
constexpr const char* kDemoCompany = "5d0c0a1e-4b1d-4c3a-9a10-000000000001";
constexpr const char* kSecondCompany = "5d0c0a1e-4b1d-4c3a-9a10-000000000002";
// Created by seed_fixture with v2_enabled off, unlike the other two companies.
constexpr const char* kLegacyCompany = "5d0c0a1e-4b1d-4c3a-9a10-000000000003";
constexpr const char* kDemoCustomer = "5d0c0a1e-4b1d-4c3a-9a10-0000000000c1";

// One product row as a literal. A price is given either with tax (price_gross) or without (price),
// and insert_product picks by testing whether price_gross is above 0.
struct ProductSeed {
  const char* code;
  const char* name_ar;
  const char* name_en;
  const char* barcode;
  const char* category;
  double price_gross;  // 0: priced tax-exclusive only
  double price;        // used when price_gross is 0
  double tax_rate;
  bool track_stock;
  double stock;
};

// The rows cover different cases on purpose worth keeping: tax rates of 16, 4 and 0, tracked stock
// of 40, 3 and 0, a barcode with leading zeros that must stay text, and P-010 with no barcode and
// only a tax-exclusive price.
constexpr ProductSeed kProducts[] = {
    {"P-001", "قهوة عربية 250 غ", "Arabic coffee 250 g", "6291000000013", "مشروبات", 3.5, 0, 16, false, 0},
    {"P-002", "شاي أخضر 20 كيس", "Green tea 20 bags", "6291000000020", "مشروبات", 1.75, 0, 16, false, 0},
    {"P-003", "ماء معدني 1.5 لتر", "Mineral water 1.5 l", "6291000000037", "مشروبات", 0.35, 0, 16, false, 0},
    {"P-004", "خبز عربي", "Arabic bread", "6291000000044", "مخبوزات", 0.5, 0, 0, false, 0},
    {"P-005", "كعك بالسمسم", "Sesame ka'ak", "6291000000051", "مخبوزات", 0.25, 0, 16, false, 0},
    {"P-006", "تمر مجدول 1 كغ", "Medjool dates 1 kg", "6291000000068", "مواد غذائية", 7.0, 0, 4, true, 40},
    {"P-007", "زيت زيتون 1 لتر", "Olive oil 1 l", "6291000000075", "مواد غذائية", 6.25, 0, 4, true, 3},
    {"P-008", "منظف متعدد الاستعمالات", "All-purpose cleaner", "6291000000082", "منظفات", 2.15, 0, 16, true, 0},
    {"P-009", "علكة نعناع", "Mint gum", "0012345678905", "حلويات", 0.15, 0, 16, false, 0},
    {"P-010", "خدمة توصيل", "Delivery", "", "خدمات", 0, 1.0, 16, false, 0},
};

// Both products carry the same barcode, so a lookup by that barcode finds two rows in the demo
// company. Giving one of them its own barcode would remove that case.
constexpr ProductSeed kFixtureProducts[] = {
    {"P-101", "مناديل ورقية صغيرة", "Tissues small", "6291000000990", "منظفات", 0.9, 0, 16, false, 0},
    {"P-102", "مناديل ورقية كبيرة", "Tissues large", "6291000000990", "منظفات", 1.6, 0, 16, false, 0},
};

void insert_product(Services& s, const std::string& company_id, const ProductSeed& p) {
  // The price column holds the net price in either case. P-001 has its net derived from 3.5 gross
  // at 16 percent; P-010 has price_gross 0, so its 1.0 is stored as it stands and price_gross
  // becomes NULL, not 0.
  const double price = p.price_gross > 0 ? net_from_gross(p.price_gross, p.tax_rate) : p.price;
  s.db->run("INSERT INTO products (id, company_id, name, name_ar, code, barcode, category, price, price_gross, "
            "tax_rate, track_stock, stock_qty, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            {uuid_v4(), company_id, p.name_en, p.name_ar, p.code, p.barcode, p.category, price,
             p.price_gross > 0 ? DbValue(p.price_gross) : DbValue(nullptr), p.tax_rate, db_bool(p.track_stock),
             p.stock, iso_now()});
}

// Inserts a session that is already open, with 50000 fils as its opening amount. The caller
// chooses the session number, so two tills of one company need different numbers from it.
void open_till(Services& s, const std::string& company_id, const std::string& user_id, const std::string& name,
               std::int64_t number) {
  s.db->run("INSERT INTO pos_sessions (id, company_id, session_number, user_id, cashier_name, terminal_name, "
            "opening_fils, status, opened_at) VALUES (?, ?, ?, ?, ?, ?, ?, 'open', ?)",
            {uuid_v4(), company_id, number, user_id, name, "الكاشير 1", std::int64_t{50000}, iso_now()});
}

// Goes through create_user, so a seeded account is made by the same function as the auth code
// offers, then marks the e-mail as verified. Returns the new user's id, or a message that names
// the address that failed.
std::expected<std::string, std::string> user(Services& s, const std::string& email, const std::string& password,
                                             const std::string& name) {
  auto id = create_user(s, email, password, name, "");
  if (!id) return std::unexpected("cannot create " + email + ": " + id.error().title);
  s.db->run("UPDATE users SET email_verified = 1 WHERE id = ?", {*id});
  return *id;
}

// A few posted entries, so the demo company opens with books to read: the
// opening balances of last year carried to capital, a purchase, the rent and
// a cash sale of last year (a year that can be closed), and today's deposit.
void post_demo_books(Services& s, const std::string& company_id, const std::string& user_id) {
  const std::string today = ledger::today();
  // The first four characters of the date are the year, so a today of 2031-05-04 gives "2030". All
  // entries but the last are dated in that year, whenever the seed is run.
  const std::string last = std::to_string(std::stoi(today.substr(0, 4)) - 1);
  // The rent entry below posts to 5400, so the account has to be added before the loop runs. Its
  // id equals its code, and it hangs under 5000.
  s.db->run("INSERT INTO accounts (company_id, id, code, name_ar, name_en, type, parent_id, created_at, updated_at) "
            "VALUES (?, '5400', '5400', 'إيجار المحل', 'Shop rent', 'expense', '5000', ?, ?)",
            {company_id, iso_now(), iso_now()});
  using ledger::credit_code;
  using ledger::debit_code;
  struct Demo {
    std::string date;
    const char* description;
    const char* source;
    std::vector<ledger::LineDraft> lines;
  };
  // Debits equal credits in each entry; keep that when changing an amount. The purchase is
  // 1,200,000 plus 16 percent tax of 192,000, paid as 1,392,000; the sale is 3,000,000 plus
  // 480,000, received as 3,480,000. Account 3200 takes 2,000,000 and 8,000,000 and is cleared by
  // the 10,000,000 carried to 3100. Cash in 1110 never goes negative: 2,000,000, then 200,000
  // after the rent, 3,680,000 after the sale and 2,680,000 after the deposit.
  const std::vector<Demo> entries = {
      {last + "-01-01", "رصيد افتتاحي — الصندوق", "opening_balance",
       {debit_code("1110", 2'000'000), credit_code("3200", 2'000'000)}},
      {last + "-01-01", "رصيد افتتاحي — البنوك", "opening_balance",
       {debit_code("1120", 8'000'000), credit_code("3200", 8'000'000)}},
      {last + "-01-02", "إقفال الأرصدة الافتتاحية في رأس المال", "manual",
       {debit_code("3200", 10'000'000), credit_code("3100", 10'000'000)}},
      {last + "-03-15", "شراء بضاعة من المورد بشيك بنكي", "manual",
       {debit_code("5100", 1'200'000), debit_code("1160", 192'000), credit_code("1120", 1'392'000)}},
      {last + "-06-01", "إيجار المحل لستة أشهر", "manual",
       {debit_code("5400", 1'800'000), credit_code("1110", 1'800'000)}},
      {last + "-09-30", "مبيعات نقدية للربع الثالث", "manual",
       {debit_code("1110", 3'480'000), credit_code("4100", 3'000'000), credit_code("2120", 480'000)}},
      {today, "إيداع نقدية الصندوق في البنك", "manual",
       {debit_code("1120", 1'000'000), credit_code("1110", 1'000'000)}},
  };
  for (const Demo& e : entries) {
    ledger::EntryDraft d;
    d.company_id = company_id;
    d.entry_date = e.date;
    d.description = e.description;
    d.source_type = e.source;
    // The two opening entries share date and source type, so the reference tells them apart:
    // "1110" and "1120". It is taken from the first line, so the account being opened must be
    // listed first. The std::string makes this a comparison of text, not of pointers.
    d.source_ref = std::string(e.source) == "opening_balance" ? e.lines[0].account_code : "";
    d.is_auto = false;
    d.created_by = user_id;
    d.lines = e.lines;
    // Thrown, not returned, because this runs inside seed_demo's transaction callback, which has
    // no return value to carry an error.
    if (auto posted = ledger::post_entry(*s.db, d); !posted)
      throw std::runtime_error("demo entry refused: " + posted.error().message_ar);
  }
}

std::expected<void, std::string> seed_demo(Services& s, const std::string& password) {
  auto owner = user(s, s.settings.demo_email, password, "مالك الشركة التجريبية");
  if (!owner) return std::unexpected(owner.error());
  auto cashier = user(s, "cashier@kestrim.local", password, "سارة الكاشير");
  if (!cashier) return std::unexpected(cashier.error());
  s.db->transaction([&] {
    // Must come before the rest of the callback: the later rows name this company, and the UPDATEs
    // of companies and pos_settings only change rows that already exist.
    insert_company(s, NewCompany{kDemoCompany, "شركة كسترم التجريبية", "Kestrim Demo Co.", "عمان"}, *owner);
    s.db->run("UPDATE companies SET tax_number = '100200300', address = 'Amman, Wasfi Al-Tal St. 12', "
              "address_ar = 'عمّان، شارع وصفي التل 12', phone = '+96265500100', email = 'info@kestrim.local' WHERE id = ?",
              {kDemoCompany});
    insert_membership(s, kDemoCompany, *cashier, "cashier");
    for (const auto& p : kProducts) insert_product(s, kDemoCompany, p);
    s.db->run("INSERT INTO customers (id, company_id, name, phone, tax_number, is_company, created_at) "
              "VALUES (?, ?, ?, ?, ?, 1, ?)",
              {kDemoCustomer, kDemoCompany, "مؤسسة الريان للتجارة", "+962791234567", "12345678", iso_now()});
    // The demo till settles to the chart's cash box and bank and thanks its customers.
    Json settings = default_pos_settings();
    settings["receipt_footer"] = "شكراً لزيارتكم";
    // The same two accounts that post_demo_books opens and moves money between, so the till and
    // the books agree on cash and bank.
    settings["cash_account_id"] = "1110";
    settings["bank_account_id"] = "1120";
    s.db->run("UPDATE pos_settings SET settings = ? WHERE company_id = ?", {settings.dump(), kDemoCompany});
    open_till(s, kDemoCompany, *owner, "مالك الشركة التجريبية", 1);
    open_till(s, kDemoCompany, *cashier, "سارة الكاشير", 2);
    // Apart from 5400, the accounts these entries use are not added in this callback by hand, so
    // the company has to be set up before the books are posted.
    post_demo_books(s, kDemoCompany, *owner);
  });
  return {};
}

std::expected<void, std::string> seed_fixture(Services& s, const std::string& password) {
  // Looked up instead of passed in, because the demo data may come from an earlier run. The new
  // companies get this same user as owner, which gives one account several companies.
  auto owner = s.db->row("SELECT id FROM users WHERE email = ?", {s.settings.demo_email});
  if (!owner) return std::unexpected("the demo account is missing");
  const std::string owner_id = (*owner)["id"];
  // This address doubles as the marker by which seed() tells that the fixture is present; change
  // both together.
  auto viewer = user(s, "viewer@kestrim.local", password, "مشاهد التقارير");
  if (!viewer) return std::unexpected(viewer.error());
  // Gets no membership below, which is the point of this account: a user who can exist without any
  // company. Its id is not used further.
  auto lonely = user(s, "nocompany@kestrim.local", password, "مستخدم بلا شركة");
  if (!lonely) return std::unexpected(lonely.error());
  // Its own till account: session specs close their shift without ending the demo owner's.
  auto till = user(s, "till@kestrim.local", password, "كاشير الفترات");
  if (!till) return std::unexpected(till.error());
  s.db->transaction([&] {
    insert_company(s, NewCompany{kSecondCompany, "مؤسسة النخيل للتجارة", "Palm Trading", "إربد"}, owner_id);
    NewCompany legacy{kLegacyCompany, "شركة الأرز", "Cedar Co.", "الزرقاء"};
    legacy.v2_enabled = false;
    insert_company(s, legacy, owner_id);
    insert_membership(s, kDemoCompany, *viewer, "viewer");
    insert_membership(s, kDemoCompany, *till, "admin");
    for (const auto& p : kFixtureProducts) insert_product(s, kDemoCompany, p);
    // The table keeps a hash of the token, so a test has to present the plain text given here. The
    // invited address gets no user account from this function.
    s.db->run("INSERT INTO invitations (token_hash, company_id, email, role, status, created_at) VALUES (?, ?, ?, ?, 'pending', ?)",
              {sha256_hex("e2e-invitation-0001"), kDemoCompany, "invitee@kestrim.local", "accountant", iso_now()});
  });
  return {};
}

}  // namespace

std::expected<std::string, std::string> seed(Services& s) {
  // Checked before looking for existing data, so a repeat run needs the password too. Later code
  // can dereference demo_password because of this test.
  if (!s.settings.demo_password || s.settings.demo_password->size() < 8)
    return std::unexpected("KESTRIM_DEMO_PASSWORD must be set (8 characters or more) to seed the demo account");
  std::string report;
  if (s.db->row("SELECT 1 FROM users WHERE email = ?", {s.settings.demo_email})) {
    report = "demo data already present";
  } else {
    if (auto done = seed_demo(s, *s.settings.demo_password); !done) return std::unexpected(done.error());
    report = "demo company created for " + s.settings.demo_email;
  }
  // Independent of the branch above, so the fixture can be added to a database seeded earlier; the
  // report then reads "demo data already present; e2e fixture added".
  if (s.settings.fixture == "e2e") {
    if (s.db->row("SELECT 1 FROM users WHERE email = 'viewer@kestrim.local'")) {
      report += "; e2e fixture already present";
    } else {
      // The fixture accounts share one password: the e2e one if set, else the demo password.
      const std::string password = s.settings.e2e_password.value_or(*s.settings.demo_password);
      if (auto done = seed_fixture(s, password); !done) return std::unexpected(done.error());
      report += "; e2e fixture added";
    }
  }
  return report;
}

}  // namespace kestrim::server

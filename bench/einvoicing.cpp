// E-invoicing figures: issue to accepted through the local simulator (number,
// XML, HTTP exchange, schema and totals check, posting), p50/p95 over 200
// invoices; the UBL build and the simulator's check of a 100-line invoice.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "app/seed.h"
#include "app/services.h"
#include "core/crypto.h"
#include "einvoicing/einvoicing.h"
#include "einvoicing/ubl_check.h"
#include "sales/invoices.h"

using namespace kestrim::server;
using Clock = std::chrono::steady_clock;

namespace {

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

double pct(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 200;
  char tmpl[] = "/tmp/kestrim-einvoicing-bench-XXXXXX";
  // mkdtemp writes the final name over the XXXXXX, which is why the template is a writable array.
  // The database and the outbox both go into this new directory, so one remove_all clears the run.
  const std::filesystem::path dir = ::mkdtemp(tmpl);
  Settings settings;
  settings.data_path = (dir / "server.sqlite3").string();
  settings.outbox_path = (dir / "outbox.jsonl").string();
  settings.demo_password = "bench-password-1";
  auto services = open_services(settings);
  if (!services || !seed(**services)) return std::fprintf(stderr, "cannot open the bench data\n"), 1;
  Services& s = **services;
  const std::string company = "5d0c0a1e-4b1d-4c3a-9a10-000000000001";
  auto saved = einvoicing::save_link(s, company, Json{{"client_id", "bench"}, {"secret_key", "bench-secret"}, {"environment", "testing"}});
  if (!saved) return std::fprintf(stderr, "cannot link: %s\n", saved.error().detail_ar.c_str()), 1;
  auto user = s.db->row("SELECT id FROM users WHERE email = 'demo@kestrim.local'");
  const SalesActor owner{(*user)["id"], Membership{company, "owner", std::nullopt}};
  auto product = s.db->row("SELECT id FROM products WHERE company_id = ? LIMIT 1", {company});

  std::vector<double> issue_ms;
  for (int i = 0; i < count; ++i) {
    const std::string id = uuid_v4();
    // The quantity runs from 1 to 5 in turn: invoice 7 gets 1 + 7 % 5 = 3, a line of 7.5 before
    // tax.
    Json body{{"id", id}, {"type", "standard"}, {"payment_type", "cash"}, {"cash_account_id", "1110"},
              {"invoice_locale", "local"}, {"issue_date", "2026-03-10"}, {"is_draft", true}, {"invoice_discount", nullptr},
              {"lines", {{{"product_id", (*product)["id"]}, {"description", "بند"}, {"quantity", 1 + i % 5}, {"unit_price", 2.5},
                          {"tax_rate", 16}}}}};
    if (!create_invoice(s, company, owner, body)) return std::fprintf(stderr, "create failed\n"), 1;
    // The draft already exists when the clock starts, and the result is examined only after the
    // sample is stored, so the figure covers issue_invoice alone.
    const auto t = Clock::now();
    auto r = issue_invoice(s, company, owner, id, Json{{"request_id", uuid_v4()}});
    issue_ms.push_back(ms_since(t));
    if (!r || r->status != 200) return std::fprintf(stderr, "issue %d not accepted\n", i), 1;
  }
  std::printf("issue to accepted (simulator), %d invoices: p50 %.1f ms, p95 %.1f ms\n", count, pct(issue_ms, 0.5),
              pct(issue_ms, 0.95));

  einvoicing::UblDocument doc;
  doc.number = "INV-2026-000001";
  doc.uuid = uuid_v4();
  doc.issue_date = "2026-03-10";
  doc.icv = 1;
  doc.income_source_sequence = "1";
  doc.seller = {"شركة", "123456789"};
  // The amounts have to agree with each other for the totals check: 3 at 1.25 is 3.75, written as
  // 3750 thousandths, and 16 percent of 3750 is 600.
  for (int i = 0; i < 100; ++i) doc.lines.push_back({"بند رقم " + std::to_string(i), 3, 1.25, 3750, 0, 3750, 16, 600});
  const int rounds = 200;
  auto t = Clock::now();
  std::string xml;
  // The last XML built is kept as the input of the check timed below.
  for (int i = 0; i < rounds; ++i) xml = einvoicing::build_ubl(doc);
  const double build = ms_since(t) / rounds;
  t = Clock::now();
  for (int i = 0; i < rounds; ++i)
    if (!einvoicing::check_ubl(xml)) return std::fprintf(stderr, "the bench document does not check\n"), 1;
  const double check = ms_since(t) / rounds;
  std::printf("100-line invoice: XML build %.3f ms (%zu bytes), schema and totals check %.2f ms\n", build, xml.size(), check);
  // Destroys the services while their files still exist. The reference s points into them and must
  // not be used after this.
  services->reset();
  std::filesystem::remove_all(dir);
  return 0;
}

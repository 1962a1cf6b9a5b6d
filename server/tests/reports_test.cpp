// Reports from the books: a small fixture ledger with hand-checked figures
// (opening balances, sales, a receipt, a purchase, drawings, a transfer and a
// year close), VAT periods as a table, and a fixed-seed property run keeping
// the trial balance at zero difference, the balance sheet balanced with the
// unclosed result, and the cash flow equal to the books' change of cash.

#include <gtest/gtest.h>

#include <random>
#include <tuple>

#include "companies/company_store.h"
#include "core/crypto.h"
#include "ledger/ledger.h"
#include "reports/reports.h"
#include "test_support.h"

namespace kestrim::server {
namespace {

using testing::company_path;
using testing::Reply;
using testing::TestServer;

// Year of today's date less one, as text: a run on any day of 2026 gives "2025". Fixture dates
// built on it therefore lie in a finished year and cannot fall after today.
std::string last_year() { return std::to_string(std::stoi(ledger::today().substr(0, 4)) - 1); }
// Turns a JSON amount with up to three decimals into whole fils, so that the tests compare
// integers. The rounding matters: a product that lands a hair below a whole number would lose one
// fils if it were cut off. A null or a text makes the number conversion throw, which fails the
// test.
std::int64_t fils(const Json& v) { return std::llround(v.get<double>() * 1000); }

// All tests of this suite share one server and its database, while each test gets a company of its
// own. Figures posted by one test therefore do not reach the reports of another, and the tests can
// run in any order.
class Reports : public ::testing::Test {
 protected:
  // Runs once, before the first test of the suite. The server has to come first, because the token
  // and the user id are both read from it.
  static void SetUpTestSuite() {
    server_ = new TestServer();
    owner_ = new std::string(server_->token_of("demo@kestrim.local"));
    // Dereferencing the row presumes that the demo user is already in the database the server
    // starts with.
    owner_id_ = new std::string((*server_->db().row("SELECT id FROM users WHERE email = 'demo@kestrim.local'"))["id"]);
  }
  static void TearDownTestSuite() {
    delete server_;
    delete owner_;
    delete owner_id_;
  }
  // Runs before each test. The customer's id is derived from the fresh company id, so it cannot
  // clash with the customers that earlier tests left in the shared database. No accounts are
  // inserted here, although the tests post to codes such as 1110 straight away, so they lean on
  // insert_company for those.
  void SetUp() override {
    company_ = uuid_v4();
    customer_ = company_ + "-c";
    s().db().transaction([&] {
      insert_company(s().services(), NewCompany{company_, "تقارير الاختبار", "Test reports", "عمان"}, *owner_id_);
      s().db().run("INSERT INTO customers (id, company_id, name, created_at) VALUES (?, ?, 'مؤسسة الاختبار', ?)",
                   {customer_, company_, std::string("2026-01-01T00:00:00Z")});
    });
  }
  TestServer& s() { return *server_; }
  // The rest argument is the path below the company, with its query string. Requests sent through
  // get and post carry the owner's token; role checks have to call request themselves.
  Reply get(const std::string& rest) { return s().request("GET", company_path(company_, rest), std::nullopt, *owner_); }
  Reply post(const std::string& rest, const Json& body) {
    return s().request("POST", company_path(company_, rest), body, *owner_);
  }
  // Posts one entry and returns the reply. The check is an EXPECT because an ASSERT needs a
  // function that returns void, so after a refused entry the calling test goes on and its later
  // figures will be off as well.
  Reply entry(const std::string& date, Json lines) {
    Reply r = post("journal-entries",
                   Json{{"id", uuid_v4()}, {"entry_date", date}, {"description", "قيد"}, {"lines", std::move(lines)}});
    EXPECT_EQ(r.status, 201) << r.body.dump();
    return r;
  }
  // A line names one side and leaves the other key out. Amounts are in whole currency units with
  // decimals, not fils, and the account id is the account's code.
  static Json dr(const std::string& a, double v) { return Json{{"account_id", a}, {"debit", v}}; }
  static Json cr(const std::string& a, double v) { return Json{{"account_id", a}, {"credit", v}}; }

  // The fixture year: net result 1100, cash 560, bank 10 336, the customer owes 280.
  void fixture() {
    // How the balances arise: cash 1160 − 100 − 500 = 560, bank 10 000 + 300 − 464 + 500 = 10 336,
    // customer 580 − 300 = 280, result 1500 − 400 = 1100. Changing an amount below moves the
    // expected figures of several tests.
    const std::string y = last_year();
    // One side is sent, the debit on the bank. The matching credit shows up on 3200, which the
    // next entry clears.
    ASSERT_EQ(post("opening-balances/entries", Json{{"id", uuid_v4()}, {"account_code", "1120"}, {"amount", 10000},
                                                     {"side", "debit"}, {"entry_date", y + "-01-01"}})
                  .status,
              201);
    // Moves the opening credit from 3200 to capital on 3100. Without it the trial balance would
    // show 10 000 on 3200 in place of 3100.
    entry(y + "-01-02", Json::array({dr("3200", 10000), cr("3100", 10000)}));
    entry(y + "-02-10", Json::array({dr("1110", 1160), cr("4100", 1000), cr("2120", 160)}));
    // The receivable line carries the customer, which the customer's statement and the aging need
    // to tell whose debt it is. The sale is 500 plus 16 % tax, 580.
    entry(y + "-03-05", Json::array({Json{{"account_id", "1130"}, {"debit", 580}, {"customer_id", customer_}},
                                     cr("4100", 500), cr("2120", 80)}));
    entry(y + "-04-01", Json::array({dr("1120", 300), Json{{"account_id", "1130"}, {"credit", 300}, {"customer_id", customer_}}}));
    // A purchase of 400 with 64 input tax, paid from the bank. The tax goes to 1160 and stays out
    // of the expenses.
    entry(y + "-05-01", Json::array({dr("5100", 400), dr("1160", 64), cr("1120", 464)}));
    entry(y + "-06-01", Json::array({dr("3300", 100), cr("1110", 100)}));
    // Cash and bank both count as cash in the cash flow, so this entry tests that a move between
    // the two leaves the total alone.
    entry(y + "-07-01", Json::array({dr("1120", 500), cr("1110", 500)}));
  }
  // Keys the rows by account code and holds debit and credit in fils. Comparing maps makes the
  // order of the rows irrelevant, while an extra or a lacking account still fails the comparison.
  std::map<std::string, std::pair<std::int64_t, std::int64_t>> trial(const Json& tb) {
    std::map<std::string, std::pair<std::int64_t, std::int64_t>> out;
    for (const Json& r : tb["rows"]) out[r["code"]] = {fils(r["debit"]), fils(r["credit"])};
    return out;
  }

  // Pointers let the server start in SetUpTestSuite and end in TearDownTestSuite, not while the
  // program's static objects are being built and destroyed.
  static TestServer* server_;
  static std::string* owner_;
  static std::string* owner_id_;
  std::string company_, customer_;
};

TestServer* Reports::server_ = nullptr;
std::string* Reports::owner_ = nullptr;
std::string* Reports::owner_id_ = nullptr;

// Reads each statement from the same postings, then closes the year and reads again. The close has
// to stay last, since it moves the result into equity and would change the figures expected above
// it.
TEST_F(Reports, FixtureStatementsAgreeWithTheHandCheckedFigures) {
  fixture();
  const std::string y = last_year(), end = y + "-12-31";

  const Json tb = get("reports/trial-balance?as_of=" + end).body;
  using P = std::pair<std::int64_t, std::int64_t>;
  // Pairs are debit and credit in fils, with each account's net balance on one side. Account 3200
  // is absent because its two postings cancel out, so an account at zero is expected to have no
  // row.
  const std::map<std::string, P> want = {{"1110", {560'000, 0}},  {"1120", {10'336'000, 0}}, {"1130", {280'000, 0}},
                                         {"1160", {64'000, 0}},   {"2120", {0, 240'000}},    {"3100", {0, 10'000'000}},
                                         {"3300", {100'000, 0}},  {"4100", {0, 1'500'000}},  {"5100", {400'000, 0}}};
  EXPECT_EQ(trial(tb), want);
  // 560 + 10 336 + 280 + 64 + 100 + 400 = 11 740. Drawings on 3300 stand on the debit side
  // although they belong to equity.
  EXPECT_EQ(fils(tb["total_debit"]), 11'740'000);
  EXPECT_EQ(tb["balanced"], true);

  const Json is = get("reports/income-statement?from=" + y + "-01-01&to=" + end).body;
  EXPECT_EQ(fils(is["total_revenue"]), 1'500'000);
  EXPECT_EQ(fils(is["total_expenses"]), 400'000);
  EXPECT_EQ(fils(is["net_income"]), 1'100'000);
  EXPECT_EQ(fils(is["revenues"][0]["balance"]), -1'500'000);  // debit positive

  const Json bs = get("reports/balance-sheet?as_of=" + end).body;
  // Assets are 560 + 10 336 + 280 + 64 = 11 240, input tax included. Equity is 10 000 less 100
  // drawings, 9900. With 240 of liabilities and the unclosed result of 1100 the other side also
  // comes to 11 240.
  EXPECT_EQ(fils(bs["total_assets"]), 11'240'000);
  EXPECT_EQ(fils(bs["total_liabilities"]), 240'000);
  EXPECT_EQ(fils(bs["total_equity"]), 9'900'000);
  EXPECT_EQ(fils(bs["current_profit"]), 1'100'000);
  EXPECT_EQ(fils(bs["difference"]), 0);

  const Json all = get("reports/cash-flow?from=" + y + "-01-01&to=" + end).body["flow"];
  // The bank's opening balance is dated on the first day of the period, so it counts as a movement
  // within it and the opening figure stays zero.
  EXPECT_EQ(fils(all["opening"]), 0);
  EXPECT_EQ(fils(all["closing"]), 10'896'000);
  EXPECT_EQ(fils(all["netChange"]), 10'896'000);
  EXPECT_EQ(fils(all["check"]), 0);
  // The five are the opening balance, the cash sale, the receipt, the purchase and the drawings.
  // The sale on credit and the move from 3200 to 3100 touch no cash account.
  EXPECT_EQ(all["entries"], 5);  // the transfer between cash and bank does not move total cash
  // Operating is 1160 + 300 − 464 = 996 and financing is 10 000 − 100 = 9900. Together they give
  // the change of 10 896.
  EXPECT_EQ(fils(all["sections"]["operating"]["net"]), 996'000);
  EXPECT_EQ(fils(all["sections"]["financing"]["net"]), 9'900'000);
  // Narrowed to one account, the transfer does count. The cash book then has three rows, running
  // 1160, 1060 and 560, and the last one names the bank as its counter account.
  const Json cash = get("reports/cash-flow?from=" + y + "-01-01&to=" + end + "&account_id=1110").body;
  EXPECT_EQ(fils(cash["flow"]["closing"]), 560'000);
  EXPECT_EQ(fils(cash["flow"]["check"]), 0);
  ASSERT_EQ(cash["book"]["rows"].size(), 3u);
  EXPECT_EQ(cash["book"]["rows"][2]["counter"], "البنوك");
  EXPECT_EQ(fils(cash["book"]["rows"][2]["balance"]), 560'000);

  // Starting in February turns the January entries into opening balances: 10 000 debit on the bank
  // against 10 000 credit on capital, with 3200 already back at zero.
  const Json period = get("reports/trial-balance-period?from=" + y + "-02-01&to=" + end).body;
  EXPECT_EQ(period["balanced"], true);
  EXPECT_EQ(fils(period["grand"]["opening_debit"]), 10'000'000);  // the bank's opening balance
  EXPECT_EQ(fils(period["grand"]["closing_debit"]), fils(period["grand"]["closing_credit"]));

  const Json monthly = get("reports/monthly-income?from_month=" + y + "-01&to_month=" + y + "-12").body;
  // The totals are indexed from the first month asked for, so index 1 is February and index 2 is
  // March.
  EXPECT_EQ(fils(monthly["revenueTotal"][1]), 1'000'000);
  EXPECT_EQ(fils(monthly["revenueTotal"][2]), 500'000);
  EXPECT_EQ(fils(monthly["netGrand"]), 1'100'000);
  // From January to the next January is thirteen months. The twelve months just above were
  // accepted and one more is refused.
  EXPECT_EQ(get("reports/monthly-income?from_month=" + y + "-01&to_month=" + ledger::today().substr(0, 4) + "-01").status,
            422);

  // The sale of March lies before the start and becomes the opening balance of 580. The receipt is
  // dated on the start day itself and must still be listed, bringing the balance to 280.
  const Json st = get("customers/" + customer_ + "/statement?from=" + y + "-04-01&to=" + end).body;
  EXPECT_EQ(fils(st["opening_balance"]), 580'000);
  ASSERT_EQ(st["entries"].size(), 1u);
  EXPECT_EQ(fils(st["entries"][0]["running_balance"]), 280'000);
  EXPECT_EQ(fils(st["closing_balance"]), 280'000);

  const Json aging = get("reports/receivables-aging?as_of=" + end).body;
  ASSERT_EQ(aging["rows"].size(), 1u);
  EXPECT_EQ(fils(aging["rows"][0]["aging"]["over90"]), 280'000);  // the oldest debit is settled first
  EXPECT_EQ(fils(aging["total_balance"]), 280'000);

  // The ledger figures come from the postings: 160 + 80 = 240 of output tax and 64 of input tax. A
  // whole year is not one of the two-month return periods, hence the false flag.
  const Json vat = get("reports/vat?from=" + y + "-01-01&to=" + end).body;
  EXPECT_EQ(fils(vat["ledger_check"]["ledgerOutput"]), 240'000);
  EXPECT_EQ(fils(vat["ledger_check"]["ledgerInput"]), 64'000);
  EXPECT_EQ(vat["is_tax_period"], false);

  // After the close the result sits in retained earnings and the income statement is unchanged.
  Reply preview = get("fiscal-years/close-preview?start=" + y + "-01-01");
  // The close is sent with the net figure that the preview has just returned, so the two requests
  // must follow each other with no posting in between.
  Reply closed = post("fiscal-years/close", Json{{"start", y + "-01-01"}, {"expected_net", preview.body["net_income"]},
                                                 {"drawings_target", "capital"}});
  ASSERT_EQ(closed.status, 200) << closed.body.dump();
  const Json after = get("reports/balance-sheet?as_of=" + end).body;
  EXPECT_EQ(fils(after["current_profit"]), 0);
  // 10 000 capital − 100 drawings + 1100 result = 11 000. The drawings target decides which equity
  // account takes the 100 and leaves this total unchanged.
  EXPECT_EQ(fils(after["total_equity"]), 11'000'000);
  EXPECT_EQ(fils(after["difference"]), 0);
  EXPECT_EQ(fils(get("reports/income-statement?from=" + y + "-01-01&to=" + end).body["net_income"]), 1'100'000);
  // Leaving the closing entry out must give back the very balances from before the close. With the
  // entry counted, 4100 is at zero and drops out of the rows.
  EXPECT_EQ(trial(get("reports/trial-balance?as_of=" + end + "&exclude_closing=true").body), want);
  EXPECT_EQ(trial(get("reports/trial-balance?as_of=" + end).body).count("4100"), 0u);
}

TEST_F(Reports, DatesAreCheckedAndAStartAfterTheEndIsRefused) {
  // Three kinds of refusal: a day that is not in the calendar, a start after the end, and a word
  // in place of a date.
  EXPECT_EQ(get("reports/income-statement?from=2026-02-30").status, 422);
  EXPECT_EQ(get("reports/income-statement?from=2026-03-01&to=2026-02-01").status, 422);
  EXPECT_EQ(get("reports/balance-sheet?as_of=yesterday").status, 422);
  // The role check uses the demo company, since the company made for this test was inserted with
  // the owner's id alone.
  EXPECT_EQ(s().request("GET", company_path(testing::kDemoCompany, "reports/trial-balance"), std::nullopt,
                        s().token_of("cashier@kestrim.local"))
                .status,
            403);
}

TEST_F(Reports, DashboardBlocksFromTheBooksInOneRead) {
  fixture();
  const Json d = get("screens/dashboard?range=month&blocks=cash,receivables,aging,top_debtors,low_stock,einvoicing").body;
  const Json& data = d["data"];
  // The first eight characters of today keep the year, the month and the dash, for instance
  // "2026-03-", and "01" completes the first day of the month.
  EXPECT_EQ(d["from"], ledger::today().substr(0, 8) + "01");
  // Cash is the balance of the books to date, not the movement of the chosen month. The fixture
  // posts nothing this year, yet the full 10 896 is expected.
  EXPECT_EQ(fils(data["cash"]["total"]), 10'896'000);
  ASSERT_EQ(data["cash_accounts"].size(), 2u);
  EXPECT_EQ(fils(data["receivables"]["total"]), 280'000);
  EXPECT_EQ(fils(data["receivables"]["overdue"]), 280'000);
  // The open debt dates from 5 March of last year, so even on 1 January it is about 300 days old.
  // The result does not depend on the day the test runs.
  EXPECT_EQ(fils(data["aging"]["over90"]), 280'000);
  ASSERT_EQ(data["top_debtors"].size(), 1u);
  EXPECT_EQ(data["top_debtors"][0]["customer_id"], customer_);
  // Neither till nor setup is named in the blocks parameter, yet both are present in this answer.
  EXPECT_EQ(data["till"]["open_sessions"], 0);
  EXPECT_EQ(data["setup"]["products"], 0);
  // Only the blocks asked for.
  const Json only = get("screens/dashboard?blocks=cash").body["data"];
  EXPECT_TRUE(only.contains("cash"));
  EXPECT_FALSE(only.contains("receivables"));
}

TEST_F(Reports, DashboardLeavesOutTheCardsARoleCannotOpen) {
  // The flags say whether the key is present in the answer, whatever its value. A card that the
  // role may not open is left out, and the request as a whole still succeeds with 200.
  struct Case {
    const char* email;
    bool cash, receivables, till;
  } cases[] = {
      {"demo@kestrim.local", true, true, true},
      {"cashier@kestrim.local", false, false, true},
      {"viewer@kestrim.local", false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.email);
    Reply r = s().request("GET", company_path(testing::kDemoCompany, "screens/dashboard?range=today"), std::nullopt,
                          s().token_of(c.email));
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(r.body["data"].contains("cash"), c.cash);
    EXPECT_EQ(r.body["data"].contains("receivables"), c.receivables);
    EXPECT_EQ(r.body["data"].contains("till"), c.till);
  }
}

TEST_F(Reports, StockValueAndProfitUseTheProductsCost) {
  const std::string y = last_year(), product = uuid_v4(), loose = uuid_v4(), invoice = uuid_v4();
  Db& db = s().db();
  // Both products have 10 pieces in stock. A cost of 0 stands for a product whose cost is not
  // known, which the valuation and the profit report have to treat differently from a real cost.
  for (const auto& [id, code, cost] : {std::tuple{product, "K-1", 2.5}, std::tuple{loose, "K-2", 0.0}})
    db.run("INSERT INTO products (id, company_id, name, name_ar, code, price, tax_rate, track_stock, stock_qty, cost_price, "
           "created_at) VALUES (?, ?, 'item', 'صنف', ?, 4, 16, 1, 10, ?, ?)",
           {id, company_, std::string(code), cost, std::string("2026-01-01T00:00:00Z")});
  // The ledger's stock account is posted by hand and on purpose differs from the valuation. The
  // difference is ledger minus valuation, 20 − 25 = −5, so its sign tells which of the two is
  // higher.
  entry(y + "-01-05", Json::array({dr("1140", 20), cr("1120", 20)}));
  const Json v = get("reports/inventory-valuation").body;
  EXPECT_EQ(fils(v["total"]), 25'000);  // 10 × 2.500, the product without a cost adds nothing
  EXPECT_EQ(fils(v["ledger_inventory"]), 20'000);
  EXPECT_EQ(fils(v["ledger_difference"]), -5'000);

  // One invoice: 3 of the costed product for 12.000 net, 1 of the other for 4.000.
  db.run("INSERT INTO invoices (id, company_id, uuid, type, status, issue_date, payment_type, customer_id, customer_name, "
         "subtotal_fils, tax_fils, total_fils, created_at, updated_at) VALUES (?, ?, ?, 'standard', 'issued', ?, 'credit', "
         "?, 'مؤسسة الاختبار', 16000, 2560, 18560, 'x', 'x')",
         {invoice, company_, uuid_v4(), y + "-02-01", customer_});
  int position = 0;
  // The lines must add up to the invoice row above: net 12 000 + 4000 = 16 000 fils and tax 1920 +
  // 640 = 2560 fils.
  for (const auto& [id, qty, net] : {std::tuple{product, 3.0, std::int64_t{12000}}, std::tuple{loose, 1.0, std::int64_t{4000}}})
    db.run("INSERT INTO invoice_lines (id, invoice_id, position, product_id, description, quantity, unit_price, tax_rate, "
           "gross_fils, discount_fils, line_total_fils, tax_fils) VALUES (?, ?, ?, ?, 'صنف', ?, 4, 16, ?, 0, ?, ?)",
           {uuid_v4(), invoice, std::int64_t{position++}, id, qty, net, net, net * 16 / 100});
  const Json p = get("reports/profit?from=" + y + "-01-01&to=" + y + "-12-31").body["summary"];
  EXPECT_EQ(fils(p["sales"]), 16'000);
  // Profit is worked out over lines with a cost: 12.000 − 3 × 2.500 = 4.500. The 4.000 of the
  // other product is reported apart as unknown and clears the complete flag, instead of passing as
  // pure profit.
  EXPECT_EQ(fils(p["known"]), 12'000);
  EXPECT_EQ(fils(p["cost"]), 7'500);
  EXPECT_EQ(fils(p["profit"]), 4'500);
  EXPECT_EQ(fils(p["unknown"]), 4'000);
  EXPECT_EQ(p["complete"], false);
  const Json sales = get("reports/sales?from=" + y + "-01-01&to=" + y + "-12-31&group_by=customer").body;
  EXPECT_EQ(fils(sales["totals"]["net"]), 16'000);
  EXPECT_EQ(fils(sales["totals"]["tax"]), 2'560);
}

TEST_F(Reports, ReceiptVouchersCountInTheDayAndOneWithoutItsEntryIsListed) {
  const std::string today = ledger::today();
  Db& db = s().db();
  int number = 1;
  // The cancelled receipt of 7.000 is there to be ignored: the day's total must be 50 + 20 = 70
  // and the count 2.
  for (const auto& [method, amount, status] : {std::tuple{"cash", 50'000, "active"}, std::tuple{"transfer", 20'000, "active"},
                                               std::tuple{"cash", 7'000, "cancelled"}})
    db.run("INSERT INTO receipts (id, company_id, receipt_number, customer_id, customer_name, amount_fils, payment_date, "
           "method, account_id, status, created_at) VALUES (?, ?, ?, ?, 'مؤسسة الاختبار', ?, ?, ?, '1110', ?, 'x')",
           {uuid_v4(), company_, std::int64_t{number++}, customer_, std::int64_t{amount}, today, std::string(method),
            std::string(status)});
  // No date is sent, so the report has to take today by itself, which is the date the receipts
  // were given.
  const Json d = get("reports/daily").body;
  EXPECT_EQ(fils(d["summary"]["receipt"]), 70'000);
  EXPECT_EQ(d["summary"]["receipts"], 2);
  EXPECT_EQ(d["documents"]["receipts"].size(), 2u);
  EXPECT_EQ(fils(d["totals"]["col"]), 70'000);
  // Rows written straight into the table have no entry: both active ones are listed.
  const Json w = get("reports/documents-without-journal").body;
  EXPECT_EQ(w["total"], 2);
  EXPECT_EQ(w["data"][0]["kind"], "receipt");
}

// Documents written without their entry (as an import or a failed post leaves
// them): the repost posts each one's entry once, on its own date, and lists
// it no more; a second press, a locked period or a cancelled document writes nothing.
TEST_F(Reports, RepostPostsTheMissingEntryOnceAndNeverInALockedPeriod) {
  Db& db = s().db();
  const std::string y = last_year(), invoice = uuid_v4(), receipt = uuid_v4(), cancelled = uuid_v4();
  // The cancelled invoice also has no entry, but it must neither be listed as lacking one nor be
  // posted later on.
  for (const auto& [id, status, date] : {std::tuple{invoice, "issued", y + "-02-01"}, std::tuple{cancelled, "cancelled", y + "-02-02"}})
    db.run("INSERT INTO invoices (id, company_id, uuid, type, status, issue_date, payment_type, customer_id, customer_name, "
           "invoice_reference, subtotal_fils, tax_fils, total_fils, created_at, updated_at) VALUES (?, ?, ?, 'standard', ?, ?, "
           "'credit', ?, 'مؤسسة الاختبار', 'INV-1', 16000, 2560, 18560, 'x', 'x')",
           {id, company_, uuid_v4(), std::string(status), date, customer_});
  db.run("INSERT INTO receipts (id, company_id, receipt_number, customer_id, customer_name, invoice_id, amount_fils, payment_date, "
         "method, account_id, status, created_at) VALUES (?, ?, 7, ?, 'مؤسسة الاختبار', ?, 5000, ?, 'cash', '1110', 'active', 'x')",
         {receipt, company_, customer_, invoice, y + "-03-01"});
  // The issued invoice and the receipt. The cancelled invoice is not counted.
  ASSERT_EQ(get("reports/documents-without-journal").body["total"], 2);

  // A locked period refuses and leaves both documents listed.
  db.run("INSERT INTO fiscal_settings (company_id, start_month, closed_through) VALUES (?, 1, ?)", {company_, y + "-12-31"});
  // The lock runs to the end of last year and so covers the dates of both documents. The refusal
  // must come with the ledger's own error code and leave the list as it was.
  Reply locked = post("invoices/" + invoice + "/repost-journal", Json::object());
  EXPECT_EQ(locked.status, 422) << locked.body.dump();
  EXPECT_EQ(locked.body["code"], ledger::errors::kPeriodLocked);
  EXPECT_EQ(get("reports/documents-without-journal").body["total"], 2);
  // Lifts the lock again, as the reposts below use dates inside the same year.
  db.run("UPDATE fiscal_settings SET closed_through = NULL WHERE company_id = ?", {company_});

  struct Case {
    std::string path;
    std::vector<std::tuple<std::string, std::int64_t, std::int64_t>> lines;  // account, debit, credit
  } cases[] = {
      {"invoices/" + invoice, {{"1130", 18'560, 0}, {"4100", 0, 16'000}, {"2120", 0, 2'560}}},
      {"receipts/" + receipt, {{"1110", 5'000, 0}, {"1130", 0, 5'000}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // The first press posts and says so. The second one succeeds too, but reports that nothing was
    // posted and returns the id of the same entry.
    Reply first = post(c.path + "/repost-journal", Json::object());
    ASSERT_EQ(first.status, 200) << first.body.dump();
    EXPECT_EQ(first.body["reposted"], true);
    Reply again = post(c.path + "/repost-journal", Json::object());
    ASSERT_EQ(again.status, 200);
    EXPECT_EQ(again.body["reposted"], false);
    EXPECT_EQ(again.body["journal_entry_id"], first.body["journal_entry_id"]);
    const std::string entry = first.body["journal_entry_id"];
    std::vector<std::tuple<std::string, std::int64_t, std::int64_t>> got;
    // Sorted by position, so the order of the lines is compared as well as their amounts.
    for (const Json& l : db.rows("SELECT a.code, l.debit_fils, l.credit_fils, l.customer_id, e.entry_date FROM journal_lines l "
                                 "JOIN accounts a ON a.company_id = l.company_id AND a.id = l.account_id "
                                 "JOIN journal_entries e ON e.id = l.entry_id WHERE l.entry_id = ? ORDER BY l.position",
                                 {entry})) {
      got.emplace_back(l["code"], l["debit_fils"], l["credit_fils"]);
      // The receivable line has to carry the customer, or the debt would be missing from that
      // customer's statement.
      if (l["code"] == "1130") EXPECT_EQ(l["customer_id"], customer_);
      EXPECT_EQ(l["entry_date"], c.path.starts_with("invoices") ? y + "-02-01" : y + "-03-01");
    }
    EXPECT_EQ(got, c.lines);
  }
  // One entry for each of the two documents. The refused attempt and the repeated presses have
  // added none.
  EXPECT_EQ(db.scalar_int("SELECT COUNT(*) FROM journal_entries WHERE company_id = ?", {company_}), 2);
  EXPECT_EQ(get("reports/documents-without-journal").body["total"], 0);
  // The document itself must now point at its entry, in journal_entry_id for an invoice and in
  // entry_id for a receipt.
  EXPECT_TRUE((*db.row("SELECT journal_entry_id FROM invoices WHERE id = ?", {invoice}))["journal_entry_id"].is_string());
  EXPECT_TRUE((*db.row("SELECT entry_id FROM receipts WHERE id = ?", {receipt}))["entry_id"].is_string());

  // A cancelled document gives 409 and an unknown id gives 404. The viewer gets 403 for an id that
  // does not exist either, so the permission is decided before the document is looked up.
  struct Refusal {
    std::string path, token;
    int status;
  } refusals[] = {
      {company_path(company_, "invoices/" + cancelled + "/repost-journal"), *owner_, 409},
      {company_path(company_, "receipts/" + uuid_v4() + "/repost-journal"), *owner_, 404},
      {company_path(testing::kDemoCompany, "invoices/" + uuid_v4() + "/repost-journal"), s().token_of("viewer@kestrim.local"), 403},
  };
  for (const auto& r : refusals) {
    SCOPED_TRACE(r.path);
    EXPECT_EQ(s().request("POST", r.path, Json::object(), r.token).status, r.status);
  }
  EXPECT_EQ(db.scalar_int("SELECT COUNT(*) FROM journal_entries WHERE company_id = ?", {company_}), 2);
}

TEST(ReportPeriods, VatReturnPeriodsOfBothGroups) {
  // The odd group has periods starting in odd months, such as January to February. The even group
  // starts in even months, so 15 January 2026 falls in the period that began on 1 December 2025.
  // Each step back moves two whole months. The last row runs over the new year and the one before
  // it ends on a leap day.
  struct Case {
    const char* date;
    int back;
    const char* group;
    const char* from;
    const char* to;
  } cases[] = {
      {"2026-01-15", 0, "odd", "2026-01-01", "2026-02-28"},  {"2026-01-15", 0, "even", "2025-12-01", "2026-01-31"},
      {"2026-01-15", 1, "even", "2025-10-01", "2025-11-30"}, {"2026-01-15", 1, "odd", "2025-11-01", "2025-12-31"},
      {"2024-02-29", 0, "odd", "2024-01-01", "2024-02-29"},  {"2026-12-31", 0, "even", "2026-12-01", "2027-01-31"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.date) + " " + c.group);
    EXPECT_EQ(reports::vat_period(c.date, c.back, c.group), std::make_pair(std::string(c.from), std::string(c.to)));
  }
}

// Random posted entries, opening balances and a year close: at every date the
// trial balance differs by zero fils, the balance sheet balances with the
// unclosed result, and the cash flow's closing is its opening plus its change.
TEST_F(Reports, PropertyStatementsStayBalanced) {
  // The seed fixes the generator, so a failure can be repeated. The distribution's mapping is left
  // to the standard library, so another library may draw different entries from the same seed.
  std::mt19937 rng(424242);
  // Gives an index from 0 to n − 1. With n = 0 the subtraction would wrap around to a huge bound,
  // so callers pass at least 1.
  auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
  const std::vector<std::string> accounts = {"1110", "1120", "1140", "1160", "2120", "3100", "3300", "4100", "5100", "5300"};
  const std::string y = last_year(), now = ledger::today().substr(0, 4);
  // Steps 0 to 39 post into last year, step 40 first closes that year, and the last twenty steps
  // post into the current one. Posting to last year after the close would run into the closed
  // period.
  for (int step = 0; step < 60; ++step) {
    const std::string year = step < 40 ? y : now;
    // The day is "1" followed by one digit, so it lies between 10 and 19 and exists in each of the
    // months listed.
    const std::string date = year + "-" + std::vector<std::string>{"01", "03", "06", "07", "11"}[pick(5)] + "-1" +
                             std::to_string(pick(10));
    if (step == 40) {
      Reply preview = get("fiscal-years/close-preview?start=" + y + "-01-01");
      // Drawings go to retained earnings here, while the fixture test sends them to capital, so
      // both targets are exercised.
      ASSERT_EQ(post("fiscal-years/close", Json{{"start", y + "-01-01"}, {"expected_net", preview.body["net_income"]},
                                                {"drawings_target", "retained_earnings"}})
                    .status,
                200);
    }
    if (step < 40 && pick(6) == 0) {
      // The statements have to balance whether or not the opening balance is taken, so the reply
      // is not examined. The amount lies between 1.000 and 100.999.
      post("opening-balances/entries", Json{{"id", uuid_v4()}, {"account_code", pick(2) ? "1110" : "2120"},
                                            {"amount", 1 + static_cast<double>(pick(100000)) / 1000}, {"side", pick(2) ? "debit" : "credit"},
                                            {"entry_date", date}});
      continue;
    }
    Json lines = Json::array();
    std::int64_t sum = 0;
    // One to three debit lines, each from 1 to 3 000 000 fils. The sum is kept in whole fils, so
    // the single credit line equals the debits exactly and the entry balances.
    for (std::size_t i = 0, n = 1 + pick(3); i < n; ++i) {
      const std::int64_t f = 1 + static_cast<std::int64_t>(pick(3'000'000));
      lines.push_back(dr(accounts[pick(accounts.size())], static_cast<double>(f) / 1000));
      sum += f;
    }
    lines.push_back(cr(accounts[pick(accounts.size())], static_cast<double>(sum) / 1000));
    entry(date, lines);
  }
  for (const std::string& at : {y + "-06-30", y + "-12-31", ledger::today()}) {
    SCOPED_TRACE(at);
    const Json tb = get("reports/trial-balance?as_of=" + at).body;
    EXPECT_EQ(fils(tb["total_debit"]), fils(tb["total_credit"]));
    const Json bs = get("reports/balance-sheet?as_of=" + at).body;
    EXPECT_EQ(fils(bs["total_assets"]), fils(bs["total_liabilities"]) + fils(bs["total_equity"]) + fils(bs["current_profit"]));
    EXPECT_EQ(bs["balanced"], true);
    // Starting in March leaves the January postings before the period. The opening cash is then
    // usually not zero and the sum of opening and change is really put to the test.
    const Json flow = get("reports/cash-flow?from=" + y + "-03-01&to=" + at).body["flow"];
    EXPECT_EQ(fils(flow["closing"]), fils(flow["opening"]) + fils(flow["netChange"]));
    EXPECT_EQ(fils(flow["check"]), 0);
    const Json period = get("reports/trial-balance-period?from=" + y + "-03-01&to=" + at).body;
    EXPECT_EQ(period["balanced"], true);
  }
}

}  // namespace
}  // namespace kestrim::server
